// The rule operations on units, on the members of AI groups, on mines and
// sacks, and the searches of the map around a cell.
#include <algorithm>
#include <optional>

#include "ai/raids.hpp"
#include "ai/rule_operations.hpp"
#include "ai/rule_operations_groups.hpp"
#include "ai/rule_operations_internal.hpp"
#include "ai/search_walks.hpp"
#include "ai/war_positions.hpp"
#include "objectives/mission_end.hpp"
#include "services/core_routines.hpp"
#include "state/group_record.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "units/entering.hpp"
#include "units/harvest.hpp"
#include "units/spawn.hpp"
#include "units/unit_orders.hpp"
#include "units/unloading.hpp"

namespace ov_core::rule_operations::detail {

namespace {

namespace mm = memory_map;

// A walk visits at most 800 members. If the chain still goes on after that, the walk ends with an
// error, and nothing here undoes what the earlier visits wrote.
constexpr u32 kMemberBound = 800;
constexpr std::string_view kCyclicGroup = "AI rule cyclic unit group";
constexpr std::string_view kGroupOutside = "AI rule group outside the group table";

constexpr u32 kMineFlagCount = 20;
constexpr u8 kSack = 66;
constexpr u32 kCave = 3;
// Serves both as the last row or column of the 256-wide map and as the largest useful radius: from
// a centre in column 0, ring 255 just reaches the far edge.
constexpr u32 kLastRing = 255;

// Group activity words the orders leave.
constexpr u16 kEntering = 2;
constexpr u16 kCarrying = 5;
constexpr u16 kPickingUp = 6;
constexpr u16 kPuttingDown = 7;
constexpr u16 kBoarding = 8;

// --- Groups and their members ---

Result<u32> group(const Operation& o, u32 g) {
  // The number is unsigned, so a negative argument arrives as a huge value and is refused by the
  // same test, before a record address is worked out from it.
  if (g >= raids::kGroupCount) return unported(kGroupOutside, o.address);
  return raids::group_record(g);
}

Status set_activity(MemoriaJogo& m, const Operation& o, u32 g, u16 activity) {
  OV_ASSIGN(const u32 r, group(o, g));
  return m.put(r, group::kActivity, activity);
}

template <class Visit>
Status each_member(MemoriaJogo& m, const Operation& o, u32 g, Visit&& visit) {
  return search_walks::members(m, g, kMemberBound, kCyclicGroup, o.address, visit);
}

// Every living member of the group.
template <class Visit>
Status each_living(MemoriaJogo& m, const Operation& o, u32 g, Visit&& visit) {
  // The living test runs just before each visit, not once at the start, so a member that dies
  // through an earlier visit of the same walk is passed over.
  return each_member(m, o, g, [&](u16 u) -> Status {
    OV_ASSIGN(const bool alive, search_walks::living(m, u));
    if (!alive) return {};
    return visit(u);
  });
}

Result<u32> strength(const MemoriaJogo& m, u32 type) { return m.u32(mm::kStrengths + 4 * type); }

// Each type has a 32-bit mask with one bit per kind. With mask 0x4, kind 2 answers true and kind 1
// false; the remainder by 32 keeps the shift in range, so kind 34 reads bit 2 again.
Result<bool> serves(const MemoriaJogo& m, u32 type, u32 kind) {
  OV_ASSIGN(const u32 mask, m.u32(mm::kKindMasks + 4 * type));
  return ((mask >> (kind % 32)) & 1u) != 0;
}

Result<u8> unit_type(const MemoriaJogo& m, u32 u) {
  OV_ASSIGN(const u32 r, mm::unit_record(m, u));
  return m.get(r, unit::kType);
}

// A unit standing on a cell of the unit map, if any.
std::optional<u32> unit_on(u16 word) {
  // Words from 0x4000 to 0x7FFF stand for a unit, whose number lies in bits 3 to 13. For 0x4029
  // the shift gives 0x805 and the mask leaves unit 5; the low three bits play no part.
  if (word < 0x4000 || word > 0x7FFF) return std::nullopt;
  return (word >> 3) & 0x7FFu;
}

Result<u16> unit_map(const MemoriaJogo& m, u32 cell) {
  // kUnitMap holds the address of the map, not the map itself, so it is read first; each cell then
  // takes two bytes.
  OV_ASSIGN(const u32 map, m.u32(mm::kUnitMap));
  return m.u16(map + 2 * cell);
}

Result<u32> move_to(MemoriaJogo& m, u32 u, u32 cell) { return spawn::order(m, u, cell); }

// --- Units ---

Result<u32> group_force(MemoriaJogo& m, const Operation& o, u32 g, u32 kind) {
  OV_ASSIGN(const u32 r, group(o, g));
  OV_ASSIGN(const u16 count, m.get(r, group::kMembers));
  // An empty group answers 0 without starting a member walk.
  if (count == 0) return 0u;
  u32 sum = 0;
  const Status walked = each_living(m, o, g, [&](u16 u) -> Status {
    OV_ASSIGN(const u8 type, unit_type(m, u));
    OV_ASSIGN(const bool yes, serves(m, type, kind));
    if (!yes) return {};
    OV_ASSIGN(const u32 s, strength(m, type));
    sum += s;
    return {};
  });
  OV_TRY(walked);
  return sum;
}

// Goes through the whole unit table rather than the groups, so living units that belong to no
// group count as well.
Result<u32> nation_force(MemoriaJogo& m, u32 owner) {
  u32 sum = 0;
  for (u32 u = 0; u < mm::kUnitSlots; ++u) {
    OV_ASSIGN(const bool alive, search_walks::living(m, u));
    if (!alive) continue;
    OV_ASSIGN(const u32 r, mm::unit_record(m, u));
    OV_ASSIGN(const u8 o, m.get(r, unit::kOwner));
    if (o != owner) continue;
    OV_ASSIGN(const u8 type, m.get(r, unit::kType));
    OV_ASSIGN(const u32 s, strength(m, type));
    sum += s;
  }
  return sum;
}

Result<u32> zone_force(MemoriaJogo& m, u32 centre, u32 radius, u32 g) {
  const i64 x = centre % 256;
  const i64 y = centre / 256;
  // The radius is read as signed: 0xFFFFFFFF becomes -1, both loops stay empty and the force is 0.
  // Otherwise the square is cut to the map: centre 0x0A05 is column 5, row 10, and radius 8 covers
  // columns 0 to 13 and rows 2 to 18.
  const i64 r = static_cast<i32>(radius);
  u32 sum = 0;
  for (i64 cy = std::max<i64>(y - r, 0); cy <= std::min<i64>(y + r, kLastRing); ++cy) {
    for (i64 cx = std::max<i64>(x - r, 0); cx <= std::min<i64>(x + r, kLastRing); ++cx) {
      const u32 cell = static_cast<u32>(cx + 256 * cy);
      OV_ASSIGN(const u16 word, unit_map(m, cell));
      const std::optional<u32> u = unit_on(word);
      if (!u) continue;
      OV_ASSIGN(const bool alive, search_walks::living(m, *u));
      if (!alive) continue;
      OV_ASSIGN(const u32 ur, mm::unit_record(m, *u));
      OV_ASSIGN(const u16 home, m.get(ur, unit::kNextCell));
      OV_ASSIGN(const u32 in_group, m.get(ur, unit::kGroup));
      // A unit counts only on the cell its own kNextCell names. Since the loops visit a cell once,
      // a unit whose number stands on several cells adds its strength at most once.
      if (home != cell || in_group != g) continue;
      OV_ASSIGN(const u8 type, m.get(ur, unit::kType));
      OV_ASSIGN(const u32 s, strength(m, type));
      sum += s;
    }
  }
  return sum;
}

// --- Groups ---

// A unit's order to work on a cell ("SetRecolteEngin", "SetTransporteEngin").
using WorkOrder = Result<u32> (*)(MemoriaJogo&, u16 unit, u16 cell);

// Members that are not empty, dying or already working get a work order and
// are tied to the work; the activity word is the caller's.
Status work_order(MemoriaJogo& m, const Operation& o, u32 g, WorkOrder order, u32 target, u8 mode, u32 works_for,
                  u16 kind) {
  return each_member(m, o, g, [&](u16 u) -> Status {
    OV_ASSIGN(const u32 r, mm::unit_record(m, u));
    OV_ASSIGN(const u8 state, m.get(r, unit::kState));
    // States 0, 4 and 5 are the ones left out; this walk tests the state itself instead of going
    // through each_living.
    if (state == 0 || state == 4 || state == 5) return {};
    // The order goes first, so an error from it leaves this unit's three work fields as they were;
    // members visited earlier keep their new order. A value the order answers without an error is
    // not looked at.
    OV_TRY(order(m, u, low16(target)));
    OV_TRY(m.put(r, unit::kWorkMode, mode));
    OV_TRY(m.put(r, unit::kDepot, low16(works_for)));
    return m.put(r, unit::kResourceKind, kind);
  });
}

Result<u32> complete_group(MemoriaJogo& m, const Operation& o, u32 player, u32 g, u32 type) {
  OV_ASSIGN(const u32 r, group(o, g));
  OV_ASSIGN(const u16 count, m.get(r, group::kMembers));
  OV_ASSIGN(const u16 capacity, m.get(r, group::kCapacity));
  // A full group answers kFail, the same as when no unit could be transferred, so the caller
  // cannot tell the two apart.
  if (count >= capacity) return kFail;
  // One transfer for each missing member at most; the first failure ends it.
  OV_ASSIGN(const u32 first, transfer_unit(m, player, g, type));
  if ((first & 0xFFFFu) == 0xFFFFu) return kFail;
  // The first transfer stands outside the loop, so counting starts at count + 1. With 5 members
  // and capacity 8, n takes 6 and 7, which makes three transfers in all.
  for (u32 n = count + 1u; n < capacity; ++n) {
    OV_ASSIGN(const u32 next, transfer_unit(m, player, g, type));
    // A failure here still leads to the answer 1, because at least one unit has already joined.
    if ((next & 0xFFFFu) == 0xFFFFu) break;
  }
  return 1u;
}

Result<u32> fastest_transfer(MemoriaJogo& m, const Operation& o, u32 to, u32 from) {
  OV_ASSIGN(const u32 r, group(o, to));
  OV_ASSIGN(const u8 kind, m.get(r, group::kKind));
  u32 chosen = raids::kNoUnit;
  u8 fastest = 0;
  const Status walked = each_member(m, o, from, [&](u16 u) -> Status {
    OV_ASSIGN(const u32 ur, mm::unit_record(m, u));
    OV_ASSIGN(const u8 type, m.get(ur, unit::kType));
    OV_ASSIGN(const bool yes, serves(m, type, kind));
    if (!yes) return {};
    OV_ASSIGN(const u8 speed, m.get(ur, unit::kSpeed));
    // The strict comparison keeps the first of several equally fast members, and a unit of speed 0
    // is not chosen, since the search starts from 0.
    if (speed > fastest) {
      fastest = speed;
      chosen = u;
    }
    return {};
  });
  OV_TRY(walked);
  if (chosen == raids::kNoUnit) return kFail;
  // The walk only picks the unit; the chain is changed after it has ended, so the members are not
  // relinked under the walk. The unit leaves its old group before it joins the new one.
  OV_TRY(raids::remove_unit(m, from, chosen));
  OV_TRY(raids::add_unit(m, to, chosen));
  return 1u;
}

// --- Sites ---

Result<u16> mine_of(const MemoriaJogo& m, u32 cell) { return harvest::mine_index(m, low16(cell)); }

// A cell in no mine has no flag: nothing is written (the flag would lie past
// the twenty mine flags).
Result<u32> mark_mine(MemoriaJogo& m, u32 cell, u8 flag) {
  OV_ASSIGN(const u16 n, mine_of(m, cell));
  if (n >= kMineFlagCount) return 1u;
  OV_TRY(m.set_u8(mm::kMineFlags + n, flag));
  return 1u;
}

Result<u32> search_sack(MemoriaJogo& m, u32 p) {
  OV_ASSIGN(const u32 bound, m.u32(mm::kSackSearchRadius));
  // Rings beyond 255 hold no cell of the map.
  const u32 last = bound < 2 ? 0 : std::min<u32>(bound - 1, kLastRing);
  u32 value = kFail;
  // Caves are tried in index order and the first one with an accessible sack ends the search, even
  // if a later cave has a sack closer to it. Without a match the answer stays kFail.
  const Status walked = search_walks::structures(m, kCave, p, [&](u32 s) -> Result<bool> {
    if (last == 0) return false;
    OV_ASSIGN(const u32 c, search_walks::structure_cell(m, s));
    const auto sack = [&](u32 cell) -> Result<bool> {
      OV_ASSIGN(const u8 code, mm::layer_u8(m, mm::kClassMap, cell));
      // The class code is a plain map read, so it is tested first and the access test runs only
      // for cells that do hold a sack.
      if (code != kSack) return false;
      return spawn::accessible(m, cell, c);
    };
    // Starts at ring 1: the cave's own cell is not looked at.
    for (u32 k = 1; k <= last; ++k) {
      OV_ASSIGN(const std::optional<u32> found, search_walks::ring(c & 0xFFu, c >> 8, k, sack));
      if (found) {
        value = *found;
        return true;
      }
    }
    return false;
  });
  OV_TRY(walked);
  return value;
}

// --- Searches on the map ---

Result<u32> building_in_zone(MemoriaJogo& m, u32 p, u32 centre, u32 radius) {
  const i64 r = static_cast<i32>(radius);
  if (r < 0) return kFail;
  const i64 x = centre % 256;
  const i64 y = centre / 256;
  // Rings past the centre's distance to the map plus its width hold no cell of the map.
  const i64 last = std::min<i64>(r, std::max(x, y) + 256);
  const auto foreign = [&](u32 cell) -> Result<bool> {
    OV_ASSIGN(const u16 word, unit_map(m, cell));
    // Bit 15 marks a structure, and bits 5 to 14 hold its number: 0x8065 shifted by 5 is 0x403,
    // and the mask leaves structure 3.
    if ((word & 0x8000u) == 0) return false;
    OV_ASSIGN(const u32 record, mm::structure_record((word >> 5) & 0x3FFu));
    OV_ASSIGN(const u8 owner, m.get(record, structure::kOwner));
    return owner != p;
  };
  for (i64 k = 0; k <= last; ++k) {
    OV_ASSIGN(const std::optional<u32> found, search_walks::ring(x, y, k, foreign));
    if (found) {
      // The ring answers a cell, not a structure, so the map word is read again to get the number
      // that is returned.
      OV_ASSIGN(const u16 word, unit_map(m, *found));
      return static_cast<u32>((word >> 5) & 0x3FFu);
    }
  }
  return kFail;
}

bool civilian(u8 type) {
  switch (as_unit_type(type)) {
    case UnitType::Caster:
    case UnitType::FieldWorker:
    case UnitType::Gatherer:
    case UnitType::Builder:
    case UnitType::Colonist:
    case UnitType::Envoy:
    case UnitType::Harvester:
    case UnitType::Trapper:
    case UnitType::Balloon:
      return true;
    default:
      // Types from 26 upwards count as civilian without being listed; a type below 26 counts only
      // if it is named above.
      return type >= 26;
  }
}

// Answers the cell of the unit found, not its number. Rings grow from the centre cell itself, so
// distance is the larger of the column and row differences; ties go to the first cell in ring
// order.
Result<u32> civilian_near(MemoriaJogo& m, u32 owner, u32 centre) {
  const auto found_one = [&](u32 cell) -> Result<bool> {
    OV_ASSIGN(const u16 word, unit_map(m, cell));
    const std::optional<u32> u = unit_on(word);
    if (!u) return false;
    OV_ASSIGN(const u32 r, mm::unit_record(m, *u));
    OV_ASSIGN(const u8 o, m.get(r, unit::kOwner));
    if (o != owner) return false;
    OV_ASSIGN(const u8 type, m.get(r, unit::kType));
    return civilian(type);
  };
  for (i64 k = 0; k <= kLastRing; ++k) {
    OV_ASSIGN(const std::optional<u32> found, search_walks::ring(centre % 256, centre / 256, k, found_one));
    if (found) return *found;
  }
  return kFail;
}

}  // namespace

Result<u32> free_cell_near(const MemoriaJogo& m, u32 centre) {
  const i64 x = centre & 0xFFu;
  const i64 y = centre >> 8;
  const auto accepted = [&](i64 cx, i64 cy) -> Result<bool> {
    const u32 cell = static_cast<u32>(cx + 256 * cy);
    OV_ASSIGN(const u16 word, unit_map(m, cell));
    // Only a unit word refuses the cell at this step; other words are left to the zone test below.
    if (unit_on(word)) return false;
    OV_ASSIGN(const u16 zone, mission_end::zone(m, static_cast<u16>(cell)));
    return zone != mission_end::kNoZone;
  };
  // The square of radius k holds the square of radius k − 1, already refused:
  // only the cells new at radius k are visited, in the same column-then-row order.
  for (i64 k = 1; k <= kLastRing; ++k) {
    for (i64 cx = x - k; cx <= x + k; ++cx) {
      if (cx < 0 || cx > kLastRing) continue;
      // At radius 1 the whole 3 by 3 square is visited, centre included, in column order, so the
      // centre comes fifth and not first.
      const bool whole = k == 1 || cx == x - k || cx == x + k;
      // Inner columns need only their top and bottom cells: for y = 10 and k = 3 the step of 6
      // visits rows 7 and 13. Since k starts at 1, the step cannot be 0.
      for (i64 cy = y - k; cy <= y + k; cy += whole ? 1 : 2 * k) {
        if (cy < 0 || cy > kLastRing) continue;
        OV_ASSIGN(const bool yes, accepted(cx, cy));
        if (yes) return static_cast<u32>(cx + 256 * cy);
      }
    }
  }
  return kFail;
}

namespace {

// An action's value once it is done: 1.
Result<u32> done(const Status& s) {
  if (!s) return Unexpected<EngineError>(s.error());
  return 1u;
}

}  // namespace

// --- Units ---

Result<u32> group_strength(MemoriaJogo& m, const Operation& o, Args a, u8) {
  return group_force(m, o, arg(a, 0), arg(a, 1));
}

Result<u32> nation_strength(MemoriaJogo& m, const Operation&, Args a, u8) { return nation_force(m, arg(a, 0)); }

Result<u32> zone_strength(MemoriaJogo& m, const Operation&, Args a, u8) {
  return zone_force(m, arg(a, 0), arg(a, 1), arg(a, 2));
}

Result<u32> type_of_unit(MemoriaJogo& m, const Operation&, Args a, u8) {
  OV_ASSIGN(const u32 type, core_routines::unit_byte_into_table_word(m, low16(arg(a, 0)), unit::kType));
  return type & 0xFFu;
}

Result<u32> move_unit(MemoriaJogo& m, const Operation&, Args a, u8) {
  // Argument 0 is the cell and argument 1 the unit. A unit that is not living gets no order, yet
  // the action still answers 1.
  OV_ASSIGN(const bool alive, search_walks::living(m, low16(arg(a, 1))));
  if (alive) OV_TRY(move_to(m, low16(arg(a, 1)), low16(arg(a, 0))));
  return 1u;
}

Result<u32> attach_group_to_war(MemoriaJogo& m, const Operation& o, Args a, u8 player) {
  OV_ASSIGN(const u32 war, war_positions::search(m, player, arg(a, 0)));
  // The war is looked up before the group number is checked, so an unknown war answers kFail
  // whatever the group.
  if (war == kFail) return kFail;
  OV_ASSIGN(const u32 r, group(o, arg(a, 1)));
  OV_TRY(m.put(r, group::kWarList, war));
  return 1u;
}

// --- Groups ---

Result<u32> complete(MemoriaJogo& m, const Operation& o, Args a, u8 player) {
  return complete_group(m, o, player, arg(a, 0), arg(a, 1));
}

Result<u32> enter_structure(MemoriaJogo& m, const Operation& o, Args a, u8) {
  const u32 g = arg(a, 1);
  // The number is checked before the walk, so a group outside the table is refused before a member
  // receives an order. The activity word comes last and is written only if the walk ended without
  // an error.
  OV_TRY(group(o, g));
  OV_TRY(each_member(m, o, g, [&](u16 u) { return entering::set_enter(m, u, low16(arg(a, 0)), o.address); }));
  return done(set_activity(m, o, g, kEntering));
}

Result<u32> empty_carriers(MemoriaJogo& m, const Operation& o, Args a, u8) {
  return done(each_living(m, o, arg(a, 0), [&](u16 u) { return unloading::unload_all(m, u); }));
}

Result<u32> board_carrier(MemoriaJogo& m, const Operation& o, Args a, u8) {
  const u32 g = arg(a, 0);
  OV_TRY(group(o, g));
  OV_TRY(each_living(m, o, g, [&](u16 u) { return board(m, u, low16(arg(a, 1))); }));
  return done(set_activity(m, o, g, kBoarding));
}

Result<u32> set_capacity(MemoriaJogo& m, const Operation& o, Args a, u8) {
  OV_ASSIGN(const u32 r, group(o, arg(a, 0)));
  return done(m.put(r, group::kCapacity, low16(arg(a, 1))));
}

Result<u32> gather_field(MemoriaJogo& m, const Operation& o, Args a, u8) {
  // Argument 0 is the target cell, 1 what the unit works for and 2 the group. Unlike carry_sacks,
  // this leaves the group's activity word as it was.
  return done(work_order(m, o, arg(a, 2), unit_orders::harvest_order, arg(a, 0), 1, arg(a, 1), 1));
}

Result<u32> carry_sacks(MemoriaJogo& m, const Operation& o, Args a, u8) {
  const u32 g = arg(a, 2);
  OV_TRY(group(o, g));
  OV_TRY(work_order(m, o, g, unit_orders::transport_order, arg(a, 0), 2, arg(a, 1), 0));
  return done(set_activity(m, o, g, kCarrying));
}

Result<u32> go_home(MemoriaJogo& m, const Operation& o, Args a, u8) {
  return done(each_living(m, o, arg(a, 0), [&](u16 u) -> Status {
    OV_ASSIGN(const u32 r, mm::unit_record(m, u));
    OV_ASSIGN(const u8 collided, m.get(r, unit::kPlaced));
    // Members whose kPlaced byte is 0 get no order; the others are sent to the cell in their own
    // kNextCell.
    if (collided == 0) return {};
    OV_ASSIGN(const u16 home, m.get(r, unit::kNextCell));
    OV_TRY(move_to(m, u, home));
    return {};
  }));
}

Result<u32> put_down(MemoriaJogo& m, const Operation& o, Args a, u8) {
  const u32 g = arg(a, 0);
  OV_TRY(group(o, g));
  OV_TRY(each_living(m, o, g, [&](u16 u) { return unloading::depose(m, u, 2, 0); }));
  return done(set_activity(m, o, g, kPuttingDown));
}

Result<u32> pick_up_at(MemoriaJogo& m, const Operation& o, Args a, u8) {
  const u32 g = arg(a, 1);
  OV_TRY(group(o, g));
  OV_TRY(each_living(m, o, g, [&](u16 u) { return pick_up(m, u, arg(a, 0)); }));
  return done(set_activity(m, o, g, kPickingUp));
}

Result<u32> transfer_fastest(MemoriaJogo& m, const Operation& o, Args a, u8) {
  return fastest_transfer(m, o, arg(a, 0), arg(a, 1));
}

Result<u32> everyone_eats(MemoriaJogo& m, const Operation& o, Args a, u8) {
  return done(each_living(m, o, arg(a, 0), [&](u16 u) -> Status {
    OV_ASSIGN(const u32 r, mm::unit_record(m, u));
    OV_ASSIGN(const u16 refill, m.get(r, unit::kFoodRefill));
    // The amount comes from the unit's own record; no store is charged here. The hunger counter
    // restarts from 0 along with it.
    OV_TRY(m.put(r, unit::kFood, refill));
    return m.put(r, unit::kHungerCounter, 0);
  }));
}

Result<u32> set_behaviour(MemoriaJogo& m, const Operation& o, Args a, u8) {
  OV_ASSIGN(const u32 r, group(o, arg(a, 0)));
  return done(m.put(r, group::kBehaviour, static_cast<u8>(arg(a, 1) & 0xFFu)));
}

// --- Sites ---

Result<u32> sack_value(MemoriaJogo& m, const Operation&, Args a, u8) {
  OV_ASSIGN(const u32 amount, harvest::sack_amount(m, low16(arg(a, 0))));
  return amount & 0xFFFFu;
}

Result<u32> sack_left(MemoriaJogo& m, const Operation&, Args a, u8) {
  OV_ASSIGN(const u32 amount, harvest::sack_amount(m, low16(arg(a, 0))));
  // Only the low 16 bits count, as in sack_value, so the two operations agree on when a sack is
  // empty.
  return truth((amount & 0xFFFFu) != 0);
}

Result<u32> mine_value(MemoriaJogo& m, const Operation&, Args a, u8) {
  OV_ASSIGN(const u16 n, mine_of(m, arg(a, 0)));
  OV_ASSIGN(const u32 capacity, harvest::mine_capacity(m, n));
  return capacity & 0xFFFFu;
}

// Forbidding writes flag 1 and restoring writes 0; both answer 1 even if the cell lies in no mine.
Result<u32> forbid_mine(MemoriaJogo& m, const Operation&, Args a, u8) { return mark_mine(m, arg(a, 0), 1); }

Result<u32> restore_mine(MemoriaJogo& m, const Operation&, Args a, u8) { return mark_mine(m, arg(a, 0), 0); }

Result<u32> cave_near_sack(MemoriaJogo& m, const Operation&, Args a, u8 player) {
  const u32 a0 = arg(a, 0);
  // Splits the cell into column and row: 0x0A05 gives column 5 and row 10. Cutting to 16 bits
  // first keeps higher bits of the argument out of the row.
  return nearest_structure(m, player, kCave, a0 & 0xFFu, low16(a0) >> 8);
}

Result<u32> find_sack(MemoriaJogo& m, const Operation&, Args, u8 player) { return search_sack(m, player); }

// --- Searches on the map ---

Result<u32> free_cell_in_zone(MemoriaJogo& m, const Operation&, Args a, u8) { return free_cell_near(m, arg(a, 0)); }

Result<u32> foreign_structure_in_zone(MemoriaJogo& m, const Operation&, Args a, u8 player) {
  // Foreign means not owned by the player whose rule runs; find_civilian instead takes the owner
  // to look for from its first argument.
  return building_in_zone(m, player, arg(a, 0), arg(a, 1));
}

Result<u32> find_civilian(MemoriaJogo& m, const Operation&, Args a, u8) {
  return civilian_near(m, arg(a, 0), arg(a, 1));
}

}  // namespace ov_core::rule_operations::detail
