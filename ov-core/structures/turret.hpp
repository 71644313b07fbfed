// The turret's own step (structure types 10 and 11), frame by frame: while a
// colonist is lodged inside, a turret keeps one enemy unit or structure in its
// sights, turns toward it on a ring of 32 directions and fires at it once per
// firing period. Without a target it looks for one every 32 frames and turns
// at random now and then. What the player's orders ask of a turret is
// structures/turret_orders.
#pragma once

#include <array>

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::turret {

using memory::MemoriaJogo;

inline constexpr u8 kTurret10 = 10;
inline constexpr u8 kTurret11 = 11;
inline constexpr u8 kUnitTarget = 1;
inline constexpr u8 kStructureTarget = 3;
inline constexpr u16 kNone = 0xFFFF;

// Where a turret aims from row 0, divides by a zero firing period or fires
// with a direction outside the muzzle tables (a turret step given another
// structure type reports production::site::kStructureStep).
namespace site {
inline constexpr u32 kAngleOrigin = 0x4796CB;
inline constexpr u32 kPeriod10 = 0x4271B5;
inline constexpr u32 kPeriod11 = 0x4278AE;
inline constexpr u32 kMuzzle10 = 0x425306;
inline constexpr u32 kMuzzle11 = 0x425129;
inline constexpr u32 kSound10 = 0x4272A3;
inline constexpr u32 kSound11 = 0x42799E;
}  // namespace site

// Whether a unit is an enemy of a player, and the bearing 1..n from one cell
// to another; the frame loop passes the battle and attack modules' own.
using EnemyTest = Result<bool> (*)(const MemoriaJogo&, u16 unit, u8 player);
using Bearing = u32 (*)(u16 from, u16 to, u32 n);

// The muzzle offsets (x, y) of a turret type, by direction − 1.
struct Offset {
  i16 x;
  i16 y;
};
const std::array<Offset, 32>& muzzle(u8 type);

// One step of turret `a`.
Status next(MemoriaJogo& memory, u16 a, EnemyTest enemy, Bearing bearing);

// Whether the turret's current target is still one: alive or standing, and
// in reach (a unit within 7 cells, a structure nearer than about 10).
Result<bool> valid(MemoriaJogo& memory, u16 a);

// The first living enemy unit, by index, within the unit search reach; kNone.
Result<u16> find_unit(MemoriaJogo& memory, u16 a, EnemyTest enemy);

// The first manned structure of a player not allied to the turret's owner, by
// index, within the structure search reach; kNone.
Result<u16> find_building(MemoriaJogo& memory, u16 a);

// One shot of turret `a` (record `record`, type `type`) at target `target` of
// `kind`.
Status fire(MemoriaJogo& memory, u16 a, u32 record, u8 type, u8 kind, u16 target);

// One turn step toward the wanted direction, on even frames only; a half turn
// exactly goes backward.
Status rotate(MemoriaJogo& memory, u32 record, u32 frame);

// The squared distance between two cells.
constexpr u32 distance(u16 a, u16 b) {
  const i32 dx = static_cast<i32>(a & 0xFFu) - static_cast<i32>(b & 0xFFu);
  const i32 dy = static_cast<i32>(a >> 8) - static_cast<i32>(b >> 8);
  return static_cast<u32>(dx * dx + dy * dy);
}

}  // namespace ov_core::turret
