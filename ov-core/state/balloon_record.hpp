// The balloon record: 8 bytes per player 0..3 from memory_map::kBalloons, the player's
// balloon, which comes in when the player gains a balloon port: how many ports
// the player holds, the unit that flies it and the column of the top row it
// came in by, which it leaves by when the last port goes.
#pragma once

#include <cstdint>

#include "state/record_field.hpp"

namespace ov_core::balloon {

using record::Field;

inline constexpr std::uint32_t kSize = 8;
inline constexpr std::uint32_t kPlayers = 4;

inline constexpr Field<u16> kPorts{0};   // balloon ports the player holds
inline constexpr Field<u16> kUnit{4};    // the balloon unit, 0xFFFF none
inline constexpr Field<u16> kColumn{6};  // column of the top row where it entered

static_assert(kColumn.end() == kSize);

}  // namespace ov_core::balloon
