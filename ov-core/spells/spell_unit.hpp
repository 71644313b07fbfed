// What the spells need to know of units besides the unit record's fields: a
// bag's entries, the effect timers, the owner codes and the unit type groups
// the spells tell apart.
#pragma once

#include "state/memory_map.hpp"
#include "state/unit_record.hpp"
#include "units/spawn.hpp"
#include "util/bytes.hpp"

namespace ov_core::spell_unit {

// The unit record's fields are those of state/unit_record.hpp.
constexpr u32 kBagEntries = bag::kEntries;  // a bag holds at most this many
constexpr u32 kEffectCount = 5;             // effects 0 to 4 have a timer

constexpr u8 kNoOwner = 200;
constexpr u8 kMonsters = 4;
constexpr u16 kNone = 0xFFFF;

// Units of two cells a side: types 3, 11 to 16 and 25.

}  // namespace ov_core::spell_unit
