// The market screen: its tick at the start of every input pass of the local
// player (the game zones of a trade being opened, the wide screen of a trade
// being settled, and, while the screen is open, the scroll buttons and the
// animated number of the item last placed), and the pointer over the screen:
// dragging it, starting a waiting trade, placing and taking back items,
// switching and scrolling the lists, cancelling, submitting and accepting.
// Items are never changed here: the screen issues market orders in the name
// of the trade's opener.
#include "economy/economy_routines.hpp"
#include "economy/market.hpp"
#include "input/screen_steps.hpp"
#include "services/core_routines.hpp"
#include "state/codes.hpp"
#include "state/item_info_record.hpp"
#include "state/market_button_record.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"

namespace ov_core::market {

namespace {

using memory::MemoriaJogo;

using economy::kPlayers;
constexpr u8 kModeUnit = 1;
constexpr u8 kModeResource = 2;

// The scroll buttons come in pairs, up and down: 3 and 4 for the upper list, 5 and 6 for the
// lower. Both of a pair are switched together, so first_button is 3 or 5.
Status set_enabled(MemoriaJogo& mem, u32 first_button, bool on) {
  for (u32 b = first_button; b < first_button + 2; ++b) {
    OV_TRY(mem.put(market_button::at(memory_map::kMarketButtons, b), market_button::kEnabled, on ? 1 : 0));
  }
  return {};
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
  // number_tick offers all 26 kinds and 3 resources of a side; mode and item together let through
  // the one the record describes, since kind 1 and resource 1 share an index. An item taken back
  // is not counted.
  if (active == 0 || taken_back != 0 || info_mode != mode || info_item != item) return {};
  OV_ASSIGN(const u8 tick, mem.get(info, item_info::kTick));
  const u8 next = static_cast<u8>(tick + 1);
  OV_TRY(mem.put(info, item_info::kTick, next));
  // From 0 the tick reaches 30 after 30 steps and the number still runs; the step to 31 clears the
  // record. The side is left as it was.
  if (next <= kItemTicks) return {};
  for (const record::Field<u8> field :
       {item_info::kActive, item_info::kMode, item_info::kItem, item_info::kTick, item_info::kTakenBack})
    OV_TRY(mem.put(info, field, 0));
  return {};
}

}  // namespace

Result<bool> scrolls(const MemoriaJogo& mem, u32 p) {
  if (p >= kPlayers) return false;
  OV_ASSIGN(const u16 list, mem.u16(memory_map::kListMode + 2 * p));
  if (list != 1) return false;
  OV_ASSIGN(const u32 listed, count_on_sale(mem, p));
  return listed > 3;
}

Status number_tick(MemoriaJogo& mem, u32 e, u8 side) {
  OV_ASSIGN(const u8 table_side, mem.u8(memory_map::kTableSide + e));
  // display_tick asks for both sides in turn; the one that is not current ends here, so the record
  // gets at most one step per tick.
  if (table_side != side) return {};
  const u32 table = side == 0 ? offer_table(e) : demand_table(e);
  for (u32 k = 0; k < kKinds; ++k) {
    OV_ASSIGN(const u16 v, mem.u16(table + 2 * k));
    OV_TRY(item_step(mem, kModeUnit, k, v));
  }
  const u32 goods = side == 0 ? offer_goods(e) : demand_goods(e);
  for (u32 r = 0; r < kResources; ++r) {
    OV_ASSIGN(const u16 v, mem.u16(goods + 2 * r));
    OV_TRY(item_step(mem, kModeResource, r, v));
  }
  return {};
}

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
  // The opener's list uses buttons 3 and 4, the partner's 5 and 6. The local player's own list
  // therefore takes the pair at 3 when local opened the trade and the pair at 5 when not.
  OV_TRY(set_enabled(mem, local == e ? 3 : 5, own));
  OV_ASSIGN(const bool other, scrolls(mem, partner));
  OV_TRY(set_enabled(mem, local == e ? 5 : 3, other));
  OV_TRY(number_tick(mem, e, 0));
  OV_TRY(number_tick(mem, e, 1));
  // Cleared after both number steps; 255 is neither a mode nor an item, so marks left by an order
  // hold until this tick.
  OV_TRY(mem.set_u8(memory_map::kLastItemMode, 255));
  return mem.set_u8(memory_map::kLastItem, 255);
}

// --- The pointer over the screen ------------------------------------------------------

namespace {

// Where the screen issues its orders (the order slot keeps the issuing site).
constexpr u32 kCancelSite = 0x4672F9;
constexpr u32 kPlaceGoodsSite = 0x4669B1;
constexpr u32 kUpperGoodsRowSite = 0x466A04;
constexpr u32 kLowerGoodsRowSite = 0x466BA7;
constexpr u32 kPlaceUnitSite = 0x46358B;
constexpr u32 kUpperUnitsRowSite = 0x463610;
constexpr u32 kLowerUnitsRowSite = 0x4637D3;
constexpr u32 kScreenLogic = kCounterMarket;

constexpr u32 kZoneMarket = 26;
constexpr u32 kFirstButtonZone = 12;
constexpr u16 kDragCursor = 7691;
constexpr u32 kUpperY = 49;  // the lists' top, below the screen's top
constexpr u32 kLowerY = 218;
constexpr u32 kSnapshotBytes = 2 * kKinds * kPlayers;
constexpr u32 kMostItems = 6;  // different items on one side of a table

Status trade_player(u32 p, std::string_view what) {
  if (p >= kPlayers) return unported(what, kScreenLogic);
  return {};
}

Result<bool> left_released(const MemoriaJogo& mem) {
  OV_ASSIGN(const u8 released, mem.u8(memory_map::kLeftReleased));
  return released != 0;
}

Status issue(MemoriaJogo& mem, u32 a, OrderTag tag, std::array<u32, 4> words, u32 site) {
  OV_TRY(player::order(mem, a, tag, words, site));
  return {};
}

Status set_pressed(MemoriaJogo& mem, u32 b) {
  return mem.put(market_button::at(memory_map::kMarketButtons, b), market_button::kPressed, 1);
}

Result<bool> enabled(const MemoriaJogo& mem, u32 b) {
  OV_ASSIGN(const u8 on, mem.get(market_button::at(memory_map::kMarketButtons, b), market_button::kEnabled));
  return on != 0;
}

// One scroll button: when enabled, pressed, and the scroll word moved one step
// while it stays within [0, limit].
Status scroll_button(MemoriaJogo& mem, u32 b, u32 word, int step, i32 limit) {
  OV_ASSIGN(const bool on, enabled(mem, b));
  if (!on) return {};
  OV_TRY(set_pressed(mem, b));
  OV_ASSIGN(const u16 scroll, mem.u16(word));
  if (step < 0 && scroll > 0) return mem.set_u16(word, static_cast<u16>(scroll - 1));
  // The limit is signed and may be negative: with 2 kinds listed it is 2 - 3 = -1 and no step is
  // made. With 5 it is 2, so the last view starts at index 2 and shows indexes 2 to 4.
  if (step > 0 && static_cast<i32>(scroll) < limit) return mem.set_u16(word, static_cast<u16>(scroll + 1));
  return {};
}

Status set_list_mode(MemoriaJogo& mem, u32 p, u16 mode) { return mem.set_u16(memory_map::kListMode + 2 * p, mode); }

Status copy_block(MemoriaJogo& mem, u32 from, u32 to, u32 size) {
  OV_ASSIGN(const Bytes bytes, mem.read_copy(from, size));
  return mem.write(to, ByteView(bytes.data(), bytes.size()));
}

// The button zone z pressed with the left button, c the opener and u the other player.
Status press(MemoriaJogo& mem, u32 z, u32 c, u32 u) {
  // Zones 12 and 13 switch the opener's list, 19 and 20 the partner's; 15 to 18 are the scroll
  // buttons 3 to 6; 14 cancels, and 21 submits, then accepts.
  switch (z) {
    case 12:
    case 13:
      OV_TRY(set_list_mode(mem, c, z == 12 ? 1 : 2));
      // The pair stays off until the next display tick, which asks scrolls() about the new list.
      return set_enabled(mem, 3, false);
    case 14:
      OV_TRY(issue(mem, c, OrderTag::CancelDeal, {0, 0, 0, 0}, kCancelSite));
      OV_TRY(mem.set_u8(memory_map::kMarketScreenOpen, 0));
      return init_zone(mem);
    case 15:
      return scroll_button(mem, 3, memory_map::kUpperScroll, -1, 0);
    case 16: {
      OV_ASSIGN(const u32 listed, count_on_sale(mem, c));
      return scroll_button(mem, 4, memory_map::kUpperScroll, 1, static_cast<i32>(listed) - 3);
    }
    case 17:
      return scroll_button(mem, 5, memory_map::kLowerScroll, -1, 0);
    case 18: {
      OV_ASSIGN(const u32 listed, count_on_sale(mem, u));
      return scroll_button(mem, 6, memory_map::kLowerScroll, 1, static_cast<i32>(listed) - 3);
    }
    case 19:
    case 20: {
      OV_TRY(set_enabled(mem, 5, false));
      // The partner is read from memory and checked before it indexes the list modes: kNoPartner
      // is 255 and would write far behind them.
      OV_ASSIGN(const u8 partner, mem.u8(memory_map::kContactPlayer + c));
      OV_TRY(trade_player(partner, "CalculMarche list of a partner outside the trade tables"));
      return set_list_mode(mem, partner, z == 19 ? 1 : 2);
    }
    case 21: {
      OV_ASSIGN(const u8 submitted, mem.u8(memory_map::kSubmitted + c));
      // The first press just marks the deal as submitted, which closes the lower lists in
      // calcul_marche. A later press accepts from an acceptance of 100 on; below that it changes
      // nothing.
      if (submitted == 0) return mem.set_u8(memory_map::kSubmitted + c, 1);
      OV_ASSIGN(const u16 acceptance, mem.u16(memory_map::kAcceptance + 2 * c));
      if (acceptance < 100) return {};
      // Copied while the trade is still in state 3, so the snapshots hold the deal as it was
      // accepted, before state 4 begins. They cover the tables of all players, not just these two.
      OV_TRY(copy_block(mem, memory_map::kOfferTable, memory_map::kOfferSnapshot, kSnapshotBytes));
      OV_TRY(copy_block(mem, memory_map::kDemandTable, memory_map::kDemandSnapshot, kSnapshotBytes));
      OV_ASSIGN(const u8 partner, mem.u8(memory_map::kContactPlayer + c));
      OV_TRY(trade_player(partner, "CalculMarche acceptance with a partner outside the trade tables"));
      OV_TRY(mem.set_u8(memory_map::kTradeState + c, 4));
      OV_TRY(mem.set_u8(memory_map::kTradeState + partner, 4));
      return init_zone(mem);
    }
    default:
      return {};
  }
}

}  // namespace

Status init_zone(MemoriaJogo& mem) {
  OV_TRY(core_routines::init_zone(mem, 1));
  return {};
}

Status set_zone(MemoriaJogo& mem, u32 zone, u32 x1, u32 y1, u32 x2, u32 y2) {
  return core_routines::zone(mem, zone, x1, y1, x2, y2);
}

Status clear_zones(MemoriaJogo& mem) {
  for (u32 z = kFirstButtonZone; z < kFirstButtonZone + market_button::kCount; ++z)
    OV_TRY(set_zone(mem, z, 0, 0, 0, 0));
  return {};
}

Status recenter(MemoriaJogo& mem) {
  OV_ASSIGN(const i32 m, core_routines::panel(mem));
  struct Axis {
    u32 screen, size, origin, view, map;
  };
  static constexpr Axis kAxes[] = {{memory_map::kMarketX, memory_map::kMarketWidth, memory_map::kOriginX,
                                    memory_map::kViewWidth, memory_map::kMapWidth},
                                   {memory_map::kMarketY, memory_map::kMarketHeight, memory_map::kOriginY,
                                    memory_map::kViewHeight, memory_map::kMapHeight}};
  // The screen inside the view's margins.
  for (const Axis& axis : kAxes) {
    OV_ASSIGN(const u16 at, mem.u16(axis.screen));
    OV_ASSIGN(const u16 size, mem.u16(axis.size));
    OV_ASSIGN(const u16 view, mem.u16(axis.view));
    // The view is counted in tiles of 32 pixels, the screen in pixels. With 25 tiles and m = 40,
    // far is 760; a screen 300 wide at 500 would end at 802 with its 2 spare pixels and is put at
    // 760 - 302 = 458.
    const i32 far = 32 * static_cast<i32>(view) - m;
    if (static_cast<i32>(at) < m) {
      OV_TRY(mem.set_u16(axis.screen, static_cast<u16>(m)));
    } else if (static_cast<i32>(at) + size + 2 > far) {
      OV_TRY(mem.set_u16(axis.screen, static_cast<u16>(far - size - 2)));
    }
  }
  // The view inside the map.
  for (const Axis& axis : kAxes) {
    OV_ASSIGN(const u16 origin_at, mem.u16(axis.origin));
    OV_ASSIGN(const u16 view, mem.u16(axis.view));
    OV_ASSIGN(const u16 map, mem.u16(axis.map));
    // An origin of 80 with a view of 25 in a map of 100 is pulled back to 75. At exactly 75 the
    // same value is written again.
    if (static_cast<u32>(origin_at) + view >= map) OV_TRY(mem.set_u16(axis.origin, static_cast<u16>(map - view)));
  }
  return {};
}

Status set_pos(MemoriaJogo& mem, u32 x, u32 y) {
  OV_ASSIGN(const u16 dx, mem.u16(memory_map::kMarketDragX));
  OV_ASSIGN(const u16 dy, mem.u16(memory_map::kMarketDragY));
  // The drag words hold the screen's corner minus the pointer, as 16-bit values that wrap. With
  // the corner at 100 grabbed at 130 the word is 65506; the pointer at 150 gives 65656, cut to
  // 120, which is 150 - 30.
  const u16 sx = static_cast<u16>(x + dx);
  const u16 sy = static_cast<u16>(y + dy);
  // A set top bit means the corner went left of 0: pointer 10 with an offset of 65506 gives 65516,
  // which stands for -20 and is stored as 0. The next line does the same for the top.
  OV_TRY(mem.set_u16(memory_map::kMarketX, (sx & 0x8000) != 0 ? 0 : sx));
  OV_TRY(mem.set_u16(memory_map::kMarketY, (sy & 0x8000) != 0 ? 0 : sy));
  // Comes last because the margins still have to correct the raw position, a stored 0 included.
  return recenter(mem);
}

Result<bool> can_stock(const MemoriaJogo& mem, u32 g, u32 item, u32 mode) {
  OV_TRY(trade_player(g, "MarcheCanStock player outside the trade tables"));
  OV_ASSIGN(const u8 h, mem.u8(memory_map::kTableSide + g));
  u32 word = 0;
  if (mode == 1) {
    if (item >= kKinds) return unported("MarcheCanStock kind outside the tables", kScreenLogic);
    word = memory_map::kKindCounts + 2 * kKinds * g + 2 * item;
  } else {
    if (item >= kResources) return unported("MarcheCanStock resource outside the tables", kScreenLogic);
    word = (h == 1 ? demand_goods(g) : offer_goods(g)) + 2 * item;
  }
  OV_ASSIGN(const u16 w, mem.u16(word));
  if (w != 0) return true;
  const u32 table = h == 1 ? demand_table(g) : offer_table(g);
  const u32 goods = h == 1 ? demand_goods(g) : offer_goods(g);
  u8 n = 0;
  for (u32 k = 0; k < kKinds; ++k) {
    OV_ASSIGN(const u16 v, mem.u16(table + 2 * k));
    if (v != 0) ++n;
  }
  for (u32 r = 0; r < kResources; ++r) {
    OV_ASSIGN(const u16 v, mem.u16(goods + 2 * r));
    if (v != 0) ++n;
  }
  // n counts different items, not amounts: five units of one kind are one item. Four kinds and two
  // resources make 6, and a seventh item is turned down.
  return n < kMostItems;
}

namespace {

// The owner of a list: a, or a's partner for the lower list.
Result<u32> list_owner(const MemoriaJogo& mem, u32 a, bool lower) {
  // Both checks are needed: a indexes the contact words, and the partner found there is 255 when
  // the trade has none.
  OV_TRY(trade_player(a, "market list of a player outside the trade tables"));
  u32 g = a;
  if (lower) {
    OV_ASSIGN(const u8 partner, mem.u8(memory_map::kContactPlayer + a));
    g = partner;
  }
  OV_TRY(trade_player(g, "market list owner outside the trade tables"));
  return g;
}

// A click on a list item: placed (true) when the left button was released
// and g's side has room for it.
Result<bool> place(MemoriaJogo& mem, u32 a, u32 g, u32 mode, u32 item, u32 site) {
  OV_ASSIGN(const bool released, left_released(mem));
  if (!released) return false;
  OV_ASSIGN(const bool room, can_stock(mem, g, item, mode));
  if (!room) return false;
  OV_TRY(issue(mem, a, OrderTag::PlaceItem, {mode, item, 0, 0}, site));
  return true;
}

}  // namespace

Result<ScreenPoint> mouse(const MemoriaJogo& mem) {
  OV_ASSIGN(const u16 x, mem.u16(memory_map::kMouseX));
  OV_ASSIGN(const u16 y, mem.u16(memory_map::kMouseY));
  return ScreenPoint{x, y};
}

Result<ScreenPoint> screen_origin(const MemoriaJogo& mem) {
  OV_ASSIGN(const u16 x, mem.u16(memory_map::kMarketX));
  OV_ASSIGN(const u16 y, mem.u16(memory_map::kMarketY));
  return ScreenPoint{x, y};
}

// The edges do not count: with left 10 and w 56 the columns 11 to 65 are inside, so two boxes that
// share an edge cannot both be hit.
bool inside(const ScreenPoint& at, i32 left, i32 top, i32 w, i32 h) {
  return left < at.x && at.x < left + w && top < at.y && at.y < top + h;
}

// Slot 0 starts 39 pixels right of the screen's edge. With step 62, slot 2 starts at 62 * 2 + 39 =
// 163 and takes the columns 164 to 218.
bool in_slot(const ScreenPoint& at, const ScreenPoint& screen, u32 step, u32 slot, u32 y0) {
  return inside(at, screen.x + static_cast<i32>(step * slot) + 39, screen.y + static_cast<i32>(y0), 56, 48);
}

Status scroll_click(MemoriaJogo& mem, u32 a, OrderTag tag, u32 x0, u32 y1, u32 code) {
  OV_ASSIGN(const ScreenPoint at, mouse(mem));
  OV_ASSIGN(const ScreenPoint screen, screen_origin(mem));
  // The whole row, 180 x 24 from 40 pixels right of the screen's left edge.
  if (!inside(at, screen.x + 40, screen.y + static_cast<i32>(y1), 180, 24)) return {};
  OV_ASSIGN(const bool released, left_released(mem));
  if (!released) return {};
  // Cells are 30 pixels wide. With x0 = 40 the offsets 41 to 219 give the places 0 to 5, one for
  // each of the six items a side may hold. With x0 = 49 the offsets 41 to 48 give a small negative
  // number, which the division rounds to 0, so they count as the first cell. An empty place is
  // sent as well; take_back ignores it.
  const i16 item = static_cast<i16>((at.x - static_cast<i32>(x0) - screen.x) / 30);
  return issue(mem, a, tag, {static_cast<u16>(item), 0, 0, 0}, code);
}

Status pick_goods(MemoriaJogo& mem, u32 a, u32 y0, bool lower) {
  OV_ASSIGN(const u32 g, list_owner(mem, a, lower));
  OV_ASSIGN(const u8 side, mem.u8(memory_map::kTableSide + a));
  OV_ASSIGN(const ScreenPoint at, mouse(mem));
  OV_ASSIGN(const ScreenPoint screen, screen_origin(mem));
  u32 slot = 0;
  for (u32 r = 0; r < kResources; ++r) {
    // Side 1 lists all three resources; otherwise those with a zero word are left out and the rest
    // close up, because slot moves on just for a listed one. With words 0, 5 and 8, resource 1 is
    // in slot 0 and resource 2 in slot 1.
    if (side != 1) {
      OV_ASSIGN(const u16 word, mem.u16(memory_map::kGoodsWords + 2 * kResources * g + 2 * r));
      if (word == 0) continue;
    }
    const bool hit = in_slot(at, screen, 61, slot++, y0);
    if (!hit) continue;
    OV_ASSIGN(const bool placed, place(mem, a, g, 2, r, kPlaceGoodsSite));
    if (placed) break;
  }
  // The list and the row cannot both take one click: the upper list spans 49 to 97 and its row 111
  // to 135, the lower row 179 to 203 and its list 218 to 266.
  if (lower) return scroll_click(mem, a, OrderTag::TakeBackDemand, 40, 179, kLowerGoodsRowSite);
  return scroll_click(mem, a, OrderTag::TakeBackOffer, 40, 111, kUpperGoodsRowSite);
}

Status pick_units(MemoriaJogo& mem, u32 a, u32 y0, bool lower) {
  OV_ASSIGN(const u32 g, list_owner(mem, a, lower));
  OV_ASSIGN(const u16 scroll, mem.u16(lower ? memory_map::kLowerScroll : memory_map::kUpperScroll));
  OV_ASSIGN(const ScreenPoint at, mouse(mem));
  OV_ASSIGN(const ScreenPoint screen, screen_origin(mem));
  u32 listed = 0;
  for (u32 k = 0; k < kKinds; ++k) {
    // These kinds are left out of count_on_sale too. The scroll limit rests on that count, so both
    // must skip the same ones.
    if (k > 15 && k < 25) continue;
    OV_ASSIGN(const u8 on_sale, mem.u8(memory_map::kOnSale + kKinds * g + k));
    if (on_sale == 0) continue;
    const u32 index = listed++;
    // With scroll 1 and kinds 0, 3, 7 and 9 on sale, kind 0 lies above the view and kinds 3, 7 and
    // 9 fill slots 0, 1 and 2.
    if (index < scroll) continue;
    const u32 slot = index - scroll;
    if (slot > 2) break;
    if (!in_slot(at, screen, 62, slot, y0)) continue;
    OV_ASSIGN(const bool placed, place(mem, a, g, 1, k, kPlaceUnitSite));
    if (placed) break;
  }
  if (lower) return scroll_click(mem, a, OrderTag::TakeBackDemand, 49, 179, kLowerUnitsRowSite);
  return scroll_click(mem, a, OrderTag::TakeBackOffer, 40, 111, kUpperUnitsRowSite);
}

Status calcul_marche(MemoriaJogo& mem, u32 a) {
  OV_TRY(trade_player(a, "CalculMarche player outside the trade tables"));
  OV_ASSIGN(const u8 opener_flag, mem.u8(memory_map::kOwnContact + a));
  // The steps below work on the opener's tables, whichever of the two players has the pointer,
  // because the orders run in the opener's name.
  u32 o = a;
  if (opener_flag != 1) {
    OV_ASSIGN(const u8 partner, mem.u8(memory_map::kContactPlayer + a));
    // A trade that ended while the pointer rests where its screen was (the
    // zone stays until the zones are rebuilt) leaves nothing to handle.
    if (partner == kNoPartner) return {};
    o = partner;
  }
  OV_TRY(trade_player(o, "CalculMarche opener outside the trade tables"));
  OV_ASSIGN(const u8 state, mem.u8(memory_map::kTradeState + o));
  if (state == 1 || state == 2) {
    OV_ASSIGN(const bool released, left_released(mem));
    if (!released) return {};
    // A click outside zone 26 leaves the trade waiting.
    OV_ASSIGN(const u16 z, screen_steps::zone(mem));
    if (z != kZoneMarket) return {};
    OV_TRY(mem.set_u8(memory_map::kTradeState + o, 3));
    OV_TRY(mem.set_u8(memory_map::kTradeState + a, 3));
    OV_TRY(mem.set_u8(memory_map::kMarketScreenOpen, 1));
    return init_zone(mem);
  }
  if (state != 3) return {};
  const u32 c = o;
  OV_ASSIGN(const u8 u, mem.u8(memory_map::kContactPlayer + c));
  OV_ASSIGN(const ScreenPoint at, mouse(mem));
  OV_ASSIGN(const ScreenPoint screen, screen_origin(mem));
  OV_ASSIGN(const u16 height, mem.u16(memory_map::kMarketHeight));
  // Strictly below the middle is the demand side: with the screen at 100 and a height of 300, y =
  // 251 gives side 1 and y = 250 gives side 0. It is stored before the lists are handled because
  // pick_goods reads it.
  const u8 side = at.y > screen.y + (height >> 1) ? 1 : 0;
  OV_TRY(mem.set_u8(memory_map::kTableSide + c, side));
  if (side == 1) {
    OV_ASSIGN(const u8 submitted, mem.u8(memory_map::kSubmitted + c));
    // Once the deal is submitted, clicks in the lower list and its row have no effect; without a
    // partner there is no lower list to read.
    if (submitted == 0 && u != kNoPartner) {
      OV_TRY(trade_player(u, "CalculMarche partner outside the trade tables"));
      OV_ASSIGN(const u16 mode, mem.u16(memory_map::kListMode + 2 * u));
      if (mode == 2) OV_TRY(pick_goods(mem, c, kLowerY, true));
      if (mode == 1) OV_TRY(pick_units(mem, c, kLowerY, true));
    }
  } else {
    OV_ASSIGN(const u16 mode, mem.u16(memory_map::kListMode + 2 * c));
    if (mode == 2) OV_TRY(pick_goods(mem, c, kUpperY, false));
    if (mode == 1) OV_TRY(pick_units(mem, c, kUpperY, false));
  }
  // Button places are relative to the screen's corner, which a drag may just have moved, so the
  // ten zones are laid out anew on each pass.
  for (u32 b = 0; b < market_button::kCount; ++b) {
    const u32 rec = market_button::at(memory_map::kMarketButtons, b);
    OV_ASSIGN(const u32 zone, mem.get(rec, market_button::kZone));
    OV_ASSIGN(const u32 bx, mem.get(rec, market_button::kX));
    OV_ASSIGN(const u32 by, mem.get(rec, market_button::kY));
    OV_ASSIGN(const u32 bw, mem.get(rec, market_button::kWidth));
    OV_ASSIGN(const u32 bh, mem.get(rec, market_button::kHeight));
    const u16 x1 = static_cast<u16>(static_cast<u32>(screen.x) + bx);
    const u16 y1 = static_cast<u16>(static_cast<u32>(screen.y) + by);
    OV_TRY(set_zone(mem, zone, x1, y1, static_cast<u16>(x1 + bw), static_cast<u16>(y1 + bh)));
  }
  // The zone is looked up while the button zones stand: before the loop they would be missing, and
  // after clear_zones they are gone again.
  OV_ASSIGN(const u16 z, screen_steps::zone(mem));
  OV_ASSIGN(const bool released, left_released(mem));
  if (released) OV_TRY(press(mem, z, c, u));
  // Cleared after a press that closed the screen as well, so the button rectangles do not outlast
  // this pass.
  return clear_zones(mem);
}

Status input_zone(MemoriaJogo& mem, u32 a) {
  OV_ASSIGN(const u8 right, mem.u8(memory_map::kRightDown));
  if (right == 0) {
    // Letting go of the right button ends the drag, so the next hold records a new grip point.
    OV_TRY(mem.set_u8(memory_map::kMarketDragRight, 0));
    return calcul_marche(mem, a);
  }
  OV_TRY(mem.set_u16(memory_map::kCursorShape, kDragCursor));
  OV_ASSIGN(const u8 dragging, mem.u8(memory_map::kMarketDragRight));
  OV_ASSIGN(const ScreenPoint at, mouse(mem));
  // The first pass with the button down records the grip below; further passes move the screen by
  // it, then rebuild the zones for the new position.
  if (dragging != 0) {
    OV_TRY(set_pos(mem, static_cast<u32>(at.x), static_cast<u32>(at.y)));
    OV_TRY(init_zone(mem));
    return calcul_marche(mem, a);
  }
  OV_ASSIGN(const ScreenPoint screen, screen_origin(mem));
  OV_TRY(mem.set_u8(memory_map::kMarketDragRight, 1));
  // Measured before the screen moves, so the grabbed point stays under the pointer. A negative
  // difference wraps here, and the addition in set_pos wraps it back.
  OV_TRY(mem.set_u16(memory_map::kMarketDragX, static_cast<u16>(screen.x - at.x)));
  OV_TRY(mem.set_u16(memory_map::kMarketDragY, static_cast<u16>(screen.y - at.y)));
  return calcul_marche(mem, a);
}

}  // namespace ov_core::market
