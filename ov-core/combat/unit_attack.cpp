/*
 * Runs one step of a unit's attack per call, as a state machine on the attack phase kept in the
 * unit record: 0 walks and aims, 1 animates and shoots, 2 counts down between shots, 3 gives up.
 * attack_state checks the target first, sends structure targets to structure_attack_shot and
 * passes the rest to approach, which picks the step by phase. Phase 0 leads to 1 once range, line
 * of fire, facing and reload all agree, and recovery either starts phase 1 again or falls back to
 * 0. State is kept in game memory between calls, so a step may return early and the next one picks
 * up from the record.
 */
#include "combat/unit_attack.hpp"

#include <array>

#include "combat/battle.hpp"
#include "combat/damage.hpp"
#include "combat/hit_common.hpp"
#include "combat/projectiles.hpp"
#include "combat/spell_impacts.hpp"
#include "combat/structure_attack.hpp"
#include "combat/structure_attack_aim.hpp"
#include "combat/structure_attack_shot.hpp"
#include "economy/economy_routines.hpp"
#include "movement/legacy_path.hpp"
#include "movement/unit_movement.hpp"
#include "services/ai_messages.hpp"
#include "services/requests.hpp"
#include "services/unit_voices.hpp"
#include "spells/spell_effects.hpp"
#include "spells/spell_range.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "units/spawn.hpp"

namespace ov_core::unit_attack {

namespace mm = memory_map;

namespace {

// Marks an empty target field and a path request that belongs to no unit; validate_target tests
// for it before looking up a record.
constexpr u16 kNone = 0xFFFF;

// Legacy addresses.
constexpr u32 kLineSite = 0x451836;
constexpr u32 kMuzzleSite = 0x4511A5;
constexpr u32 kBodySite = 0x410FCC;
constexpr u32 kFireSound = 0x4525A1;

// Types for which firing advances the frames. The others, such as 12, keep the frame and tick they
// had, so with both at 0 the shot cycle closes within a single call.
bool animated(u8 t) { return t <= 4 || t == 8 || t == 11 || t == 14 || t == 15 || t >= 18; }
// These types skip the terrain walk in line_of_fire, which answers true for them at once.
bool aims_anywhere(u8 t) { return t == 4 || t == 8 || t == 12 || t == 22 || t == 23; }
// A cell packs x in its low byte and y in the next one: 0x0305 is x 5, y 3.
u32 cx(u32 c) { return c & 0xFF; }
u32 cy(u32 c) { return (c >> 8) & 0xFF; }
// The squared distance, with no root taken, so what it is compared with must be squared too. Cells
// 0x0305 and 0x0102 differ by 3 and 2 and give 9 + 4 = 13. The differences are signed because
// either cell may have the larger coordinate.
u32 distance2(u32 a, u32 b) {
  const i32 dx = static_cast<i32>(cx(a)) - static_cast<i32>(cx(b));
  const i32 dy = static_cast<i32>(cy(a)) - static_cast<i32>(cy(b));
  return static_cast<u32>(dx * dx + dy * dy);
}

// The facing value the unit must reach for bearing `h` of its type, and where it is compared.
struct Facing {
  // The fields travel with the value so that a caller can write the wanted facing and compare the
  // current one without knowing whether body or turret turns.
  record::Field<u8> wanted_field;
  record::Field<u8> facing_field;
  u8 wanted;
};
// A body bearing of 1 to 8 becomes an odd direction from 1 to 15, so 3 gives 5. Type 3 is stored
// four steps lower on the same scale of 16: bearing 3 gives 1, and bearing 1 gives -3, which the
// mask turns into 13. A turret takes its bearing of 1 to 32 unchanged, and its wanted value goes
// into kCharge, the field that types 14 and 16 use as their bomb count.
Facing facing_for(u8 type, u32 h) {
  if (type == 3) return {unit::kWantedDirection, unit::kDirection, static_cast<u8>((2 * h - 5) & 0xF)};
  if (has_turret(type)) return {unit::kCharge, unit::kTurretDirection, static_cast<u8>(h)};
  return {unit::kWantedDirection, unit::kDirection, static_cast<u8>(2 * h - 1)};
}

Result<u32> target_unit_record(const MemoriaJogo& m, u16 t) {
  return hit_common::unit_record(m, t, "CalculAttaqueEngin target unit outside unit table", kAttackSite);
}

// The unit goes home: a move order to its home cell.
Status go_home(MemoriaJogo& m, u16 u, u32 r) {
  OV_ASSIGN(const u16 home, m.get(r, unit::kNextCell));
  OV_TRY(spawn::order(m, u, home));
  return {};
}

}  // namespace

u32 angle(u16 from, u16 to, u32 n) { return structure_attack_aim::bearing(from, to, n, structure_attack_aim::Turn{}); }

// r must be the record of u: the checks here read through r, while approach looks the record up
// again from u. An invalid target uses up the whole step.
Status attack_state(MemoriaJogo& m, u16 u, u32 r) {
  OV_ASSIGN(const bool valid, validate_target(m, u, r));
  if (!valid) return {};
  OV_ASSIGN(const u8 state, m.get(r, unit::kState));
  if (state != to_u8(UnitState::Attacking)) return {};
  OV_ASSIGN(const u8 kind, m.get(r, unit::kTargetKind));
  // Kind 3 has to branch off here, because approach refuses it with an error.
  if (kind == 3) return structure_attack_shot::approach(m, u);
  return approach(m, u);
}

// Kinds other than 1 and 3 count as valid without a lookup; a kind 5 target is a cell and cannot
// die. A true result has written nothing, while a false one has already dealt with the unit, so
// the caller must not carry on with the attack.
Result<bool> validate_target(MemoriaJogo& m, u16 u, u32 r) {
  OV_ASSIGN(const u8 kind, m.get(r, unit::kTargetKind));
  OV_ASSIGN(const u16 t, m.get(r, unit::kTarget));
  bool valid = true;
  if (kind == 3) {
    valid = false;
    if (t != kNone) {
      OV_ASSIGN(const u32 s, hit_common::structure_record(
                                 t, "CalculAttaqueEngin target structure outside structure table", kAttackSite));
      OV_ASSIGN(const u8 status, m.get(s, structure::kStatus));
      OV_ASSIGN(const u8 owner, m.get(s, structure::kOwner));
      valid = status != 3 && owner != 200;
    }
  } else if (kind == 1) {
    valid = false;
    if (t != kNone) {
      OV_ASSIGN(const u32 tr, target_unit_record(m, t));
      OV_ASSIGN(const u8 state, m.get(tr, unit::kState));
      OV_ASSIGN(const u8 owner, m.get(tr, unit::kOwner));
      OV_ASSIGN(const u8 placed, m.get(tr, unit::kPlaced));
      // The mask drops bit 2, so states 0 and 4 both fail: 4 & 0xFB is 0, while 5 & 0xFB is 1 and
      // passes.
      valid = (state & 0xFB) != 0 && owner != 200 && placed != 0;
    }
  }
  if (valid) return true;
  // A computer player hears of it; a human player's unit walks on without a target.
  OV_ASSIGN(const u8 owner, m.get(r, unit::kOwner));
  OV_ASSIGN(const u32 type, economy::player_type(m, owner));
  // In this branch the target field is left as it is; only the message goes out.
  if ((type & 0xFF) == 2) {
    OV_TRY(ai_messages::unit_message(m, u, 74, 0));
    return false;
  }
  OV_ASSIGN(const u16 destination, m.get(r, unit::kDestination));
  OV_TRY(spawn::order(m, u, destination));
  // Cleared after the order, so the field ends up empty whatever the order does to it.
  OV_TRY(m.put(r, unit::kTarget, kNone));
  return false;
}

// In phase 0 each call does one thing at most: move, turn, or start the shot. Phases above 3 do
// nothing.
Status approach(MemoriaJogo& m, u16 u) {
  OV_ASSIGN(const u32 r, hit_common::unit_record(m, u, "CalculAttaqueEngin unit outside unit table", kAttackSite));
  OV_ASSIGN(const u8 kind, m.get(r, unit::kTargetKind));
  if (kind != 1 && kind != 5) return unported("CalculAttaqueEngin building/other target", kAttackSite);
  OV_ASSIGN(const u8 phase, m.get(r, unit::kAttackPhase));
  switch (phase) {
    case 1:
      return firing(m, u, r);
    case 2:
      return recovery(m, u, r);
    case 3: {
      // Abandon: idle, no target.
      OV_ASSIGN(const u8 state, m.get(r, unit::kState));
      // States 0 and 4 are kept; any other is set to idle before the unit is released.
      if (state != 0 && state != 4) {
        OV_TRY(m.put(r, unit::kState, to_u8(UnitState::Idle)));
        OV_TRY(spawn::release(m, u));
      }
      OV_TRY(m.put(r, unit::kTarget, kNone));
      OV_TRY(m.put(r, unit::kFrame, 0));
      return m.put(r, unit::kFrameTick, 0);
    }
    case 0:
      break;
    default:
      return {};
  }
  // Between two cells: only move.
  OV_ASSIGN(const u8 hold_a, m.get(r, unit::kOffsetX));
  OV_ASSIGN(const u8 hold_b, m.get(r, unit::kOffsetY));
  // Range, bearing and line of fire are worked out from whole cells, so the attack is judged only
  // when both offsets are 0.
  if (hold_a != 0 || hold_b != 0) {
    OV_TRY(unit_movement::displace(m, u));
    return {};
  }
  OV_ASSIGN(const u16 j, attack_target(m, r));
  OV_ASSIGN(const bool reach, attack_range(m, u, r, j));
  bool line = false;
  if (reach) {
    OV_ASSIGN(line, line_of_fire(m, r, j));
  }
  OV_ASSIGN(const u8 type, m.get(r, unit::kType));
  OV_ASSIGN(const u16 cell, m.get(r, unit::kCell));
  if (reach && line) {
    // Aim: stop where it stands and turn to the target.
    OV_ASSIGN(const u16 home, m.get(r, unit::kNextCell));
    OV_TRY(release_destination(m, u, r, home));
    // Turrets are aimed on a circle of 32 steps and bodies on one of 8, the scales facing_for
    // expects.
    const Facing f = facing_for(type, angle(cell, j, has_turret(type) ? 32 : 8));
    OV_TRY(m.put(r, f.wanted_field, f.wanted));
    OV_ASSIGN(const u8 now, m.get(r, f.facing_field));
    // Turning ends the step, so the reload counter is not looked at until the facing matches.
    if (now != f.wanted) {
      if (has_turret(type)) return rotate_turret(m, r);
      OV_TRY(unit_movement::rotate(m, u));
      return {};
    }
    // Facing it: fire once reloaded.
    OV_ASSIGN(const u16 reload_time, m.u16(mm::kReloadTimes + unit_type::kSize * type));
    OV_ASSIGN(const u8 owner, m.get(r, unit::kOwner));
    OV_ASSIGN(const u32 bonus, economy::bonus(m, owner, type, 3, 0));
    OV_ASSIGN(const u16 counter, m.get(r, unit::kReload));
    // The bonus shortens the reload: with a time of 40 and a bonus of 10, a counter of 29 waits
    // and 30 fires. The signed casts matter when the bonus is the larger, since 5 - 8 must read as
    // -3 and count as ready rather than as a huge unsigned number.
    if (static_cast<i32>(reload_time - bonus) > static_cast<i32>(counter)) return {};
    OV_TRY(m.put(r, unit::kReload, 0));
    OV_TRY(m.put(r, unit::kAttackPhase, 1));
    OV_TRY(reset_animation(m, r));
    if (type == 14 || type == 16) {
      OV_ASSIGN(const u8 bombs, m.get(r, unit::kCharge));
      if (bombs == 0) OV_TRY(go_home(m, u, r));
    }
    return {};
  }
  // Out of range: walk to the target. (The range is not tested again:
  // attack_range() only reads, and nothing has written since.)
  OV_ASSIGN(const u16 destination, m.get(r, unit::kDestination));
  if (!reach) {
    // Written only when the target's cell has changed; doing it at every step would put kPathState
    // back to 0 each time.
    if (destination != j) OV_TRY(release_destination(m, u, r, j));
    OV_TRY(unit_movement::displace(m, u));
    return {};
  }
  // In range without a line of fire: move to a better cell.
  u16 goal = j;
  bool close_flyer = false;
  if (kind == 1) {
    OV_ASSIGN(const u16 t, m.get(r, unit::kTarget));
    OV_ASSIGN(const u32 tr, target_unit_record(m, t));
    OV_ASSIGN(const u8 target_type, m.get(tr, unit::kType));
    // Below 5 admits two cells straight (4) or one diagonal (2), but not two by one (5).
    close_flyer = target_type == 16 && distance2(cell, j) < 5;
  }
  if (close_flyer) {
    if (cell != j) {
      // Both lookups start from the unit's own cell, so the goal is a cell next to it. With cell
      // equal to j there is no direction to take, and the goal stays j.
      OV_ASSIGN(const u16 n, spell_impacts::neighbor(m, cell, legacy_path::direction(j, cell)));
      OV_ASSIGN(goal, spell_impacts::neighbor(m, cell, legacy_path::direction(n, cell)));
    }
  } else if (aims_anywhere(type)) {
    return {};
  }
  if (destination == goal) {
    OV_TRY(unit_movement::displace(m, u));
    return {};
  }
  OV_TRY(m.put(r, unit::kDestination, goal));
  OV_ASSIGN(const u16 holder, m.u16(mm::kPathRequestUnit));
  // A path request held by this unit belongs to the old destination and must be dropped before the
  // path state is reset. A request of another unit is left alone.
  if (holder == u) {
    OV_TRY(m.set_u8(mm::kPathRequestA, 0));
    // Both branches store the same four values and differ only in the order of the writes.
    if (close_flyer) {
      OV_TRY(m.set_u8(mm::kPathRequestB, 0));
      OV_TRY(m.set_u16(mm::kPathRequestUnit, kNone));
      OV_TRY(m.set_u32(mm::kPathRequestWord, 0));
    } else {
      OV_TRY(m.set_u32(mm::kPathRequestWord, 0));
      OV_TRY(m.set_u8(mm::kPathRequestB, 0));
      OV_TRY(m.set_u16(mm::kPathRequestUnit, kNone));
    }
  }
  OV_TRY(m.put(r, unit::kPathState, 0));
  OV_TRY(unit_movement::displace(m, u));
  return {};
}

// For kind 5 the target field is itself the cell. For a unit it is that unit's kNextCell, not its
// kCell, so the result can change from step to step as the target moves.
Result<u16> attack_target(MemoriaJogo& m, u32 r) {
  OV_ASSIGN(const u8 kind, m.get(r, unit::kTargetKind));
  OV_ASSIGN(const u16 t, m.get(r, unit::kTarget));
  if (kind == 5) return t;
  if (kind != 1) return unported("CalculAttaqueEngin target mode", kAttackSite);
  OV_ASSIGN(const u32 tr, target_unit_record(m, t));
  return m.get(tr, unit::kNextCell);
}

// For a unit target battle::in_range decides and j is not used; the rest handles an attacked cell.
Result<bool> attack_range(MemoriaJogo& m, u16 u, u32 r, u16 j) {
  OV_ASSIGN(const u8 kind, m.get(r, unit::kTargetKind));
  if (kind == 1) {
    OV_ASSIGN(const u16 t, m.get(r, unit::kTarget));
    return battle::in_range(m, u, t);
  }
  OV_ASSIGN(const u8 type, m.get(r, unit::kType));
  OV_ASSIGN(const u8 state, m.get(r, unit::kState));
  if (type == 16 || state == to_u8(UnitState::Casting)) return spell_range::in_range(m, u, 5, j);
  OV_ASSIGN(const u8 ranged, m.get(r, unit::kRanged));
  // Being adjacent is enough for these units, but failing it is not final: the distance test below
  // still applies.
  if (ranged == 0 || type == 1 || type == 4 || type == 21) {
    OV_ASSIGN(const bool touching, spell_range::adjacent_cell(m, u, j));
    if (touching) return true;
  }
  OV_ASSIGN(const u8 owner, m.get(r, unit::kOwner));
  OV_ASSIGN(const u32 bonus, economy::bonus(m, owner, type, 4, 0));
  OV_ASSIGN(const u8 range, m.get(r, unit::kRange));
  OV_ASSIGN(const u16 cell, m.get(r, unit::kCell));
  // The range field is in squared cells: 25 reaches five cells straight or three by four. The
  // bonus is added to the squared value, and the sum is cut to 16 bits.
  return distance2(cell, j) <= ((range + bonus) & 0xFFFFu);
}

// Walks from the unit to j one cell at a time, diagonally while both axes differ and then
// straight: from (2,2) to (5,3) it visits (3,3), (4,3) and (5,3). The starting cell's own terrain
// is not tested unless it is also j.
Result<bool> line_of_fire(MemoriaJogo& m, u32 r, u16 j) {
  OV_ASSIGN(const u8 type, m.get(r, unit::kType));
  if (aims_anywhere(type)) return true;
  OV_ASSIGN(const u32 terrain, m.u32(mm::kTerrainWords));
  OV_ASSIGN(const u16 home, m.get(r, unit::kNextCell));
  i32 x = static_cast<i32>(cx(home));
  i32 y = static_cast<i32>(home >> 8);
  const i32 tx = static_cast<i32>(cx(j));
  const i32 ty = static_cast<i32>(j >> 8);
  // Coordinates are single bytes, so the longest walk takes 255 steps.
  for (int step = 0; step < 256; ++step) {
    x += (tx > x) - (tx < x);
    y += (ty > y) - (ty < y);
    const u16 c = static_cast<u16>(x + 256 * y);
    OV_ASSIGN(const u16 word, m.u16(terrain + 2u * c));
    // Tested before the terrain word, so blocking terrain on the target cell itself does not stop
    // the shot.
    if (c == j) return true;
    if (word >= 477 && word <= 607) return false;
  }
  return unported("CalculAttaqueEngin line bounds", kLineSite);
}

Status rotate_turret(MemoriaJogo& m, u32 r) { return structure_attack_aim::rotate(m, r, true); }

Status reset_animation(MemoriaJogo& m, u32 r) {
  OV_ASSIGN(const u8 type, m.get(r, unit::kType));
  // Type 16 keeps its running animation, which recovery advances with the ordinary frame delay; a
  // reset would make it jump back.
  if (type == 16) return {};
  OV_TRY(m.put(r, unit::kFrame, 0));
  return m.put(r, unit::kFrameTick, 0);
}

// The path state is written last, so it is 0 afterwards whatever spawn::release does to it.
Status release_destination(MemoriaJogo& m, u16 u, u32 r, u16 cell) {
  OV_TRY(m.put(r, unit::kDestination, cell));
  OV_TRY(spawn::release(m, u));
  return m.put(r, unit::kPathState, 0);
}

Status shot_start(MemoriaJogo& m, u16 u, u32 r, u8 seen_mask) {
  OV_ASSIGN(const u8 type, m.get(r, unit::kType));
  OV_ASSIGN(const u16 cell, m.get(r, unit::kCell));
  OV_ASSIGN(const u8 local, m.u8(mm::kLocalPlayer));
  OV_ASSIGN(const u32 discovery, m.u32(mm::kDiscoveryMaps + 4u * local));
  OV_ASSIGN(const u8 seen, m.u8(discovery + cell));
  if ((seen & seen_mask) == 0) {
    OV_ASSIGN(const u32 volume, unit_voices::unit_volume(m, u));
    OV_TRY(m.put(r, unit::kSoundMark, 0));
    OV_ASSIGN(const u32 handle, m.get(r, unit::kSound));
    // A new sound starts only when the field holds no handle, so a unit whose earlier sound is
    // still recorded does not start a second one.
    if (handle == 0xFFFFFFFFu) {
      OV_TRY(
          player::sound(m, kFireSound, 1, {0x50, (u32{type} << 16) | 0x2300u, r + unit::kSound.offset, 0}, 1, volume));
    }
  }
  if (type == 14 || type == 16) {
    OV_ASSIGN(const u8 bombs, m.get(r, unit::kCharge));
    // The zero test keeps an empty count at 0 instead of letting it wrap to 255.
    if (bombs != 0) OV_TRY(m.put(r, unit::kCharge, static_cast<u8>(bombs - 1)));
  }
  return {};
}

Status firing(MemoriaJogo& m, u16 u, u32 r) {
  OV_ASSIGN(const u8 type, m.get(r, unit::kType));
  if (animated(type)) OV_TRY(animate(m, r, true));
  OV_ASSIGN(const u8 tick, m.get(r, unit::kFrameTick));
  OV_ASSIGN(const u8 frame, m.get(r, unit::kFrame));
  OV_ASSIGN(const u8 firing_frame, m.get(r, unit::kFiringFrame));
  // The tick is 0 only on the call that changes the frame, so an animated unit fires once per
  // cycle. With a delay of 3, 4 frames and firing frame 2, frame 2 comes up on the sixth call and
  // fires, and the twelfth returns to frame 0 and ends the cycle.
  if (tick == 0 && frame == firing_frame) OV_TRY(fire(m, u, r));
  // Read again because the calls made by fire may have written to the record.
  OV_ASSIGN(const u8 tick2, m.get(r, unit::kFrameTick));
  OV_ASSIGN(const u8 frame2, m.get(r, unit::kFrame));
  if (tick2 != 0 || frame2 != 0) return {};
  return structure_attack_aim::end_of_cycle(m, r);
}

Status fire(MemoriaJogo& m, u16 u, u32 r) {
  OV_ASSIGN(const u16 j, attack_target(m, r));
  OV_ASSIGN(const u8 state, m.get(r, unit::kState));
  if (state == to_u8(UnitState::Casting)) {
    // The spell cast of a caster.
    OV_ASSIGN(const u8 spell, m.get(r, unit::kSpell));
    state::Registers regs;
    // The same register convention as attack_state_registers: esi the record, edi the unit.
    regs.esi = r;
    regs.edi = u;
    OV_TRY(spell_effects::cast_from_attack(m, spell, regs));
    // The cast ends the caster's order.
    return spawn::reset_order(m, u);
  }
  if (state != to_u8(UnitState::Attacking)) return {};
  OV_ASSIGN(const u8 type, m.get(r, unit::kType));
  OV_ASSIGN(const u16 cell, m.get(r, unit::kCell));
  OV_TRY(shot_start(m, u, r, 0xFF));
  OV_ASSIGN(const u8 ranged, m.get(r, unit::kRanged));
  if (ranged == 0) {
    // These types strike the target's cell directly, whichever way they face; the remaining types
    // without a ranged attack, 16 aside, strike the cell before them.
    if (type == 3 || (type >= 11 && type <= 15) || type == 25) return damage::impact_mode(m, j, 1, u, false);
    if (type == 16) {
      OV_TRY(projectiles::launch(m, to_u8(ProjectileKind::Explosion8), j, j, 1, u, 0, 0, 0, 0));
      return damage::impact_mode(m, j, 1, u, false);
    }
    // The blow lands in front of the unit.
    OV_ASSIGN(const u8 facing, m.get(r, unit::kDirection));
    OV_ASSIGN(const u16 front, legacy_path::neighbor(m, cell, facing));
    return damage::impact_mode(m, front, 1, u, false);
  }
  Offset offset{0, 0};
  if (type != 1 && type != 11 && type != 21) {
    OV_ASSIGN(offset, muzzle(m, r));
  }
  u32 direction = 0;
  // Type 11 takes a fresh bearing of 1 to 32 from the two cells; the others pass their body
  // direction.
  if (type == 11) {
    direction = angle(cell, j, 32);
  } else {
    OV_ASSIGN(const u8 facing, m.get(r, unit::kDirection));
    direction = facing;
  }
  if (type != 3 && type != 25) {
    OV_ASSIGN(const u8 projectile, m.get(r, unit::kProjectileType));
    u32 fast = 0;
    OV_ASSIGN(const u8 kind, m.get(r, unit::kTargetKind));
    if (kind == 1) {
      OV_ASSIGN(const u16 t, m.get(r, unit::kTarget));
      OV_ASSIGN(const u32 tr, target_unit_record(m, t));
      OV_ASSIGN(const u8 target_type, m.get(tr, unit::kType));
      // Set only for a unit target of type 16 or 17; a shot at a cell keeps 0.
      fast = (target_type == 16 || target_type == 17) ? 1 : 0;
    }
    OV_TRY(projectiles::launch(m, projectile, cell, j, 1, u, direction, static_cast<u16>(offset.x),
                               static_cast<u16>(offset.y), fast));
  }
  // Type 11 launches twice, its own projectile from its cell and then a blow on the target cell.
  // Types 3 and 25 launch only the effect on the target cell.
  if (type == 3 || type == 11 || type == 25) {
    const ProjectileKind blow = type == 25 ? ProjectileKind::Burst33 : ProjectileKind::Blow26;
    OV_TRY(projectiles::launch(m, to_u8(blow), j, j, 1, u, direction, 0, 0, 0));
  }
  return {};
}

Result<Offset> muzzle_of(const MemoriaJogo& m, u8 type, u8 d) {
  struct Table {
    u8 type;
    u32 address;
    u32 entries;
  };
  static constexpr std::array<Table, 9> kTables = {{
      {2, mm::kMuzzleType2, 8},
      {8, mm::kMuzzleType8, 8},
      {18, mm::kMuzzleType18, 8},
      {23, mm::kMuzzleType23, 8},
      {24, mm::kMuzzleType24, 8},
      {21, mm::kMuzzleType21, 8},
      {22, mm::kMuzzleType22, 8},
      {15, mm::kMuzzleType15, 32},
      {12, mm::kMuzzleType12, 32},
  }};
  for (const Table& t : kTables) {
    if (t.type != type) continue;
    // A 32-entry table takes directions 1 to 32 as 0 to 31; direction 0 wraps to 255 and is
    // refused below. An 8-entry table pairs up the 16 directions: 5 and 6 both give entry 2, and 0
    // shares entry 0 with 1 and 2.
    const u32 index = t.entries == 32 ? ((u32{d} - 1u) & 0xFFu) : (d == 0 ? 0u : (u32{d} - 1u) / 2u);
    if (index >= t.entries) return unported("Projectile muzzle direction", kMuzzleSite);
    OV_ASSIGN(const u16 x, m.u16(t.address + 4u * index));
    OV_ASSIGN(const u16 y, m.u16(t.address + 4u * index + 2u));
    return Offset{static_cast<i16>(x), static_cast<i16>(y)};
  }
  // A type without a table has no muzzle shift; muzzle still adds its body offset.
  return Offset{0, 0};
}

Result<Offset> body_offset(u8 type, i16 x, i16 y) {
  static constexpr std::array<std::array<i16, 2>, 26> kBody = {{
      {-40, -22}, {-23, -9},  {-32, -16}, {-45, -56}, {-40, -32}, {-11, -11}, {-16, -20}, {-26, -26}, {-32, -30},
      {-19, -14}, {-24, -12}, {-41, -52}, {-52, -48}, {-55, -56}, {-42, -45}, {-49, -66}, {-78, -54}, {-79, -212},
      {-36, -48}, {-16, -16}, {-46, -54}, {-23, -15}, {-54, -54}, {-22, -16}, {-32, -32}, {-45, -56},
  }};
  // The table covers types 0 to 25. For type 2 a muzzle of (10, 4) becomes (-22, -12).
  if (type >= kBody.size()) return unported("Projectile body offset type", kBodySite);
  return Offset{static_cast<i16>(x + kBody[type][0]), static_cast<i16>(y + kBody[type][1])};
}

Result<Offset> muzzle(MemoriaJogo& m, u32 r) {
  OV_ASSIGN(const u8 type, m.get(r, unit::kType));
  OV_ASSIGN(const u8 d, m.get(r, has_turret(type) ? unit::kTurretDirection : unit::kDirection));
  OV_ASSIGN(const Offset o, muzzle_of(m, type, d));
  return body_offset(type, o.x, o.y);
}

Status animate(MemoriaJogo& m, u32 r, bool attack) {
  OV_ASSIGN(const u8 tick, m.get(r, unit::kFrameTick));
  const u8 t = static_cast<u8>(tick + 1);
  OV_TRY(m.put(r, unit::kFrameTick, t));
  OV_ASSIGN(const u8 delay, m.get(r, attack ? unit::kAttackFrameDelay : unit::kFrameDelay));
  if (t != delay) return {};
  OV_ASSIGN(const u8 n, m.get(r, attack ? unit::kAttackFrameCount : unit::kFrameCount));
  // The count is the divisor of the remainder below, so 0 must be refused first. With 4 frames,
  // frame 3 is followed by 0.
  if (n == 0) return unported("AnimAttaqueEngin division", kAnimationRoutine);
  OV_TRY(m.put(r, unit::kFrameTick, 0));
  OV_ASSIGN(const u8 frame, m.get(r, unit::kFrame));
  return m.put(r, unit::kFrame, static_cast<u8>((u32{frame} + 1u) % n));
}

Status recovery(MemoriaJogo& m, u16 u, u32 r) {
  OV_ASSIGN(const u8 type, m.get(r, unit::kType));
  if (type == 17) OV_TRY(unit_movement::balloon_animation(m, u));
  if (type == 16) OV_TRY(animate(m, r, false));
  OV_ASSIGN(const u8 c, m.get(r, unit::kTimer));
  if (c == 1) OV_TRY(reset_animation(m, r));
  // A timer of 3 ends on the third call. It must be at least 1 when this phase begins, since 0
  // would wrap to 255.
  OV_TRY(m.put(r, unit::kTimer, static_cast<u8>(c - 1)));
  if (c != 1) return {};
  // Set in advance and taken back at the end if the unit may not fire again. The reload counter is
  // not consulted between the shots of a burst.
  OV_TRY(m.put(r, unit::kAttackPhase, 1));
  OV_TRY(reset_animation(m, r));
  if (type == 14 || type == 16) {
    OV_ASSIGN(const u8 bombs, m.get(r, unit::kCharge));
    if (bombs == 0) OV_TRY(go_home(m, u, r));
    // Types 14 and 16 skip the range and facing test, so they stay in phase 1 for the next shot.
    return {};
  }
  // Fire again without aiming while still in range and facing the target.
  OV_ASSIGN(const u8 kind, m.get(r, unit::kTargetKind));
  bool again = false;
  if (kind == 3) {
    OV_ASSIGN(const bool reach, structure_attack::in_range(m, u));
    if (reach) {
      OV_ASSIGN(again, structure_attack::faces_target(m, r));
    }
  } else {
    OV_ASSIGN(const u16 j, attack_target(m, r));
    OV_ASSIGN(const u16 cell, m.get(r, unit::kCell));
    const Facing f = facing_for(type, angle(cell, j, has_turret(type) ? 32 : 8));
    OV_ASSIGN(const bool reach, attack_range(m, u, r, j));
    OV_ASSIGN(const u8 now, m.get(r, f.facing_field));
    // The wanted facing is only compared here, not stored; if it differs, phase 0 does the
    // turning.
    again = reach && now == f.wanted;
  }
  if (!again) OV_TRY(m.put(r, unit::kAttackPhase, 0));
  return {};
}

Result<state::Registers> attack_state_registers(MemoriaJogo& m, const state::Registers& registers) {
  // Only the low 16 bits of edi count as the unit number, while esi is used whole.
  OV_TRY(attack_state(m, static_cast<u16>(registers.edi), registers.esi));
  return registers;
}

}  // namespace ov_core::unit_attack
