/*
 * Moves resources with units, one small step per call: walk to a load, pick it up, carry it, then
 * drop it on a cell or put it into a structure's stock. deliver and unload_at_cave first check
 * that the structures involved still stand and belong to the unit's owner, and make the unit give
 * up if not; otherwise they run one of three step machines, for workers, heavy transports or cave
 * stock. The machines keep their whole state in the unit record (work step, work mode, timer,
 * depot, target structure), so a call can stop after any step and the next one resumes from there.
 * The depot field is a cell in drop-cell mode and a structure index in structure mode, so the mode
 * must be tested before it is used.
 */
#include "units/delivery.hpp"

#include <array>
#include <initializer_list>
#include <type_traits>

#include "economy/economy_routines.hpp"
#include "economy/stock_intake.hpp"
#include "movement/unit_movement.hpp"
#include "services/core_routines.hpp"
#include "services/selection_lists.hpp"
#include "state/bag_record.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "units/bags.hpp"
#include "units/cargo.hpp"
#include "units/eating.hpp"
#include "units/entering.hpp"
#include "units/harvest.hpp"
#include "units/hunger.hpp"
#include "units/spawn.hpp"

namespace ov_core::delivery {

namespace {

namespace mm = memory_map;

// Marks an absent cell as well as an absent structure index.
constexpr u16 kNone = 0xFFFF;
constexpr u8 kDismantled = 3;
constexpr u8 kToCell = 1;       // work mode: sacks on a drop cell
constexpr u8 kToStructure = 2;  // work mode: into a structure's stock
constexpr u8 kMiner = 7;
// Unit types from here to kLastVehicle, both included, count as heavy transports.
constexpr u8 kFirstVehicle = 11;
constexpr u8 kLastVehicle = 17;
constexpr u8 kDockFacing = 9;
constexpr u8 kDoorOpen = 15;      // the entrance frame of a structure whose door is open
constexpr u16 kDockOffset = 254;  // two columns right of and one row above the central cell
// Equals four cells in a straight line: 4 columns away gives 16 and is near, 3 columns and 3 rows
// give 18 and is too far.
constexpr u32 kNear = 16;         // squared distance from the drop cell close enough to drop
constexpr u32 kWorkerRadius = 5;  // sack searches of workers
constexpr u32 kHeavyRadius = 10;  // and of heavy transports
constexpr u8 kTick = 10;          // ticks of loading, docking and unloading
constexpr u8 kSlowTick = 50;      // ticks per unit a heavy transport puts into a structure

bool alive_state(u8 s) { return s != 0 && s != 4; }

// Index and record address travel together because some helpers want the index and field access
// wants the address.
struct Unit {
  u16 index;
  u32 r;  // record address
};

Result<Unit> unit_of(const MemoriaJogo& m, u16 unit) {
  OV_ASSIGN(const u32 r, mm::unit_record(m, unit));
  return Unit{unit, r};
}

// Accepts enumerations only, so a bare number does not compile. DeliveryStep and TransportStep
// share the same field, and which one the number belongs to depends on the machine that reads it.
template <class Step>
requires std::is_enum_v<Step> Status set_step(MemoriaJogo& m, const Unit& w, Step step) {
  return m.put(w.r, unit::kWorkStep, to_u8(step));
}
// The timer is lowered before it is tested, so a value of 10 runs out on the tenth call of timer.
Status set_timer(MemoriaJogo& m, const Unit& w, u8 ticks) { return m.put(w.r, unit::kTimer, ticks); }

// Compares whole cells and ignores the offset within the cell, unlike beside.
Result<bool> at_destination(const MemoriaJogo& m, const Unit& w) {
  OV_ASSIGN(const u16 destination, m.get(w.r, unit::kDestination));
  OV_ASSIGN(const u16 cell, m.get(w.r, unit::kCell));
  return destination == cell;
}

// One movement step toward the destination.
Status move(MemoriaJogo& m, const Unit& w) {
  OV_TRY(unit_movement::displace(m, w.index));
  return {};
}

Status order(MemoriaJogo& m, const Unit& w, u16 cell) {
  OV_TRY(spawn::order(m, w.index, cell));
  return {};
}

// A structure's record, when the index names one.
Result<u32> structure_at(u16 s) {
  // The index is checked before the table is touched, so a bad depot or target field ends in a
  // refusal rather than a read past the table.
  if (s >= mm::kStructureSlots)
    return unported("CalculTransporteEngin structure outside the structure table", site::kDeliver);
  return mm::structure_record(s);
}

Result<u16> reference_cell(const MemoriaJogo& m, u16 s) {
  OV_ASSIGN(const u32 c, core_routines::building_cell(m, s));
  return static_cast<u16>(c);
}

// Still standing, and still the unit's owner's.
Result<bool> held_by_owner(const MemoriaJogo& m, u16 s, u8 owner) {
  // Tests both conditions because a structure can stay up and change hands; either change means
  // the unit's delivery there is over.
  OV_ASSIGN(const u32 rec, structure_at(s));
  OV_ASSIGN(const u8 status, m.get(rec, structure::kStatus));
  OV_ASSIGN(const u8 structure_owner, m.get(rec, structure::kOwner));
  return status != kDismantled && structure_owner == owner;
}

// A sack of `kind` the unit may reach within `radius` of `centre`, or kNone.
Result<u16> sack_search(MemoriaJogo& m, u16 centre, u32 radius, u16 kind, const Unit& w) {
  // Resource kinds count from 0 while the class map numbers sacks from kFirstSack; sack_type does
  // the reverse shift.
  const u8 code = static_cast<u8>(kind + cargo::kFirstSack);
  return hunger::free_veget(m, centre, radius, code, code, w.index);
}

// The cell two draws away from the unit's: -2..+2 columns, -2..+2 rows.
Result<u16> random_centre(MemoriaJogo& m, u16 cell) {
  // The columns use the first draw and the rows the second; swapping or skipping a draw changes
  // the random sequence for whatever draws next.
  OV_ASSIGN(const u32 r1, core_routines::random(m));
  OV_ASSIGN(const u32 r2, core_routines::random(m));
  // 514 is two rows (512) plus two columns, which centres both draws on zero. Draws leaving 4 and
  // 0 give cell + 4 - 514, that is two columns right and two rows up.
  return static_cast<u16>(cell + r1 % 5 + 256 * (r2 % 5) - 514);
}

Result<u32> held(MemoriaJogo& m, const Unit& w, u16 kind) {
  return bags::contains(m, w.r + unit::kBag.offset, kind, bags::code::kResource);
}
Status take_one(MemoriaJogo& m, const Unit& w, u16 kind) {
  OV_TRY(bags::retire(m, w.r + unit::kBag.offset, kind, bags::code::kResource));
  return {};
}

// One unit of the load into the depot structure's owner's stock.
Status credit_one(MemoriaJogo& m, const Unit& w, u16 kind) {
  // Credits the structure in the depot field, not the one in the target field, which in cave work
  // is the structure the load came from.
  OV_ASSIGN(const u8 owner, m.get(w.r, unit::kOwner));
  OV_ASSIGN(const u16 d, m.get(w.r, unit::kDepot));
  return stock_intake::credit(m, static_cast<u8>(kind), 1, owner, d);
}

// Beside the structure, and not between two cells.
Result<bool> beside(MemoriaJogo& m, const Unit& w, u16 s) {
  OV_ASSIGN(const u8 a, m.get(w.r, unit::kOffsetX));
  OV_ASSIGN(const u8 b, m.get(w.r, unit::kOffsetY));
  // A unit still sliding between cells is not there yet, even if its cell number already touches
  // the structure.
  if (a != 0 || b != 0) return false;
  OV_ASSIGN(const u16 cell, m.get(w.r, unit::kCell));
  return entering::adjacent(m, s, cell);
}

// A unit that gives up and stays on the map holds its cells again and sees
// around it.
Status mark(MemoriaJogo& m, const Unit& w) {
  // Callers come here only with the placed flag at 0. The collision and the flag are set together,
  // so that a unit shown on the map also blocks its cell.
  OV_ASSIGN(const u16 cell, m.get(w.r, unit::kCell));
  OV_TRY(core_routines::set_unit_collision(m, w.index, cell));
  OV_TRY(m.put(w.r, unit::kPlaced, 1));
  return cargo::sight(m, w.r);
}

// Close enough to the drop cell, on a cell that takes a sack: unload here;
// too far: on to the drop cell; else to a free cell around it.
Status arrive_at_drop(MemoriaJogo& m, const Unit& w, u8 far_kind) {
  OV_ASSIGN(const u16 cell, m.get(w.r, unit::kCell));
  OV_ASSIGN(const u16 d, m.get(w.r, unit::kDepot));
  const u32 squared = unit_movement::distance2d(cell & 0xFFu, cell >> 8, d & 0xFFu, d >> 8);
  // The destination may have been a substitute cell, so the distance is measured to the drop cell
  // itself each time.
  if (squared > kNear) return goal_ordered(m, w.index, d, far_kind);
  OV_ASSIGN(const u16 kind, m.get(w.r, unit::kResourceKind));
  const u8 code = static_cast<u8>(kind + cargo::kFirstSack);
  // The pile must be able to take this kind; a near cell holding something else sends the unit
  // looking for another.
  OV_ASSIGN(const bool fits, cargo::accepts(m, cell, code));
  if (fits) {
    OV_TRY(set_step(m, w, DeliveryStep::Unloading));
    return set_timer(m, w, kTick);
  }
  OV_ASSIGN(const u16 free, cargo::find_free(m, d, code, w.index));
  // No free cell: the step stays as it is, so the search is repeated on the next call.
  if (free == kNone) return {};
  return goal_ordered(m, w.index, free, 0);
}

// --- Worker delivery ------------------------------------------------------------------------------

Status worker_step(MemoriaJogo& m, const Unit& w, u8 step) {
  // Handles one call of a worker's delivery; a drop-cell vehicle also comes through here. Mode and
  // kind are read once, at the start.
  OV_ASSIGN(const u8 mode, m.get(w.r, unit::kWorkMode));
  OV_ASSIGN(const u16 kind, m.get(w.r, unit::kResourceKind));
  switch (as_step<DeliveryStep>(step)) {
    case DeliveryStep::ToLoad: {  // at the work site
      // A full bag skips the walk and the sack check: the Loading step then finds no room and
      // sends the unit straight to its depot.
      OV_ASSIGN(const bool space, room(m, w.r));
      if (space) {
        OV_ASSIGN(const bool there, at_destination(m, w));
        if (!there) return move(m, w);
        OV_ASSIGN(const u16 cell, m.get(w.r, unit::kCell));
        OV_ASSIGN(const u8 lying, sack_type(m, cell));
        // The sack may have been taken, or be of another kind, by the time the unit stands here.
        // The new search is centred on the work site, which keeps the worker from drifting away
        // from it.
        if (lying != static_cast<u8>(kind)) {
          OV_ASSIGN(const u16 site, m.get(w.r, unit::kWorkSite));
          OV_ASSIGN(const u16 found, sack_search(m, site, kWorkerRadius, kind, w));
          if (found != kNone) return goal_ordered(m, w.index, found, 0);
          OV_ASSIGN(const u16 home, m.get(w.r, unit::kNextCell));
          return order(m, w, home);
        }
      }
      OV_TRY(set_step(m, w, DeliveryStep::Loading));
      OV_TRY(set_timer(m, w, kTick));
      return m.put(w.r, unit::kFrame, 0);
    }
    case DeliveryStep::Loading: {  // picking up
      OV_ASSIGN(const bool space, room(m, w.r));
      if (space) {
        // Calling timer also counts it down, so it must be called exactly once per pass.
        OV_ASSIGN(const u8 t, timer(m, w.r));
        if (t != 0) return {};
        OV_ASSIGN(const u16 cell, m.get(w.r, unit::kCell));
        OV_ASSIGN(const u8 k, take_sack(m, cell));
        // The pile can run out during the wait; then nothing is added, but the search for the next
        // sack still takes place.
        if (k != kNoSack) OV_TRY(append_resource(m, w.r + unit::kBag.offset, k));
        OV_ASSIGN(const u16 centre, random_centre(m, cell));
        OV_ASSIGN(const u16 found, sack_search(m, centre, kWorkerRadius, kind, w));
        // Room is read again because the sack just added may have filled the bag. With capacity 5
        // and load 4 before pickup, the unit goes to its depot even when another sack was found.
        OV_ASSIGN(const bool more, room(m, w.r));
        if (found != kNone && more) {
          OV_TRY(m.put(w.r, unit::kFrame, 0));
          OV_TRY(goal_ordered(m, w.index, found, 1));
          return set_step(m, w, DeliveryStep::ToLoad);
        }
      }
      return depot(m, w.index, w.r);
    }
    case DeliveryStep::Carrying: {  // carrying
      // In drop-cell mode the destination is a cell to stand on; in structure mode it is enough to
      // stand next to the building.
      if (mode == kToCell) {
        OV_ASSIGN(const bool there, at_destination(m, w));
        if (!there) return move(m, w);
        return arrive_at_drop(m, w, 1);
      }
      if (mode == kToStructure) {
        OV_ASSIGN(const u16 target, m.get(w.r, unit::kTargetStructure));
        // The building can be dismantled while the unit walks; the unit then gets an order for the
        // cell it was already heading to.
        OV_ASSIGN(const bool gone, destroyed(m, target));
        if (gone) {
          OV_ASSIGN(const u16 destination, m.get(w.r, unit::kDestination));
          return order(m, w, destination);
        }
        OV_ASSIGN(const bool there, beside(m, w, target));
        if (!there) return move(m, w);
        OV_TRY(set_step(m, w, DeliveryStep::Unloading));
        return set_timer(m, w, kTick);
      }
      return {};
    }
    case DeliveryStep::Unloading: {  // unloading
      OV_ASSIGN(const u16 target, m.get(w.r, unit::kTargetStructure));
      // Without a target structure, a drop-cell delivery has nothing to look up; testing kNone
      // here would be refused as an index outside the table.
      if (target != kNone || mode != kToCell) {
        OV_ASSIGN(const bool gone, destroyed(m, target));
        if (gone) {
          OV_ASSIGN(const u16 destination, m.get(w.r, unit::kDestination));
          OV_TRY(order(m, w, destination));
        }
      }
      OV_ASSIGN(const u8 t, timer(m, w.r));
      if (t != 0) return {};
      // Rearmed at once, since a timer left at 0 would wrap to 255 on the next count.
      OV_TRY(set_timer(m, w, kTick));
      OV_ASSIGN(const u32 n, held(m, w, kind));
      if (n != 0) {
        // The two modes empty the bag at different speeds: on a cell the whole load of this kind
        // is dropped in one go, into a structure one unit goes every 10 ticks.
        if (mode == kToCell) {
          OV_TRY(unload_resource(m, w.index, static_cast<u8>(kind)));
        } else if (mode == kToStructure) {
          OV_TRY(credit_one(m, w, kind));
          OV_TRY(take_one(m, w, kind));
        } else {
          return {};
        }
        return set_timer(m, w, kTick);
      }
      // Empty: back to the sacks around the work site, or idle.
      OV_ASSIGN(const u16 site, m.get(w.r, unit::kWorkSite));
      if (site != kNone) {
        OV_ASSIGN(const u16 found, sack_search(m, site, kWorkerRadius, kind, w));
        if (found != kNone) {
          OV_ASSIGN(const u16 d, m.get(w.r, unit::kDepot));
          // In drop-cell mode a sack found on the drop cell is part of the delivered pile;
          // fetching it would make the worker carry the same sack in circles, so it waits and
          // searches again later.
          if (found == d) return {};
          OV_TRY(set_step(m, w, DeliveryStep::ToLoad));
          return goal_ordered(m, w.index, found, 2);
        }
      }
      return idle_release(m, w.index, 0);
    }
    default:
      return {};
  }
}

// --- Heavy transport ------------------------------------------------------------------------------

Status heavy_step(MemoriaJogo& m, const Unit& w, u8 step) {
  // Works like worker_step, but with its own step numbers, a wider sack search, and a docking
  // phase in front of a structure's door.
  OV_ASSIGN(const u8 mode, m.get(w.r, unit::kWorkMode));
  OV_ASSIGN(const u16 kind, m.get(w.r, unit::kResourceKind));
  switch (as_step<TransportStep>(step)) {
    case TransportStep::ToSacks: {  // to the sacks
      OV_ASSIGN(const bool there, at_destination(m, w));
      if (!there) return move(m, w);
      OV_ASSIGN(const u16 cell, m.get(w.r, unit::kCell));
      OV_ASSIGN(const u8 lying, sack_type(m, cell));
      if (lying == static_cast<u8>(kind)) {
        OV_TRY(set_step(m, w, TransportStep::Loading));
        OV_TRY(set_timer(m, w, kTick));
        return m.put(w.r, unit::kFrame, 0);
      }
      OV_ASSIGN(const u16 site, m.get(w.r, unit::kWorkSite));
      OV_ASSIGN(const u16 found, sack_search(m, site, kHeavyRadius, kind, w));
      // The unit stays where it is in the same step and searches again on later calls, so new
      // sacks near the work site set it moving.
      if (found == kNone) return {};
      return goal_ordered(m, w.index, found, 0);
    }
    case TransportStep::Loading: {  // loading
      OV_ASSIGN(const bool space, room(m, w.r));
      if (space) {
        OV_ASSIGN(const u8 t, timer(m, w.r));
        if (t != 0) return {};
        OV_ASSIGN(const u16 cell, m.get(w.r, unit::kCell));
        OV_ASSIGN(const u8 k, take_sack(m, cell));
        if (k != kNoSack) OV_TRY(append_resource(m, w.r + unit::kBag.offset, k));
        OV_ASSIGN(const u16 centre, random_centre(m, cell));
        OV_ASSIGN(const u16 found, sack_search(m, centre, kHeavyRadius, kind, w));
        // Room is not tested again here. A transport filled by this last sack still drives to the
        // next one, and leaves for the structure once Loading finds the bag full.
        if (found != kNone) {
          OV_TRY(m.put(w.r, unit::kFrame, 0));
          OV_TRY(goal_ordered(m, w.index, found, 0));
          return set_step(m, w, TransportStep::ToSacks);
        }
      }
      // Full, or no sack left around: only a transport delivering to a
      // structure leaves; it docks beside the structure's door.
      if (mode != kToStructure) return {};
      OV_ASSIGN(const u16 d, m.get(w.r, unit::kDepot));
      // The target is stored before the test, so it is kNone as well when there is no depot.
      OV_TRY(m.put(w.r, unit::kTargetStructure, d));
      if (d == kNone) {
        OV_ASSIGN(const u16 home, m.get(w.r, unit::kNextCell));
        return goal_ordered(m, w.index, home, 0);
      }
      OV_ASSIGN(const u32 rec, structure_at(d));
      // Set when the transport leaves for the dock and cleared when its bag is empty.
      OV_TRY(m.put(rec, structure::kClaim, 1));
      OV_ASSIGN(const u32 centre, entering::central_offset(m, d));
      OV_TRY(set_step(m, w, TransportStep::ToDock));
      // The dock is computed from the central cell, not from the origin: centre 0x1420 minus 254
      // is 0x1322, one row up and two columns right.
      return goal_ordered(m, w.index, static_cast<u16>(centre - kDockOffset), 0);
    }
    case TransportStep::ToDock: {  // to the dock
      OV_ASSIGN(const bool there, at_destination(m, w));
      if (!there) return move(m, w);
      OV_TRY(set_step(m, w, TransportStep::Docking));
      // Only a structure has a door to line up with; in another mode the wanted direction stays as
      // it was.
      if (mode == kToStructure) OV_TRY(m.put(w.r, unit::kWantedDirection, kDockFacing));
      return set_timer(m, w, kTick);
    }
    case TransportStep::Docking: {  // docking: turn, then wait for the door
      OV_ASSIGN(const u8 wanted, m.get(w.r, unit::kWantedDirection));
      OV_ASSIGN(const u8 facing, m.get(w.r, unit::kDirection));
      // Turns once per call and waits until both directions agree before touching the door.
      if (wanted != facing) {
        OV_TRY(unit_movement::rotate(m, w.index));
        return {};
      }
      // With no door to wait for, unloading begins right away at the normal pace.
      if (mode != kToStructure) {
        OV_TRY(set_step(m, w, TransportStep::Unloading));
        return set_timer(m, w, kTick);
      }
      OV_ASSIGN(const u16 target, m.get(w.r, unit::kTargetStructure));
      OV_ASSIGN(const u32 rec, structure_at(target));
      // Asks for the door to open on each waiting call; the frame is only read here, and unloading
      // waits until it shows kDoorOpen.
      OV_TRY(m.put(rec, structure::kDoorDirection, 1));
      OV_ASSIGN(const u8 frame, m.get(rec, structure::kDoorFrame));
      if (frame != kDoorOpen) return {};
      OV_ASSIGN(const u8 door, m.get(rec, structure::kDoorDirection));
      if (door == 0) return {};
      OV_TRY(set_step(m, w, TransportStep::Unloading));
      return set_timer(m, w, kSlowTick);
    }
    case TransportStep::Unloading: {  // unloading
      OV_ASSIGN(const u32 n, held(m, w, kind));
      // Tested before the timer, so an empty transport leaves without sitting out another 50
      // ticks.
      if (n == 0) {
        OV_ASSIGN(const u16 target, m.get(w.r, unit::kTargetStructure));
        if (mode == kToStructure) {
          OV_ASSIGN(const u32 rec, structure_at(target));
          // The door and the claim are released while the target index is still known; the unit's
          // target field is cleared just after.
          OV_TRY(m.put(rec, structure::kDoorDirection, 0));
          OV_TRY(m.put(rec, structure::kClaim, 0));
        }
        OV_TRY(m.put(w.r, unit::kTargetStructure, kNone));
        OV_TRY(set_step(m, w, TransportStep::ToSacks));
        OV_ASSIGN(const u16 site, m.get(w.r, unit::kWorkSite));
        return goal_ordered(m, w.index, site, 2);
      }
      OV_ASSIGN(const u8 t, timer(m, w.r));
      if (t != 0) return {};
      OV_TRY(take_one(m, w, kind));
      if (mode == kToStructure) {
        OV_TRY(credit_one(m, w, kind));
        return set_timer(m, w, kSlowTick);
      }
      OV_TRY(unload_resource(m, w.index, static_cast<u8>(kind)));
      return set_timer(m, w, kTick);
    }
    default:
      return {};
  }
}

// --- Cave transport -------------------------------------------------------------------------------

// One unit of the owner's stock into the bag, when the owner can pay it.
Status load_one(MemoriaJogo& m, const Unit& w, u16 kind) {
  // Pays first and fills the bag second, so a unit of stock that the owner cannot pay for does not
  // enter the bag.
  OV_ASSIGN(const u8 owner, m.get(w.r, unit::kOwner));
  // The call takes three amounts in the order kind 1, kind 2, kind 0. Loading kind 2 passes 0, 1,
  // 0.
  OV_ASSIGN(const u32 enough,
            economy::enough_resources(m, owner, kind == 1 ? 1u : 0u, kind == 2 ? 1u : 0u, kind == 0 ? 1u : 0u));
  if (enough == 0) return {};
  OV_TRY(eating::debit(m, static_cast<u8>(kind), 1, owner));
  // Appended in place, after the entries the bag holds.
  OV_ASSIGN(const u16 load, m.get(unit::kBag.address(w.r), bag::kLoad));
  OV_ASSIGN(const u16 count, m.get(unit::kBag.address(w.r), bag::kCount));
  OV_TRY(m.put(unit::kBag.address(w.r), bag::kLoad, static_cast<u16>(load + 1)));
  // Codes are one byte each and values two, in parallel arrays. With 3 entries in the bag, the new
  // code goes to offset 3 and its value to offset 6 of their arrays.
  OV_TRY(m.set_u8(w.r + unit::kBag.offset + bag::kCodes.offset + count, bags::code::kResource));
  OV_TRY(m.set_u16(w.r + unit::kBag.offset + bag::kValues.offset + 2u * count, kind));
  OV_TRY(m.put(unit::kBag.address(w.r), bag::kCount, static_cast<u16>(count + 1)));
  return set_timer(m, w, kTick);
}

// Room for one more entry: below the capacity, and within the bag's thirty
// slots whatever the capacity says.
Result<bool> cave_room(const MemoriaJogo& m, const Unit& w) {
  // load_one writes at index count without a check of its own, so this test must come first; a
  // capacity of 40 would otherwise let it write past the last slot.
  OV_ASSIGN(const bool space, room(m, w.r));
  OV_ASSIGN(const u16 count, m.get(unit::kBag.address(w.r), bag::kCount));
  return space && count < bag::kEntries;
}

// Uses the worker's step names, but the load comes out of a structure's stock: the target
// structure is the source and the depot is the place of delivery.
Status cave_step(MemoriaJogo& m, const Unit& w, u8 step) {
  OV_ASSIGN(const u8 mode, m.get(w.r, unit::kWorkMode));
  OV_ASSIGN(const u16 kind, m.get(w.r, unit::kResourceKind));
  switch (as_step<DeliveryStep>(step)) {
    case DeliveryStep::ToLoad: {  // to the structure holding the stock
      OV_ASSIGN(const bool space, cave_room(m, w));
      // A full bag has nothing to fetch, so the unit moves on as if it had reached the source.
      if (!space) return arrive(m, w.r);
      OV_ASSIGN(const u16 s, m.get(w.r, unit::kTargetStructure));
      OV_ASSIGN(const u16 cell, m.get(w.r, unit::kCell));
      OV_ASSIGN(const bool touching, entering::adjacent(m, s, cell));
      // Touching the source is enough; the unit need not reach its destination cell first.
      if (touching) return arrive(m, w.r);
      OV_ASSIGN(const bool there, at_destination(m, w));
      if (!there) return move(m, w);
      // The destination was reached but does not touch the source, so the unit heads for the
      // source's reference cell instead.
      OV_ASSIGN(const u16 c, reference_cell(m, s));
      return goal_ordered(m, w.index, c, 0);
    }
    case DeliveryStep::Loading: {  // loading
      OV_ASSIGN(const bool space, cave_room(m, w));
      if (space) {
        OV_ASSIGN(const u8 t, timer(m, w.r));
        // Each unit of stock takes its own wait, and load_one rearms the timer after a successful
        // one.
        if (t != 0) return {};
        return load_one(m, w, kind);
      }
      OV_ASSIGN(const u16 d, m.get(w.r, unit::kDepot));
      // Reached only with a full bag: a source short of stock keeps the unit in this step with a
      // part load.
      if (mode == kToCell) {
        OV_TRY(set_step(m, w, DeliveryStep::Carrying));
        return goal_ordered(m, w.index, d, 2);
      }
      if (mode == kToStructure) {
        // No structure to deliver to: the unit goes idle with its load still in the bag.
        if (d == kNone) return idle_release(m, w.index, 2);
        OV_TRY(set_step(m, w, DeliveryStep::Carrying));
        OV_ASSIGN(const u16 c, reference_cell(m, d));
        return goal_ordered(m, w.index, c, 0);
      }
      return {};
    }
    case DeliveryStep::Carrying: {  // carrying
      if (mode == kToCell) {
        OV_ASSIGN(const bool there, at_destination(m, w));
        if (!there) return move(m, w);
        return arrive_at_drop(m, w, 0);
      }
      if (mode == kToStructure) {
        OV_ASSIGN(const u16 d, m.get(w.r, unit::kDepot));
        OV_ASSIGN(const bool there, beside(m, w, d));
        if (!there) return move(m, w);
        // The unit is dropped from the selection before it starts unloading, as it is now beside
        // the structure and busy there.
        OV_TRY(selection::deselect_unit(m, w.index));
        OV_TRY(set_step(m, w, DeliveryStep::Unloading));
        return set_timer(m, w, kTick);
      }
      return {};
    }
    case DeliveryStep::Unloading: {  // unloading
      OV_ASSIGN(const u8 t, timer(m, w.r));
      if (t != 0) return {};
      OV_TRY(set_timer(m, w, kTick));
      OV_ASSIGN(const u32 n, held(m, w, kind));
      if (n != 0) {
        // Dropping on a cell empties this kind at once, so the next expiry of the timer finds
        // nothing left and moves on.
        if (mode == kToCell) return unload_resource(m, w.index, static_cast<u8>(kind));
        if (mode == kToStructure) {
          OV_TRY(credit_one(m, w, kind));
          return take_one(m, w, kind);
        }
        return {};
      }
      OV_ASSIGN(const u16 site, m.get(w.r, unit::kWorkSite));
      // Without a work site there is no further trip to make; with one, the unit goes back for
      // another load.
      if (site == kNone) return idle_release(m, w.index, 0);
      OV_TRY(set_step(m, w, DeliveryStep::ToLoad));
      return goal_ordered(m, w.index, site, 0);
    }
    default:
      return {};
  }
}

}  // namespace

// The cell is read once, since the unit does not move while it unloads. An entry leaves the bag
// before its sack is laid down, and entries of other kinds stay.
Status unload_resource(MemoriaJogo& memory, u16 unit, u8 kind) {
  OV_ASSIGN(const u32 record, mm::unit_record(memory, unit));
  OV_ASSIGN(const u16 cell, memory.get(record, unit::kCell));
  const u32 load = record + unit::kBag.offset;
  // Each pass takes one entry out, so a bag empties within its thirty slots.
  for (u32 pass = 0; pass <= bag::kEntries; ++pass) {
    OV_ASSIGN(const u32 n, bags::contains(memory, load, kind, bags::code::kResource));
    if (n == 0) return {};
    OV_TRY(bags::retire(memory, load, kind, bags::code::kResource));
    OV_TRY(cargo::deposit(memory, cell, kind));
  }
  return {};
}

// When the depot is lost, the unit has already been given its new order, so no delivery step may
// run in the same call.
Status deliver(MemoriaJogo& m, u16 unit) {
  OV_ASSIGN(const bool gave_up, lost_depot_with(m, unit, false));
  if (gave_up) return {};
  return transport(m, unit);
}

// The source structure is checked in either mode, the depot only in structure mode, because in
// drop-cell mode that field holds a cell and not a structure index.
Status unload_at_cave(MemoriaJogo& m, u16 unit) {
  OV_ASSIGN(const Unit w, unit_of(m, unit));
  OV_ASSIGN(const u8 owner, m.get(w.r, unit::kOwner));
  OV_ASSIGN(const u16 s, m.get(w.r, unit::kTargetStructure));
  OV_ASSIGN(const bool kept, held_by_owner(m, s, owner));
  if (kept) {
    OV_ASSIGN(const u8 mode, m.get(w.r, unit::kWorkMode));
    if (mode != kToStructure) return cave_unload(m, unit);
    OV_ASSIGN(const u16 d, m.get(w.r, unit::kDepot));
    OV_ASSIGN(const bool depot_kept, held_by_owner(m, d, owner));
    if (depot_kept) return cave_unload(m, unit);
  }
  // Either structure lost: the unit gives up and walks on.
  OV_ASSIGN(const u8 placed, m.get(w.r, unit::kPlaced));
  // A unit already on the map keeps its cells; one that was off it must be put back before it gets
  // its order.
  if (placed == 0) OV_TRY(mark(m, w));
  OV_TRY(m.put(w.r, unit::kTargetStructure, kNone));
  OV_ASSIGN(const u16 destination, m.get(w.r, unit::kDestination));
  OV_TRY(order(m, w, destination));
  // Clearing mode and depot together leaves no stale index that a later delivery check could
  // follow.
  OV_TRY(m.put(w.r, unit::kWorkMode, 0));
  return m.put(w.r, unit::kDepot, kNone);
}

// Types 11 to 17 use the docking steps, except in drop-cell mode, where they work like workers.
// Since both machines store their step in the same field, changing the mode midway changes what
// the stored number means.
Status transport(MemoriaJogo& m, u16 unit) {
  OV_ASSIGN(const Unit w, unit_of(m, unit));
  OV_ASSIGN(const u8 type, m.get(w.r, unit::kType));
  OV_ASSIGN(const u8 mode, m.get(w.r, unit::kWorkMode));
  if (type >= kFirstVehicle && type <= kLastVehicle && mode != kToCell) return heavy(m, unit);
  return worker(m, unit);
}

Status worker(MemoriaJogo& m, u16 unit) {
  OV_ASSIGN(const Unit w, unit_of(m, unit));
  OV_ASSIGN(const u8 step, m.get(w.r, unit::kWorkStep));
  return worker_step(m, w, step);
}

// Reads the step from the record on each call, so whatever the previous call stored decides what
// happens now.
Status heavy(MemoriaJogo& m, u16 unit) {
  OV_ASSIGN(const Unit w, unit_of(m, unit));
  OV_ASSIGN(const u8 step, m.get(w.r, unit::kWorkStep));
  return heavy_step(m, w, step);
}

Status cave_unload(MemoriaJogo& m, u16 unit) {
  OV_ASSIGN(const Unit w, unit_of(m, unit));
  OV_ASSIGN(const u8 step, m.get(w.r, unit::kWorkStep));
  return cave_step(m, w, step);
}

// Answers true when the unit has given up, after changing its record; callers must then stop
// working on the delivery. `work` matters only for a miner that is off the map.
Result<bool> lost_depot_with(MemoriaJogo& m, u16 unit, bool work) {
  OV_ASSIGN(const Unit w, unit_of(m, unit));
  OV_ASSIGN(const u8 mode, m.get(w.r, unit::kWorkMode));
  // Just structure mode has a building to lose, and this test also keeps a drop cell from being
  // used as a structure index.
  if (mode != kToStructure) return false;
  OV_ASSIGN(const u16 d, m.get(w.r, unit::kDepot));
  OV_ASSIGN(const u8 owner, m.get(w.r, unit::kOwner));
  OV_ASSIGN(const bool kept, held_by_owner(m, d, owner));
  if (kept) return false;
  // Inside (off the map): out again, a miner out of its mine.
  OV_ASSIGN(const u8 placed, m.get(w.r, unit::kPlaced));
  if (placed == 0) {
    OV_ASSIGN(const u8 type, m.get(w.r, unit::kType));
    if (work && type == kMiner) {
      OV_ASSIGN(const u16 site, m.get(w.r, unit::kWorkSite));
      // The mine is left before the unit takes its cells on the map again.
      OV_TRY(harvest::leave_mine(m, site));
    }
    OV_TRY(mark(m, w));
  }
  OV_ASSIGN(const u16 destination, m.get(w.r, unit::kDestination));
  OV_TRY(order(m, w, destination));
  // With the mode at 0, a second call answers false and does not order the unit again.
  OV_TRY(m.put(w.r, unit::kWorkMode, 0));
  OV_TRY(m.put(w.r, unit::kDepot, kNone));
  return true;
}

Result<bool> lost_depot(MemoriaJogo& m, u16 unit) { return lost_depot_with(m, unit, false); }
Result<bool> lost_work_depot(MemoriaJogo& m, u16 unit) { return lost_depot_with(m, unit, true); }

// Sets a new destination and makes the path start over. A pending path request of this unit is
// cancelled as well, as it was made for the old destination. `kind` is passed on but changes
// nothing.
Status goal_ordered(MemoriaJogo& m, u16 unit, u16 cell, u8 kind) {
  OV_ASSIGN(const u32 r, mm::unit_record(m, unit));
  OV_TRY(m.put(r, unit::kDestination, cell));
  OV_TRY(release_inline(m, unit, kind));
  return m.put(r, unit::kPathState, 0);
}

Status idle_release(MemoriaJogo& m, u16 unit, u8 kind) {
  OV_ASSIGN(const u32 r, mm::unit_record(m, unit));
  OV_ASSIGN(const u8 state, m.get(r, unit::kState));
  // A unit in state 0 or 4 must not be brought back by being set to Idle; its path request is left
  // alone too.
  if (!alive_state(state)) return {};
  OV_TRY(m.put(r, unit::kState, to_u8(UnitState::Idle)));
  return release_inline(m, unit, kind);
}

// There is one path request record for all units, so it is cleared only when it belongs to this
// unit; otherwise another unit would lose its path.
Status release_inline(MemoriaJogo& m, u16 unit, u8 /*kind*/) {
  OV_ASSIGN(const u16 owner, m.u16(mm::kPathRequestUnit));
  if (owner != unit) return {};
  OV_TRY(m.set_u8(mm::kPathRequestA, 0));
  OV_TRY(m.set_u8(mm::kPathRequestB, 0));
  OV_TRY(m.set_u32(mm::kPathRequestWord, 0));
  return m.set_u16(mm::kPathRequestUnit, kNone);
}

Status append_resource(MemoriaJogo& m, u32 bag_address, u16 kind) {
  OV_TRY(harvest::append(m, bag_address, kind));
  return {};
}

// The load must be strictly below the capacity: 9 of 10 leaves room, 10 of 10 does not.
Result<bool> room(const MemoriaJogo& m, u32 r) {
  OV_ASSIGN(const u16 load, m.get(unit::kBag.address(r), bag::kLoad));
  OV_ASSIGN(const u16 capacity, m.get(unit::kBag.address(r), bag::kCapacity));
  return load < capacity;
}

// Counts down and answers the new value, so 1 gives 0 and means the wait is over. A stored 0 wraps
// to 255, which is why steps set the timer again when they begin a new wait.
Result<u8> timer(MemoriaJogo& m, u32 r) {
  OV_ASSIGN(const u8 t, m.get(r, unit::kTimer));
  const u8 next = static_cast<u8>(t - 1);
  OV_TRY(m.put(r, unit::kTimer, next));
  return next;
}

// Starts the next step with a full wait, as cave_step does on reaching its source.
Status arrive(MemoriaJogo& m, u32 r) {
  OV_TRY(m.put(r, unit::kTimer, kTick));
  return m.put(r, unit::kWorkStep, 1);
}

// Looks only at the status; a change of owner is caught by held_by_owner.
Result<bool> destroyed(const MemoriaJogo& m, u16 s) {
  OV_ASSIGN(const u32 rec, structure_at(s));
  OV_ASSIGN(const u8 status, m.get(rec, structure::kStatus));
  return status == kDismantled;
}

// The three codes from kFirstSack on become kinds 0 to 2; anything else on the cell answers
// kNoSack.
Result<u8> sack_type(const MemoriaJogo& m, u16 cell) {
  OV_ASSIGN(const u8 code, mm::layer_u8(m, mm::kClassMap, cell));
  if (code < cargo::kFirstSack || code > cargo::kFirstSack + 2) return kNoSack;
  return static_cast<u8>(code - cargo::kFirstSack);
}

Result<u8> take_sack(MemoriaJogo& m, u16 cell) {
  // Only a pile of sacks gives one; any other object stays where it is.
  OV_ASSIGN(const u8 kind, sack_type(m, cell));
  OV_ASSIGN(const u8 amount, mm::layer_u8(m, mm::kObjectMap, cell));
  // Tests the amount too, as lowering 0 would wrap the pile to 255.
  if (kind == kNoSack || amount == 0) return kNoSack;
  const u8 left = static_cast<u8>(amount - 1);
  OV_TRY(mm::set_layer_u8(m, mm::kObjectMap, cell, left));
  // Taking the last sack also clears the class, so that searches no longer see a pile there: an
  // amount of 2 becomes 1 and keeps its class, 1 becomes 0 and loses it.
  if (left == 0) OV_TRY(mm::set_layer_u8(m, mm::kClassMap, cell, 0));
  return kind;
}

// Sends a loaded worker off: to the drop cell itself, or to the structure's reference cell. In
// another mode nothing changes.
Status depot(MemoriaJogo& m, u16 unit, u32 r) {
  const Unit w{unit, r};
  OV_ASSIGN(const u8 mode, m.get(r, unit::kWorkMode));
  OV_ASSIGN(const u16 d, m.get(r, unit::kDepot));
  if (mode == kToCell) {
    OV_TRY(set_step(m, w, DeliveryStep::Carrying));
    return goal_ordered(m, unit, d, 0);
  }
  if (mode != kToStructure) return {};
  // The Carrying and Unloading steps watch the target field for the building being dismantled, so
  // it must hold the depot before the unit sets out.
  OV_TRY(m.put(r, unit::kTargetStructure, d));
  if (d == kNone) {
    OV_ASSIGN(const u16 home, m.get(r, unit::kNextCell));
    return order(m, w, home);
  }
  OV_TRY(set_step(m, w, DeliveryStep::Carrying));
  OV_ASSIGN(const u16 c, reference_cell(m, d));
  return goal_ordered(m, unit, c, 0);
}

}  // namespace ov_core::delivery
