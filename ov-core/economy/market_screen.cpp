// The market screen's tick at the start of every input pass of the local
// player: the game zones of a trade being opened, the wide screen of a trade
// being settled, and, while the screen is open, the scroll buttons and the
// animated number of the item last placed.
#include "economy/economy_routines.hpp"
#include "economy/market.hpp"
#include "services/core_routines.hpp"
#include "state/item_info_record.hpp"
#include "state/memory_map.hpp"

namespace ov_core::market {

namespace {

using memory::MemoriaJogo;

using economy::kPlayers;
constexpr u32 kButtonSize = 24;
constexpr u32 kItemTicks = 30;
constexpr u8 kModeUnit = 1;
constexpr u8 kModeResource = 2;

Status set_enabled(MemoriaJogo& mem, u32 first_button, bool on) {
  for (u32 b = first_button; b < first_button + 2; ++b) {
    OV_TRY(mem.set_u8(memory_map::kMarketButtons + kButtonSize * b, on ? 1 : 0));
  }
  return {};
}

// Whether the player's unit list has more than three kinds to scroll.
Result<bool> scrolls(const MemoriaJogo& mem, u32 p) {
  OV_ASSIGN(const u16 list, mem.u16(memory_map::kListMode + 2 * p));
  if (list != 1) return false;
  OV_ASSIGN(const u32 listed, count_on_sale(mem, p));
  return listed > 3;
}

// One item of the animated number: it lasts 30 ticks, or ends when the item
// leaves the table.
Status item_step(MemoriaJogo& mem, u8 mode, u32 item, u16 value) {
  if (value == 0) return {};
  constexpr u32 info = memory_map::kItemInfo;
  OV_ASSIGN(const u8 active, mem.get(info, item_info::kActive));
  OV_ASSIGN(const u8 taken_back, mem.get(info, item_info::kTakenBack));
  OV_ASSIGN(const u8 info_mode, mem.get(info, item_info::kMode));
  OV_ASSIGN(const u8 info_item, mem.get(info, item_info::kItem));
  if (active == 0 || taken_back != 0 || info_mode != mode || info_item != item) return {};
  OV_ASSIGN(const u8 tick, mem.get(info, item_info::kTick));
  const u8 next = static_cast<u8>(tick + 1);
  OV_TRY(mem.put(info, item_info::kTick, next));
  if (next <= kItemTicks) return {};
  for (const record::Field<u8> field :
       {item_info::kActive, item_info::kMode, item_info::kItem, item_info::kTick, item_info::kTakenBack})
    OV_TRY(mem.put(info, field, 0));
  return {};
}

Status number_tick(MemoriaJogo& mem, u32 e, u8 side) {
  OV_ASSIGN(const u8 table_side, mem.u8(memory_map::kTableSide + e));
  if (table_side != side) return {};
  const u32 table = (side == 0 ? memory_map::kOfferTable : memory_map::kDemandTable) + 2 * kKinds * e;
  for (u32 k = 0; k < kKinds; ++k) {
    OV_ASSIGN(const u16 v, mem.u16(table + 2 * k));
    OV_TRY(item_step(mem, kModeUnit, k, v));
  }
  const u32 goods = (side == 0 ? memory_map::kOfferResources : memory_map::kDemandResources) + 2 * kResources * e;
  for (u32 r = 0; r < kResources; ++r) {
    OV_ASSIGN(const u16 v, mem.u16(goods + 2 * r));
    OV_TRY(item_step(mem, kModeResource, r, v));
  }
  return {};
}

}  // namespace

Status display_tick(MemoriaJogo& mem) {
  OV_ASSIGN(const u8 local, mem.u8(memory_map::kLocalPlayer));
  // Only the four players with trade tables have a market screen.
  if (local >= kPlayers) return unported("MarcheDisplayTick local player outside the trade tables", kCounterMarket);
  OV_ASSIGN(const u8 state, mem.u8(memory_map::kTradeState + local));
  if (state == 1 || state == 2) {
    OV_TRY(core_routines::init_zone(mem, 1));
    return {};
  }
  if (state == 4) return mem.set_u16(memory_map::kScreenWidth, 800);
  if (state != 3) return {};
  // The opener's lists are the upper ones.
  OV_ASSIGN(const u8 opener_flag, mem.u8(memory_map::kOwnContact + local));
  OV_ASSIGN(const u8 partner, mem.u8(memory_map::kContactPlayer + local));
  if (partner >= kPlayers) return unported("MarcheDisplayTick partner outside the trade tables", kCounterMarket);
  const u32 e = opener_flag == 1 ? local : partner;
  if (e >= kPlayers) return unported("MarcheDisplayTick opener outside the trade tables", kCounterMarket);
  OV_ASSIGN(const bool own, scrolls(mem, local));
  OV_TRY(set_enabled(mem, local == e ? 3 : 5, own));
  OV_ASSIGN(const bool other, scrolls(mem, partner));
  OV_TRY(set_enabled(mem, local == e ? 5 : 3, other));
  OV_TRY(number_tick(mem, e, 0));
  OV_TRY(number_tick(mem, e, 1));
  OV_TRY(mem.set_u8(memory_map::kLastItemMode, 255));
  return mem.set_u8(memory_map::kLastItem, 255);
}

}  // namespace ov_core::market
