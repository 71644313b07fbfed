// The transfer priority row: one row of the table that says where a computer player's group of a given kind
// takes a unit from when its own player has none to spare, 4 bytes. The rows of kind k lie behind the u32 at
// memory_map::kTransferPriorities + 16 × k + 4 (their count at + 0), in the order they are tried.
#pragma once

#include <cstdint>

#include "state/record_field.hpp"

namespace ov_core::transfer_row {

using record::Field;

inline constexpr std::uint32_t kSize = 4;

inline constexpr Field<u8> kSourceKind{0};  // the kind of group the unit is taken from
inline constexpr Field<u8> kUnitType{1};    // the unit type the row is for
inline constexpr Field<u8> kMinimum{2};     // the source keeps more members than this (a signed byte)

static_assert(kMinimum.end() <= kSize);

}  // namespace ov_core::transfer_row
