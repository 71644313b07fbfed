// The orders of a slot that ProcessInputGame carries out itself: repairing,
// selling and upgrading a structure.
#include <array>
#include <vector>

#include "ai/ai_turn.hpp"
#include "input/player_orders_internal.hpp"
#include "services/core_routines.hpp"
#include "state/codes.hpp"
#include "state/player.hpp"
#include "state/player_records.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "units/bags.hpp"
#include "units/spawn.hpp"
#include "units/unit_orders.hpp"

namespace ov_core::player_orders {

using namespace detail;

namespace {

namespace mm = memory_map;

constexpr u32 kRepairVoice = 19;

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
constexpr u8 kUpgradable = 15;  // the type an upgrade starts from
constexpr u8 kUpgraded = 20;    // and the type it gives
constexpr u8 kSaleEffectFrames = 20;
constexpr u32 kCitySale = 2;  // the city message of a sale

// Three goods of code 20 are meant to leave the player's bag for an upgrade.
constexpr u16 kUpgradeGoods = 3;

Status step_u16(MemoriaJogo& m, u32 address, u32 amount) {
  OV_ASSIGN(const u16 v, m.u16(address));
  return m.set_u16(address, static_cast<u16>(v + amount));
}

}  // namespace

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
    OV_TRY(unit_orders::send(m, u, r, cell, to_u8(UnitState::Repairing)));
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

}  // namespace ov_core::player_orders
