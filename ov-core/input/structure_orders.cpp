// The orders of a slot that ProcessInputGame carries out itself: laying
// traps, repairing, selling and upgrading a structure; and the small queries
// the panel and the unit behaviours share (what a player can afford, whether a unit is
// wounded).
#include <algorithm>
#include <array>
#include <vector>

#include "ai/ai_turn.hpp"
#include "input/player_orders_internal.hpp"
#include "movement/unit_movement.hpp"
#include "services/core_routines.hpp"
#include "state/codes.hpp"
#include "state/player.hpp"
#include "state/player_records.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "structures/footprints.hpp"
#include "units/bags.hpp"
#include "units/builder.hpp"
#include "units/spawn.hpp"

namespace ov_core::player_orders {

using namespace detail;

namespace {

namespace mm = memory_map;

constexpr u8 kLayingTraps = 22;
constexpr u32 kRepairVoice = 19;

// The trapper (unit type 14) and its laying.
constexpr u8 kTrapper = 14;
constexpr u8 kLayingFrames = 20;
constexpr u8 kTrapObject = 70;  // the object byte of a cell with a trap
// The trap's sound: kind 80, sound 0x23 of the trapper's type.
constexpr u32 kTrapSoundKind = 80;
constexpr u32 kTrapSound = 0x2300;
constexpr u32 kTrapSoundSite = 0x44A98E;

// ProcessInputGame, where these orders report what they refuse.
constexpr u32 kOrderSite = site::kOrderLog;

// Resource counters of a player (32 bytes from the stock table): the check
// reads the second counter of each resource; a sale refunds into both
// counters of the first and second resources.
constexpr u32 kFirstCostCounters[] = {8, 10};
constexpr u32 kSecondCostCounters[] = {16, 18};

// Structure record fields a sale and an upgrade write.
constexpr u8 kStatusSold = 3;
constexpr u16 kSaleTimerValue = 275;
constexpr u8 kUpgradable = 15;     // the type an upgrade starts from
constexpr u8 kUpgraded = 20;       // and the type it gives
constexpr u8 kSaleEffectFrames = 20;
constexpr u32 kCitySale = 2;  // the city message of a sale

// Three goods of code 20 are meant to leave the player's bag for an upgrade.
constexpr u16 kUpgradeGoods = 3;

Status step_u16(MemoriaJogo& m, u32 address, u32 amount) {
  OV_ASSIGN(const u16 v, m.u16(address));
  return m.set_u16(address, static_cast<u16>(v + amount));
}

// Sent to `cell` with state `state`, the order cell and the phase bytes reset.
Status send(MemoriaJogo& m, u32 unit, u32 record, u16 cell, u8 state) {
  OV_TRY(m.put(record, unit::kDestination, cell));
  OV_TRY(spawn::release(m, unit));
  OV_TRY(m.put(record, unit::kPathState, 0));
  OV_TRY(m.put(record, unit::kWorkStep, 0));
  return m.put(record, unit::kState, state);
}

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
  OV_ASSIGN(const u8 local, local_player(m));
  OV_ASSIGN(const u32 seen, core_routines::cell_test(m, cell, local, core_routines::CellTest::TerrainEstDecouvert));
  if ((seen & 0xFFu) == 0) return {};
  OV_TRY(m.put(r, unit::kSoundMark, 0));
  OV_ASSIGN(const u32 handle, m.get(r, unit::kSound));
  if (handle != kSilent) return {};
  OV_ASSIGN(const u32 volume, unit_volume(m, unit));
  OV_ASSIGN(const u8 type, m.get(r, unit::kType));
  return sound(m, kTrapSoundSite, 1, {kTrapSoundKind, type * 0x10000u + kTrapSound, r + unit::kSound.offset, 0}, true,
               volume);
}

}  // namespace

Status set_trap(MemoriaJogo& m, u16 unit, u16 cell) {
  OV_ASSIGN(const u32 r, unit_record(m, unit));
  OV_ASSIGN(const u8 state, m.get(r, unit::kState));
  if (state == kLayingTraps) {
    OV_ASSIGN(const u16 n, m.get(r, unit::kQueued));
    if (n >= field::kMaxQueuedCells) return {};
    OV_TRY(m.put(r, unit::kQueue, n, cell));
    return m.put(r, unit::kQueued, static_cast<u16>(n + 1));
  }
  OV_TRY(spawn::reset_order(m, unit));
  OV_TRY(send(m, unit, r, cell, kLayingTraps));
  OV_TRY(m.put(r, unit::kQueued, 0));
  return m.put(r, unit::kWorkSite, cell);
}

Status next_trap(MemoriaJogo& m, u16 unit, u32 r) {
  OV_ASSIGN(const u16 cell, m.get(r, unit::kQueue.entry<0>()));
  OV_TRY(send(m, unit, r, cell, kLayingTraps));
  OV_TRY(m.put(r, unit::kWorkSite, cell));
  OV_ASSIGN(const u16 n, m.get(r, unit::kQueued));
  // The queue holds ten cells; a count above that moves only those.
  const u32 kept = n == 0 ? 0u : std::min<u32>(n, field::kMaxQueuedCells) - 1u;
  for (u32 i = 0; i < kept; ++i) {
    OV_ASSIGN(const u16 next, m.get(r, unit::kQueue, i + 1));
    OV_TRY(m.put(r, unit::kQueue, i, next));
  }
  return m.put(r, unit::kQueued, static_cast<u16>(n - 1));
}

Status set_idle(MemoriaJogo& m, u16 unit, u32 r) {
  OV_ASSIGN(const u8 state, m.get(r, unit::kState));
  if ((state & ~u8{4}) == 0) return {};
  OV_TRY(m.put(r, unit::kState, to_u8(UnitState::Idle)));
  return spawn::release(m, unit);
}

Status calcul_piege(MemoriaJogo& m, u16 unit) {
  OV_ASSIGN(const u32 r, unit_record(m, unit));
  OV_ASSIGN(const u8 type, m.get(r, unit::kType));
  if (type != kTrapper) return {};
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

Status repair_select(MemoriaJogo& m, u8 player, u8 kind, u16 target) {
  if (kind != 1 && kind != 3) return {};
  OV_ASSIGN(const std::vector<u16> units, entries(m, player, kOrderSite));
  OV_ASSIGN(const u8 local, local_player(m));
  bool answered = false;
  for (const u16 u : units) {
    OV_ASSIGN(const bool living, player::alive(m, u));
    if (!living) continue;
    OV_ASSIGN(const u32 r, unit_record(m, u));
    OV_TRY(spawn::reset_order(m, u));
    u16 cell = 0;
    if (kind == 3) {
      OV_ASSIGN(const u32 c, core_routines::building_cell(m, target));
      cell = static_cast<u16>(c);
    } else {
      OV_ASSIGN(const u32 target_record, unit_record(m, target));
      OV_ASSIGN(cell, m.get(target_record, unit::kNextCell));
    }
    OV_TRY(send(m, u, r, cell, to_u8(UnitState::Repairing)));
    OV_TRY(m.put(r, unit::kTargetStructure, target));
    OV_TRY(m.put(r, unit::kWorkSite, cell));
    if (!answered) {
      answered = true;
      if (player == local) OV_TRY(ask(m, u, kRepairVoice, 0));
    }
  }
  return {};
}

Status sell_building(MemoriaJogo& m, u16 s, u8 player) {
  OV_ASSIGN(const u32 r, structure_record(s, kOrderSite));
  OV_ASSIGN(const u8 owner, m.get(r, structure::kOwner));
  if (owner != player) return {};
  // A structure already sold (or an empty slot) is not sold again: a second
  // sale order, as two clicks in the sale mode give, would refund it twice.
  OV_ASSIGN(const u8 status, m.get(r, structure::kStatus));
  if (status == 0 || status == kStatusSold) return {};
  // The refund reads the type's costs: a type past the table has none.
  OV_ASSIGN(const u8 type, m.get(r, structure::kType));
  if (type >= structure_type::kTypes) return unported("sale of a structure of a type past the table", kOrderSite);
  const std::array<u32, 3> message = {s, kCitySale, 0};
  OV_TRY(ai_turn::city_message(m, message));
  OV_TRY(m.put(r, structure::kDismantleStart, 1));
  OV_TRY(m.put(r, structure::kStatus, kStatusSold));
  if (type != 9 && type != 12) {
    OV_TRY(m.set_u8(mm::kFlipCounter, kSaleEffectFrames));
    if (type == kUpgraded) OV_TRY(m.put(r, structure::kRuinPoints, kSaleTimerValue));
  }
  const u32 type_record = mm::kStructureTypes + structure_type::kSize * type;
  OV_ASSIGN(const u16 first, m.get(type_record, structure_type::kCosts.entry<0>()));
  OV_ASSIGN(const u16 second, m.get(type_record, structure_type::kCosts.entry<1>()));
  const u32 stock = mm::kPlayerStock + stock::kPlayerSize * player;
  for (const u32 at : kFirstCostCounters) OV_TRY(step_u16(m, stock + at, first / 2u));
  for (const u32 at : kSecondCostCounters) OV_TRY(step_u16(m, stock + at, second / 2u));
  return {};
}

Status upgrade_selected(MemoriaJogo& m, u8 player) {
  OV_ASSIGN(const u16 s, player::selected_structure(m, player));
  if (s == kNoStructure) return {};
  OV_ASSIGN(const u32 r, structure_record(s, kOrderSite));
  OV_ASSIGN(const u8 type, m.get(r, structure::kType));
  if (type != kUpgradable) return {};
  // "BagRetire" reads the value from edx and the code from ecx, which the
  // legacy call leaves at 0: the goods' code 20 goes in ebx, where it is not
  // read, so only an entry of code 0 holding 3 would leave the bag.
  OV_TRY(bags::retire(m, mm::kPlayerBags + offer_bags::kSize * player, kUpgradeGoods, 0));
  OV_TRY(m.put(r, structure::kType, kUpgraded));
  OV_TRY(m.put(r, structure::kDoorDirection, 0));
  return m.put(r, structure::kFlightDx, i16{kUpgraded});
}

Result<bool> resources(MemoriaJogo& m, u8 player, u16 a, u16 b, u16 c) {
  const u32 stock = mm::kPlayerStock + stock::kPlayerSize * player;
  OV_ASSIGN(const u16 first, m.get(stock + ov_core::stock::slot(1), ov_core::stock::kAmount));
  if (first < a) return false;
  OV_ASSIGN(const u16 second, m.get(stock + ov_core::stock::slot(2), ov_core::stock::kAmount));
  if (second < b) return false;
  OV_ASSIGN(const u16 third, m.get(stock + ov_core::stock::slot(0), ov_core::stock::kAmount));
  return third >= c;
}

Result<bool> wounded(MemoriaJogo& m, u32 record) {
  OV_ASSIGN(const u16 health, m.get(record, unit::kHitPoints));
  OV_ASSIGN(const u8 type, m.get(record, unit::kType));
  OV_ASSIGN(const u16 full, m.get(mm::unit_type_record(type), unit_type::kFullHitPoints));
  return health != full;
}

}  // namespace ov_core::player_orders
