// The spot record: one of the 100 monster entry points of a mission, 12 bytes
// from memory_map::kSpots (memory_map::kSpotCount counts those in use): the cell where monster raids
// come in, the groups that may come in there, how often, the group that comes
// next and the frame of the last raid.
#pragma once

#include <cstdint>

#include "state/record_field.hpp"

namespace ov_core::spot {

using record::Field;

inline constexpr std::uint32_t kSize = 12;
inline constexpr std::uint32_t kSlots = 100;

inline constexpr Field<u16> kCell{0};  // the entry cell, 0xFFFF an unused spot
// kCell and kMask as one word, as the monster set-up clears them together.
inline constexpr Field<u32> kCellAndMask{0};
inline constexpr Field<u16> kMask{2};      // bit g set: monster group g may come in here
inline constexpr Field<u16> kPeriod{4};    // seconds between raids in the stage file, frames once loaded; 0 none
inline constexpr Field<u8> kGroup{6};      // the group that comes in next (the last one sent), 255 none
inline constexpr Field<u32> kLastRaid{8};  // the frame of its last raid, 0 before the first

static_assert(kLastRaid.end() == kSize);

}  // namespace ov_core::spot
