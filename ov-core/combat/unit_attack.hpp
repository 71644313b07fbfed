// A unit attacking a unit or a cell (state 1): it walks into range and into a
// line of fire, turns to the target, waits for its reload, plays its attack
// animation and at the firing frame strikes, shoots or casts; a burst of shots
// ends back in aiming. A target that died or left the map ends the attack.
#pragma once

#include "state/memory.hpp"
#include "state/registers.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::unit_attack {

using memory::MemoriaJogo;

// Where "CalculAttaqueEngin" reports what it refuses (a target of another
// kind, a target outside its table), for units and structures alike.
inline constexpr u32 kAttackSite = 0x451914;
// "AnimAttaqueEngin": one frame of the attack or recovery animation (`animate`).
inline constexpr u32 kAnimationRoutine = 0x447A4D;

// The attack state (unit state 1): the target check, then one attack step
// while the unit still attacks, by the kind of its target.
Status attack_state(MemoriaJogo& memory, u16 unit, u32 record);
// Whether the attack target still stands; when not, the AI is told or the unit walks on.
Result<bool> validate_target(MemoriaJogo& memory, u16 unit, u32 record);
// "CalculAttaqueEngin": one attack step by attack phase.
Status approach(MemoriaJogo& memory, u16 unit);
// The cell attacked.
Result<u16> attack_target(MemoriaJogo& memory, u32 record);
Result<bool> attack_range(MemoriaJogo& memory, u16 unit, u32 record, u16 cell);
Result<bool> line_of_fire(MemoriaJogo& memory, u32 record, u16 cell);
// The bearing 1..n on a full turn of 360 (see structure_attack_aim::bearing).
u32 angle(u16 from, u16 to, u32 n);
Status rotate_turret(MemoriaJogo& memory, u32 record);
Status reset_animation(MemoriaJogo& memory, u32 record);
Status release_destination(MemoriaJogo& memory, u16 unit, u32 record, u16 cell);
// The start of a shot: the firing sound where the local player's discovery
// byte of the unit's cell, under seen_mask, is 0, and one bomb fewer for a
// bomber.
Status shot_start(MemoriaJogo& memory, u16 unit, u32 record, u8 seen_mask);
Status firing(MemoriaJogo& memory, u16 unit, u32 record);
Status fire(MemoriaJogo& memory, u16 unit, u32 record);
struct Offset {
  i16 x;
  i16 y;
};
// The launch offset of a shot: the muzzle by facing plus the body offset of the type.
Result<Offset> muzzle(MemoriaJogo& memory, u32 record);
// The muzzle by facing alone, and the body offset of a unit type added to (x, y).
Result<Offset> muzzle_of(const MemoriaJogo& memory, u8 type, u8 direction);
Result<Offset> body_offset(u8 type, i16 x, i16 y);
Status animate(MemoriaJogo& memory, u32 record, bool attack);
Status recovery(MemoriaJogo& memory, u16 unit, u32 record);
// The register form of `attack_state` (edi the unit, esi its record); the
// registers come back as they went in.
Result<state::Registers> attack_state_registers(MemoriaJogo& memory, const state::Registers& registers);

}  // namespace ov_core::unit_attack
