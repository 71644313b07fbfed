/*
 * Computes bearings between cells and uses them to turn a unit or its turret, wait for the reload
 * and play the firing animation. approach sends phase 1 straight to firing_animation and leaves
 * the other phases to structure_attack, calling aim when that layer returns Aim. aim moves the
 * record to phase 1 once facing and reload are right, and end_of_cycle moves it back to phase 0
 * when the burst is spent. On AimStep::Shot the caller must make the shot and then call
 * end_of_cycle itself, since firing_animation skips it in that case.
 */
#include "combat/structure_attack_aim.hpp"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "combat/hit_common.hpp"
#include "combat/structure_attack.hpp"
#include "combat/unit_attack.hpp"
#include "economy/economy_routines.hpp"
#include "services/core_routines.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/unit_record.hpp"
#include "units/spawn.hpp"

namespace ov_core::structure_attack_aim {

namespace mm = memory_map;

namespace {

// Types 5, 6, 7, 9, 10, 12, 13, 16 and 17 are left out: firing_animation does not advance their
// tick or frame.
bool animated(u8 t) { return t <= 4 || t == 8 || t == 11 || t == 14 || t == 15 || t >= 18; }

// A bearing part converted as the game does: negative gives 0, at most 0xFFFF.
u32 sector_index(double v) {
  // Written as a negated test so that a NaN also gives 0 and never reaches the integer conversion.
  if (!(v > 0.0)) return 0;
  if (v >= 65535.0) return 0xFFFF;
  return static_cast<u32>(v);
}

}  // namespace

namespace {

// The bearing before the wrap past a full turn: theta plus part of a sector.
double unwrapped(u16 from, u16 to, u32 n, const Turn& turn) {
  const i32 fx = from & 0xFF;
  const i32 fy = from >> 8;
  const i32 tx = to & 0xFF;
  const i32 ty = to >> 8;
  const u32 dx = static_cast<u32>(std::abs(fx - tx));
  const u32 dy = static_cast<u32>(std::abs(fy - ty));
  double t = 0.0;
  if (dy == 0) {
    t = 0.0;
  } else if (dx == 0) {
    t = 90.0;
  } else {
    // Differences are at most 255 and 255 * 255 is 65025, so the 16-bit masks do not change the
    // squares.
    const double squares = static_cast<double>((dx * dx) & 0xFFFFu) + static_cast<double>((dy * dy) & 0xFFFFu);
    t = turn.half * std::acos(static_cast<double>(dx) / std::sqrt(squares)) / 3.1415926535;
  }
  double theta = 0.0;
  if (tx < fx) {
    theta = ty <= fy ? turn.half + t : turn.half - t;
  } else {
    theta = ty < fy ? turn.full - t : t;
  }
  // Adding part of a sector turns the later truncation into rounding. With the default constants
  // and n = 8 it adds 22.5, so each sector is centred on its direction.
  return theta + (turn.full / static_cast<double>(n)) * turn.centre;
}

// The sector of a bearing, 1 west and growing clockwise.
u32 sector_of(double w, u32 n, const Turn& turn) {
  const u32 k = sector_index(w / (turn.full / static_cast<double>(n)));
  // Shifts by half a turn so that west becomes 1. For n = 8, west is 180 + 22.5 = 202.5, index 4,
  // sector 1; north is 292.5, index 6, sector 3; east is index 0, sector 5.
  return (((k % n) + n - n / 2) % n) + 1;
}

}  // namespace

u32 bearing(u16 from, u16 to, u32 n, const Turn& turn) {
  double w = unwrapped(from, to, n, turn);
  if (w >= turn.full) w = w + turn.wrap;
  return sector_of(w, n, turn);
}

Result<double> read_double(const MemoriaJogo& m, u32 address) {
  OV_ASSIGN(const u32 low, m.u32(address));
  OV_ASSIGN(const u32 high, m.u32(address + 4));
  const u64 bits = (u64{high} << 32) | low;
  double v = 0.0;
  static_assert(sizeof(v) == sizeof(bits));
  // Copies the bit pattern instead of casting a pointer, which would break the aliasing rules.
  std::memcpy(&v, &bits, sizeof(v));
  return v;
}

Result<u32> angle(const MemoriaJogo& m, u16 from, u16 to, u32 n) {
  Turn turn;
  OV_ASSIGN(turn.full, read_double(m, mm::kBearingFull));
  OV_ASSIGN(turn.half, read_double(m, mm::kBearingHalf));
  OV_ASSIGN(turn.centre, read_double(m, mm::kBearingCentre));
  double w = unwrapped(from, to, n, turn);
  // The wrap is read only when the bearing passes a full turn.
  if (w >= turn.full) {
    OV_ASSIGN(turn.wrap, read_double(m, mm::kBearingWrap));
    w = w + turn.wrap;
  }
  return sector_of(w, n, turn);
}

Result<AimStep> approach(MemoriaJogo& m, u16 u) {
  OV_ASSIGN(const u32 r, hit_common::unit_record(m, u, "CalculAttaqueEngin unit outside unit table", kShotSite));
  OV_ASSIGN(const u8 kind, m.get(r, unit::kTargetKind));
  OV_ASSIGN(const u8 phase, m.get(r, unit::kAttackPhase));
  // Phase 1 is handled before the first layer is called, so that layer's step does not run during
  // the animation. Other target kinds go on to structure_attack::approach, which refuses them.
  if (kind == 3 && phase == 1) return firing_animation(m, r);
  OV_ASSIGN(const structure_attack::Handover next, structure_attack::approach(m, u));
  switch (next) {
    case structure_attack::Handover::Aim:
      OV_TRY(aim(m, u));
      return AimStep::Done;
    case structure_attack::Handover::Firing:
      // Phase 1 of a structure attack, taken above.
      return firing_animation(m, r);
    case structure_attack::Handover::Done:
      break;
  }
  return AimStep::Done;
}

// Acts only when tick and frame are both 0, the point where the animation has wrapped or has not
// begun. With kTimer at 2 it writes 1 and stays in phase 1; with kTimer at 0 it returns to phase 0
// and restarts the reload count.
Status end_of_cycle(MemoriaJogo& m, u32 r) {
  OV_ASSIGN(const u8 tick, m.get(r, unit::kFrameTick));
  OV_ASSIGN(const u8 frame, m.get(r, unit::kFrame));
  if (tick != 0 || frame != 0) return {};
  OV_ASSIGN(const u8 type, m.get(r, unit::kType));
  OV_ASSIGN(const u8 shots, m.get(r, unit::kTimer));
  if (shots != 0) {
    // The next shot of the burst.
    OV_TRY(m.put(r, unit::kTimer, static_cast<u8>(shots - 1)));
    // Type 3 starts its next shot at frame 5, so a later shot of the burst skips the opening
    // frames.
    if (type == 3) OV_TRY(m.put(r, unit::kFrame, 5));
    return {};
  }
  // The burst is over: back to aiming.
  OV_TRY(m.put(r, unit::kAttackPhase, 0));
  if (type != 16) OV_TRY(m.put(r, unit::kFrame, 0));
  return m.put(r, unit::kReload, 0);
}

Result<AimStep> firing_animation(MemoriaJogo& m, u32 r) {
  OV_ASSIGN(const u8 type, m.get(r, unit::kType));
  if (animated(type)) {
    OV_ASSIGN(const u8 tick, m.get(r, unit::kFrameTick));
    const u8 t = static_cast<u8>(tick + 1);
    OV_TRY(m.put(r, unit::kFrameTick, t));
    OV_ASSIGN(const u8 delay, m.get(r, unit::kAttackFrameDelay));
    // A frame lasts as many steps as the delay. With delay 3, count 4 and frame 1, tick 2 becomes
    // 3, is reset to 0, and the frame becomes 2; from frame 3 it wraps to 0.
    if (t == delay) {
      OV_ASSIGN(const u8 n, m.get(r, unit::kAttackFrameCount));
      if (n == 0) return unported("AnimAttaqueEngin native division", unit_attack::kAnimationRoutine);
      OV_TRY(m.put(r, unit::kFrameTick, 0));
      OV_ASSIGN(const u8 frame, m.get(r, unit::kFrame));
      OV_TRY(m.put(r, unit::kFrame, static_cast<u8>((u32{frame} + 1u) % n)));
    }
  }
  OV_ASSIGN(const u8 tick, m.get(r, unit::kFrameTick));
  OV_ASSIGN(const u8 frame, m.get(r, unit::kFrame));
  OV_ASSIGN(const u8 firing_frame, m.get(r, unit::kFiringFrame));
  // Requiring tick 0 limits an animated type to one shot per pass through the firing frame, in the
  // step that enters it, however long that frame lasts.
  if (tick == 0 && frame == firing_frame) return AimStep::Shot;
  OV_TRY(end_of_cycle(m, r));
  return AimStep::Done;
}

Status aim(MemoriaJogo& m, u16 u) {
  OV_ASSIGN(const u32 r, hit_common::unit_record(m, u, "CalculAttaqueEngin unit outside unit table", kShotSite));
  // Stop where it stands.
  OV_ASSIGN(const u16 home, m.get(r, unit::kNextCell));
  // The destination becomes the unit's own next cell and the path is dropped, so it stays in place
  // while it turns and reloads.
  OV_TRY(m.put(r, unit::kDestination, home));
  OV_TRY(spawn::release(m, u));
  OV_TRY(m.put(r, unit::kPathState, 0));
  OV_ASSIGN(const u16 t, target(m, r));
  OV_ASSIGN(const u8 type, m.get(r, unit::kType));
  OV_ASSIGN(const u16 cell, m.get(r, unit::kCell));
  u8 wanted = 0;
  u8 facing = 0;
  if (has_turret(type)) {
    OV_ASSIGN(const u16 s, m.get(r, unit::kTarget));
    OV_ASSIGN(const u32 sc, core_routines::building_cell(m, s));
    OV_ASSIGN(const u32 w, angle(m, cell, static_cast<u16>(sc), 32));
    wanted = static_cast<u8>(w);
    // For turret types kCharge holds the wanted turret direction, which rotate reads back. For
    // types 14 and 16 the same field is read below as the bomb count.
    OV_TRY(m.put(r, unit::kCharge, wanted));
    OV_ASSIGN(facing, m.get(r, unit::kTurretDirection));
  } else {
    OV_ASSIGN(const u32 w, angle(m, cell, t, 8));
    wanted = type == 3 ? static_cast<u8>((2 * w - 5) & 0xF) : static_cast<u8>(2 * w - 1);
    OV_TRY(m.put(r, unit::kWantedDirection, wanted));
    OV_ASSIGN(facing, m.get(r, unit::kDirection));
  }
  // Only one turn step is made per call, and the reload is not looked at until the direction
  // matches exactly.
  if (facing != wanted) return rotate(m, r, has_turret(type));
  // Facing it: wait for the reload.
  OV_ASSIGN(const u8 owner, m.get(r, unit::kOwner));
  OV_ASSIGN(const u32 bonus, economy::bonus(m, owner, type, 3, 0));
  OV_ASSIGN(const u16 reload_time, m.u16(mm::kReloadTimes + unit_type::kSize * type));
  OV_ASSIGN(const u16 counter, m.get(r, unit::kReload));
  // The bonus shortens the wait: a reload time of 40 with a bonus of 5 fires from 35. The signed
  // arithmetic lets a bonus above the reload time fire at once instead of wrapping.
  if (static_cast<i32>(counter) < static_cast<i32>(reload_time) - static_cast<i32>(bonus & 0xFFFF)) return {};
  // Fire.
  OV_TRY(m.put(r, unit::kReload, 0));
  OV_TRY(m.put(r, unit::kAttackPhase, 1));
  if (type != 16) {
    OV_TRY(m.put(r, unit::kFrame, 0));
    OV_TRY(m.put(r, unit::kFrameTick, 0));
  }
  if (type == 14 || type == 16) {
    OV_ASSIGN(const u8 bombs, m.get(r, unit::kCharge));
    if (bombs == 0) OV_TRY(spawn::order(m, u, home));
  }
  return {};
}

Status rotate(MemoriaJogo& m, u32 r, bool turret) {
  OV_ASSIGN(const u8 type, m.get(r, unit::kType));
  if (turret && !has_turret(type)) return {};
  const u32 ring = turret ? 32 : 16;
  const record::Field<u8> wanted_field = turret ? unit::kCharge : unit::kWantedDirection;
  const record::Field<u8> facing_field = turret ? unit::kTurretDirection : unit::kDirection;
  const record::Field<u8> counter_field = turret ? unit::kTurretTurnCounter : unit::kTurnCounter;
  OV_ASSIGN(const u8 wanted, m.get(r, wanted_field));
  OV_ASSIGN(const u8 facing, m.get(r, facing_field));
  if (wanted == facing) return {};
  OV_ASSIGN(const u8 counter, m.get(r, counter_field));
  const u8 c = static_cast<u8>(counter + 1);
  OV_TRY(m.put(r, counter_field, c));
  OV_ASSIGN(const u8 delay, m.get(r, unit::kTurnDelay));
  // Earlier calls only advance the counter. It goes back to 0 after a step is taken, so the facing
  // changes once every kTurnDelay calls.
  if (c != delay) return {};
  const u32 w = wanted;
  const u32 f = facing;
  // Takes the shorter way round, and an exact half turn goes backward. On the ring of 16, from 15
  // to 1 the difference is 14, so the facing goes 15, 16, 1; from 1 to 9 it steps back to 16.
  const bool forward = (w > f && w - f < ring / 2) || (f > w && f - w > ring / 2);
  const u32 next = forward ? (f & (ring - 1)) + 1 : (f == 1 ? ring : f - 1);
  OV_TRY(m.put(r, facing_field, static_cast<u8>(next)));
  return m.put(r, counter_field, 0);
}

Result<u16> target(MemoriaJogo& m, u32 r) { return structure_attack::target(m, r); }

}  // namespace ov_core::structure_attack_aim
