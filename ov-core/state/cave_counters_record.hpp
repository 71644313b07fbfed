// The cave counters: 6 bytes per player 0..3 from memory_map::kPlayerBuildCounters, the player's caves
// and what their stock level is measured against.
#pragma once

#include <cstdint>

#include "state/record_field.hpp"

namespace ov_core::cave_counters {

using record::Field;

inline constexpr std::uint32_t kSize = 6;

inline constexpr Field<u16> kCaves{0};     // the caves the player holds
inline constexpr Field<u16> kCapacity{2};  // the divisor of the stock level, 100 at start-up
inline constexpr Field<u8> kByte4{4};      // cleared at start-up

static_assert(kByte4.end() <= kSize);

}  // namespace ov_core::cave_counters
