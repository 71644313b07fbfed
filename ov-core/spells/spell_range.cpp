#include "spells/spell_range.hpp"

#include <array>

#include "combat/battle.hpp"
#include "economy/economy_routines.hpp"
#include "movement/unit_movement.hpp"
#include "services/core_routines.hpp"
#include "spells/spell_queries.hpp"
#include "spells/spell_unit.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/unit_record.hpp"
#include "units/entering.hpp"

namespace ov_core::spell_range {

namespace {

constexpr u8 kRangeBonus = 4;  // bonus kind added to the squared range
constexpr u8 kSpellAttack = 24;
constexpr u8 kStationary = 16;  // reaches only its own cell

// Types that test adjacency before range even when they shoot.
constexpr bool adjacency_first(u8 type) { return type == 1 || type == 4 || type == 21; }

// A test's answer in the low byte of eax, esp raised by 4.
state::Registers answered(const state::Registers& regs, bool answer) {
  state::Registers r = regs;
  r.eax = (regs.eax & 0xFFFFFF00u) | (answer ? 1u : 0u);
  r.esp = regs.esp + 4;
  return r;
}

Result<state::Registers> adjacent_cell_registers(MemoriaJogo& memory, const state::Registers& regs) {
  OV_ASSIGN(const bool answer, adjacent_cell(memory, static_cast<u16>(regs.eax), static_cast<u16>(regs.ecx)));
  return answered(regs, answer);
}

Result<state::Registers> in_range_registers(MemoriaJogo& memory, const state::Registers& regs) {
  OV_ASSIGN(const bool answer,
            in_range(memory, static_cast<u16>(regs.eax), static_cast<u8>(regs.ecx), static_cast<u16>(regs.edx)));
  return answered(regs, answer);
}

constexpr std::array<AddressRow, 2> kRows = {{
    {key::kAdjacentCell, adjacent_cell_registers},
    {key::kInRange, in_range_registers},
}};

}  // namespace

Result<bool> in_range(MemoriaJogo& memory, u16 unit, u8 kind, u16 target) {
  // The attacker: its range byte, type, owner, cell and range bonus.
  OV_ASSIGN(const u32 a, memory_map::unit_record(memory, unit));
  OV_ASSIGN(const u8 range, memory.get(a, unit::kRange));
  OV_ASSIGN(const u8 type, memory.get(a, unit::kType));
  OV_ASSIGN(const u8 owner, memory.get(a, unit::kOwner));
  OV_ASSIGN(const u16 origin, memory.get(a, unit::kCell));
  OV_ASSIGN(const u32 bonus, economy::bonus(memory, owner, type, kRangeBonus, 0));

  // Where the target stands.
  u16 destination = 0;
  switch (kind) {
    case target::kUnit: {
      OV_ASSIGN(const u32 b, memory_map::unit_record(memory, target));
      OV_ASSIGN(destination, memory.get(b, unit::kNextCell));
      break;
    }
    case target::kStructure: {
      OV_ASSIGN(const u32 cell, core_routines::building_cell(memory, target));
      destination = static_cast<u16>(cell);
      break;
    }
    case target::kCell: {
      OV_ASSIGN(destination, memory.get(a, unit::kTarget));
      break;
    }
    default:
      return unported("EnginAPortee uninitialized destination local", 0x446E72);
  }

  u16 limit = 0;
  OV_ASSIGN(const u8 state, memory.get(a, unit::kState));
  if (state == kSpellAttack) {
    // A caster reaches as far as its spell, plus its range bonus.
    OV_ASSIGN(const u8 spell, memory.get(a, unit::kSpell));
    OV_ASSIGN(const u32 squared, spell_queries::squared_range(memory, spell));
    limit = static_cast<u16>(squared + bonus);
  } else {
    if (type == kStationary) return origin == destination;
    limit = static_cast<u16>(bonus + range);
    OV_ASSIGN(const u8 ranged, memory.get(a, unit::kRanged));
    if (ranged == 0 || adjacency_first(type)) {
      // Next to the target is always close enough.
      switch (kind) {
        case target::kUnit: {
          OV_ASSIGN(const bool next, battle::adjacent_units(memory, a, target));
          if (next) return true;
          break;
        }
        case target::kStructure: {
          OV_ASSIGN(const bool next, entering::adjacent(memory, target, origin));
          if (next) return true;
          break;
        }
        default: {
          OV_ASSIGN(const bool next, adjacent_cell(memory, unit, target));
          if (next) return true;
          break;
        }
      }
    }
  }

  // The squared distance between the two cells.
  const u32 squared =
      unit_movement::distance2d(origin & 0xFFu, u32{origin} >> 8u, destination & 0xFFu, u32{destination} >> 8u);
  return squared <= limit;
}

Result<bool> adjacent_cell(const MemoriaJogo& memory, u16 unit, u16 cell) {
  OV_ASSIGN(const u32 a, memory_map::unit_record(memory, unit));
  // Between two cells a unit is next to nothing.
  OV_ASSIGN(const u8 hold_a, memory.get(a, unit::kOffsetX));
  OV_ASSIGN(const u8 hold_b, memory.get(a, unit::kOffsetY));
  if (hold_a != 0 || hold_b != 0) return false;
  OV_ASSIGN(const u8 type, memory.get(a, unit::kType));
  if (type >= unit_type::kTypes) return unported("EnginAdjacentCase uninitialized size locals", 0x446B89);
  const u32 size = is_large(type) ? 2 : 1;
  // The footprint's top-left cell, and the rectangle one cell wider around it.
  OV_ASSIGN(const u16 at, memory.get(a, unit::kCell));
  const u32 top_left = (at - 257u * (size - 1)) & 0xFFFFu;
  const u32 x0 = top_left & 0xFFu;
  const u32 y0 = top_left >> 8u;
  const u32 x = cell & 0xFFu;
  const u32 y = cell >> 8u;
  const u32 left = x0 > 0 ? x0 - 1 : 0;
  const u32 top = y0 > 0 ? y0 - 1 : 0;
  return x >= left && x <= x0 + size && y >= top && y <= y0 + size;
}

std::span<const AddressRow> address_routines() { return kRows; }

Result<state::Registers> entry(MemoriaJogo& memory, u32 address, const state::Registers& regs) {
  for (const AddressRow& row : kRows) {
    if (row.address == address) return row.routine(memory, regs);
  }
  return fail(EngineError::unknown_routine(address));
}

}  // namespace ov_core::spell_range
