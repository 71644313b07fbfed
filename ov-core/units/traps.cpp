#include "units/traps.hpp"

#include <algorithm>

#include "movement/unit_movement.hpp"
#include "services/core_routines.hpp"
#include "services/unit_voices.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "state/unit_record.hpp"
#include "units/builder.hpp"
#include "units/spawn.hpp"
#include "units/unit_orders.hpp"

namespace ov_core::traps {

namespace {

namespace mm = memory_map;

// The laying of a trap.
constexpr u8 kLayingFrames = 20;
// The trap's sound: kind 80, sound 0x23 of the trapper's type.
constexpr u32 kTrapSoundKind = 80;
constexpr u32 kTrapSound = 0x2300;
constexpr u32 kTrapSoundSite = 0x44A98E;

// The first laying frame: the trap goes on the cell under its owner, one
// trap fewer is carried, and the local player hears it where it sees the cell.
Status lay_trap(MemoriaJogo& m, u16 unit, u32 r, u16 cell) {
  OV_ASSIGN(const u32 objects, m.u32(mm::kClassMap));
  OV_TRY(m.set_u8(objects + cell, kTrapObject));
  OV_ASSIGN(const u32 owners, m.u32(mm::kObjectMap));
  OV_ASSIGN(const u8 owner, m.get(r, unit::kOwner));
  OV_TRY(m.set_u8(owners + cell, owner));
  OV_ASSIGN(const u8 stock, m.get(r, unit::kCharge));
  if (stock != 0) OV_TRY(m.put(r, unit::kCharge, static_cast<u8>(stock - 1)));
  OV_ASSIGN(const u8 local, m.u8(mm::kLocalPlayer));
  OV_ASSIGN(const u32 seen, core_routines::cell_test(m, cell, local, core_routines::CellTest::TerrainEstDecouvert));
  if ((seen & 0xFFu) == 0) return {};
  OV_TRY(m.put(r, unit::kSoundMark, 0));
  OV_ASSIGN(const u32 handle, m.get(r, unit::kSound));
  if (handle != unit_voices::kSilent) return {};
  OV_ASSIGN(const u32 volume, unit_voices::unit_volume(m, unit));
  OV_ASSIGN(const u8 type, m.get(r, unit::kType));
  return unit_voices::sound(m, kTrapSoundSite, 1,
                            {kTrapSoundKind, type * 0x10000u + kTrapSound, r + unit::kSound.offset, 0}, true, volume);
}

// Idle (state 7) unless the slot is empty or the unit dying.
Status set_idle(MemoriaJogo& m, u16 unit, u32 r) {
  OV_ASSIGN(const u8 state, m.get(r, unit::kState));
  if ((state & ~u8{4}) == 0) return {};
  OV_TRY(m.put(r, unit::kState, to_u8(UnitState::Idle)));
  return spawn::release(m, unit);
}

}  // namespace

Status set_trap(MemoriaJogo& m, u16 unit, u16 cell) {
  OV_ASSIGN(const u32 r, player::unit(m, unit));
  OV_ASSIGN(const u8 state, m.get(r, unit::kState));
  if (state == to_u8(UnitState::LayingTraps)) {
    OV_ASSIGN(const u16 n, m.get(r, unit::kQueued));
    if (n >= unit::kQueue.kCount) return {};
    OV_TRY(m.put(r, unit::kQueue, n, cell));
    return m.put(r, unit::kQueued, static_cast<u16>(n + 1));
  }
  OV_TRY(spawn::reset_order(m, unit));
  OV_TRY(unit_orders::send(m, unit, r, cell, to_u8(UnitState::LayingTraps)));
  OV_TRY(m.put(r, unit::kQueued, 0));
  return m.put(r, unit::kWorkSite, cell);
}

Status next_trap(MemoriaJogo& m, u16 unit, u32 r) {
  OV_ASSIGN(const u16 cell, m.get(r, unit::kQueue.entry<0>()));
  OV_TRY(unit_orders::send(m, unit, r, cell, to_u8(UnitState::LayingTraps)));
  OV_TRY(m.put(r, unit::kWorkSite, cell));
  OV_ASSIGN(const u16 n, m.get(r, unit::kQueued));
  // The queue holds ten cells; a count above that moves only those.
  const u32 kept = n == 0 ? 0u : std::min<u32>(n, unit::kQueue.kCount) - 1u;
  for (u32 i = 0; i < kept; ++i) {
    OV_ASSIGN(const u16 next, m.get(r, unit::kQueue, i + 1));
    OV_TRY(m.put(r, unit::kQueue, i, next));
  }
  return m.put(r, unit::kQueued, static_cast<u16>(n - 1));
}

Status calcul_piege(MemoriaJogo& m, u16 unit) {
  OV_ASSIGN(const u32 r, player::unit(m, unit));
  OV_ASSIGN(const u8 type, m.get(r, unit::kType));
  if (type != to_u8(UnitType::Trapper)) return {};
  OV_ASSIGN(const u8 phase, m.get(r, unit::kWorkStep));
  OV_ASSIGN(const u16 at, m.get(r, unit::kCell));
  if (phase == 0) {
    OV_ASSIGN(const u16 to, m.get(r, unit::kDestination));
    OV_ASSIGN(const u8 moving1, m.get(r, unit::kOffsetX));
    OV_ASSIGN(const u8 moving2, m.get(r, unit::kOffsetY));
    if (at != to || moving1 != 0 || moving2 != 0) {
      OV_TRY(unit_movement::displace(m, unit));
      return {};
    }
    OV_ASSIGN(const u16 trap_cell, m.get(r, unit::kWorkSite));
    if (at == trap_cell) {
      OV_TRY(m.put(r, unit::kWorkStep, 1));
      OV_TRY(m.put(r, unit::kTimer, kLayingFrames));
      OV_TRY(m.put(r, unit::kFrameTick, 0));
      return m.put(r, unit::kFrame, 0);
    }
    // Somewhere else: on to the next queued cell while traps are left.
    OV_ASSIGN(const u16 queued, m.get(r, unit::kQueued));
    OV_ASSIGN(const u8 stock, m.get(r, unit::kCharge));
    if (queued != 0 && stock != 0) return next_trap(m, unit, r);
    OV_TRY(set_idle(m, unit, r));
    return m.put(r, unit::kPathState, 0);
  }
  if (phase != 1) return {};
  OV_TRY(builder::animate(m, unit));
  OV_ASSIGN(const u8 left, m.get(r, unit::kTimer));
  if (left == kLayingFrames) OV_TRY(lay_trap(m, unit, r, at));
  OV_TRY(m.put(r, unit::kTimer, static_cast<u8>(left - 1)));
  if (left != 1) return {};
  // The trap is laid: the next queued cell, or back to where it came from.
  OV_ASSIGN(const u16 queued, m.get(r, unit::kQueued));
  if (queued != 0) return next_trap(m, unit, r);
  OV_TRY(set_idle(m, unit, r));
  OV_ASSIGN(const u16 home, m.get(r, unit::kNextCell));
  OV_TRY(m.put(r, unit::kDestination, home));
  OV_TRY(spawn::release(m, unit));
  return m.put(r, unit::kPathState, 0);
}

}  // namespace ov_core::traps
