/*
 * Lets a unit of type 6 restore another unit and a unit of type 7 restore a structure, one small
 * step per call. mend checks that the patient is still there and passes the unit to calculate,
 * which goes by the phase in kWorkStep: approach walks the unit up and sets phase 1, then repair
 * turns, animates and strikes until healed is satisfied and finish ends the job. A type 6 unit
 * whose patient moves away drops back to phase 0. Progress is kept in the unit and structure
 * records, so each call takes up where the last one stopped.
 */
#include "units/repair.hpp"

#include <array>

#include "combat/battle.hpp"
#include "combat/hit_common.hpp"
#include "combat/projectiles.hpp"
#include "movement/legacy_path.hpp"
#include "movement/unit_movement.hpp"
#include "services/core_routines.hpp"
#include "services/discovery.hpp"
#include "services/requests.hpp"
#include "services/unit_voices.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "structures/construction_sites.hpp"
#include "structures/ownership.hpp"
#include "units/builder.hpp"
#include "units/entering.hpp"
#include "units/entering_internal.hpp"
#include "units/spawn.hpp"

namespace ov_core::repair {

namespace {

namespace mm = memory_map;

constexpr u8 kTender = 6;
constexpr u8 kMender = 7;
constexpr u8 kDismantled = 3;
constexpr u8 kStanding = 5;
constexpr u8 kWall = 9;
constexpr u8 kDwelling = 17;
constexpr u8 kStrikeFrame = 2;
// Timer values, lowered by one in each working call of repair: 50 calls before the first strike
// can fall, 20 between later ones.
constexpr u8 kFirstStrike = 50;
constexpr u8 kNextStrike = 20;
// The low half of a sound word. The type goes above it, so type 7 with 0x2500 gives 0x72500.
constexpr u32 kStrikeWord = 0x2500;
constexpr u32 kDoneWord = 0x1500;
constexpr u32 kSpark = to_u8(ProjectileKind::Spark15);  // spark projectiles 15 and 16

constexpr char kUnitText[] = "CalculRepareEngin unit outside the unit table";
constexpr char kPatientUnit[] = "CalculRepareEngin patient outside the unit table";
constexpr char kPatientStructure[] = "CalculRepareEngin structure outside the structure table";

// The patient's record: a unit for a tender, a structure for a mender.
Result<u32> patient_unit(const MemoriaJogo& m, u16 t) {
  return entering::detail::unit_record(m, t, kPatientUnit, site::kMend);
}
Result<u32> patient_structure(u16 t) { return entering::detail::structure_record(t, kPatientStructure, site::kMend); }

Result<u16> patient_cell(const MemoriaJogo& m, u16 t) {
  OV_ASSIGN(const u32 pr, patient_unit(m, t));
  return m.get(pr, unit::kCell);
}

// The unit follows a patient that moved away from its destination.
Result<bool> follow(MemoriaJogo& m, u16 u, u32 r, u16 t) {
  // The unit's destination stands for the patient's last known cell, so a difference means the
  // patient has moved. repair uses the true answer to return to phase 0; approach ignores it and
  // goes on.
  OV_ASSIGN(const u16 cell, patient_cell(m, t));
  OV_ASSIGN(const u16 destination, m.get(r, unit::kDestination));
  if (cell == destination) return false;
  OV_TRY(target(m, u, r, cell));
  return true;
}

// Phase 0: the unit walks until it stands beside its patient, then faces it.
Status approach(MemoriaJogo& m, u16 u, u32 r, u8 k, u16 t) {
  OV_ASSIGN(const u8 state, m.get(r, unit::kState));
  if (state != to_u8(UnitState::Repairing)) return {};
  if (k == kTender) OV_TRY(follow(m, u, r, t));
  OV_ASSIGN(const u8 hold_a, m.get(r, unit::kOffsetX));
  OV_ASSIGN(const u8 hold_b, m.get(r, unit::kOffsetY));
  // With an offset other than 0 the unit is still between cells, so it finishes that step before
  // its distance is judged.
  if (hold_a != 0 || hold_b != 0) {
    OV_TRY(unit_movement::displace(m, u));
    return {};
  }
  OV_ASSIGN(const u16 cell, m.get(r, unit::kCell));
  // Stays true for types other than 6 and 7, for which no distance is tested.
  bool arrived = true;
  if (k == kTender) {
    OV_TRY(patient_unit(m, t));
    OV_ASSIGN(arrived, battle::adjacent_units(m, r, t));
  } else if (k == kMender) {
    OV_TRY(patient_structure(t));
    OV_ASSIGN(arrived, entering::adjacent(m, t, cell));
  }
  if (!arrived) {
    OV_TRY(unit_movement::displace(m, u));
    return {};
  }
  OV_TRY(m.put(r, unit::kWorkStep, 1));
  OV_TRY(m.put(r, unit::kTimer, kFirstStrike));
  u16 goal = 0;
  if (k == kMender) {
    OV_ASSIGN(const u32 centre, core_routines::building_cell(m, t));
    goal = static_cast<u16>(centre);
  } else if (k == kTender) {
    // The unit turns towards the patient's next cell rather than its present one, so it faces
    // where a moving patient will be.
    OV_ASSIGN(const u32 pr, patient_unit(m, t));
    OV_ASSIGN(goal, m.get(pr, unit::kNextCell));
  }
  return m.put(r, unit::kWantedDirection, legacy_path::direction(cell, goal));
}

// The type's full hit points of a unit and of a structure.
Result<u16> unit_full(const MemoriaJogo& m, u32 pr) {
  OV_ASSIGN(const u8 type, m.get(pr, unit::kType));
  return m.get(mm::unit_type_record(type), unit_type::kFullHitPoints);
}
Result<u16> structure_full(const MemoriaJogo& m, u32 sr) {
  OV_ASSIGN(const u8 type, m.get(sr, structure::kType));
  return m.get(mm::kStructureTypes + structure_type::kSize * type, structure_type::kFullProgress);
}

// Whether the patient needs no more work: a unit at half its hit points, a
// structure without damage at full progress.
Result<bool> healed(const MemoriaJogo& m, u8 k, u16 t) {
  if (k == kTender) {
    OV_ASSIGN(const u32 pr, patient_unit(m, t));
    OV_ASSIGN(const u16 hp, m.get(pr, unit::kHitPoints));
    OV_ASSIGN(const u16 full, unit_full(m, pr));
    // The half is rounded down: with 25 full hit points, 12 is enough.
    return hp >= full / 2;
  }
  if (k == kMender) {
    OV_ASSIGN(const u32 sr, patient_structure(t));
    OV_ASSIGN(const u16 progress, m.get(sr, structure::kProgress));
    OV_ASSIGN(const u16 damage, m.get(sr, structure::kDamage));
    OV_ASSIGN(const u16 full, structure_full(m, sr));
    // Testing for equality works because repair_building sets an overshoot back to exactly the
    // full value.
    return progress == full && damage == 0;
  }
  return true;
}

// A strike: a spark on the cell in front, then 2 hit points for a unit (never
// above its type's full hit points) or one strike on a structure.
Status strike(MemoriaJogo& m, u32 r, u8 k, u16 t, const Builders& with) {
  OV_ASSIGN(const u16 cell, m.get(r, unit::kCell));
  OV_ASSIGN(const u8 d, m.get(r, unit::kDirection));
  OV_ASSIGN(const u16 front, legacy_path::neighbor(m, cell, d));
  // An even draw launches spark 15, an odd one 16.
  OV_ASSIGN(const u32 draw, core_routines::random(m));
  OV_TRY(projectiles::launch(m, kSpark + (draw & 1u), front, front, 0, 0, 0, 0, 0, 0));
  if (k != kTender) return repair_building(m, t, with);
  OV_ASSIGN(const u32 pr, patient_unit(m, t));
  OV_ASSIGN(const u16 hp, m.get(pr, unit::kHitPoints));
  OV_ASSIGN(const u16 full, unit_full(m, pr));
  const u16 raised = static_cast<u16>(hp + 2);
  return m.put(pr, unit::kHitPoints, raised > full ? full : raised);
}

// Phase 1: the unit faces its patient and works on it until it is mended.
Status repair(MemoriaJogo& m, u16 u, u32 r, u8 k, u16 t, const Builders& with) {
  OV_ASSIGN(const u8 facing, m.get(r, unit::kDirection));
  OV_ASSIGN(const u8 wanted, m.get(r, unit::kWantedDirection));
  if (facing != wanted) {
    OV_TRY(unit_movement::rotate(m, u));
    return {};
  }
  if (k == kTender) {
    OV_ASSIGN(const bool moved, follow(m, u, r, t));
    // The unit has to walk again, and its next arrival starts over with the 50-call timer.
    if (moved) return m.put(r, unit::kWorkStep, 0);
  }
  // The work animation; on the strike frame it goes on one time in five.
  OV_ASSIGN(const u8 frame, m.get(r, unit::kFrame));
  bool animate = true;
  if (frame == kStrikeFrame) {
    OV_ASSIGN(const u32 draw, core_routines::random(m));
    // This holds the strike frame for five calls on average.
    animate = draw % 5 == 0;
  }
  if (animate) OV_TRY(with.anim(m, u));
  // Asked before the timer on each working call, so a patient that needs nothing more ends the job
  // without waiting for the next strike.
  OV_ASSIGN(const bool done, healed(m, k, t));
  if (done) return finish(m, u, r);
  OV_ASSIGN(const u8 timer, m.get(r, unit::kTimer));
  // From 50, the first 49 calls only lower the timer and play the sound; the 50th brings it to 0
  // and goes on to the frame test. A timer already at 0 is not lowered, which would wrap it to
  // 255, so the unit then simply waits for the strike frame.
  if (timer != 0) {
    OV_TRY(m.put(r, unit::kTimer, static_cast<u8>(timer - 1)));
    if (timer - 1 != 0) return sound(m, u, kStrikeWord, site::kStrikeSound);
  }
  // Read again because the animation step above may have changed the frame.
  OV_ASSIGN(const u8 now, m.get(r, unit::kFrame));
  if (now != kStrikeFrame) return sound(m, u, kStrikeWord, site::kStrikeSound);
  OV_TRY(strike(m, r, k, t, with));
  OV_TRY(m.put(r, unit::kTimer, kNextStrike));
  return sound(m, u, kStrikeWord, site::kStrikeSound);
}

Result<bool> local(const MemoriaJogo& m, u8 owner) {
  OV_ASSIGN(const u8 player, m.u8(mm::kLocalPlayer));
  return owner == player;
}

}  // namespace

// The two calls that the repair code makes through `with`: the work animation and the follow-up
// for a finished wall. A caller can pass other functions in their place.
Builders builders() { return {builder::animate, construction_sites::wall_surround}; }

Status mend(MemoriaJogo& m, u32 index, const Builders& with) {
  const u16 u = static_cast<u16>(index);
  OV_ASSIGN(const u32 r, entering::detail::unit_record(m, u, kUnitText, site::kMend));
  OV_ASSIGN(const u16 t, m.get(r, unit::kTargetStructure));
  OV_ASSIGN(const u8 k, m.get(r, unit::kType));
  // A patient index past its table names no patient: the unit walks on.
  bool present = true;
  if (k == kMender) {
    present = t < mm::kStructureSlots;
    // The index is checked before the record is read. A dismantled structure counts as gone, just
    // like an index outside the table.
    if (present) {
      OV_ASSIGN(const u32 sr, mm::structure_record(t));
      OV_ASSIGN(const u8 status, m.get(sr, structure::kStatus));
      present = status != kDismantled;
    }
  } else if (k == kTender) {
    present = t < mm::kUnitSlots;
    if (present) {
      OV_ASSIGN(present, player::alive(m, t));
    }
  }
  // For unit types other than 6 and 7 `present` is still true here. When the patient is gone, the
  // unit is ordered on to the destination it already had and its target is blanked, so the lost
  // patient is not looked up again.
  if (present) return calculate(m, u, with);
  OV_ASSIGN(const u16 destination, m.get(r, unit::kDestination));
  OV_TRY(spawn::order(m, u, destination));
  return m.put(r, unit::kTargetStructure, 0xFFFF);
}

// A phase other than 0 or 1 does nothing and still succeeds.
Status calculate(MemoriaJogo& m, u16 u, const Builders& with) {
  OV_ASSIGN(const u32 r, entering::detail::unit_record(m, u, kUnitText, site::kMend));
  OV_ASSIGN(const u16 t, m.get(r, unit::kTargetStructure));
  OV_ASSIGN(const u8 k, m.get(r, unit::kType));
  OV_ASSIGN(const u8 phase, m.get(r, unit::kWorkStep));
  if (phase == 0) return approach(m, u, r, k, t);
  if (phase == 1) return repair(m, u, r, k, t, with);
  return {};
}

Status repair_building(MemoriaJogo& m, u16 s, const Builders& with) {
  OV_ASSIGN(const u32 sr, patient_structure(s));
  // The damage goes first.
  OV_ASSIGN(const u16 damage, m.get(sr, structure::kDamage));
  if (damage != 0) {
    // Damage falls by 2 and stops at 0: 3 goes to 1, then to 0. A call that lowers damage leaves
    // progress alone, so a structure with both needs all its damage strikes first.
    OV_TRY(m.put(sr, structure::kDamage, damage < 2 ? 0 : static_cast<u16>(damage - 2)));
    return building_sound(m, s, site::kDamageSound);
  }
  OV_ASSIGN(const u16 progress, m.get(sr, structure::kProgress));
  const u16 raised = static_cast<u16>(progress + 2);
  // Stored before the comparison, so it can pass the full value for a moment: 99 of 100 becomes
  // 101 and is set to 100 below. Left at 101, it would never satisfy healed.
  OV_TRY(m.put(sr, structure::kProgress, raised));
  OV_TRY(building_sound(m, s, site::kProgressSound));
  OV_ASSIGN(const u16 full, structure_full(m, sr));
  if (raised < full) return {};
  // Mended: the structure stands again, at exactly its full progress.
  OV_TRY(m.put(sr, structure::kStatus, kStanding));
  OV_TRY(m.put(sr, structure::kProgress, full));
  OV_ASSIGN(const u8 type, m.get(sr, structure::kType));
  // Status and progress are final by now, so the follow-up for a wall or a dwelling finds the
  // structure already standing.
  if (type == kWall) {
    OV_ASSIGN(const u16 origin, m.get(sr, structure::kCell));
    OV_TRY(with.wall_surround(m, origin));
  } else if (type == kDwelling) {
    OV_TRY(ownership::habitable(m, s));
  }
  return discovery::structure_minimap(m, s, true);
}

Status finish(MemoriaJogo& m, u16 u, u32 r) {
  OV_ASSIGN(const u8 owner, m.get(r, unit::kOwner));
  OV_ASSIGN(const bool mine, local(m, owner));
  if (mine) {
    // The running repair sound is let go.
    OV_TRY(player::sound(m, site::kReleaseSound, 0, {r + unit::kSound.offset, 0, 0, 0}, 0, 0));
    OV_TRY(sound(m, u, kDoneWord, site::kDoneSound));
  }
  OV_TRY(m.put(r, unit::kBuildType, 255));
  OV_TRY(m.put(r, unit::kWorkSite, 0xFFFF));
  OV_TRY(entering::detail::give_up(m, u, r));
  // The unit's own next cell becomes its target, so it stops there instead of heading for the
  // patient.
  OV_ASSIGN(const u16 home, m.get(r, unit::kNextCell));
  return target(m, u, r, home);
}

Status target(MemoriaJogo& m, u16 u, u32 r, u16 cell) { return entering::detail::re_aim(m, u, r, cell); }

Status sound(MemoriaJogo& m, u16 u, u32 word, u32 call_site) {
  OV_ASSIGN(const u32 r, mm::unit_record(m, u));
  OV_ASSIGN(const u8 owner, m.get(r, unit::kOwner));
  OV_ASSIGN(const bool mine, local(m, owner));
  // Units of other players stay silent, and that counts as success.
  if (!mine) return {};
  OV_ASSIGN(const u8 type, m.get(r, unit::kType));
  return hit_common::unit_sound(m, u, r, call_site, word + (u32{type} << 16));
}

Status building_sound(MemoriaJogo& m, u16 s, u32 call_site) {
  OV_ASSIGN(const u32 sr, mm::structure_record(s));
  OV_ASSIGN(const u8 owner, m.get(sr, structure::kOwner));
  OV_ASSIGN(const bool mine, local(m, owner));
  if (!mine) return {};
  OV_ASSIGN(const u16 origin, m.get(sr, structure::kCell));
  OV_ASSIGN(const u32 volume, unit_voices::volume(m, origin));
  OV_ASSIGN(const u32 handle, m.get(sr, structure::kSound));
  // 0xFFFFFFFF means that no sound is attached to the structure. With another handle the call ends
  // here, so strikes in quick succession do not start a second sound over the first.
  if (handle != 0xFFFFFFFFu) return {};
  OV_ASSIGN(const u8 type, m.get(sr, structure::kType));
  OV_TRY(player::sound(m, call_site, 1, {66, (u32{type} << 16) + kStrikeWord, sr + structure::kSound.offset, 0}, 1,
                       volume));
  return {};
}

}  // namespace ov_core::repair
