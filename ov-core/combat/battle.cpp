/*
 * Keeps the war lists, in which each enemy is stored with its threat and the force already
 * committed to it, and turns them into attack orders. add_enemy places a target by threat and
 * calls assign, which looks for group members to send; select_enemy works the other way and finds
 * a target for one unit. detection feeds new enemies in, ended drops a finished target and asks
 * for the next, and dead_message takes a lost unit's share back. Entries stay packed from 0 to
 * count - 1. Several of these calls also wake the task tied to the list or group.
 */
#include "combat/battle.hpp"

#include <algorithm>
#include <vector>

#include "ai/raids.hpp"
#include "ai/task_solver.hpp"
#include "economy/economy_routines.hpp"
#include "services/core_routines.hpp"
#include "spells/spell_range.hpp"
#include "state/codes.hpp"
#include "state/group_record.hpp"
#include "state/memory_map.hpp"
#include "state/player_records.hpp"
#include "state/record_reader.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "units/entering.hpp"
#include "units/spawn.hpp"
#include "units/unit_orders.hpp"
#include "units/unit_step.hpp"

namespace ov_core::battle {

namespace mm = memory_map;

namespace {

constexpr u32 kPlayers = 5;   // players 0 to 3 and the monsters have war lists
constexpr u32 kSlots = 16;    // war lists per player
constexpr u32 kGroups = 100;  // AI group records

// Legacy addresses of the refusals.
constexpr u32 kRemoveSite = 0x487E2A;
constexpr u32 kScanSite = 0x488314;
constexpr u32 kListSite = 0x488518;
constexpr u32 kAssignSite = 0x488003;
constexpr u32 kContributionSite = 0x48873F;
constexpr u32 kAdjacentSite = 0x446962;

bool is_structure(u16 id) { return (id & kStructureBit) != 0; }
// Drops the top bit, so 0x8005 gives 5. Orders and record lookups take this bare index, while list
// entries keep the full id.
u16 index_of(u16 id) { return static_cast<u16>(id & 0x7FFF); }

Result<u32> unit_of(const MemoriaJogo& m, u16 u) {
  if (u >= mm::kUnitSlots) return unported("iagWar enemy unit outside unit table", kListSite);
  return mm::unit_record(m, u);
}
Result<u32> structure_of(u16 s) {
  if (s >= mm::kStructureSlots) return unported("iagWar enemy structure outside structure table", kListSite);
  return mm::structure_record(s);
}

// The owner and type of an enemy.
struct Enemy {
  u8 owner;
  u8 type;
};
Result<Enemy> enemy(const MemoriaJogo& m, u16 id) {
  if (is_structure(id)) {
    OV_ASSIGN(const u32 s, structure_of(index_of(id)));
    OV_ASSIGN(const u8 owner, m.get(s, structure::kOwner));
    OV_ASSIGN(const u8 type, m.get(s, structure::kType));
    return Enemy{owner, type};
  }
  OV_ASSIGN(const u32 r, unit_of(m, id));
  OV_ASSIGN(const u8 owner, m.get(r, unit::kOwner));
  OV_ASSIGN(const u8 type, m.get(r, unit::kType));
  return Enemy{owner, type};
}

// Units and structures have separate strength tables, each with four bytes per type, so the same
// type number means different things in the two.
Result<u32> threat(const MemoriaJogo& m, u16 id) {
  OV_ASSIGN(const Enemy e, enemy(m, id));
  const u32 table = is_structure(id) ? mm::kStructureStrengths : mm::kStrengths;
  OV_ASSIGN(const u32 v, m.u32(table + 4u * e.type));
  return v;
}

Result<u32> group_record(u32 g) {
  if (g >= kGroups) return unported("iagWar group outside group table", kAssignSite);
  return mm::kAiGroups + 32u * g;
}

// The war slot of the unit's group, or kNoSlot.
Result<u32> war_slot_of(const MemoriaJogo& m, u16 u) {
  OV_ASSIGN(const u32 r, unit_of(m, u));
  OV_ASSIGN(const u32 g, m.get(r, unit::kGroup));
  OV_ASSIGN(const u32 gr, group_record(g));
  return m.get(gr, group::kWarList);
}

Result<u32> entry_address(u32 list, u32 i) { return list + kListEntries + kEntrySize * i; }

}  // namespace

Result<u32> list_address(u32 player, u32 slot) {
  if (player >= kPlayers || slot >= kSlots) return unported("iagWar list outside war table", kListSite);
  return mm::kWarLists + kPlayerLists * player + kListSize * slot;
}

// Only a's mask is read, so the order of the arguments matters. A mask of binary 0101 allies a
// with players 0 and 2. Equal owners pass before the range check, so even an owner of 5 or more is
// allied with itself.
Result<bool> allied(const MemoriaJogo& m, u32 a, u32 b) {
  if (a == b) return true;
  if (a >= 5 || b >= 5) return false;
  OV_ASSIGN(const u32 records, m.u32(mm::kPlayerRecordsCurrent));
  OV_ASSIGN(const u8 mask, m.get(records + alliance::kSize * a, alliance::kAllies));
  return ((mask >> b) & 1u) != 0;
}

Result<bool> enemy_unit(const MemoriaJogo& m, u16 u, u8 p) {
  OV_ASSIGN(const u32 r, unit_of(m, u));
  OV_ASSIGN(const u8 o, m.get(r, unit::kOwner));
  if (o == p) return false;
  // Tested before the neutral owner 200, so player 4 is hostile to every other owner, the neutral
  // one included.
  if (o == 4 || p == 4) return true;
  if (o == 200 || p == 200) return false;
  OV_ASSIGN(const bool friends, allied(m, p, o));
  return !friends;
}

Result<bool> in_range(MemoriaJogo& m, u16 u, u16 id) {
  OV_ASSIGN(const u32 r, unit_of(m, u));
  OV_ASSIGN(const u8 owner, m.get(r, unit::kOwner));
  OV_ASSIGN(const u8 type, m.get(r, unit::kType));
  OV_ASSIGN(const u32 bonus, economy::bonus(m, owner, type, 4, 0));
  // The target's cell.
  u32 t = 0;
  if (is_structure(id)) {
    if (index_of(id) >= mm::kStructureSlots)
      return unported("EnginAPortee structure outside structure table", spell_range::key::kInRange);
    OV_ASSIGN(t, core_routines::building_cell(m, index_of(id)));
  } else {
    OV_ASSIGN(const u32 tr, unit_of(m, id));
    // A moving target is measured at the cell it is entering, not the one it is leaving.
    OV_ASSIGN(t, m.get(tr, unit::kNextCell));
  }
  // A caster measures with its spell's range.
  OV_ASSIGN(const u8 state, m.get(r, unit::kState));
  if (state == to_u8(UnitState::Casting)) return spell_range::in_range(m, u, is_structure(id) ? 3 : 1, index_of(id));
  OV_ASSIGN(const u16 cell, m.get(r, unit::kCell));
  // Type 16 must stand on the target's own cell; neither touch nor range counts for it.
  if (type == 16) return (t & 0xFFFFu) == cell;
  // Melee units and types 1, 4 and 21 reach what they touch.
  OV_ASSIGN(const u8 ranged, m.get(r, unit::kRanged));
  if (ranged == 0 || type == 1 || type == 4 || type == 21) {
    bool touching = false;
    if (is_structure(id)) {
      OV_ASSIGN(touching, entering::adjacent(m, index_of(id), cell));
    } else {
      OV_ASSIGN(touching, adjacent_units(m, r, id));
    }
    // Failing to touch is not final: the unit still gets the distance test below.
    if (touching) return true;
  }
  OV_ASSIGN(const u8 range, m.get(r, unit::kRange));
  const i32 dx = static_cast<i32>(cell & 0xFF) - static_cast<i32>(t & 0xFF);
  const i32 dy = static_cast<i32>(cell >> 8) - static_cast<i32>((t >> 8) & 0xFF);
  // The range is compared with a squared distance. From cell 0x0A05 (x 5, y 10) to 0x0D09 (x 9, y
  // 13) the sum is 16 + 9 = 25, so range plus bonus must be at least 25.
  return static_cast<u32>(dx * dx + dy * dy) <= ((range + bonus) & 0xFFFFu);
}

// Takes a record address for the first unit but a table index for the second. It is not symmetric:
// the block is built around the first unit, and the second is tested against its cells.
Result<bool> adjacent_units(MemoriaJogo& m, u32 ra, u16 other) {
  OV_ASSIGN(const u8 hold_a, m.get(ra, unit::kOffsetX));
  OV_ASSIGN(const u8 hold_b, m.get(ra, unit::kOffsetY));
  // A unit shifted off its cell is between two cells and counts as touching nothing.
  if (hold_a != 0 || hold_b != 0) return false;
  OV_ASSIGN(const u8 type, m.get(ra, unit::kType));
  if (type >= unit_type::kTypes) return unported("EnginAdjacentEngin size dispatch", kAdjacentSite);
  const bool large = is_large(type);
  const i32 size = large ? 2 : 1;
  OV_ASSIGN(const u32 rb, unit_of(m, other));
  OV_ASSIGN(const u8 flying, m.get(rb, unit::kAltitude));
  // The layer searched is that of the other unit, flying or on the ground, so a difference in
  // height does not rule out contact.
  const u32 cls = flying != 0 ? 2 : 1;
  OV_ASSIGN(const u16 cell, m.get(ra, unit::kCell));
  const i32 x = cell & 0xFF;
  const i32 y = cell >> 8;
  // The block one cell larger than the unit's on every side, inside the map.
  const i32 top = std::max(y - size, 0);
  const i32 bottom = std::min(y + 1, 255);
  const i32 left = std::max(x - size, 0);
  const i32 right = std::min(x + 1, 255);
  // The other unit's fields, read once as the first cell's test reads them
  // (the block holds at least one cell and nothing here writes).
  const record::Reader<unit::kSize> fields(m, rb);
  unit_step::Occupancy o{};
  OV_ASSIGN(o.flying, fields.get(unit::kAltitude));
  OV_ASSIGN(o.state, fields.get(unit::kState));
  OV_ASSIGN(o.type, fields.get(unit::kType));
  OV_ASSIGN(o.cell, fields.get(unit::kCell));
  OV_ASSIGN(o.entering, fields.get(unit::kNextCell));
  for (i32 yy = top; yy <= bottom; ++yy) {
    for (i32 xx = left; xx <= right; ++xx) {
      OV_ASSIGN(const u32 on, unit_step::occupies(o, static_cast<u32>(xx + 256 * yy), cls));
      if (on != 0) return true;
    }
  }
  return false;
}

// Rows are found through a table of pointers indexed by the attacker's type; the column is the
// target's type, or 26 for any structure. A result of 0 makes select_enemy and assign pass the
// pairing over.
Result<u8> damage(const MemoriaJogo& m, u16 u, u16 id) {
  OV_ASSIGN(const u32 r, unit_of(m, u));
  OV_ASSIGN(const u8 type, m.get(r, unit::kType));
  u32 column = 26;
  if (!is_structure(id)) {
    OV_ASSIGN(const Enemy e, enemy(m, id));
    column = e.type;
  }
  OV_ASSIGN(const u32 rows, m.u32(mm::kDamageListPointers));
  OV_ASSIGN(const u32 row, m.u32(rows + 4u * type));
  return m.u8(row + column);
}

Result<u32> health(const MemoriaJogo& m, u16 id) {
  if (is_structure(id)) {
    OV_ASSIGN(const u32 s, structure_of(index_of(id)));
    OV_ASSIGN(const u16 progress, m.get(s, structure::kProgress));
    OV_ASSIGN(const u16 damage_taken, m.get(s, structure::kDamage));
    // Wraps when the damage exceeds the progress: 100 - 120 gives 0xFFFFFFEC, which reads as -20
    // once cast to i32, as add_enemy and assign do.
    return static_cast<u32>(progress) - damage_taken;
  }
  OV_ASSIGN(const u32 r, unit_of(m, id));
  OV_ASSIGN(const u16 hp, m.get(r, unit::kHitPoints));
  return u32{hp};
}

// Answers true only when a new entry was made, which detection uses to decide whether to wake the
// battle. The list runs from high threat to low: with 90, 70, 40 listed, a newcomer of 60 stops at
// the 40 and takes index 2.
Result<bool> add_enemy(MemoriaJogo& m, u8 p, u32 slot, u16 id) {
  OV_ASSIGN(const u32 list, list_address(p, slot));
  // Never one's own unit or structure, never a 33rd enemy.
  OV_ASSIGN(const Enemy e, enemy(m, id));
  if (e.owner == p) return false;
  OV_ASSIGN(const u16 count, m.get(list, war_list::kCount));
  if (count > kMaxEnemies - 1) return false;
  OV_ASSIGN(const u32 threat_value, threat(m, id));
  const u16 h = static_cast<u16>(threat_value & 0xFF);
  OV_ASSIGN(const u32 own_health, health(m, id));
  // Find its place by threat.
  u32 insert = count;
  i32 candidate = -1;
  for (u32 i = 0; i < count; ++i) {
    OV_ASSIGN(const u32 at, entry_address(list, i));
    OV_ASSIGN(const u16 listed, m.get(at, war_entry::kEnemy));
    if (listed == id) {
      OV_ASSIGN(const u16 force, m.get(at, war_entry::kForce));
      // A listed enemy with no force committed has had nobody sent, so the group is tried again.
      if (force == 0) OV_TRY(assign(m, list, i));
      return false;
    }
    OV_ASSIGN(const u16 th, m.get(at, war_entry::kThreat));
    if (th == h) {
      OV_ASSIGN(const u32 other_health, health(m, listed));
      // Healths compare signed: a structure can have taken more than it holds.
      if (static_cast<i32>(other_health) > static_cast<i32>(own_health)) candidate = static_cast<i32>(i);
    }
    if (th < h) {
      insert = candidate >= 0 ? static_cast<u32>(candidate) : i;
      break;
    }
  }
  // Move the entries from there down one place, the last one first.
  for (u32 i = count; i > insert; --i) {
    OV_ASSIGN(const u32 from, entry_address(list, i - 1));
    OV_TRY(mm::copy(m, from + kEntrySize, from, kEntrySize));
  }
  OV_ASSIGN(const u32 at, entry_address(list, insert));
  OV_TRY(m.put(at, war_entry::kEnemy, id));
  // Must be zero before assign runs, since assign adds to the force stored here.
  OV_TRY(m.put(at, war_entry::kForce, 0));
  OV_TRY(m.put(at, war_entry::kThreat, h));
  OV_TRY(m.put(list, war_list::kCount, static_cast<u16>(count + 1)));
  OV_TRY(assign(m, list, insert));
  return true;
}

Status remove_enemy(MemoriaJogo& m, u8 p, u32 slot, u16 id) {
  // Tested first because kNone names no record that enemy could read.
  if (id == kNone) return {};
  OV_ASSIGN(const Enemy e, enemy(m, id));
  if (e.owner == p) return {};
  OV_ASSIGN(const u32 list, list_address(p, slot));
  OV_ASSIGN(const u16 count, m.get(list, war_list::kCount));
  // Keeps the walk and the shifting inside the list's own entries.
  if (count > kMaxEnemies) return unported("iagWarRemoveEnnemy list count", kRemoveSite);
  for (u32 i = 0; i < count; ++i) {
    OV_ASSIGN(const u32 at, entry_address(list, i));
    OV_ASSIGN(const u16 listed, m.get(at, war_entry::kEnemy));
    if (listed != id) continue;
    // Closes the gap from the front, which keeps the threat order. Removing entry 1 of 4 copies 2
    // to 1 and 3 to 2; removing the last entry copies nothing.
    for (u32 j = i; j + 1 < count; ++j) {
      OV_ASSIGN(const u32 to, entry_address(list, j));
      OV_TRY(mm::copy(m, to, to + kEntrySize, kEntrySize));
    }
    return m.put(list, war_list::kCount, static_cast<u16>(count - 1));
  }
  return {};
}

// Does more than select: it also orders the attack and books the unit's damage on the entry. kNone
// comes back only when the list is empty and the scan finds no enemy.
Result<u16> select_enemy(MemoriaJogo& m, u16 u, u32 slot) {
  OV_ASSIGN(const u32 r, unit_of(m, u));
  OV_ASSIGN(const u8 p, m.get(r, unit::kOwner));
  OV_ASSIGN(const u32 list, list_address(p, slot));
  OV_ASSIGN(const u16 count0, m.get(list, war_list::kCount));
  // An empty list: the strongest enemy around the scan centre joins it.
  if (count0 == 0) {
    OV_ASSIGN(const u16 radius, m.get(list, war_list::kRadius));
    if (radius > 255) return unported("iagWarGetEnnemy scan radius", kScanSite);
    OV_ASSIGN(const u32 centre_word, m.get(list, war_list::kCentre));
    const i32 centre = static_cast<i32>(centre_word);
    // The centre is a cell number, y * 256 + x, so 0x0A05 splits into row 10 and column 5.
    const i32 cy = centre / 256;
    const i32 cx = centre % 256;
    const i32 rr = radius;
    OV_ASSIGN(const u32 map, m.u32(mm::kUnitMap));
    i32 best = 0;
    u16 best_id = kNone;
    for (i32 yy = std::max(cy - rr, 0); yy <= std::min(cy + rr, 255); ++yy) {
      for (i32 xx = std::max(cx - rr, 0); xx <= std::min(cx + rr, 255); ++xx) {
        const u32 c = static_cast<u32>(xx + 256 * yy);
        OV_ASSIGN(const u16 word, m.u16(map + 2u * c));
        i32 value = 0;
        u16 id = kNone;
        // The top bits of a map word tell what stands there. With 01 it is a unit, its index in
        // bits 3 to 13, so 0x4028 is unit 5; with the top bit set it is a structure, its index in
        // bits 5 to 14, so 0x80A0 is structure 5.
        if ((word & 0xC000u) == 0x4000u) {
          const u16 v = static_cast<u16>((word >> 3) & 0x7FF);
          OV_ASSIGN(const u32 rv, unit_of(m, v));
          OV_ASSIGN(const u8 sv, m.get(rv, unit::kState));
          if (sv == 0 || sv == 4) continue;
          OV_ASSIGN(const u16 home, m.get(rv, unit::kNextCell));
          // A unit whose index stands on several map cells is weighed once, at the cell it is
          // entering.
          if (home != c) continue;
          OV_ASSIGN(const bool hostile, enemy_unit(m, v, p));
          if (!hostile) continue;
          OV_ASSIGN(const u32 t, threat(m, v));
          value = static_cast<i32>(t);
          id = v;
        } else if ((word & 0x8000u) != 0) {
          const u16 s = static_cast<u16>((word >> 5) & 0x3FF);
          OV_ASSIGN(const u32 rs, structure_of(s));
          OV_ASSIGN(const u8 status, m.get(rs, structure::kStatus));
          if (status == 0 || status == 3) continue;
          OV_ASSIGN(const u8 owner, m.get(rs, structure::kOwner));
          if (owner == 200) continue;
          OV_ASSIGN(const bool friends, allied(m, owner, p));
          if (friends) continue;
          id = static_cast<u16>(s | kStructureBit);
          OV_ASSIGN(const u32 t, threat(m, id));
          value = static_cast<i32>(t);
        } else {
          continue;
        }
        // Strictly greater, so the first of equal threats in row order wins and an enemy of threat
        // 0 is not taken.
        if (value > best) {
          best = value;
          best_id = id;
        }
      }
    }
    if (best_id == kNone) return kNone;
    OV_TRY(add_enemy(m, p, slot, best_id));
  }
  // Read again because add_enemy may just have raised it from 0.
  OV_ASSIGN(const u16 count, m.get(list, war_list::kCount));
  if (count > kMaxEnemies) return unported("iagWarGetEnnemy list count", kListSite);
  // In range first, then anywhere, then the first entry.
  i32 chosen = -1;
  for (int pass = 0; pass < 2 && chosen < 0; ++pass) {
    for (u32 i = 0; i < count; ++i) {
      OV_ASSIGN(const u32 at, entry_address(list, i));
      OV_ASSIGN(const u16 id, m.get(at, war_entry::kEnemy));
      OV_ASSIGN(const u16 force, m.get(at, war_entry::kForce));
      OV_ASSIGN(const u32 left, health(m, id));
      // Enough force is already on its way. An enemy with 50 health and 60 committed is left to
      // the units that have it, in both passes.
      if (force >= left) continue;
      if (pass == 0) {
        OV_ASSIGN(const bool reach, in_range(m, u, id));
        if (!reach) continue;
      }
      OV_ASSIGN(const u8 blow, damage(m, u, id));
      if (blow == 0) continue;
      chosen = static_cast<i32>(i);
      break;
    }
  }
  // When each entry is covered, or immune to this unit, it joins the attack on entry 0, the head
  // of the threat order.
  if (chosen < 0) chosen = 0;
  OV_ASSIGN(const u32 at, entry_address(list, static_cast<u32>(chosen)));
  OV_ASSIGN(const u16 id, m.get(at, war_entry::kEnemy));
  OV_ASSIGN(const u8 blow, damage(m, u, id));
  OV_ASSIGN(const u16 force, m.get(at, war_entry::kForce));
  // Booking the damage here is what lets the next unit see this enemy as covered and turn to
  // another.
  OV_TRY(m.put(at, war_entry::kForce, static_cast<u16>(force + blow)));
  OV_TRY(target_order(m, u, id));
  return id;
}

// Sends idle members of the list's group at one entry until the force covers its health. With 100
// health and blows of 40, three units go and 120 is stored. Already committed force counts, so a
// second call only fills the gap.
Status assign(MemoriaJogo& m, u32 list, u32 index) {
  // A list opened without a group has nobody to send.
  OV_ASSIGN(const u32 g, m.get(list, war_list::kGroup));
  if (g == kNoSlot || raids::is_null(g)) return {};
  OV_ASSIGN(const u32 gr, group_record(g));
  OV_ASSIGN(const u16 members, m.get(gr, group::kMembers));
  OV_ASSIGN(const u16 first, m.get(gr, group::kFirstMember));
  if (members == 0 || first == kNone) return {};
  OV_ASSIGN(const u32 at, entry_address(list, index));
  OV_ASSIGN(const u16 id, m.get(at, war_entry::kEnemy));
  OV_ASSIGN(const u16 committed, m.get(at, war_entry::kForce));
  i32 force = committed;
  OV_ASSIGN(const u32 health_left, health(m, id));
  const i32 needed = static_cast<i32>(health_left);
  if (force >= needed) return {};
  // The first pass takes only members that already reach the enemy; the second takes the others if
  // force is still short.
  for (int pass = 0; pass < 2 && force < needed; ++pass) {
    // The members form a linked list through kNextMember. Marking each one turns a loop in the
    // chain into an error instead of an endless walk; the marks start fresh for each pass.
    std::vector<bool> met(mm::kUnitSlots, false);
    for (u16 u = first; u != kNone && force < needed;) {
      if (u >= mm::kUnitSlots || met[u]) return unported("iagWarAffecteEnnemy invalid group list", kAssignSite);
      met[u] = true;
      OV_ASSIGN(const u32 r, mm::unit_record(m, u));
      OV_ASSIGN(const u16 target, m.get(r, unit::kTarget));
      // A member that already has a target keeps it, so a new enemy does not pull units out of a
      // running fight.
      if (target == kNone) {
        bool reach = true;
        if (pass == 0) {
          OV_ASSIGN(reach, in_range(m, u, id));
        }
        if (reach) {
          OV_ASSIGN(const u8 blow, damage(m, u, id));
          if (blow > 0) {
            OV_TRY(target_order(m, u, id));
            force += blow;
          }
        }
      }
      OV_ASSIGN(u, m.get(r, unit::kNextMember));
    }
  }
  return m.put(at, war_entry::kForce, static_cast<u16>(force));
}

Status target_order(MemoriaJogo& m, u16 u, u16 id) {
  // Orders name the target by kind and bare index: 3 for a structure, 1 for a unit. ended turns
  // the pair back into a list id.
  const u8 kind = is_structure(id) ? 3 : 1;
  OV_TRY(unit_orders::attack(m, u, kind, index_of(id)));
  return {};
}

Status detection(MemoriaJogo& m, u16 u, u16 id) {
  OV_ASSIGN(const u32 slot, war_slot_of(m, u));
  if (slot == kNoSlot) return {};
  OV_ASSIGN(const u32 r, unit_of(m, u));
  OV_ASSIGN(const u8 p, m.get(r, unit::kOwner));
  OV_ASSIGN(const bool added, add_enemy(m, p, slot, id));
  // An enemy already listed, or one of the unit's own side, does not wake the task again.
  if (!added) return {};
  OV_ASSIGN(const u32 list, list_address(p, slot));
  OV_ASSIGN(const u32 task, m.get(list, war_list::kTask));
  if (task != kNoSlot) OV_TRY(task_solver::wake(m, task, 0xFFFFFFFFu));
  return {};
}

Status wake_battle(MemoriaJogo& m, u8 p, u32 slot, u32 value) {
  OV_ASSIGN(const u32 list, list_address(p, slot));
  OV_ASSIGN(const u32 task, m.get(list, war_list::kTask));
  if (task != kNoSlot) OV_TRY(task_solver::wake(m, task, value));
  return {};
}

Status ended(MemoriaJogo& m, u16 u) {
  OV_ASSIGN(const u32 r, unit_of(m, u));
  OV_ASSIGN(const u32 slot, war_slot_of(m, u));
  if (slot != kNoSlot) {
    OV_ASSIGN(const u8 p, m.get(r, unit::kOwner));
    OV_ASSIGN(const u8 kind, m.get(r, unit::kTargetKind));
    OV_ASSIGN(const u16 target, m.get(r, unit::kTarget));
    // The finished target has to leave the list before select_enemy runs, or it could be chosen
    // again. The structure bit is put back because the entries carry it and the unit's target
    // field does not.
    if (kind == 1) OV_TRY(remove_enemy(m, p, slot, target));
    if (kind == 3) OV_TRY(remove_enemy(m, p, slot, static_cast<u16>(target | kStructureBit)));
    OV_ASSIGN(const u16 next, select_enemy(m, u, slot));
    // select_enemy has already given the attack order, so nothing is left to do.
    if (next != kNone) return {};
  }
  // Back home, no target.
  OV_ASSIGN(const u16 home, m.get(r, unit::kNextCell));
  OV_TRY(spawn::order(m, u, home));
  // Frees the unit for later battles, since assign sends only members whose target is kNone.
  return m.put(r, unit::kTarget, kNone);
}

Status ended_notification(MemoriaJogo& m, u16 u) {
  OV_ASSIGN(const u32 slot, war_slot_of(m, u));
  if (slot == kNoSlot) return {};
  OV_ASSIGN(const u32 r, unit_of(m, u));
  OV_ASSIGN(const u8 p, m.get(r, unit::kOwner));
  return wake_battle(m, p, slot, 1);
}

// Works in a fixed order: the unit's damage is taken off the entry it was attacking, the battle's
// task is woken, the unit leaves the group, and last the group's own task is told. The record is
// read for target and owner before the removal.
Status dead_message(MemoriaJogo& m, u16 u, u32 g) {
  OV_ASSIGN(const u32 gr, group_record(g));
  OV_ASSIGN(const u32 slot, m.get(gr, group::kWarList));
  if (slot != kNoSlot && u != kNone) {
    OV_ASSIGN(const u32 r, unit_of(m, u));
    OV_ASSIGN(const u16 target, m.get(r, unit::kTarget));
    if (target != kNone) {
      OV_ASSIGN(const u8 p, m.get(r, unit::kOwner));
      OV_ASSIGN(const u32 list, list_address(p, slot));
      OV_ASSIGN(const u16 count, m.get(list, war_list::kCount));
      if (count > kMaxEnemies) return unported("iagWarRemoveUnitContribution list count", kContributionSite);
      for (u32 i = 0; i < count; ++i) {
        OV_ASSIGN(const u32 at, entry_address(list, i));
        OV_ASSIGN(const u16 id, m.get(at, war_entry::kEnemy));
        if (id != target) continue;
        OV_ASSIGN(const u8 blow, damage(m, u, id));
        OV_ASSIGN(const u16 force, m.get(at, war_entry::kForce));
        // Held at 0 because the field is unsigned: with 30 committed and a blow of 40, a plain
        // subtraction would leave a huge force and the enemy would look covered.
        OV_TRY(m.put(at, war_entry::kForce, static_cast<u16>(force > blow ? force - blow : 0)));
        break;
      }
    }
  }
  if (slot != kNoSlot) {
    if (u >= mm::kUnitSlots) return unported("iagWarRemoveUnitContribution unit outside unit table", kContributionSite);
    OV_ASSIGN(const u32 r, mm::unit_record(m, u));
    OV_ASSIGN(const u8 p, m.get(r, unit::kOwner));
    OV_TRY(wake_battle(m, p, slot, 0xFFFFFFFFu));
  }
  OV_TRY(raids::remove_unit(m, g, u));
  OV_ASSIGN(const u32 notice, m.get(gr, group::kMessages));
  OV_ASSIGN(const u32 task, m.get(gr, group::kTask));
  // No message bits means no wake. Bit 0 selects the value passed on: messages of 1 or 3 wake the
  // task with 1, a message of 2 wakes it with 0xFFFFFFFF.
  if (notice != 0 && task != kNoSlot) OV_TRY(task_solver::wake(m, task, (notice & 1u) != 0 ? 1u : 0xFFFFFFFFu));
  return {};
}

}  // namespace ov_core::battle
