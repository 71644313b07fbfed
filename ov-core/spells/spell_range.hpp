// Whether a unit reaches what it attacks or casts at ("EnginAPortee"), and
// whether a unit stands next to a cell ("EnginAdjacentCase"). The attack and
// battle code ask them directly; the routine dispatcher asks them by their
// legacy address.
#pragma once

#include <span>

#include "frame/routine_table.hpp"
#include "state/memory.hpp"
#include "state/registers.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::spell_range {

using memory::MemoriaJogo;

namespace key {
constexpr u32 kAdjacentCell = 0x446B0C;  // "EnginAdjacentCase"
constexpr u32 kInRange = 0x446CB5;       // "EnginAPortee"
}  // namespace key

// What a range test aims at.
namespace target {
constexpr u8 kUnit = 1;
constexpr u8 kStructure = 3;
constexpr u8 kCell = 5;  // the unit's order target
}  // namespace target

// "EnginAPortee": whether the target of `kind` is within unit `unit`'s attack
// range, or its spell range while it casts (state 24).
Result<bool> in_range(MemoriaJogo& memory, u16 unit, u8 kind, u16 target);

// "EnginAdjacentCase": whether `cell` lies on or next to the unit's footprint;
// never while the unit is between two cells.
Result<bool> adjacent_cell(const MemoriaJogo& memory, u16 unit, u16 cell);

// A test at its legacy address, run on a register record.
struct AddressRow {
  u32 address;
  frame::RegisterRoutine routine;
};

// The two tests by legacy address: 0x446B0C is `adjacent_cell`(eax, ecx),
// 0x446CB5 is `in_range`(eax, ecx, edx). The answer replaces the low byte of
// eax and esp rises by 4.
std::span<const AddressRow> address_routines();

// The test at `address`; another address is UnknownRoutine.
Result<state::Registers> entry(MemoriaJogo& memory, u32 address, const state::Registers& regs);

}  // namespace ov_core::spell_range
