/*
 * Turns a budget into training orders for a computer player. start_build_units first scans the
 * three unit tables, then draws at most one type from each, has create lodge a colonist for it and
 * posts a build task. scan writes one flag byte per unit type into the player's AI war record and
 * pick reads those bytes back, so a pick is only valid after a scan of the same table. A table is
 * a run of byte pairs closed by kNoUnitType. Bad indexes come back as errors, while a lack of
 * structure, unit slot or room is a quiet success that still lets the task be posted.
 */
#include "ai/war_units.hpp"

#include "ai/ai_setup.hpp"
#include "ai/kernels.hpp"
#include "ai/raids.hpp"
#include "state/ai_player_records.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "units/bags.hpp"
#include "units/entering.hpp"
#include "units/spawn.hpp"

namespace ov_core::war_units {

namespace {

using memory::MemoriaJogo;

constexpr u32 kPlayers = 4;
constexpr u32 kDismantled = 3;
constexpr u8 kInsideStructure = 14;
constexpr u16 kNoStructure = 0xFFFF;
constexpr u32 kNone = 0xFFFFFFFF;

constexpr u32 flags_of(u32 p) {
  return memory_map::kMissionAiWar + ai_setup::kWarSize * p + ai_war::kUnitTypeFlags.offset;
}
// Budget and summed strength are compared signed, so a budget of 0xFFFFFFFF counts as -1 and
// builds nothing.
i32 as_signed(u32 v) { return static_cast<i32>(v); }

Status check_player(u32 p) {
  if (p >= kPlayers) return unported("iagWarStartBuildUnits player outside the AI tables", kScanAddress);
  return {};
}

// The type of the k-th flagged pair after the first flagged pair of a table.
Result<u32> pick(const MemoriaJogo& mem, u32 p, u32 table, u32 k) {
  const u32 flags = flags_of(p);
  // Stops on the first flagged pair, which is the answer for k = 0. With flags 0, 1, 0, 1, 1 and k
  // = 2 it stops at pair 1, and the second loop then passes pair 3 and ends on pair 4.
  u32 at = 0;
  for (;; ++at) {
    if (at > kPairBound) return unported("iagWarStartBuildUnits flag scan", kFirstFlagAddress);
    OV_ASSIGN(const u8 c, mem.u8(table + 2 * at));
    if (c == kNoUnitType) return unported("iagWarStartBuildUnits flag scan", kFirstFlagAddress);
    OV_ASSIGN(const u8 flag, mem.u8(flags + c));
    if (flag != 0) break;
  }
  // Does not meet the end mark as long as k is below the count scan returned for this table.
  for (u32 left = k; left != 0;) {
    ++at;
    if (at > kPairBound) return unported("iagWarStartBuildUnits flag scan", kNthFlagAddress);
    OV_ASSIGN(const u8 c, mem.u8(table + 2 * at));
    if (c == kNoUnitType) return unported("iagWarStartBuildUnits flag scan", kNthFlagAddress);
    OV_ASSIGN(const u8 flag, mem.u8(flags + c));
    if (flag != 0) --left;
  }
  OV_ASSIGN(const u8 c, mem.u8(table + 2 * at));
  return u32{c};
}

// The player's first structure of the type that is not being dismantled.
Result<u16> producing_structure(MemoriaJogo& mem, u32 p, u32 type) {
  u32 from = 0;
  for (u32 tries = 0; tries <= memory_map::kStructureSlots; ++tries) {
    OV_ASSIGN(const u32 found, spawn::find_structure(mem, from, type, p));
    const u16 s = static_cast<u16>(found);
    if (s == kNoStructure || s >= memory_map::kStructureSlots) return kNoStructure;
    OV_ASSIGN(const u32 record, memory_map::structure_record(s));
    OV_ASSIGN(const u8 status, mem.get(record, structure::kStatus));
    if (status != kDismantled) return s;
    // Resumes just past the structure being dismantled; without the step the search would find the
    // same one again.
    from = u32{s} + 1;
  }
  return kNoStructure;
}

// State 0 marks a free slot, so the walk ends at the first one it meets.
Result<bool> unit_table_full(const MemoriaJogo& mem) {
  for (u32 u = 0; u < memory_map::kUnitSlots; ++u) {
    OV_ASSIGN(const u32 record, memory_map::unit_record(mem, u));
    OV_ASSIGN(const u8 state, mem.get(record, unit::kState));
    if (state == 0) return false;
  }
  return true;
}

}  // namespace

// A type without a producer is an error, not an empty answer, so create fails before it changes
// anything and start_build_units posts no task for it.
Result<u32> producer(u32 unit_type) {
  if (unit_type >= kUnitTypeCount) return unported("iagWarStartBuildUnits unassociated unit kind", kCreateAddress);
  switch (as_unit_type(static_cast<u8>(unit_type))) {
    case UnitType::Type0:
    case UnitType::Type1:
    case UnitType::Type2:
    case UnitType::Spy:
      return u32{to_u8(StructureType::Type1)};
    case UnitType::Type3:
    case UnitType::Type25:
      return u32{to_u8(StructureType::Type13)};
    case UnitType::Vehicle11:
    case UnitType::Carrier:
    case UnitType::Vehicle15:
      return u32{to_u8(StructureType::Workshop)};
    default:
      return unported("iagWarStartBuildUnits unassociated unit kind", kCreateAddress);
  }
}

Result<u32> scan(MemoriaJogo& mem, u32 p, u32 table) {
  OV_TRY(check_player(p));
  const u32 flags = flags_of(p);
  u32 n = 0;
  for (u32 at = 0;; ++at) {
    if (at >= kPairBound) return unported("iagWarStartBuildUnits unterminated unit table", kScanAddress);
    OV_ASSIGN(const u8 e, mem.u8(table + 2 * at));
    if (e == kNoUnitType) return n;
    OV_ASSIGN(const u8 s, mem.u8(table + 2 * at + 1));
    // A type or structure past the flags or counts would write or read another record.
    if (e >= kUnitTypeCount || s >= kStructureTypeCount)
      return unported("iagWarStartBuildUnits type outside the war record", kScanAddress);
    OV_ASSIGN(const u8 available, mem.u8(memory_map::kUnitTechnology + kUnitTypeCount * p + e));
    OV_ASSIGN(const u16 count, kernels::built(mem, p, s));
    const bool flag = available != 0 && count != 0;
    // Writes 0 as well as 1, so a flag left from an earlier scan is cleared once the structure is
    // gone or the type is no longer available.
    OV_TRY(mem.set_u8(flags + e, flag ? 1 : 0));
    if (flag) ++n;
  }
}

// The checks for a structure, a free unit slot and room in the bag all come before the spawn, so
// an early return leaves no stray unit behind. The unit type only selects the structure; the unit
// made is a colonist.
Status create(MemoriaJogo& mem, u32 p, u32 unit_type) {
  OV_TRY(check_player(p));
  OV_ASSIGN(const u32 type, producer(unit_type));
  OV_ASSIGN(const u16 s, producing_structure(mem, p, type));
  if (s == kNoStructure) return {};
  OV_ASSIGN(const bool full, unit_table_full(mem));
  if (full) return {};
  OV_ASSIGN(const u32 record, memory_map::structure_record(s));
  OV_ASSIGN(const bool room, bags::accepts(mem, record + structure::kBag.offset, 1, 1));
  if (!room) return {};
  // A colonist inside the structure, to be trained.
  OV_ASSIGN(const u16 cell, mem.get(record, structure::kCell));
  OV_ASSIGN(const u8 owner, mem.get(record, structure::kOwner));
  OV_ASSIGN(const u32 made, spawn::create(mem, cell, 1, to_u8(UnitType::Colonist), owner));
  const u16 u = static_cast<u16>(made);
  if (u >= memory_map::kUnitSlots) return {};
  OV_TRY(entering::lodge(mem, s, u));
  OV_ASSIGN(const u32 unit, memory_map::unit_record(mem, u));
  OV_ASSIGN(const u8 state, mem.get(unit, unit::kState));
  // The state is read after lodging. A record in state 0 (a free slot) or 4 is left as it is, but
  // the unit still joins the colonists' group below.
  if (state != 0 && state != 4) {
    OV_TRY(mem.put(unit, unit::kState, kInsideStructure));
    OV_TRY(spawn::release(mem, u));
  }
  OV_ASSIGN(const u32 colonists, kernels::first_group(mem, p, ai_setup::kKindColonists));
  OV_TRY(raids::add_unit(mem, colonists, u));
  return {};
}

Result<u32> start_build_units(MemoriaJogo& mem, u32 p, u32 budget) {
  OV_TRY(check_player(p));
  u32 flagged = 0;
  for (const u32 table : kTableOrder) {
    OV_ASSIGN(const u32 n, scan(mem, p, table));
    flagged += n;
  }
  if (flagged == 0 || as_signed(budget) < 1) return kNoUnitType;
  u32 first = kNoUnitType;
  u32 sum = 0;
  for (u32 i = 0; i < 3; ++i) {
    const u32 table = kTableOrder[i];
    // Scanned again after any earlier create, so the flags and the count l agree. Skipping l = 0
    // avoids a division by zero, and seed % l stays within the 0 to l - 1 that pick needs.
    OV_ASSIGN(const u32 l, scan(mem, p, table));
    if (l < 1) continue;
    OV_ASSIGN(const u32 seed, kernels::random(mem));
    OV_ASSIGN(const u32 c, pick(mem, p, table, seed % l));
    // Set before the task check, so the returned type may be one that already had a build task and
    // got no new colonist.
    if (first == kNoUnitType) first = c;
    if (c == kNoUnitType) continue;
    const u32 value[1] = {c};
    OV_ASSIGN(const u32 task, kernels::search(mem, p, kernels::kBuildUnit, value));
    if (task != kNone) continue;
    OV_TRY(create(mem, p, c));
    OV_TRY(kernels::post(mem, p, kernels::kBuildUnit, c));
    // The third table ends the rule whatever the sum. Before that, a budget of 100 with strengths
    // 40 and 70 goes on after the first type (40) and stops after the second (110).
    if (i == 2) return first;
    OV_ASSIGN(const u32 strength, mem.u32(memory_map::kStrengths + 4 * c));
    sum += strength;
    if (as_signed(sum) >= as_signed(budget)) return first;
  }
  return first;
}

}  // namespace ov_core::war_units
