// A market screen button: 24 bytes per button from memory_map::kMarketButtons,
// button b standing for mouse zone 12 + b. Its place and size are relative to
// the market screen's origin.
#pragma once

#include <cstdint>

#include "state/record_field.hpp"

namespace ov_core::market_button {

using record::Field;

inline constexpr std::uint32_t kSize = 24;
inline constexpr std::uint32_t kCount = 10;

inline constexpr Field<u8> kEnabled{0};  // 1 while the button can be pressed
inline constexpr Field<u8> kPressed{1};  // 1 once pressed
inline constexpr Field<u32> kZone{4};    // the mouse zone the button sets
inline constexpr Field<u32> kX{8};
inline constexpr Field<u32> kY{12};
inline constexpr Field<u32> kWidth{16};
inline constexpr Field<u32> kHeight{20};

static_assert(kHeight.end() == kSize);

// Where button b's record lies.
constexpr std::uint32_t at(std::uint32_t buttons, std::uint32_t b) { return buttons + kSize * b; }

}  // namespace ov_core::market_button
