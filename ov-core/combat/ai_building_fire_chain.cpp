/*
 * Carries out the shot that ends a unit's aiming. approach runs the aiming step, and only when
 * that answers with the shot signal does it run shot and then the aiming tail. shot either applies
 * the impact at once, for units without a ranged attack, or launches one or two projectiles. entry
 * wraps approach for callers that pass registers.
 */
#include "combat/ai_building_fire_chain.hpp"

#include "combat/ai_attack_aim.hpp"
#include "combat/ai_building_attack.hpp"
#include "combat/chain_attack.hpp"
#include "combat/chain_damage.hpp"
#include "combat/combat_calls.hpp"
#include "combat/projectile_occupied_impact.hpp"
#include "state/memory_map.hpp"

namespace ov_core::ai_building_fire_chain {

namespace mm = memory_map;
namespace field = chain_attack::field;

namespace {

constexpr u32 kSpellSite = 0x473510;

bool turret_type(u8 t) { return t == 12 || t == 15; }

}  // namespace

Status approach(MemoriaJogo& m, u16 u) {
  const Status aimed = ai_attack_aim::approach(m, u);
  // The signal travels as a status, so it must be recognised here; every other status, success
  // included, is returned unchanged.
  if (!ai_building_attack::is_signal(aimed, ai_attack_aim::kShotSignal, ai_attack_aim::kShotSite)) return aimed;
  OV_ASSIGN(const u32 r,
            combat_calls::unit_record(m, u, "CalculAttaqueEngin unit outside unit table", ai_attack_aim::kShotSite));
  OV_TRY(shot(m, u, r));
  return ai_attack_aim::tail(m, r);
}

Result<state::Registers> entry(MemoriaJogo& m, const state::Registers& registers) {
  return combat_calls::layer_entry(m, registers, approach);
}

Status state1(MemoriaJogo& m, u16 u, u32 r) { return chain_attack::state1(m, u, r); }

Status shot(MemoriaJogo& m, u16 u, u32 r) {
  OV_ASSIGN(const u16 j, ai_attack_aim::target(m, r));
  OV_ASSIGN(const u8 state, m.u8(r + mm::kUnitState));
  if (state == 24) return unported("SortilegeEffet", kSpellSite);
  // Outside states 1 and 24 nothing is fired and the call succeeds.
  if (state != 1) return {};
  OV_ASSIGN(const u8 type, m.u8(r + mm::kUnitType));
  OV_ASSIGN(const u16 cell, m.u16(r + mm::kUnitCell));
  OV_TRY(chain_attack::shot_start(m, u, r, 0x1F));
  OV_ASSIGN(const u8 ranged, m.u8(r + field::kRanged));
  if (ranged == 0) {
    // These types strike the target cell itself; the types that reach the end of this branch
    // strike the neighbouring cell they face.
    if (type == 3 || (type >= 11 && type <= 15) || type == 25) return chain_damage::impact_mode(m, j, 1, u, false);
    if (type == 16) {
      OV_TRY(combat_calls::launch(m, 8, j, j, 1, u, 0, 0, 0, 0));
      return chain_damage::impact_mode(m, j, 1, u, false);
    }
    OV_ASSIGN(const u8 facing, m.u8(r + field::kFacing));
    OV_ASSIGN(const u16 front, projectile_occupied_impact::neighbor(m, cell, facing));
    return chain_damage::impact_mode(m, front, 1, u, false);
  }
  chain_attack::Offset offset{0, 0};
  OV_ASSIGN(const u8 facing, m.u8(r + field::kFacing));
  u32 direction = facing;
  if (type == 11) {
    // Type 11 fires along the angle from its cell to the target, while the others keep their
    // facing as direction.
    OV_ASSIGN(direction, ai_attack_aim::angle(m, cell, j, 32));
  } else if (type != 1 && type != 21) {
    // Types 12 and 15 take the muzzle from the turret's direction. Types 1, 11 and 21 keep a zero
    // offset.
    OV_ASSIGN(const u8 d, m.u8(r + (turret_type(type) ? field::kTurret : field::kFacing)));
    OV_ASSIGN(const chain_attack::Offset muzzle, chain_attack::muzzle_of(m, type, d));
    OV_ASSIGN(offset, chain_attack::body_offset(type, muzzle.x, muzzle.y));
  }
  if (type != 3 && type != 25) {
    OV_ASSIGN(const u8 projectile, m.u8(r + field::kProjectile));
    OV_TRY(combat_calls::launch(m, projectile, cell, j, 1, u, direction, static_cast<u16>(offset.x),
                                static_cast<u16>(offset.y), 0));
  }
  // Type 11 gets both launches, one from its own cell and this one placed on the target; types 3
  // and 25 get only this one.
  if (type == 3 || type == 11 || type == 25) {
    OV_TRY(combat_calls::launch(m, type == 25 ? 33 : 26, j, j, 1, u, direction, 0, 0, 0));
  }
  return {};
}

}  // namespace ov_core::ai_building_fire_chain
