// The target search's rule ("EnginTrouveCible"), read top to bottom through
// the record fields: the enemy an armed unit attacks of its own accord. Its
// fast path is target_search_fast.cpp; a change to the rule is made here
// first.
#include "units/target_search.hpp"

#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/unit_record.hpp"
#include "units/unit_step.hpp"

namespace ov_core::unit_step {

namespace {

// Whether the table scan of a unit of owner `own` takes a unit of owner
// `other`: another owner, nobody's on neither side, and not an ally of
// `own` unless the monsters are one of the two (they have no allies).
Result<bool> table_enemy(const MemoriaJogo& mem, u8 own, u8 other) {
  if (other == own) return false;
  if (own != owner::kMonsters && other != owner::kMonsters) {
    if (own == owner::kNobody || other == owner::kNobody) return false;
    OV_ASSIGN(const bool friends, allied(mem, own, other));
    return !friends;
  }
  return other != owner::kNobody;
}

}  // namespace

Result<u32> find_target_plain(MemoriaJogo& mem, u32 u) {
  using target_search::never_target, target_search::scans_table;
  OV_ASSIGN(const u32 r, memory_map::unit_record(mem, u));
  OV_ASSIGN(const u8 t, mem.get(r, unit::kType));
  OV_ASSIGN(const u8 o, mem.get(r, unit::kOwner));
  OV_ASSIGN(const u16 cell, mem.get(r, unit::kCell));
  OV_ASSIGN(const u8 range, mem.get(r, unit::kSightRadius));
  const i32 x = cell & 0xFF;
  const i32 y = cell >> 8;
  const i32 rr = range;

  // A hand-to-hand fighter and a spy take the first unit in table order
  // that stands on the map within range, of an enemy owner, and is neither
  // an envoy nor a balloon.
  if (scans_table(t)) {
    for (u32 i = 0; i < memory_map::kUnitSlots; ++i) {
      OV_ASSIGN(const u32 ri, memory_map::unit_record(mem, i));
      OV_ASSIGN(const u8 si, mem.get(ri, unit::kState));
      if (si == to_u8(UnitState::Free) || si == to_u8(UnitState::Dying)) continue;
      OV_ASSIGN(const u8 placed, mem.get(ri, unit::kPlaced));
      if (placed == 0) continue;
      OV_ASSIGN(const u8 oi, mem.get(ri, unit::kOwner));
      OV_ASSIGN(const bool enemy, table_enemy(mem, o, oi));
      if (!enemy) continue;
      OV_ASSIGN(const u8 ti, mem.get(ri, unit::kType));
      if (never_target(ti)) continue;
      OV_ASSIGN(const u16 celli, mem.get(ri, unit::kCell));
      const i32 dx = x - (celli & 0xFF);
      const i32 dy = y - (celli >> 8);
      if (dx * dx + dy * dy <= rr * rr) return i;
    }
  }

  // Otherwise the nearest occupant of the unit map within range whose owner
  // (anyone's but nobody's) does not count the unit's owner as an ally; not
  // an envoy nor a balloon, nor an airship but for those two types. Of
  // occupants as near, the first met row by row.
  OV_ASSIGN(const u32 map, mem.u32(memory_map::kUnitMap));
  const target_search::Square square = target_search::square_around(x, y, rr);
  u32 best = 0xFFFFu;
  u32 kept = target_search::kNone;
  for (i32 yy = square.row_first; yy <= square.row_last; ++yy) {
    for (i32 xx = square.col_first; xx <= square.col_last; ++xx) {
      OV_ASSIGN(const u16 entry, mem.u16(map + 2u * static_cast<u32>(xx + 256 * yy)));
      if (!target_search::occupant(entry)) continue;
      const u32 h = target_search::occupant_unit(entry);
      if (h >= memory_map::kUnitSlots)
        return unported("EnginTrouveCible occupant outside unit table", target_search::kOccupantSite);
      OV_ASSIGN(const u32 rh, memory_map::unit_record(mem, h));
      OV_ASSIGN(const u8 oh, mem.get(rh, unit::kOwner));
      if (oh == owner::kNobody) continue;
      OV_ASSIGN(const bool friends, allied(mem, oh, o));
      if (friends) continue;
      OV_ASSIGN(const u8 th, mem.get(rh, unit::kType));
      if (!target_search::map_target(th, t)) continue;
      const u32 d = target_search::distance_squared(x, y, xx, yy);
      if (d <= static_cast<u32>(rr * rr) && d < best) {
        best = d;
        kept = h;
      }
    }
  }
  return kept;
}

}  // namespace ov_core::unit_step
