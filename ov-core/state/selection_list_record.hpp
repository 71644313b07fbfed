// The selection list: the units a player has selected, one list per player 0..3, player::kSelectionStride
// (512) bytes apart from memory_map::kSelectionLists: a count, then the unit indices in the order they were
// selected.
#pragma once

#include <cstdint>

#include "state/record_field.hpp"

namespace ov_core::selection_list {

using record::Array;
using record::Field;

inline constexpr std::uint32_t kSize = 512;
inline constexpr std::uint32_t kCapacity = 255;

inline constexpr Field<u16> kCount{0};             // units in the list, kCapacity at most
inline constexpr Array<u16, kCapacity> kUnits{2};  // the selected units, the first kCount of them

static_assert(kUnits.end() == kSize);

}  // namespace ov_core::selection_list
