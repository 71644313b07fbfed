// The selection list: the units a player has selected, 512 bytes per player 0..3 from 0x508728
// (kSelectionLists, kSelectionStride apart): a count, then the units' indices in the order they were selected.
#pragma once

#include <cstdint>

#include "state/record_field.hpp"

namespace ov_core::selection_list {

using record::Array;
using record::Field;

inline constexpr std::uint32_t kSize = 512;
inline constexpr std::uint32_t kCapacity = 255;

inline constexpr Field<u16> kCount{0};             // units in the list
inline constexpr Array<u16, kCapacity> kUnits{2};  // unit index of entry i

static_assert(kUnits.end() == kSize);

}  // namespace ov_core::selection_list
