// Small records of the game screen: the action icon slots of the panel, the mouse zones and the raindrops.
#pragma once

#include <cstdint>

#include "state/record_field.hpp"

// An action icon slot: 6 bytes per slot 0..9 from memory_map::kActionIcons:
// the icon the panel shows there and how it is drawn.
namespace ov_core::action_icon {

using record::Field;

inline constexpr std::uint32_t kSize = 6;

inline constexpr Field<u16> kSprite{0};  // the icon's sprite; 10673 an empty slot
// How the icon is drawn: 0 greyed by the progress in kValue, 1 plain (the
// icon's order may be given), 2 with the count in kValue.
inline constexpr Field<u16> kKind{2};
inline constexpr Field<u16> kValue{4};
// kSprite and kKind as one word, as the mission reset reads and writes them.
inline constexpr Field<u32> kSpriteAndKind{0};

static_assert(kValue.end() == kSize);

}  // namespace ov_core::action_icon

// A mouse zone: 16 bytes per zone from memory_map::kZones, the rectangle the
// pointer is tested against, its corners inclusive.
namespace ov_core::zone {

using record::Field;

inline constexpr std::uint32_t kSize = 16;

inline constexpr Field<u32> kLeft{0};
inline constexpr Field<u32> kTop{4};
inline constexpr Field<u32> kRight{8};
inline constexpr Field<u32> kBottom{12};

static_assert(kBottom.end() == kSize);

}  // namespace ov_core::zone

// A raindrop: 6 bytes per drop 0..119 from memory_map::kRaindrops: where it is
// on the screen and its animation phase.
namespace ov_core::raindrop {

using record::Field;

inline constexpr std::uint32_t kSize = 6;

inline constexpr Field<u16> kHorizontal{0};  // pixels, 0..509, drifting with the wind
inline constexpr Field<u16> kVertical{2};    // pixels, 0..445, falling
inline constexpr Field<u8> kPhase{4};        // animation phase 0..3

static_assert(kPhase.end() <= kSize);

}  // namespace ov_core::raindrop
