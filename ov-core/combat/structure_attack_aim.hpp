// The attack of a unit on a structure, middle layer: the unit turns to face
// the target, waits for its reload, plays its attack animation and, at the
// frame where the shot leaves, hands it to the firing layer
// (structure_attack_shot). Also the bearing from one cell to another on 8 or
// 32 sectors, from the four constants the game keeps for it, and the turn step
// of units and turrets.
#pragma once

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::structure_attack_aim {

using memory::MemoriaJogo;

// Where the aiming and firing layers report a unit outside the unit table.
inline constexpr u32 kShotSite = 0x452503;

// Where an attack step of this layer leaves the unit.
enum class AimStep : u8 {
  Done,  // the step is over
  Shot,  // the frame where the shot leaves: the firing layer shoots
};

// The four constants of a bearing: a full turn, half a turn, the part of a
// sector added before rounding and what is added past a full turn.
struct Turn {
  double full = 360.0;
  double half = 180.0;
  double centre = 0.5;
  double wrap = -360.0;
};

// The bearing 1..n (n = 8 or 32; 1 west, growing clockwise) from cell `from`
// to cell `to`, on the given constants. The wrap is only used past a full turn.
u32 bearing(u16 from, u16 to, u32 n, const Turn& turn);
// The same on the constants read from the game's image.
Result<u32> angle(const MemoriaJogo& memory, u16 from, u16 to, u32 n);
// A double kept in the image as two u32 words, low word first.
Result<double> read_double(const MemoriaJogo& memory, u32 address);

// One attack step: the attack animation in phase 1, otherwise the first
// layer's step, followed by `aim` where that layer hands over.
Result<AimStep> approach(MemoriaJogo& memory, u16 unit);
// The attack animation of a structure attack: the shot at the firing frame,
// otherwise the end of the animation cycle (`end_of_cycle`).
Result<AimStep> firing_animation(MemoriaJogo& memory, u32 record);
// Stop, turn to the target and, facing it and reloaded, start firing.
Status aim(MemoriaJogo& memory, u16 unit);
// One turn step of the unit (16 facings) or of its turret (32, types 12 and 15).
Status rotate(MemoriaJogo& memory, u32 record, bool turret);
// The cell the unit attacks.
Result<u16> target(MemoriaJogo& memory, u32 record);
// The end of an attack animation cycle: the next shot of the burst, or back to aiming.
Status end_of_cycle(MemoriaJogo& memory, u32 record);

}  // namespace ov_core::structure_attack_aim
