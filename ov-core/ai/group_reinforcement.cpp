/*
 * Moves living units one at a time from a source group to a destination until a target strength is
 * reached, the room runs out or no fitting unit is left. Each pass rescans the source chain for
 * the nearest candidate, moves it and adds its type's strength to a running total. Arguments hides
 * whether the operands come from a rule's list or a legacy block, so both entry forms share one
 * loop. Units moved before a failure stay moved.
 */
#include "ai/group_reinforcement.hpp"

#include <bitset>
#include <memory>

#include "ai/group_dissolution.hpp"
#include "ai/raids.hpp"
#include "movement/unit_movement.hpp"
#include "state/group_record.hpp"
#include "state/memory_map.hpp"
#include "state/unit_record.hpp"
#include "units/spawn.hpp"

namespace ov_core::group_reinforcement {

namespace {

namespace mm = memory_map;

constexpr std::string_view kIncomplete = "I_CompleteMilitairesDansGroupe incomplete arguments";
constexpr std::string_view kNonprogress = "I_CompleteMilitairesDansGroupe nonprogress list";
constexpr u32 kSearchSite = 0x47FD80;
constexpr u32 kPassSite = 0x47FD45;
constexpr u32 kPassBound = 65536;
// The starting best distance; as the comparison is strict, a unit this far away or farther is not
// chosen.
constexpr i32 kFarthest = 1000000;
constexpr u16 kNoUnit = 0xFFFF;

// The units a member walk has met; a second meeting means the chain loops.
using Visited = std::bitset<0x10000>;

Result<u32> group_at(u32 group) {
  if (group >= raids::kGroupCount) {
    return unported("I_CompleteMilitairesDansGroupe group outside the table", kOperation);
  }
  return raids::group_record(group);
}

Result<bool> alive(MemoriaJogo& m, u16 unit) {
  OV_ASSIGN(const u32 a, spawn::alive(m, unit));
  // The answer is in the low byte; the higher bits are ignored.
  return (a & 0xFF) != 0;
}

Result<u8> type_of(const MemoriaJogo& m, u16 unit) {
  OV_ASSIGN(const u32 r, raids::unit_record(m, unit));
  return m.get(r, unit::kType);
}

Result<u32> type_strength(const MemoriaJogo& m, u16 unit) {
  OV_ASSIGN(const u8 t, type_of(m, unit));
  // One u32 for each unit type: type 5 is read 20 bytes into the table.
  return m.u32(mm::kStrengths + 4u * t);
}

// The living member of `source` that may serve in `kind`, nearest to `cell`
// (the first met on a tie), or 0xFFFF.
Result<u16> nearest_candidate(MemoriaJogo& m, u32 source, u8 kind, u32 cell) {
  // One bit for each possible u16 unit number makes 8 KiB, kept on the heap rather than the stack.
  auto visited = std::make_unique<Visited>();
  u16 chosen = kNoUnit;
  i32 best = kFarthest;
  OV_ASSIGN(u16 u, raids::first_unit(m, source));
  while (u != kNoUnit) {
    if ((*visited)[u]) return unported(kNonprogress, kSearchSite);
    visited->set(u);
    OV_ASSIGN(const u8 t, type_of(m, u));
    // Each unit type has a mask of the group kinds it may serve in. Mask 0x0A has bits 1 and 3
    // set, so kind 3 fits and kind 2 does not.
    OV_ASSIGN(const u32 mask, m.u32(mm::kKindMasks + 4u * t));
    if ((mask >> (kind % 32u)) & 1u) {
      OV_ASSIGN(const bool living, alive(m, u));
      if (living) {
        OV_ASSIGN(const u32 c, spawn::unit_cell(m, u));
        // A cell packs two coordinates, the first in the low byte: 0x0C05 gives 5 and 12.
        const u32 d = unit_movement::distance2d(cell & 0xFF, (cell >> 8) & 0xFFFF, c & 0xFF, (c >> 8) & 0xFF);
        if (static_cast<i32>(d) < best) {
          best = static_cast<i32>(d);
          chosen = u;
        }
      }
    }
    OV_ASSIGN(u, raids::next_unit(m));
  }
  return chosen;
}

}  // namespace

Result<u32> Arguments::get(const MemoriaJogo& m, u32 index) const {
  // A list that is too short reads as zeros here; fill() refuses such lists beforehand.
  if (!from_block) return index < list.size() ? list[index] : 0u;
  // Worked out in 64 bits so that a sum past the 32-bit range is caught instead of wrapping;
  // 0xFFFFFFFC is the last address where a whole u32 fits.
  const u64 at = u64{block} + 4u * u64{index};
  if (at > 0xFFFFFFFCu) return fail(EngineError::address_overflow());
  return m.u32(static_cast<u32>(at));
}

Result<u32> strength(MemoriaJogo& m, u32 group) {
  OV_ASSIGN(const u32 g, group_at(group));
  OV_ASSIGN(const u16 members, m.get(g, group::kMembers));
  if (members == 0) return 0u;
  auto visited = std::make_unique<Visited>();
  u32 sum = 0;
  OV_ASSIGN(u16 u, raids::first_unit(m, group));
  while (u != kNoUnit) {
    if ((*visited)[u]) return unported(kNonprogress, group_dissolution::kGroupStrength);
    visited->set(u);
    OV_ASSIGN(const bool living, alive(m, u));
    if (living) {
      OV_ASSIGN(const u32 s, type_strength(m, u));
      sum += s;
    }
    OV_ASSIGN(u, raids::next_unit(m));
  }
  return sum;
}

Result<u32> fill_arguments(MemoriaJogo& m, const Arguments& a) {
  OV_ASSIGN(const u32 source, a.get(m, 0));
  OV_ASSIGN(const u32 destination, a.get(m, 1));
  OV_ASSIGN(const u32 target, a.get(m, 2));
  OV_ASSIGN(const u32 cell, a.get(m, 3));
  OV_ASSIGN(const u32 s, group_at(source));
  OV_ASSIGN(const u32 d, group_at(destination));
  OV_ASSIGN(const u16 source_members, m.get(s, group::kMembers));
  if (source_members == 0) return 0u;
  // The destination's strength is taken once; what moves is added as it moves.
  OV_ASSIGN(const u16 held, m.get(d, group::kMembers));
  u32 have = 0;
  if (held != 0) {
    OV_ASSIGN(have, strength(m, destination));
  }
  OV_ASSIGN(const u8 kind, m.get(d, group::kKind));
  u32 moved = 0;
  for (u32 passes = 0;; ++passes) {
    // Signed, and tested before each move, so the last unit may overshoot. With 30 held, a target
    // of 50 and units of 15, two units move, the total is 60 and the answer is 30.
    if (static_cast<i32>(have + moved) >= static_cast<i32>(target)) return moved;
    // Read again in each pass, because the move below changes the member count.
    OV_ASSIGN(const u16 members, m.get(d, group::kMembers));
    OV_ASSIGN(const u16 capacity, m.get(d, group::kCapacity));
    if (members >= capacity) return moved;
    OV_ASSIGN(const u16 chosen, nearest_candidate(m, source, kind, cell));
    if (chosen == kNoUnit) return moved;
    // The unit leaves the source chain before it enters the other one, so it does not belong to
    // two chains at once.
    OV_TRY(raids::remove_unit(m, source, chosen));
    OV_TRY(raids::add_unit(m, destination, chosen));
    OV_ASSIGN(const u32 gained, type_strength(m, chosen));
    moved += gained;
    OV_ASSIGN(const u16 left, m.get(s, group::kMembers));
    if (left == 0) return moved;
    // Each pass takes a unit out of the source, so a sound chain runs empty well before this
    // bound.
    if (passes >= kPassBound) return unported(kNonprogress, kPassSite);
  }
}

Result<u32> fill(MemoriaJogo& m, std::span<const u32> arguments) {
  if (arguments.size() <= 3) return unported(kIncomplete, kOperation);
  return fill_arguments(m, Arguments{arguments, 0, false});
}

Result<Registers> fill_registers(MemoriaJogo& m, Registers r) {
  OV_ASSIGN(const u32 value, fill_arguments(m, Arguments{{}, r.eax, true}));
  // `r` is a copy and is changed after the fill has succeeded, so a failure leaves the caller's
  // registers as they were.
  r.eax = value;
  r.esp += 4;
  return r;
}

}  // namespace ov_core::group_reinforcement
