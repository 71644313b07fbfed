// The balloon record: the airship of each player 0..3, 8 bytes per player from memory_map::kBalloons. The
// airship is called to a port, comes in from the top row of the map, and flies back there once it is done.
#pragma once

#include <cstdint>

#include "state/record_field.hpp"

namespace ov_core::balloon {

using record::Field;

inline constexpr std::uint32_t kSize = 8;
inline constexpr std::uint32_t kPlayers = 4;

inline constexpr Field<u16> kCalls{0};      // calls waiting while the airship is out; 0 it is free to fly home
inline constexpr Field<u16> kUnit{4};       // the airship's unit, 0xFFFF none (written once it has landed)
inline constexpr Field<u16> kEntryCell{6};  // the top-row cell (its column) it came in by and flies back to

static_assert(kEntryCell.end() == kSize);

}  // namespace ov_core::balloon
