// The damage list record: the blows one attacker deals, 27 bytes: one against each unit type and one against
// any structure. The lists are read from the game's files at start-up and reached through the table of
// pointers at memory_map::kDamageListPointers, list t for unit type t and list 26 for the mines.
#pragma once

#include <cstdint>

#include "state/record_field.hpp"

namespace ov_core::damage_list {

using record::Array;
using record::Field;

inline constexpr std::uint32_t kSize = 27;

inline constexpr Array<u8, 26> kAgainstUnit{0};    // the blow against unit type 0..25
inline constexpr Field<u8> kAgainstStructure{26};  // the blow against a structure

static_assert(kAgainstStructure.end() == kSize);

}  // namespace ov_core::damage_list
