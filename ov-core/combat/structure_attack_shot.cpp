/*
 * Runs the whole step of a unit attacking a structure and makes the shot when it is due. approach
 * lets the aiming layer do its step first and goes on only when that layer returns Shot. shot then
 * either applies the damage at once, for units with kRanged 0, or launches projectile records that
 * carry the shooter's number. end_of_cycle has to follow the shot, because it may reset the phase
 * and frame of the attack.
 */
#include "combat/structure_attack_shot.hpp"

#include "combat/damage.hpp"
#include "combat/hit_common.hpp"
#include "combat/projectiles.hpp"
#include "combat/spell_impacts.hpp"
#include "combat/structure_attack_aim.hpp"
#include "combat/unit_attack.hpp"
#include "spells/spell_effects.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/unit_record.hpp"

namespace ov_core::structure_attack_shot {

namespace mm = memory_map;

namespace {}  // namespace

Status approach(MemoriaJogo& m, u16 u) {
  OV_ASSIGN(const structure_attack_aim::AimStep aimed, structure_attack_aim::approach(m, u));
  if (aimed != structure_attack_aim::AimStep::Shot) return {};
  OV_ASSIGN(const u32 r, hit_common::unit_record(m, u, "CalculAttaqueEngin unit outside unit table",
                                                 structure_attack_aim::kShotSite));
  OV_TRY(shot(m, u, r));
  return structure_attack_aim::end_of_cycle(m, r);
}

Status shot(MemoriaJogo& m, u16 u, u32 r) {
  OV_ASSIGN(const u16 j, structure_attack_aim::target(m, r));
  OV_ASSIGN(const u8 state, m.get(r, unit::kState));
  if (state == 24) return unported("SortilegeEffet", spell_effects::kSpellRoutine);
  // In any state other than 1 the frame passes without a shot, yet approach still ends the
  // animation cycle.
  if (state != 1) return {};
  OV_ASSIGN(const u8 type, m.get(r, unit::kType));
  OV_ASSIGN(const u16 cell, m.get(r, unit::kCell));
  OV_TRY(unit_attack::shot_start(m, u, r, 0x1F));
  OV_ASSIGN(const u8 ranged, m.get(r, unit::kRanged));
  if (ranged == 0) {
    if (type == 3 || (type >= 11 && type <= 15) || type == 25) return damage::impact_mode(m, j, 1, u, false);
    if (type == 16) {
      OV_TRY(projectiles::launch(m, to_u8(ProjectileKind::Explosion8), j, j, 1, u, 0, 0, 0, 0));
      return damage::impact_mode(m, j, 1, u, false);
    }
    OV_ASSIGN(const u8 facing, m.get(r, unit::kDirection));
    // The remaining close-range types strike the cell in front of them, found from their facing,
    // and not the target cell itself.
    OV_ASSIGN(const u16 front, spell_impacts::neighbor(m, cell, facing));
    return damage::impact_mode(m, front, 1, u, false);
  }
  unit_attack::Offset offset{0, 0};
  OV_ASSIGN(const u8 facing, m.get(r, unit::kDirection));
  u32 direction = facing;
  // Type 11 sends its projectile along a 32-sector bearing computed here. Types 1 and 21 keep the
  // facing and a zero offset; the others start from their muzzle, using the turret's direction
  // where there is one.
  if (type == 11) {
    OV_ASSIGN(direction, structure_attack_aim::angle(m, cell, j, 32));
  } else if (type != 1 && type != 21) {
    OV_ASSIGN(const u8 d, m.get(r, has_turret(type) ? unit::kTurretDirection : unit::kDirection));
    OV_ASSIGN(const unit_attack::Offset muzzle, unit_attack::muzzle_of(m, type, d));
    OV_ASSIGN(offset, unit_attack::body_offset(type, muzzle.x, muzzle.y));
  }
  if (type != 3 && type != 25) {
    OV_ASSIGN(const u8 projectile, m.get(r, unit::kProjectileType));
    // The offsets are signed; the cast to u16 keeps a negative one as its two's complement
    // pattern.
    OV_TRY(projectiles::launch(m, projectile, cell, j, 1, u, direction, static_cast<u16>(offset.x),
                               static_cast<u16>(offset.y), 0));
  }
  // Types 3 and 25 launch only this record, which starts and ends on the target cell. Type 11
  // launches it in addition to its projectile.
  if (type == 3 || type == 11 || type == 25) {
    const ProjectileKind blow = type == 25 ? ProjectileKind::Burst33 : ProjectileKind::Blow26;
    OV_TRY(projectiles::launch(m, to_u8(blow), j, j, 1, u, direction, 0, 0, 0));
  }
  return {};
}

}  // namespace ov_core::structure_attack_shot
