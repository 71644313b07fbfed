// The walk into a structure or onto a carrier and what happens on arrival:
// unit states 13 and 21 and the steps they run.
#include "combat/battle.hpp"
#include "movement/unit_movement.hpp"
#include "services/ai_messages.hpp"
#include "services/core_routines.hpp"
#include "services/selection_lists.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "units/entering.hpp"
#include "units/entering_internal.hpp"
#include "units/spawn.hpp"

namespace ov_core::entering {

namespace {

using namespace detail;

constexpr u8 kDoorOpen = 7;
constexpr u8 kFacingIn = 5;  // units face south to go through a door
constexpr u8 kAfloat = 50;   // a type-16 unit's flying height
constexpr u8 kByDoor = 21;
constexpr u8 kGone = 0;
constexpr u32 kLodgedMessage = 71;  // to the computer players: a unit lodged and made a colonist
constexpr u32 kSpentMessage = 68;   // a unit died or was spent

Result<u32> target_structure(u16 t, u32 site) {
  return structure_record(t, "entry target structure index outside the structure table", site);
}

Result<u32> carrier_record(const MemoriaJogo& m, u16 c, u32 site) {
  return unit_record(m, c, "boarding carrier unit index outside the unit table", site);
}

// Turns the unit toward the door; true once it faces it.
Result<bool> face_in(MemoriaJogo& m, u16 u, u32 r) {
  OV_TRY(m.put(r, unit::kWantedDirection, kFacingIn));
  OV_TRY(unit_movement::rotate(m, u));
  OV_ASSIGN(const u8 direction, m.get(r, unit::kDirection));
  OV_ASSIGN(const u8 wanted, m.get(r, unit::kWantedDirection));
  return direction == wanted;
}

// The unit stands inside, at `cell`, out of the selections.
Status go_inside(MemoriaJogo& m, u32 r, u16 cell) {
  OV_TRY(m.put(r, unit::kNextCell, cell));
  OV_TRY(m.put(r, unit::kCell, cell));
  return {};
}

// Branch of the units that are lodged (types 0 to 10 and 25).
Status lodged_unit(MemoriaJogo& m, u16 u, u32 r, u8 k) {
  OV_ASSIGN(const u16 t, m.get(r, unit::kTargetStructure));
  if (t == kNone) return {};
  OV_ASSIGN(const u32 s, target_structure(t, site::kWalkIn));
  OV_ASSIGN(const u8 y, m.get(s, structure::kType));
  OV_ASSIGN(const u8 so, m.get(s, structure::kOwner));
  OV_ASSIGN(const u8 uo, m.get(r, unit::kOwner));
  // The unit's own hangar: through the door.
  if (y == kHangar && so == uo) {
    OV_ASSIGN(const u32 e, entry_cell(m, t, u, site::kWalkIn));
    OV_TRY(m.put(r, unit::kWorkSite, static_cast<u16>(e)));
    OV_TRY(re_aim(m, u, r, static_cast<u16>(e)));
    OV_ASSIGN(const bool living, player::alive(m, u));
    if (!living) return {};
    OV_TRY(m.put(r, unit::kState, kByDoor));
    return spawn::release(m, u);
  }
  // Not there yet (between two cells, or not beside the structure): walk on.
  OV_ASSIGN(const u8 hold_a, m.get(r, unit::kOffsetX));
  OV_ASSIGN(const u8 hold_b, m.get(r, unit::kOffsetY));
  OV_ASSIGN(const u16 cell, m.get(r, unit::kCell));
  bool there = hold_a == 0 && hold_b == 0;
  if (there) {
    OV_ASSIGN(there, adjacent(m, t, cell));
  }
  if (!there) {
    OV_ASSIGN(const u16 destination, m.get(r, unit::kDestination));
    if (destination == cell) {
      OV_ASSIGN(const u32 centre, core_routines::building_cell(m, t));
      OV_TRY(re_aim(m, u, r, static_cast<u16>(centre)));
    }
    OV_TRY(unit_movement::displace(m, u));
    return {};
  }
  // There: the structure takes the unit in or refuses it.
  OV_ASSIGN(const bool taken, lodge(m, t, u));
  if (!taken) return give_up(m, u, r);
  OV_ASSIGN(const u32 centre, core_routines::building_cell(m, t));
  const u16 c = static_cast<u16>(centre);
  OV_TRY(retire(m, u));
  // Stays inside (P), becomes a colonist first (Q), or is spent (R).
  enum class End { Stays, Colonist, Spent };
  End end = End::Colonist;
  if (k == kColonist) {
    end = End::Stays;
  } else if (k == kEnvoy && y == kBarracks) {
    OV_ASSIGN(const u8 owner_now, m.get(s, structure::kOwner));
    if (owner_now != uo) {
      OV_TRY(propose_alliance(m, uo, owner_now));
      end = End::Spent;
    }
  } else if (k == kEnvoy && y == kTradingPost) {
    end = End::Spent;
  } else if (k != kEnvoy || y > 18) {
    end = (y == kHospital || y == 21) ? End::Stays : End::Colonist;
  }
  if (end == End::Colonist) {
    OV_TRY(ai_messages::unit_message(m, u, kLodgedMessage, 0));
    OV_TRY(reset_type(m, u));
    end = End::Stays;
  }
  OV_TRY(go_inside(m, r, c));
  if (end == End::Stays) {
    OV_TRY(selection::deselect_unit(m, u));
    return m.put(r, unit::kState, kInside);
  }
  OV_TRY(selection::deselect_unit(m, u));
  OV_TRY(ai_messages::unit_message(m, u, kSpentMessage, 0));
  OV_ASSIGN(const u8 state, m.get(r, unit::kState));
  if (state == kGone || state == to_u8(UnitState::Dying)) return {};
  OV_TRY(m.put(r, unit::kState, kGone));
  OV_ASSIGN(const u16 requester, m.u16(memory_map::kPathRequestUnit));
  if (requester != u) return {};
  OV_TRY(m.set_u8(memory_map::kPathRequestA, 0));
  OV_TRY(m.set_u8(memory_map::kPathRequestB, 0));
  OV_TRY(m.set_u32(memory_map::kPathRequestWord, 0));
  return m.set_u16(memory_map::kPathRequestUnit, kNone);
}

// A type-16 unit waits beside a type-18 structure, sinks and is mended.
Status mended_flyer(MemoriaJogo& m, u16 u, u32 r) {
  OV_ASSIGN(const u16 t, m.get(r, unit::kTargetStructure));
  bool wait = t != kNone;
  if (wait) {
    OV_ASSIGN(const u32 s, target_structure(t, site::kWalkIn));
    OV_ASSIGN(const u32 centre, core_routines::building_cell(m, t));
    const u16 beside = static_cast<u16>(centre + 1);
    OV_ASSIGN(const u16 destination, m.get(r, unit::kDestination));
    OV_ASSIGN(const u16 cell, m.get(r, unit::kCell));
    if (destination != cell) {
      OV_TRY(unit_movement::displace(m, u));
      return {};
    }
    if (cell != beside) {
      OV_ASSIGN(const bool open, passable(m, u, beside, 2));
      if (open) OV_TRY(re_aim(m, u, r, beside));
      return {};
    }
    // Nothing to mend, or not the unit's structure: climb back.
    OV_ASSIGN(const u8 bombs, m.get(r, unit::kCharge));
    OV_ASSIGN(const u16 hp, m.get(r, unit::kHitPoints));
    OV_ASSIGN(const u8 k, m.get(r, unit::kType));
    OV_ASSIGN(const u16 full, m.get(memory_map::unit_type_record(k), unit_type::kFullHitPoints));
    OV_ASSIGN(const u8 so, m.get(s, structure::kOwner));
    OV_ASSIGN(const u8 uo, m.get(r, unit::kOwner));
    wait = !(bombs == kFullBombs && hp == full) && so == uo;
    if (wait) {
      OV_ASSIGN(const bool facing, face_in(m, u, r));
      if (!facing) return {};
      OV_TRY(selection::deselect_unit(m, u));
      // Sinks one step every even frame, then the structure starts mending it.
      OV_ASSIGN(const u8 n, m.get(r, unit::kAltitude));
      OV_ASSIGN(const u32 frame, m.u32(memory_map::kFrameCounter));
      if (n != 1 && (frame & 1u) == 0) OV_TRY(m.put(r, unit::kAltitude, static_cast<u8>(n - 1)));
      OV_ASSIGN(const u8 now, m.get(r, unit::kAltitude));
      OV_ASSIGN(const u8 claim, m.get(s, structure::kClaim));
      if (now == 1 && claim == 0) OV_TRY(repair_start(m, t, u));
      return {};
    }
  }
  // Nothing to wait for: climbs back to its flying height, then idles.
  OV_TRY(selection::deselect_unit(m, u));
  OV_ASSIGN(const u8 n, m.get(r, unit::kAltitude));
  if (n == kAfloat) return give_up(m, u, r);
  OV_ASSIGN(const u32 frame, m.u32(memory_map::kFrameCounter));
  if ((frame & 1u) == 0) OV_TRY(m.put(r, unit::kAltitude, static_cast<u8>(n + 1)));
  return {};
}

// A vehicle goes through a workshop's door to be mended.
Status workshop_vehicle(MemoriaJogo& m, u16 u, u32 r) {
  OV_ASSIGN(const u16 t, m.get(r, unit::kTargetStructure));
  if (t == kNone) return {};
  OV_ASSIGN(const u32 s, target_structure(t, site::kWalkIn));
  OV_ASSIGN(const u16 destination, m.get(r, unit::kDestination));
  OV_ASSIGN(const u16 cell, m.get(r, unit::kCell));
  if (cell != destination) {
    OV_TRY(unit_movement::displace(m, u));
    return {};
  }
  OV_ASSIGN(const u16 door, m.get(r, unit::kWorkSite));
  if (cell != door) {
    OV_ASSIGN(const bool open, passable(m, u, door, 1));
    if (open) OV_TRY(re_aim(m, u, r, door));
    return {};
  }
  OV_ASSIGN(const bool facing, face_in(m, u, r));
  if (!facing) return {};
  // Waits for the door to open.
  OV_TRY(m.put(s, structure::kDoorDirection, 1));
  OV_ASSIGN(const u8 frame, m.get(s, structure::kDoorFrame));
  if (frame != kDoorOpen) return {};
  OV_TRY(repair_start(m, t, u));
  OV_TRY(retire(m, u));
  OV_ASSIGN(const u32 centre, core_routines::building_cell(m, t));
  OV_TRY(go_inside(m, r, static_cast<u16>(centre)));
  OV_TRY(m.put(r, unit::kState, kInside));
  OV_TRY(selection::deselect_unit(m, u));
  return {};
}

}  // namespace

Status calculate(MemoriaJogo& m, u16 u) {
  OV_ASSIGN(const u32 r, unit_record(m, u, "CalculEntreBatiment unit index outside the unit table", site::kWalkIn));
  OV_ASSIGN(const u8 k, m.get(r, unit::kType));
  if (k <= kEnvoy || k == 25) return lodged_unit(m, u, r, k);
  if (k == 16) return mended_flyer(m, u, r);
  return workshop_vehicle(m, u, r);
}

Status calculate_unit(MemoriaJogo& m, u16 u) {
  OV_ASSIGN(const u32 r, unit_record(m, u, "boarding unit index outside the unit table", site::kWalkIn));
  OV_ASSIGN(const u8 k, m.get(r, unit::kType));
  if (k > kEnvoy && k != 25) return {};
  OV_ASSIGN(const u16 f, m.get(r, unit::kTarget));
  OV_ASSIGN(const u32 fr, carrier_record(m, f, site::kWalkIn));
  OV_ASSIGN(const bool beside, battle::adjacent_units(m, r, f));
  if (!beside) {
    OV_ASSIGN(const u16 destination, m.get(r, unit::kDestination));
    OV_ASSIGN(const u16 cell, m.get(r, unit::kCell));
    if (destination == cell) {
      OV_ASSIGN(const u16 home, m.get(fr, unit::kNextCell));
      OV_TRY(re_aim(m, u, r, home));
    }
    OV_TRY(unit_movement::displace(m, u));
    return {};
  }
  OV_ASSIGN(const bool living, player::alive(m, f));
  bool aboard = false;
  if (living) {
    OV_ASSIGN(aboard, lodge_unit(m, f, u));
  }
  if (!aboard) return give_up(m, u, r);
  OV_TRY(retire(m, u));
  OV_ASSIGN(const u16 home, m.get(fr, unit::kNextCell));
  OV_TRY(m.put(r, unit::kNextCell, home));
  OV_TRY(m.put(r, unit::kDestination, home));
  OV_TRY(m.put(r, unit::kCell, home));
  OV_TRY(m.put(r, unit::kState, kInside));
  OV_TRY(selection::deselect_unit(m, u));
  return {};
}

Status walk_in(MemoriaJogo& m, u32 unit_index, u32 /*record*/) {
  const u16 u = static_cast<u16>(unit_index);
  OV_ASSIGN(const u32 r, unit_record(m, u, "EnginNextEtape state 13 unit index outside the unit table", site::kWalkIn));
  OV_ASSIGN(const u16 t, m.get(r, unit::kTargetStructure));
  OV_ASSIGN(const u16 destination, m.get(r, unit::kDestination));
  // Boarding a carrier unit of its own owner or of nobody, or nothing to do.
  if (t == kNone) {
    OV_ASSIGN(const u16 c, m.get(r, unit::kTarget));
    if (c == kNone) return {};
    OV_ASSIGN(const u32 cr, carrier_record(m, c, site::kWalkIn));
    OV_ASSIGN(const bool living, player::alive(m, c));
    OV_ASSIGN(const u8 co, m.get(cr, unit::kOwner));
    OV_ASSIGN(const u8 uo, m.get(r, unit::kOwner));
    if (living && (co == uo || co == kNoOwner)) return calculate_unit(m, u);
    OV_TRY(spawn::order(m, u, destination));
    return m.put(r, unit::kTarget, kNone);
  }
  // Units go into their own structures, colonists into nobody's too, envoys
  // into other players' structures and their own but the trading post.
  OV_ASSIGN(const u32 s, target_structure(t, site::kWalkIn));
  OV_ASSIGN(const u8 status, m.get(s, structure::kStatus));
  if (status != kDismantled) {
    OV_ASSIGN(const u8 o, m.get(s, structure::kOwner));
    OV_ASSIGN(const u8 w, m.get(r, unit::kOwner));
    OV_ASSIGN(const u8 k, m.get(r, unit::kType));
    OV_ASSIGN(const u8 y, m.get(s, structure::kType));
    const bool goes_in = k != kEnvoy ? (o == w || (o == kNoOwner && k == kColonist))
                                     : ((o != kNoOwner && o != w) || (o == w && y != kTradingPost));
    if (goes_in) return calculate(m, u);
  }
  // Otherwise a plain move to where it was going.
  OV_TRY(spawn::order(m, u, destination));
  return m.put(r, unit::kTargetStructure, kNone);
}

Status walk_in_by_door(MemoriaJogo& m, u32 unit_index, u32 /*record*/) {
  const u16 u = static_cast<u16>(unit_index);
  OV_ASSIGN(const u32 r,
            unit_record(m, u, "EnginNextEtape state 21 unit index outside the unit table", site::kWalkInByDoor));
  OV_ASSIGN(const u16 t, m.get(r, unit::kTargetStructure));
  if (t == kNone) return {};
  OV_ASSIGN(const u32 s, target_structure(t, site::kWalkInByDoor));
  OV_ASSIGN(const u16 destination, m.get(r, unit::kDestination));
  OV_ASSIGN(const u8 status, m.get(s, structure::kStatus));
  if (status == kDismantled) {
    OV_TRY(spawn::order(m, u, destination));
    return {};
  }
  OV_ASSIGN(const u16 cell, m.get(r, unit::kCell));
  if (cell != destination) {
    OV_TRY(unit_movement::displace(m, u));
    return {};
  }
  OV_ASSIGN(const u16 door, m.get(r, unit::kWorkSite));
  if (door != destination) {
    OV_ASSIGN(const bool open, passable(m, u, door, 1));
    if (open) OV_TRY(re_aim(m, u, r, door));
    return {};
  }
  OV_ASSIGN(const bool facing, face_in(m, u, r));
  if (!facing) return {};
  // The door is in use, or not open yet: wait.
  OV_ASSIGN(const u8 claim, m.get(s, structure::kClaim));
  if (claim != 0) return {};
  OV_TRY(m.put(s, structure::kDoorDirection, 1));
  OV_ASSIGN(const u8 frame, m.get(s, structure::kDoorFrame));
  if (frame != kDoorOpen) return {};
  OV_ASSIGN(const bool stocked, stock_unit(m, t, u));
  if (!stocked) return give_up(m, u, r);
  OV_TRY(retire(m, u));
  OV_ASSIGN(const u32 c, core_routines::building_cell(m, t));
  OV_TRY(go_inside(m, r, static_cast<u16>(c)));
  OV_TRY(m.put(r, unit::kState, kInside));
  OV_TRY(selection::deselect_unit(m, u));
  return {};
}

}  // namespace ov_core::entering
