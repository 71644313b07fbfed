// How a computer player raises war units: the three unit tables of the image
// (unit type, structure type the type needs) tell which types the player may
// build now; a rule picks types from them at random, a colonist is put in a
// producing structure to be trained and a build task is posted for the type.
#pragma once

#include <cstdint>

#include "state/memory.hpp"
#include "state/memory_map.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::war_units {

// --- Where a failed check is reported ------------------------------------------------------
constexpr u32 kScanAddress = 0x4870AF;
constexpr u32 kFirstFlagAddress = 0x4872AE;
constexpr u32 kNthFlagAddress = 0x4872D4;
constexpr u32 kCreateAddress = 0x487344;
constexpr u32 kPairBound = 256;  // pairs a unit table may hold before its end mark

// The unit tables in the order the rule operation visits them.
constexpr u32 kTableOrder[3] = {memory_map::kWarUnitTableB, memory_map::kWarUnitTableC, memory_map::kWarUnitTableA};

// "iagWarStartBuildUnits": builds units of randomly chosen types until their
// strength reaches `budget`; the first type chosen, or 255 when none.
Result<u32> start_build_units(memory::MemoriaJogo& mem, u32 player, u32 budget);

// Writes the player's unit-type flags for the types of the table at `table`
// that the player may produce and whose structure it has built; the number of
// flags set.
Result<u32> scan(memory::MemoriaJogo& mem, u32 player, u32 table);

// Puts a new colonist in the player's first producing structure of the unit
// type's kind when there is room, for the type to be trained; nothing when
// there is none.
Status create(memory::MemoriaJogo& mem, u32 player, u32 unit_type);

// The structure type that produces a unit type; fails for a type no structure
// produces.
Result<u32> producer(u32 unit_type);

}  // namespace ov_core::war_units
