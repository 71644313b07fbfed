/*
 * Takes a hungry unit through its meal break and back to the order it left. On each step hunger
 * reads the saved state, has work_stands check that the old work is still possible, and then lets
 * meal walk, eat or look for another sack. Both a finished meal and a failed search end in
 * restore, which rebuilds the order from fields left in the unit record. Since spawn::reset_order
 * comes between reading and rebuilding, the fields an order needs are read before it and written
 * back after it. The remaining functions handle sounds, sacks, stock and orders to unload at a
 * structure.
 */
#include "units/eating.hpp"

#include <array>
#include <optional>

#include "combat/unit_attack.hpp"
#include "movement/unit_movement.hpp"
#include "services/core_routines.hpp"
#include "services/requests.hpp"
#include "services/selection_lists.hpp"
#include "services/unit_voices.hpp"
#include "state/cave_counters_record.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "state/selection_list_record.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "structures/construction_sites.hpp"
#include "structures/ownership.hpp"
#include "units/cargo.hpp"
#include "units/delivery.hpp"
#include "units/entering.hpp"
#include "units/hunger.hpp"
#include "units/spawn.hpp"
#include "units/unit_orders.hpp"

namespace ov_core::eating {

namespace {

namespace mm = memory_map;

// Marks an empty index field, for structures and units alike, and is also the answer of the sack
// search when it finds nothing.
constexpr u16 kNone = 0xFFFF;
// Owner value of units and structures that belong to no player; the players themselves are 0 to 3.
constexpr u8 kNobody = 200;
constexpr u8 kDestroyed = 3;  // structure status while it is destroyed or dismantled
constexpr u8 kPlayers = 4;
constexpr u8 kFood = 1;

// Legacy addresses where the hunger routines report.
constexpr u32 kRestoreSite = 0x45349A;
constexpr u32 kMealSound = 0x455660;
constexpr u32 kSackSound = 0x45582D;
constexpr u32 kUnloadCheck = 0x454DDD;
constexpr u32 kDepotCheck = 0x454EF8;

// Where a worker's structure would be built from the cell of its work site,
// by structure type.
constexpr std::array<i32, kStructureTypeCount> kBuildEntry = {0x201, 0x300, 0x101, 0x202, 0x100, 0x202, 0x100, 0x300,
                                                              0x202, 0x100, 0,     0,     0x100, 0x200, 0x300, 0x100,
                                                              0x100, 0x001, 0x201, 0x100, 0x100, 0x100};

// Masks out bit 2 before comparing, so exactly the states 0 and 4 count as dead; state 5, for
// example, leaves 1 and counts as living.
bool dead(u8 state) { return (state & ~0x04u) == 0; }

// A structure named in a unit record: nothing for 0xFFFF; an index past the
// table would read the globals that follow it.
Result<std::optional<u32>> named_structure(u16 s, std::string_view text, u32 site) {
  // The empty mark has to be tested before the range: 0xFFFF also lies past the table and would
  // otherwise be refused instead of answering "no structure".
  if (s == kNone) return std::optional<u32>{};
  if (s >= mm::kStructureSlots) return unported(text, site);
  OV_ASSIGN(const u32 rec, mm::structure_record(s));
  return std::optional<u32>{rec};
}

// Has no answer for an empty field, unlike named_structure, so a caller for which kNone is a
// normal case tests for it first.
Result<u32> named_unit(MemoriaJogo& m, u16 u, std::string_view text, u32 site) {
  if (u >= mm::kUnitSlots) return unported(text, site);
  return player::unit(m, u);
}

// --- The checks of the saved work ----------------------------------------------------

// The saved order is given up: the unit walks on to its destination.
Result<bool> drop_target(MemoriaJogo& m, u16 unit, u32 r) {
  // The false returned here travels through work_stands to hunger, which then skips the meal,
  // because the unit already has a new order.
  OV_ASSIGN(const u16 destination, m.get(r, unit::kDestination));
  OV_TRY(spawn::order(m, unit, destination));
  OV_TRY(m.put(r, unit::kTargetStructure, kNone));
  return false;
}

// A unit going into a structure, or toward a unit, still may.
Result<bool> entry_stands(MemoriaJogo& m, u16 unit, u32 r) {
  OV_ASSIGN(const u16 ts, m.get(r, unit::kTargetStructure));
  OV_ASSIGN(const u8 owner, m.get(r, unit::kOwner));
  // Without a target structure the order was aimed at a unit, so that unit is checked instead;
  // with neither there is nothing that could have been lost.
  if (ts == kNone) {
    OV_ASSIGN(const u16 t, m.get(r, unit::kTarget));
    if (t == kNone) return true;
    OV_ASSIGN(const u32 tr, named_unit(m, t, "EstadoFome target unit outside the unit table", kHungerStep));
    OV_ASSIGN(const u8 t_state, m.get(tr, unit::kState));
    OV_ASSIGN(const u8 t_owner, m.get(tr, unit::kOwner));
    // The target must be living and belong to the unit's owner or to nobody. For a unit of player
    // 1, a target owned by 1 or 200 stands and one owned by 2 ends the order.
    if (dead(t_state) || (t_owner != owner && t_owner != kNobody)) {
      // Same retreat as drop_target, except that the field to empty is the target unit and not the
      // target structure.
      OV_ASSIGN(const u16 destination, m.get(r, unit::kDestination));
      OV_TRY(spawn::order(m, unit, destination));
      OV_TRY(m.put(r, unit::kTarget, kNone));
      return false;
    }
    return true;
  }
  OV_ASSIGN(const std::optional<u32> rec,
            named_structure(ts, "EstadoFome structure outside the structure table", kHungerStep));
  // The optional is filled here, since the empty case returned above.
  OV_ASSIGN(const u8 status, m.get(*rec, structure::kStatus));
  if (status == kDestroyed) return drop_target(m, unit, r);
  OV_ASSIGN(const u8 s_owner, m.get(*rec, structure::kOwner));
  OV_ASSIGN(const u8 type, m.get(r, unit::kType));
  // Ownership is judged the other way round for type 10, which may enter only what another player
  // owns. With a unit of player 1, a structure of player 2 stands for type 10 alone, one of player
  // 1 for every type but 10, and an unowned one (200) for type 9 alone.
  if (type == 10) {
    if (s_owner == kNobody || s_owner == owner) return drop_target(m, unit, r);
    return true;
  }
  if (s_owner == owner || (s_owner == kNobody && type == 9)) return true;
  return drop_target(m, unit, r);
}

// Whether the work the unit left still stands (true: on to the meal).
Result<bool> work_stands(MemoriaJogo& m, u16 unit, u32 r, u16 saved) {
  // What this index names depends on the saved state and the unit type: a structure in most cases,
  // but a unit for a gatherer in the repairing state.
  OV_ASSIGN(const u16 ts, m.get(r, unit::kTargetStructure));
  constexpr std::string_view kOutside = "EstadoFome structure outside the structure table";
  switch (saved) {
    case to_u8(UnitState::Attacking):
    case to_u8(UnitState::Casting):
      // Whether the attack target still stands; the unit eats either way.
      OV_TRY(unit_attack::validate_target(m, unit, r));
      return true;
    case to_u8(UnitState::Working):
    case to_u8(UnitState::Delivering): {
      // The delivery code gives the worker up when its depot is lost.
      OV_ASSIGN(const bool gone, delivery::lost_depot_with(m, unit, saved == 5));
      // A true answer means the unit has already been sent away, so it is inverted to stop the
      // meal. Only a saved state 5 asks for the variant that brings a miner out of its mine.
      return !gone;
    }
    case to_u8(UnitState::Building):
    case to_u8(UnitState::EnteringByDoor): {
      OV_ASSIGN(const std::optional<u32> rec, named_structure(ts, kOutside, kHungerStep));
      // An empty field passes, as there is no structure whose loss could end the order.
      if (!rec) return true;
      OV_ASSIGN(const u8 status, m.get(*rec, structure::kStatus));
      if (status != kDestroyed) return true;
      OV_ASSIGN(const u16 destination, m.get(r, unit::kDestination));
      OV_TRY(spawn::order(m, unit, destination));
      return false;
    }
    case to_u8(UnitState::GoingInside):
      return entry_stands(m, unit, r);
    case to_u8(UnitState::Repairing): {
      OV_ASSIGN(const u8 type, m.get(r, unit::kType));
      // Types other than 7 and 6 have no check here and go on to the meal.
      if (type == 7) {
        // Without a structure the miner was building: nothing to check.
        OV_ASSIGN(const std::optional<u32> rec, named_structure(ts, kOutside, kHungerStep));
        if (!rec) return true;
        OV_ASSIGN(const u8 status, m.get(*rec, structure::kStatus));
        if (status == kDestroyed) return drop_target(m, unit, r);
      } else if (type == 6) {
        // A gatherer tends the unit named in the same field; none is as good as dead.
        if (ts == kNone) return drop_target(m, unit, r);
        OV_ASSIGN(const u32 tended, named_unit(m, ts, "EstadoFome tended unit outside the unit table", kHungerStep));
        OV_ASSIGN(const u8 t_state, m.get(tended, unit::kState));
        if (dead(t_state)) return drop_target(m, unit, r);
      }
      return true;
    }
    case to_u8(UnitState::Unloading): {
      // This check reports through its status and not through a bool: a structure that fell or
      // changed hands leaves the function by OV_TRY, so neither the meal nor a retreat follows.
      OV_TRY(valid(m, r + unit::kOwner.offset, ts, kUnloadCheck));
      OV_ASSIGN(const u8 mode, m.get(r, unit::kWorkMode));
      // Work mode 2 delivers to a structure, so its depot has to stand as well; in other modes the
      // depot field is not looked at.
      if (mode == 2) {
        OV_ASSIGN(const u16 depot, m.get(r, unit::kDepot));
        OV_TRY(valid(m, r + unit::kOwner.offset, depot, kDepotCheck));
      }
      return true;
    }
    case to_u8(UnitState::Spying): {
      OV_ASSIGN(const std::optional<u32> rec, named_structure(ts, kOutside, kHungerStep));
      // An empty field ends the order here, while the building and entering states let it pass:
      // spying makes no sense without a structure.
      if (!rec) return drop_target(m, unit, r);
      OV_ASSIGN(const u8 s_owner, m.get(*rec, structure::kOwner));
      OV_ASSIGN(const u8 status, m.get(*rec, structure::kStatus));
      OV_ASSIGN(const u8 owner, m.get(r, unit::kOwner));
      // The structure must belong to another player, so both an unowned one and one that has
      // meanwhile become the unit's own end the order.
      if (s_owner == kNobody || status == kDestroyed || s_owner == owner) return drop_target(m, unit, r);
      return true;
    }
    default:
      return true;
  }
}

// --- The meal ---------------------------------------------------------------------------

Status eat(MemoriaJogo& m, u16 unit, u32 r) {
  // The food value is set to the refill amount, not raised by it, so whatever was left is not
  // added on top. The caller has already taken the sack or the stock unit; this function removes
  // nothing from the map or the player.
  OV_ASSIGN(const u16 refill, m.get(r, unit::kFoodRefill));
  OV_TRY(m.put(r, unit::kFood, refill));
  OV_TRY(m.put(r, unit::kHungerCounter, 0));
  OV_TRY(sound_at(m, unit, 0, kMealSound));
  return restore(m, unit);
}

// Does one step per call: as long as the unit is not in place it only moves, and the food is
// looked at on a later call once it has arrived.
Status meal(MemoriaJogo& m, u16 unit, u32 r) {
  OV_ASSIGN(const u16 eating, m.get(r, unit::kEatingStructure));
  OV_ASSIGN(const u16 cell, m.get(r, unit::kCell));
  OV_ASSIGN(const u16 destination, m.get(r, unit::kDestination));
  // On the way.
  bool arrived = cell == destination;
  // A sack has to be stood on, while a structure only has to be next to the unit's cell.
  if (eating != kNone) {
    OV_ASSIGN(arrived, entering::adjacent(m, eating, cell));
  }
  OV_ASSIGN(const u8 hold_a, m.get(r, unit::kOffsetX));
  OV_ASSIGN(const u8 hold_b, m.get(r, unit::kOffsetY));
  // The right cell alone is not enough: the unit keeps moving until both offsets are 0 too, so it
  // does not eat while still off the cell's rest position.
  if (!arrived || hold_a != 0 || hold_b != 0) {
    OV_TRY(unit_movement::displace(m, unit));
    return {};
  }
  OV_ASSIGN(const u8 owner, m.get(r, unit::kOwner));
  if (eating == kNone) {
    // A food sack on the cell.
    OV_ASSIGN(const u8 code, mm::layer_u8(m, mm::kClassMap, destination));
    if (code == hunger::kFoodSack) {
      OV_TRY(retire_food(m, destination));
      return eat(m, unit, r);
    }
  } else {
    // The owner's cave, while the owner holds food (only players have a stock).
    OV_ASSIGN(const u32 rec, mm::structure_record(eating));
    OV_ASSIGN(const u8 type, m.get(rec, structure::kType));
    OV_ASSIGN(const u8 s_owner, m.get(rec, structure::kOwner));
    // Type and owner are checked on arrival, as the structure may have changed while the unit was
    // walking. The limit on the owner also keeps the stock functions from being asked about a
    // player above 3.
    if (type == to_u8(StructureType::Cave) && s_owner == owner && owner < kPlayers) {
      OV_ASSIGN(const bool stocked, core_routines::has_resources(m, owner, 1, 0, 0));
      if (stocked) {
        // The stock is charged before the unit is fed, so a refused debit leaves the unit's food
        // as it was.
        OV_TRY(debit(m, kFood, 1, owner));
        return eat(m, unit, r);
      }
    }
  }
  // Nothing to eat here: another food sack in sight of home.
  OV_ASSIGN(const u16 home, m.get(r, unit::kNextCell));
  OV_ASSIGN(const u8 sight, m.get(r, unit::kSightRadius));
  OV_ASSIGN(const u16 sack, hunger::free_veget(m, home, sight, hunger::kFoodSack, hunger::kFoodSack, unit));
  if (sack == kNone) {
    // Back to work unfed; the local player hears it once per period.
    OV_ASSIGN(const u8 local, m.u8(mm::kLocalPlayer));
    OV_ASSIGN(const u16 counter, m.get(r, unit::kHungerCounter));
    // The hunger counter is left as it is on this path, unlike in eat, and only the value 1
    // triggers the complaint.
    if (owner == local && counter == 1) OV_TRY(sound_at(m, unit, hunger::kComplaint, kMealSound));
    return restore(m, unit);
  }
  OV_TRY(m.put(r, unit::kState, to_u8(UnitState::Hungry)));
  OV_TRY(target(m, unit, sack));
  return sound_at(m, unit, 0, kSackSound);
}

// --- The way back -----------------------------------------------------------------------

// A miner sent to build the structure it was ordered to, from its work site.
Status build_again(MemoriaJogo& m, u16 unit, u32 r) {
  OV_ASSIGN(const u8 type, m.get(r, unit::kBuildType));
  // The type indexes both kBuildEntry and the structure type table, so it is checked before either
  // is read.
  if (type >= kStructureTypeCount) return unported("EnginRestaureEtat build type above 21", kRestoreSite);
  const u32 size = mm::kStructureTypes + structure_type::kSize * type;
  OV_ASSIGN(const u16 w, m.get(size, structure_type::kWidth));
  OV_ASSIGN(const u16 h, m.get(size, structure_type::kHeight));
  OV_ASSIGN(const u16 site, m.get(r, unit::kWorkSite));
  // The low byte of a cell is its column and the high byte its row, hence the factor 256 for the
  // height. With type 4 (entry 0x100), width 3, height 2 and site 0x1010: 0x1110, then 1 - 3 gives
  // 0x110E, (1 - 2) * 256 gives 0x100E, and 0x101 gives 0x110F. The sum is signed because the size
  // terms are negative.
  const i32 cell = kBuildEntry[type] + site + (w >> 1) - w + ((h >> 1) - h) * 256 + 0x101;
  OV_TRY(unit_orders::build_order(m, unit, type, static_cast<u16>(cell)));
  return {};
}

// A worker back on its way to a work site, in `state`.
Status back_to(MemoriaJogo& m, u16 unit, u32 r, u8 state, u16 site) {
  // The caller has read the site before its reset_order, and it is stored again here along with
  // the new destination.
  OV_TRY(target(m, unit, site));
  OV_TRY(m.put(r, unit::kState, state));
  OV_TRY(m.put(r, unit::kWorkStep, 0));
  return m.put(r, unit::kWorkSite, site);
}

// A gatherer (type 6) or miner (type 7) back to tending or repairing.
Status tend_again(MemoriaJogo& m, u16 unit, u32 r) {
  // Serves the saved states building and repairing alike; both come back in state 15 unless
  // build_again takes over. Units of other types are left unchanged.
  OV_ASSIGN(const u8 type, m.get(r, unit::kType));
  OV_ASSIGN(const u16 b, m.get(r, unit::kTargetStructure));
  u16 cell = 0;
  if (type == 6) {
    // For a gatherer the index names a unit, and its record is looked up before the reset so that
    // a bad index is refused while the old order is still intact.
    OV_ASSIGN(const u32 tended, named_unit(m, b, "EnginRestaureEtat tended unit outside the unit table", kRestoreSite));
    OV_TRY(spawn::reset_order(m, unit));
    OV_ASSIGN(cell, m.get(tended, unit::kNextCell));
  } else if (type == 7) {
    // A miner without a structure had not started it yet, so the build order is issued anew and
    // the rest of this function is skipped.
    if (b == kNone) return build_again(m, unit, r);
    OV_TRY(spawn::reset_order(m, unit));
    OV_ASSIGN(const u32 door, core_routines::building_cell(m, b));
    cell = static_cast<u16>(door);
  } else {
    return {};
  }
  OV_TRY(target(m, unit, cell));
  OV_TRY(m.put(r, unit::kPathState, 0));
  OV_TRY(m.put(r, unit::kWorkStep, 0));
  OV_TRY(m.put(r, unit::kState, 15));
  OV_TRY(m.put(r, unit::kWorkSite, cell));
  // The index read at the start is put back last, after reset_order and the new path, so that the
  // next check of the work finds it again.
  return m.put(r, unit::kTargetStructure, b);
}

Status enter_again(MemoriaJogo& m, u16 unit, u32 r) {
  OV_ASSIGN(const u16 ts, m.get(r, unit::kTargetStructure));
  // A structure takes precedence over a target unit, in the same order in which entry_stands
  // checks them.
  if (ts != kNone) return entering::set_enter(m, unit, ts, kRestoreSite);
  OV_ASSIGN(const u16 t, m.get(r, unit::kTarget));
  if (t == kNone) return {};
  OV_ASSIGN(const u32 tr, named_unit(m, t, "EnginRestaureEtat target unit outside the unit table", kRestoreSite));
  // The target may have moved during the meal, so the unit heads for the cell it occupies now and
  // not for the old destination.
  OV_ASSIGN(const u16 at, m.get(tr, unit::kCell));
  OV_TRY(target(m, unit, at));
  OV_TRY(m.put(r, unit::kTargetStructure, kNone));
  OV_TRY(m.put(r, unit::kState, 13));
  return m.put(r, unit::kTarget, t);
}

// A spell caster (type 4) takes up its spell attack again.
Status attack_again(MemoriaJogo& m, u16 unit, u32 r) {
  // Spell, target and target kind are copied out before reset_order, because they are needed to
  // rebuild the attack afterwards.
  OV_ASSIGN(const u8 spell, m.get(r, unit::kSpell));
  OV_ASSIGN(const u16 t, m.get(r, unit::kTarget));
  OV_ASSIGN(const u8 kind, m.get(r, unit::kTargetKind));
  OV_TRY(spawn::reset_order(m, unit));
  OV_ASSIGN(const u8 type, m.get(r, unit::kType));
  // Other types stop here and keep just the reset order.
  if (type != 4) return {};
  OV_TRY(m.put(r, unit::kSpell, spell));
  // A target of kind 1 that is the caster itself is not resumed, while kind 5 is resumed whatever
  // the target. Unit 40 with kind 1 and target 40 keeps its spell but gets no attack; with target
  // 41 it goes to state 24.
  if ((kind == 1 && t != unit) || kind == 5) {
    OV_TRY(m.put(r, unit::kState, 24));
    OV_TRY(m.put(r, unit::kAttackPhase, 0));
    OV_TRY(m.put(r, unit::kTargetKind, kind));
    OV_TRY(m.put(r, unit::kTarget, t));
  }
  return {};
}

}  // namespace

Status hunger(MemoriaJogo& m, u16 unit) {
  OV_ASSIGN(const u32 r, player::unit(m, unit));
  OV_ASSIGN(const u16 saved, m.get(r, unit::kSavedState));
  OV_ASSIGN(const bool stands, work_stands(m, unit, r, saved));
  // Success, not an error: work_stands has already given the unit its new order, and a meal step
  // now would act on top of it.
  if (!stands) return {};
  return meal(m, unit, r);
}

// Called at the end of a meal and also when no food was found, so it must not assume that the unit
// has eaten.
Status restore(MemoriaJogo& m, u16 unit) {
  OV_ASSIGN(const u32 r, player::unit(m, unit));
  OV_ASSIGN(const u16 saved, m.get(r, unit::kSavedState));
  switch (saved) {
    case to_u8(UnitState::Attacking): {
      OV_ASSIGN(const u8 kind, m.get(r, unit::kTargetKind));
      OV_ASSIGN(const u16 t, m.get(r, unit::kTarget));
      OV_TRY(unit_orders::attack(m, unit, kind, t));
      return {};
    }
    case to_u8(UnitState::Moving):
    case to_u8(UnitState::Turning):
    case to_u8(UnitState::Idle): {
      // Idle and turning units are also sent walking, since the meal has taken them away from the
      // place where they stood.
      OV_TRY(m.put(r, unit::kState, 2));
      OV_ASSIGN(const u16 back, m.get(r, unit::kSavedDestination));
      return target(m, unit, back);
    }
    case to_u8(UnitState::Working): {
      // The harvest order outlives the reset.
      OV_ASSIGN(const u8 mode, m.get(r, unit::kWorkMode));
      OV_ASSIGN(const u16 depot, m.get(r, unit::kDepot));
      OV_ASSIGN(const u8 kind, m.get(r, unit::kResourceKindByte));
      OV_ASSIGN(const u16 site, m.get(r, unit::kWorkSite));
      OV_TRY(spawn::reset_order(m, unit));
      OV_TRY(target(m, unit, site));
      OV_TRY(m.put(r, unit::kWorkStep, 0));
      OV_TRY(m.put(r, unit::kState, 5));
      OV_TRY(m.put(r, unit::kWorkSite, site));
      OV_TRY(m.put(r, unit::kDepot, depot));
      OV_TRY(m.put(r, unit::kWorkMode, mode));
      // The kind was read as a byte and goes into the wider field, whose upper part therefore
      // becomes 0.
      return m.put(r, unit::kResourceKind, kind);
    }
    case to_u8(UnitState::Building):
    case to_u8(UnitState::Repairing):
      return tend_again(m, unit, r);
    case to_u8(UnitState::GoingInside):
      return enter_again(m, unit, r);
    case to_u8(UnitState::PickingUp): {
      OV_ASSIGN(const u16 site, m.get(r, unit::kWorkSite));
      OV_TRY(spawn::reset_order(m, unit));
      return back_to(m, unit, r, 16, site);
    }
    case to_u8(UnitState::Dropping): {
      // The state byte stays as it is.
      OV_ASSIGN(const u16 kind, m.get(r, unit::kResourceKind));
      OV_TRY(m.put(r, unit::kWorkMode, 2));
      OV_TRY(m.put(r, unit::kDepot, kind));
      return m.put(r, unit::kResourceKind, 0);
    }
    case to_u8(UnitState::Delivering): {
      // No reset_order here, so work mode, depot and resource stay in the record and need no
      // copies.
      OV_TRY(m.put(r, unit::kState, 18));
      OV_ASSIGN(const u16 site, m.get(r, unit::kWorkSite));
      OV_TRY(m.put(r, unit::kWorkStep, 0));
      OV_TRY(m.put(r, unit::kWorkSite, site));
      return target(m, unit, site);
    }
    case to_u8(UnitState::Unloading): {
      OV_ASSIGN(const u8 mode, m.get(r, unit::kWorkMode));
      OV_ASSIGN(const u16 depot, m.get(r, unit::kDepot));
      OV_ASSIGN(const u8 kind, m.get(r, unit::kResourceKindByte));
      OV_ASSIGN(const u16 ts, m.get(r, unit::kTargetStructure));
      // unload rewrites the state, work step, site and target structure, so the mode, depot and
      // resource read above are written back after it.
      OV_TRY(unload(m, unit, ts, kRestoreSite));
      OV_TRY(m.put(r, unit::kWorkMode, mode));
      OV_TRY(m.put(r, unit::kDepot, depot));
      return m.put(r, unit::kResourceKind, kind);
    }
    case to_u8(UnitState::Casting):
      return attack_again(m, unit, r);
    default: {
      // Saved states without a case of their own get a plain order to this cell, the same one the
      // sack search is centred on.
      OV_ASSIGN(const u16 home, m.get(r, unit::kNextCell));
      OV_TRY(spawn::order(m, unit, home));
      return {};
    }
  }
}

Status sound_at(MemoriaJogo& m, u16 unit, u32 word, u32 site) {
  OV_ASSIGN(const u32 r, player::unit(m, unit));
  OV_ASSIGN(const u16 cell, m.get(r, unit::kCell));
  OV_ASSIGN(const u8 local, m.u8(mm::kLocalPlayer));
  OV_ASSIGN(const u32 seen, core_routines::cell_test(m, cell, local, core_routines::CellTest::TerrainEstDecouvert));
  // Only the low byte of the answer counts. A cell the local player has not uncovered stays
  // silent, and the unit's sound fields are not touched.
  if ((seen & 0xFFu) == 0) return {};
  OV_ASSIGN(const u32 volume, unit_voices::volume(m, cell));
  OV_TRY(m.put(r, unit::kSoundMark, 0));
  OV_ASSIGN(const u32 handle, m.get(r, unit::kSound));
  // 0xFFFFFFFF means the unit holds no sound. Any other handle blocks a new one, but the mark
  // above has been cleared by then.
  if (handle != 0xFFFFFFFFu) return {};
  OV_ASSIGN(const u8 type, m.get(r, unit::kType));
  // The word sits in the low 16 bits and the unit type above it: word 3 for type 7 gives
  // 0x00070003.
  OV_TRY(player::sound(m, site, 1, {0x50, word | (u32{type} << 16), r + unit::kSound.offset, 0}, 1, volume));
  return {};
}

Result<u16> retire_food(MemoriaJogo& m, u16 cell) {
  // Only a cell holding sacks is touched: elsewhere the amount layer counts the
  // animation of the cell's object, and the object is not a sack to take.
  OV_ASSIGN(const u8 code, mm::layer_u8(m, mm::kClassMap, cell));
  u8 kind = 0;
  if (code >= cargo::kFirstSack && code <= cargo::kFirstSack + 2) {
    OV_ASSIGN(u8 amount, mm::layer_u8(m, mm::kObjectMap, cell));
    // Without this test an amount of 0 would wrap to 255. A pile of 3 becomes 2 and keeps its
    // class; a pile of 1 becomes 0 and the class is cleared below, as it is for a pile already at
    // 0.
    if (amount != 0) {
      amount = static_cast<u8>(amount - 1);
      OV_TRY(mm::set_layer_u8(m, mm::kObjectMap, cell, amount));
      kind = static_cast<u8>(code - cargo::kFirstSack);
    }
    if (amount == 0) OV_TRY(mm::set_layer_u8(m, mm::kClassMap, cell, 0));
  }
  // The row stays in the high byte and the sack kind replaces the column: the third kind on cell
  // 0x1234 gives 0x1202. Kind 0 is also the answer when nothing was taken, so the result alone
  // does not tell the two apart.
  return static_cast<u16>((cell & 0xFF00u) | kind);
}

// Takes the address of an owner byte and not a unit index; hunger passes the one inside the unit
// record. An empty index is refused as well, being past the table.
Status valid(MemoriaJogo& m, u32 owner_address, u16 s, u32 site) {
  if (s >= mm::kStructureSlots) return unported("EstadoFome", site);
  OV_ASSIGN(const u32 rec, mm::structure_record(s));
  OV_ASSIGN(const u8 status, m.get(rec, structure::kStatus));
  OV_ASSIGN(const u8 s_owner, m.get(rec, structure::kOwner));
  OV_ASSIGN(const u8 owner, m.u8(owner_address));
  if (status == kDestroyed || s_owner != owner) return unported("EstadoFome", site);
  return {};
}

// Leaves the unit's state and work step alone, so callers set those themselves. Path state 0
// together with the released request makes the unit start a fresh path instead of following the
// old one.
Status target(MemoriaJogo& m, u16 unit, u16 cell) {
  OV_ASSIGN(const u32 r, player::unit(m, unit));
  OV_TRY(m.put(r, unit::kDestination, cell));
  OV_TRY(spawn::release(m, unit));
  return m.put(r, unit::kPathState, 0);
}

Result<u32> unload(MemoriaJogo& m, u16 unit, u16 s, u32 site) {
  // Structure indices past the table would read the globals that follow it.
  if (s >= memory_map::kStructureSlots) return unported("SetDechargeCaveEngin structure index above 999", site);
  OV_ASSIGN(const u32 r, player::unit(m, unit));
  OV_TRY(m.put(r, unit::kState, to_u8(UnitState::Unloading)));
  OV_TRY(m.put(r, unit::kWorkStep, 0));
  OV_ASSIGN(const u32 work, core_routines::building_cell(m, s));
  OV_TRY(m.put(r, unit::kWorkSite, static_cast<u16>(work)));
  OV_TRY(m.put(r, unit::kTargetStructure, s));
  OV_TRY(target(m, unit, static_cast<u16>(work)));
  return r;
}

Status select_unload(MemoriaJogo& m, u8 player, u16 s, u32 site) {
  if (player >= selection::kPlayers) return unported("selection list of a player above 3", site);
  const u32 list = memory_map::kSelectionLists + player::kSelectionStride * player;
  OV_ASSIGN(const u8 local, m.u8(memory_map::kLocalPlayer));
  bool answered = false;
  // The count is read again before each entry; it never reaches past the list.
  for (u32 i = 0;; ++i) {
    OV_ASSIGN(const u16 count, m.get(list, selection_list::kCount));
    // The second limit keeps the index inside the list even if the stored count is larger than its
    // capacity.
    if (i >= count || i >= selection::kSelectionCapacity) break;
    OV_ASSIGN(const u16 unit, m.get(list, selection_list::kUnits, i));
    OV_ASSIGN(const bool living, player::alive(m, unit));
    // Dead units can still be listed; they get no order and do not use up the spoken answer.
    if (!living) continue;
    OV_TRY(unload(m, unit, s, site));
    // One voice for the whole group: the first living unit answers, and only when the order comes
    // from the local player.
    if (!answered && player == local) OV_TRY(unit_voices::ask(m, unit, 15, 0));
    answered = true;
  }
  return {};
}

Status debit(MemoriaJogo& m, u8 resource, u16 amount, u8 player) {
  constexpr u8 kResources = 4;
  // Both limits are checked before the stock is touched, and the player also selects the counter
  // record read further down.
  if (player >= ownership::kPlayers) return unported("BatimentEnleveMatiere player above 3", kDebitAddress);
  if (resource >= kResources) return unported("BatimentEnleveMatiere resource above 3", kDebitAddress);
  OV_TRY(construction_sites::debit(m, player, resource, amount));
  OV_ASSIGN(const u16 caves, m.u16(memory_map::kPlayerBuildCounters + cave_counters::kSize * player));
  // Runs after the stock has changed, and is skipped for a player whose cave count is 0.
  if (caves != 0) OV_TRY(ownership::level(m, player, kDebitAddress));
  return {};
}

}  // namespace ov_core::eating
