/*
 * Steps the doors, repairs, mana gifts and airship trade of support structures, keeping all state
 * in the game's memory so that every call picks up where the last one stopped. A workshop repair
 * is a walk through a phase number in the structure record: the vehicle sinks, is mended, and
 * rises out again. The phases only set the door's direction, and animate_door moves the door
 * itself, so a phase waits over several steps for the door to finish. Repair progress is the
 * master value, from which hit points and the food charged are worked out.
 */
#include "structures/support_structures.hpp"

#include <array>
#include <cmath>

#include "economy/economy_routines.hpp"
#include "services/core_routines.hpp"
#include "state/bag_record.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "structures/production.hpp"
#include "units/bags.hpp"
#include "units/cell_search.hpp"
#include "units/eating.hpp"
#include "units/entering.hpp"
#include "units/recruitment.hpp"
#include "units/spawn.hpp"

namespace ov_core::support_structures {

namespace {

namespace mm = memory_map;

constexpr u8 kPlayers = 4;
constexpr u8 kWorkshopDoor = 5;  // production structures whose door moves every other frame
constexpr u8 kHangar = 8;
constexpr u8 kWorkshop = 14;
constexpr u8 kCrystal = 17;
constexpr u8 kAirshipPort = 18;
constexpr u8 kHospital = 19;
constexpr u8 kCaster = 4;
constexpr u8 kAirship = 16;
constexpr u8 kFacingSouth = 13;
constexpr u8 kFromTheNorth = 1;  // direction a new airship faces
constexpr u8 kFood = 1;          // resources
constexpr u8 kStone = 2;
constexpr u8 kManaBonus = 9;  // bonus kinds
constexpr u8 kChargeBonus = 12;
constexpr u32 kRepairPeriod = 75;      // frames between two repair increments
constexpr u32 kBombPeriod = 25;        // frames between two bombs refilled at an airship port
constexpr u32 kPlayerBagBlock = 2288;  // bytes of one player's bag records
// A cell number has its row in the high byte and its column in the low byte, so one addition moves
// both: from 0x1020 (row 16, column 32) to 0x1422 (row 20, column 34).
constexpr u16 kExitOffset = 0x402;     // two cells right, four down of the origin

Result<u32> structure_of(u16 s) {
  if (s >= mm::kStructureSlots) return unported("Support step structure index", site::kSupportStep);
  return mm::structure_record(s);
}

// The record of a unit the structure handles; 0xFFFF (none) and every other
// index past the table are refused.
Result<u32> unit_of(const MemoriaJogo& m, u32 u) {
  if (u >= mm::kUnitSlots) return unported("Support step unit index", site::kSupportStep);
  return mm::unit_record(m, u);
}

// The owner of a structure whose per-player tables are read: players 0 to 3.
Result<u8> player_of(const MemoriaJogo& m, u32 rec) {
  OV_ASSIGN(const u8 owner, m.get(rec, structure::kOwner));
  // The owner becomes an index into per-player bytes, marks and bag blocks, so a value such as the
  // 200 that turret.cpp uses for no owner must stop here.
  if (owner >= kPlayers) return unported("Support step owner above 3", site::kSupportStep);
  return owner;
}

Result<u8> unit_type_of(const MemoriaJogo& m, u32 r) {
  OV_ASSIGN(const u8 type, m.get(r, unit::kType));
  if (type >= unit_type::kTypes) return unported("Support step unit type", site::kSupportStep);
  return type;
}

Result<u16> full_health(const MemoriaJogo& m, u8 type) {
  return m.get(mm::unit_type_record(type), unit_type::kFullHitPoints);
}

// The test uses the global frame counter, not the time since the work began. The first increment
// of a repair may therefore come at once or up to 74 frames later. The period must not be 0.
Result<bool> every(const MemoriaJogo& m, u32 period) {
  OV_ASSIGN(const u32 frame, m.u32(mm::kFrameCounter));
  return frame % period == 0;
}

// 300 plus the staff's share of the repair factor.
Result<u32> repair_increment(const MemoriaJogo& m, u8 type, u16 staff) {
  if (type >= structure_type::kTypes) return unported("Support step structure type", site::kSupportStep);
  OV_ASSIGN(u8 places, m.u8(mm::kStructureCapacity + structure_type::kSize * type));
  // The divisor counts only the places left for staff, so a hospital's beds and one place of a
  // workshop come off the capacity first.
  if (type == kHospital) {
    OV_ASSIGN(const u8 beds, m.u8(mm::kHospitalBeds));
    places = static_cast<u8>(places - beds);
  }
  if (type == kWorkshop) places = static_cast<u8>(places - 1);
  // Without places the share cannot be divided, and the base of 300 stands alone.
  if (places == 0) return 300u;
  OV_ASSIGN(const double factor,
            economy::f64_read(m, type == kWorkshop ? mm::kRepairFactorWorkshop : mm::kRepairFactor));
  // With 2 staff in 4 places and a factor of 100, the share is 0.5 * 100 = 50 and the increment
  // 350. Fractions are dropped.
  const double t = std::trunc(static_cast<double>(staff) / static_cast<double>(places) * factor);
  // This test must come before the cast, because converting a NaN or an out-of-range double to an
  // integer is undefined in C++.
  if (!std::isfinite(t) || t < -2147483648.0 || t > 2147483647.0) return 300u;
  return 300u + (static_cast<u32>(static_cast<i32>(t)) & 0xFFFFu);
}

// The owner's offer of airships at its airship ports.
u32 airship_offer(u8 owner) { return mm::kTechnologyBags + kPlayerBagBlock * owner + bag::kSize * kAirshipPort; }

struct AirshipCount {
  u32 limit = 0;
  u32 count = 0;
};

Result<AirshipCount> airships(const MemoriaJogo& m, u8 owner) {
  OV_ASSIGN(const u8 limit, m.u8(mm::kType18Counts + owner));
  // The table has one row per player and one 16-bit entry per unit type, hence the row size times
  // the owner and the factor of 2.
  OV_ASSIGN(const u16 count, m.u16(mm::kUnitsPerPlayerType + 2 * (unit_type::kTypes * owner + kAirship)));
  return AirshipCount{limit, count};
}

// The offer emptied to one place, then the bomber offered or withdrawn.
Status renew_offer(MemoriaJogo& m, u8 owner, bool offered) {
  const u32 bag = airship_offer(owner);
  OV_TRY(mm::bag_reset(m, bag));
  OV_TRY(m.put(bag, bag::kCapacity, 1));
  if (offered) {
    OV_TRY(bags::take(m, bag, kAirship, bags::code::kUnitType));
  } else {
    OV_TRY(bags::retire(m, bag, kAirship, bags::code::kUnitType));
  }
  return {};
}

// An airship at its port: mended, then its bombs refilled while stone lasts.
Status port_repair(MemoriaJogo& m, u16 s, u32 rec, u16 unit, u32 r, bool behind) {
  // This branch returns even on the frame of the last increment, so bombs are looked at only in a
  // later step.
  if (behind) {
    OV_ASSIGN(const bool due, every(m, kRepairPeriod));
    if (due) OV_TRY(repair_tick(m, s, rec, unit));
    return {};
  }
  OV_ASSIGN(const u8 charge, m.get(r, unit::kCharge));
  // A full load is what ends the order here. Without stone the airship keeps waiting at its port,
  // unlike a workshop vehicle, which is sent out.
  if (charge == kMaxBombs) return production::reset_order(m, rec);
  OV_ASSIGN(const u8 owner, player_of(m, rec));
  OV_ASSIGN(const bool stone, core_routines::has_resources(m, owner, 0, 2, 0));
  OV_ASSIGN(const bool due, every(m, kBombPeriod));
  if (!stone || !due) return {};
  // Each due frame trades two stone for one bomb, so going from 2 bombs to 5 takes three due
  // frames and six stone.
  OV_TRY(recharge_bomb(m, r));
  return eating::debit(m, kStone, 2, owner);
}

// The vehicle sinks into the workshop through the open door.
Status sink_in(MemoriaJogo& m, u32 rec) {
  OV_ASSIGN(const bool open, production::door_open(m, rec));
  if (!open) return {};
  OV_ASSIGN(const i16 dy, m.get(rec, structure::kFlightDy));
  // Starting from 0, twenty steps of 4 bring the offset to -80, the first value below -79. The
  // step after that starts the door shutting and moves to phase 1.
  if (dy >= -79) return m.put(rec, structure::kFlightDy, static_cast<i16>(dy - 4));
  OV_TRY(m.put(rec, structure::kDoorDirection, 0));
  return m.put(rec, structure::kOrderPhase, 1);
}

// Inside with the door shut: mended, bombs refilled, then sent out; a vehicle
// whose owner could not pay leaves as it is.
Status mend_inside(MemoriaJogo& m, u16 s, u32 rec, u8 t, u16 unit, u32 r, bool behind) {
  // Phase 1 begins with the door still open, since sink_in only reversed its direction.
  OV_ASSIGN(const bool shut, production::door_shut(m, rec));
  if (!shut) return {};
  OV_ASSIGN(const u8 owner, player_of(m, rec));
  // The flag belongs to the owner, not to the structure. It is raised by repair_cost or by the
  // stone test below, and acted on in a later step.
  OV_ASSIGN(const u8 unpaid, m.u8(mm::kCannotPay + owner));
  OV_ASSIGN(const u8 type, unit_type_of(m, r));
  if (unpaid == 0) {
    if (behind) {
      OV_ASSIGN(const bool due, every(m, kRepairPeriod));
      if (due) OV_TRY(repair_tick(m, s, rec, unit));
      return {};
    }
    OV_ASSIGN(const u8 charge, m.get(r, unit::kCharge));
    // The type compared here is the vehicle's unit type, so 14 selects a unit type although the
    // constant is named for a structure.
    if ((t == 12 || t == 14 || t == 15) && type == kWorkshop && charge != kMaxBombs) {
      OV_ASSIGN(const bool stone, core_routines::has_resources(m, owner, 0, 2, 0));
      // Raising the flag makes a later step skip the whole block, so the vehicle leaves with the
      // bombs it has instead of blocking the workshop.
      if (!stone) return m.set_u8(mm::kCannotPay + owner, 1);
      OV_ASSIGN(const bool due, every(m, kRepairPeriod));
      if (!due) return {};
      OV_TRY(recharge_bomb(m, r));
      return eating::debit(m, kStone, 2, owner);
    }
    // Progress grows in steps of 300 or more and can pass its goal, so the full value is written
    // outright to end exactly on it.
    OV_ASSIGN(const u16 full, full_health(m, type));
    OV_TRY(m.put(r, unit::kHitPoints, full));
  }
  // The way out.
  OV_TRY(m.set_u8(mm::kCannotPay + owner, 0));
  OV_TRY(m.put(r, unit::kWantedDirection, kFacingSouth));
  OV_TRY(m.put(r, unit::kDirection, kFacingSouth));
  OV_TRY(m.put(rec, structure::kDoorDirection, 1));
  OV_TRY(m.put(rec, structure::kOrderPhase, 2));
  OV_ASSIGN(const i16 dx, m.get(rec, structure::kFlightDx));
  // The sideways shift is applied here because this code runs once per exit, while come_out runs
  // on many steps.
  if (t == 13) return m.put(rec, structure::kFlightDx, static_cast<i16>(dx - 12));
  if (t == 11) return m.put(rec, structure::kFlightDx, static_cast<i16>(dx + 2));
  return {};
}

// The vehicle rises out of the open door onto the exit cell.
Status come_out(MemoriaJogo& m, u32 rec, u8 t, u16 unit) {
  OV_ASSIGN(const u16 origin, m.get(rec, structure::kCell));
  const u16 exit = static_cast<u16>(origin + kExitOffset);
  OV_ASSIGN(const bool passable, cell_search::passable(m, unit, exit));
  OV_ASSIGN(const bool open, production::door_open(m, rec));
  // While the exit is blocked or the door is not yet open, the vehicle stays at its depth and
  // free_cell is called again on each step.
  if (!passable || !open) return production::free_cell(m, exit, unit);
  const i16 height = t == 11 ? -10 : (t == 13 ? -12 : 0);
  OV_ASSIGN(const i16 dy, m.get(rec, structure::kFlightDy));
  // Rising by 4 from -80, order type 11 stops at -8, the first value not below -10; type 13 stops
  // at -12 and the others at 0.
  if (dy < height) return m.put(rec, structure::kFlightDy, static_cast<i16>(dy + 4));
  OV_TRY(m.put(rec, structure::kDoorDirection, 0));
  // The unit is placed before the order is cleared, so a failed placement leaves the order in the
  // record.
  OV_TRY(recruitment::place(m, unit, exit));
  return production::reset_order(m, rec);
}

}  // namespace

// The frame climbs to kDoorOpenFrame while the direction is nonzero and falls to 0 otherwise. At
// either end it holds, so calling this for a door at rest changes nothing.
Status animate_door(MemoriaJogo& m, u16 s) {
  OV_ASSIGN(const u32 rec, structure_of(s));
  OV_ASSIGN(const u8 type, m.get(rec, structure::kType));
  if (type == kWorkshopDoor || type == kHangar || type == kWorkshop) {
    OV_ASSIGN(const u32 half, m.u32(mm::kFrameCounter2));
    if ((half & 1) != 0) return {};
  }
  OV_ASSIGN(const u8 direction, m.get(rec, structure::kDoorDirection));
  OV_ASSIGN(const u8 frame, m.get(rec, structure::kDoorFrame));
  if (direction != 0) {
    if (frame < production::kDoorOpenFrame) return m.put(rec, structure::kDoorFrame, frame + 1);
    return {};
  }
  if (frame != 0) return m.put(rec, structure::kDoorFrame, frame - 1);
  return {};
}

Status next(MemoriaJogo& m, u16 s) {
  OV_ASSIGN(const u32 rec, structure_of(s));
  OV_ASSIGN(const u8 type, m.get(rec, structure::kType));
  if (type == kCrystal) {
    OV_ASSIGN(const u16 answer, crystal_mana(m, s));
    return m.put(rec, structure::kOrderUnit, answer);
  }
  if (type != kWorkshopDoor && type != kWorkshop)
    return unported("Building support type", production::site::kStructureStep);
  OV_ASSIGN(const u16 staff, production::scientists(m, s));
  // Returning before repair_step freezes a repair when the staff leave: the vehicle keeps its
  // phase and progress, while a moving door still finishes.
  if (staff == 0) return animate_door(m, s);
  if (type != kWorkshop) return unported("CalculTroupe ATELIER", site::kStaffedSupport);
  OV_ASSIGN(const u8 claim, m.get(rec, structure::kClaim));
  // The repair goes first so that a door direction it sets can already move the door in this same
  // step.
  if (claim != 0) OV_TRY(repair_step(m, s));
  return animate_door(m, s);
}

Status repair_step(MemoriaJogo& m, u16 s) {
  OV_ASSIGN(const u32 rec, structure_of(s));
  OV_ASSIGN(const u8 t, m.get(rec, structure::kOrderType));
  if (t < 11 || t > 16) return {};
  OV_ASSIGN(const u16 unit, m.get(rec, structure::kAtDoor));
  OV_ASSIGN(const u32 r, unit_of(m, unit));
  OV_ASSIGN(const u8 type, unit_type_of(m, r));
  OV_ASSIGN(const u16 full, full_health(m, type));
  OV_ASSIGN(const u32 progress, m.get(rec, structure::kOrderProgress));
  // Progress counts hundredths of a hit point. A unit with 30 full hit points needs 3000, which is
  // ten increments at the base rate of 300.
  const bool behind = progress < 100u * full;
  // An airship has no phases, because it is served without passing through a door.
  if (t == kAirship) return port_repair(m, s, rec, unit, r, behind);
  OV_ASSIGN(const u16 phase, m.get(rec, structure::kOrderPhase));
  switch (phase) {
    case 0:
      return sink_in(m, rec);
    case 1:
      return mend_inside(m, s, rec, t, unit, r, behind);
    case 2:
      return come_out(m, rec, t, unit);
    default:
      return {};
  }
}

Status repair_tick(MemoriaJogo& m, u16 s, u32 rec, u16 unit) {
  OV_ASSIGN(const u16 staff, production::scientists(m, s));
  OV_ASSIGN(const u8 type, m.get(rec, structure::kType));
  OV_ASSIGN(const u32 increment, repair_increment(m, type, staff));
  OV_ASSIGN(const u32 progress, m.get(rec, structure::kOrderProgress));
  // Progress must be stored before the health is asked for below, since the health is derived from
  // it.
  OV_TRY(m.put(rec, structure::kOrderProgress, progress + increment));
  // The vehicle's health follows the repair's progress.
  OV_ASSIGN(const u32 r, unit_of(m, unit));
  OV_ASSIGN(const u32 health, recruitment::status(m, s, unit));
  OV_TRY(m.put(r, unit::kHitPoints, static_cast<u16>(health)));
  OV_ASSIGN(const u8 t, m.get(rec, structure::kOrderType));
  // Food is charged for order types 11 and 16 alone; the other repairs cost none.
  if (t == 11 || t == kAirship) return repair_cost(m, rec, unit);
  return {};
}

Status repair_cost(MemoriaJogo& m, u32 rec, u16 unit) {
  OV_ASSIGN(const u32 r, unit_of(m, unit));
  OV_ASSIGN(const u8 type, unit_type_of(m, r));
  OV_ASSIGN(const u16 cost, m.get(mm::unit_type_record(type), unit_type::kCosts.entry<0>()));
  OV_ASSIGN(const u32 progress, m.get(rec, structure::kOrderProgress));
  // A cost of 40 at progress 5000 gives 20 * 5000 / 10000 = 10 food due so far. Progress of 10000
  // brings it to half the unit's cost.
  const u16 due = static_cast<u16>((u32{cost} / 2u) * progress / 10000u);
  OV_ASSIGN(const u8 owner, player_of(m, rec));
  const u32 mark_at = mm::kRepairCostMarks + 2u * owner;
  OV_ASSIGN(const u16 mark, m.u16(mark_at));
  // The mark remembers the amount due at the last charge. One food is taken when the due amount
  // passes it, and the mark then jumps to the new amount.
  if (mark >= due) return {};
  OV_ASSIGN(const bool food, core_routines::has_resources(m, owner, 1, 0, 0));
  if (!food) return m.set_u8(mm::kCannotPay + owner, 1);
  if (cost < 2) return {};
  OV_TRY(eating::debit(m, kFood, 1, owner));
  return m.set_u16(mark_at, due);
}

// A charge of 4 becomes 5, and 5 stays 5, the value both repair paths test for to stop refilling.
Status recharge_bomb(MemoriaJogo& m, u32 r) {
  OV_ASSIGN(const u8 charge, m.get(r, unit::kCharge));
  const u8 more = static_cast<u8>(charge + 1);
  return m.put(r, unit::kCharge, more < kMaxBombs ? more : kMaxBombs);
}

Result<u32> mana_period(u32 bonus) {
  if (bonus == 0) return 60u;
  // Integer division: a bonus of 7 gives 85 frames and 600 gives 1. From 601 on the result is 0,
  // which crystal_mana could not use as a divisor.
  const u32 period = 600u / bonus;
  if (period == 0) return unported("Crystal mana period division", site::kSupportStep);
  return period;
}

Result<u16> crystal_mana(MemoriaJogo& m, u16 s) {
  OV_ASSIGN(const u32 rec, structure_of(s));
  OV_ASSIGN(const u16 origin, m.get(rec, structure::kCell));
  OV_ASSIGN(const u32 frame, m.u32(mm::kFrameCounter));
  const i32 sx = origin & 0xFF;
  const i32 sy = origin >> 8;
  // One pass over the unit slots.
  for (u32 u = 0; u < mm::kUnitSlots; ++u) {
    OV_ASSIGN(const u32 r, mm::unit_record(m, u));
    OV_ASSIGN(const u8 state, m.get(r, unit::kState));
    if (state == 0 || state == 4) continue;
    OV_ASSIGN(const u8 type, m.get(r, unit::kType));
    if (type != kCaster) continue;
    OV_ASSIGN(const u16 cell, m.get(r, unit::kCell));
    const i32 dx = sx - (cell & 0xFF);
    const i32 dy = sy - (cell >> 8);
    // Both sides are squared, so no root is needed: a caster 4 cells away in a straight line (16)
    // is reached, one at 3 and 3 (18) is not.
    if (dx * dx + dy * dy > static_cast<i32>(kManaRange)) continue;
    OV_ASSIGN(const u8 owner, m.get(r, unit::kOwner));
    // The caster's owner is used for the bonus only and is not compared with the crystal's, so
    // casters of every player are served.
    OV_ASSIGN(const u32 bonus, economy::bonus(m, owner, kCaster, kManaBonus, 0));
    OV_ASSIGN(const u32 period, mana_period(bonus));
    // Each crystal makes this test by itself, so a caster within reach of two crystals gains 2
    // mana on a due frame.
    if (frame % period == 0) OV_TRY(add_mana(m, static_cast<u16>(u), 1));
  }
  return u16{0xFFFF};
}

Status add_mana(MemoriaJogo& m, u16 unit, u8 amount) {
  OV_ASSIGN(const u32 r, unit_of(m, unit));
  OV_ASSIGN(const u8 before, m.get(r, unit::kCharge));
  const u8 charge = static_cast<u8>(before + amount);
  OV_ASSIGN(const u8 owner, m.get(r, unit::kOwner));
  OV_ASSIGN(const u8 type, m.get(r, unit::kType));
  OV_ASSIGN(const u32 bonus, economy::bonus(m, owner, type, kChargeBonus, 0));
  const u32 cap = 10u + bonus;
  // With a bonus of 5 the cap is 15, so a caster at 15 stays there, and one above the cap is
  // brought down to it.
  return m.put(r, unit::kCharge, charge >= cap ? static_cast<u8>(cap) : charge);
}

Status airship_port_step(MemoriaJogo& m, u16 s) {
  OV_ASSIGN(const u32 rec, structure_of(s));
  OV_ASSIGN(const u8 type, m.get(rec, structure::kType));
  if (type != kAirshipPort) return unported("Type18 building dispatch", site::kAirshipPortStep);
  OV_ASSIGN(const u16 staff, production::scientists(m, s));
  // Without staff the offer is left as it stands too, neither renewed nor withdrawn.
  if (staff == 0) return {};
  // A repair or an airship order under way.
  OV_ASSIGN(const u8 claim, m.get(rec, structure::kClaim));
  if (claim != 0) {
    OV_ASSIGN(const u8 repairing, m.get(rec, structure::kRepairFlag));
    OV_ASSIGN(const u32 progress, m.get(rec, structure::kOrderProgress));
    // The repair flag decides how the claimed order is read, because repairs and airship orders
    // share the same progress field.
    if (repairing != 0) {
      OV_TRY(repair_step(m, s));
    } else if (progress != 0) {
      OV_TRY(production::production_step(m, s, false, m.runtime().has_value()));
    }
  }
  // Airships stay on offer while the owner has fewer than its ports.
  OV_ASSIGN(const u8 owner, player_of(m, rec));
  OV_ASSIGN(const AirshipCount b, airships(m, owner));
  if (b.count < b.limit) {
    OV_ASSIGN(const u32 offered, bags::contains(m, airship_offer(owner), kAirship, bags::code::kUnitType));
    // An airship already on offer is left alone, since renew_offer would reset the bag on every
    // step.
    if (offered != 0) return {};
  }
  return renew_offer(m, owner, b.count < b.limit);
}

Status airship_arrival(MemoriaJogo& m, u16 s) {
  OV_ASSIGN(const u32 rec, structure_of(s));
  OV_ASSIGN(const u16 width, m.u16(mm::kMapWidth));
  if (width == 0) return unported("CalculTroupe type18 map width division", site::kAirshipArrival);
  OV_ASSIGN(const u8 owner, player_of(m, rec));
  // The airship comes in over a random cell of the top row.
  OV_ASSIGN(const u32 r, core_routines::random(m));
  // The random number is reduced to a column, and a cell number below the map width lies in row 0.
  OV_ASSIGN(const u32 made, spawn::create(m, r % width, kFromTheNorth, kAirship, owner));
  const u16 unit = static_cast<u16>(made);
  if (unit >= mm::kUnitSlots) return unported("CalculTroupe type18 with no free unit slot", site::kAirshipArrival);
  OV_TRY(spawn::place(m, unit));
  OV_TRY(entering::set_enter(m, unit, s, site::kAirshipArrival));
  OV_TRY(production::reset_order(m, rec));
  // The owner's last allowed airship leaves the offer.
  OV_ASSIGN(const AirshipCount b, airships(m, owner));
  // With a limit of 3, a count of 2 already withdraws the offer. airship_port_step compares
  // without the added 1, so it puts the airship back on offer if the count is still below the
  // limit.
  if (b.count + 1 >= b.limit) return renew_offer(m, owner, false);
  return {};
}

}  // namespace ov_core::support_structures
