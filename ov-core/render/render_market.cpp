// The market panel of the local player's trade: the waiting animation while a
// trade waits to be started, the delivery dial while an accepted deal waits,
// and during negotiation the whole market screen — the window, both players'
// unit and goods lists, the opener's offer and demand rows in half-size icons
// with the animated number of the item last placed, the partner's and its
// allies' markers, the submit button, the acceptance bar and the button under
// the pointer. Also the three drawing primitives only the market uses: the
// half-size paste, the shaded paste with its own clip flag and the framed
// number box.
#include <algorithm>
#include <string>

#include "data/text.hpp"
#include "economy/economy_routines.hpp"
#include "economy/market.hpp"
#include "render/drawer_addresses.hpp"
#include "render/render.hpp"
#include "render/render_internal.hpp"
#include "render/render_panel.hpp"
#include "render/render_text.hpp"
#include "state/item_info_record.hpp"
#include "state/market_button_record.hpp"
#include "state/memory_map.hpp"
#include "state/player_records.hpp"
#include "state/screen_records.hpp"
#include "state/unit_record.hpp"

namespace ov_core::render {

namespace mm = memory_map;

namespace {

using panel::paste;

// The first two addresses go out with the half-size paste's observe call; the last two are carried
// by the stops raised when a pixel or the number box would leave the surface.
constexpr u32 kHalfPaste = 0x45B164;
constexpr u32 kHalfPasteLit = 0x45B074;
constexpr u32 kHalfOutside = 0x45B1E1;
constexpr u32 kNumberBoxOutside = 0x45A3D5;

constexpr u32 kNumberFont = 1;
constexpr u32 kMarketFrameColour = 1;

// Market sprites.
constexpr u32 kWaiting = 12029;        // + frame counter mod 32
// Starts where the figure's 32 frames end (12029 + 32), so figure and shadow take the same frame
// offset and stay in step.
constexpr u32 kWaitingShadow = 12061;  // + frame counter mod 32
constexpr u32 kDial = 7755;            // + proposal counter
constexpr u32 kMarketDialShadow = 7788;
constexpr u32 kWindow = 11000;
constexpr u32 kUnitsButton = 11001;
constexpr u32 kGoodsButton = 11002;
constexpr u32 kBackLit = 11003;
constexpr u32 kOnLit = 11004;
constexpr u32 kCancelLit = 11005;
// Counters 0 to 16 stay below kSubmitOpen; 17 would already select that sprite.
constexpr u32 kSubmitCounting = 11008;  // + market counter
constexpr u32 kSubmitOpen = 11025;
constexpr u32 kSubmitAccepted = 11026;
constexpr u32 kMarker = 11027;  // the partner and ally markers: 11027 + half-rate counter mod 8 over it
constexpr u32 kResourceIcon = 10736;
constexpr u32 kEmptyColour = 42;

using economy::kPlayers;
using market::kItemTicks;
using market::kKinds;
using market::kResources;
// Stored as the hover value when a text stands alone, as for a button or a list entry; row items
// store their count instead.
constexpr u16 kMarketNoNumber = 0xFFFF;

// The icon of unit kind k; kind 25 has its own.
constexpr u32 kind_icon(u32 k) { return k == 25 ? 10721 : 10703 + k; }

// The panel writes neither the pointer nor the screen's place: the image's are the frame's.
using market::ScreenPoint;

// The opener of p's trade: p itself, or p's partner.
Result<u32> market_side(const Context& c, u32 p) {
  // Callers use the result directly as an index into the per-player tables, so both the player and
  // the partner byte are checked against kPlayers before they are used that way.
  if (p >= kPlayers) return invalid("market panel player outside the trade tables");
  OV_ASSIGN(const u8 opener, c.u8(mm::kOwnContact + p));
  if (opener == 1) return p;
  OV_ASSIGN(const u8 partner, c.u8(mm::kContactPlayer + p));
  if (partner >= kPlayers) return invalid("market panel opener outside the trade tables");
  return u32{partner};
}

// Sets the hover text and its number. The old text must be read before the new one is stored,
// because the comparison drives the dwell counter: a changed text puts it at the limit at once,
// while an unchanged text raises it by one per call and only while it is below the limit.
Status set_info(Context& c, u32 text, u16 number) {
  OV_ASSIGN(const u32 current, c.u32(mm::kHoverText));
  OV_ASSIGN(const u16 threshold, c.u16(mm::kDwellLimit));
  if (text == current) {
    OV_ASSIGN(const u16 count, c.u16(mm::kDwellCount));
    if (count < threshold) OV_TRY(c.put_u16("info_aide_compteur_u16", mm::kDwellCount, static_cast<u16>(count + 1)));
  } else {
    OV_TRY(c.put_u16("info_aide_compteur_u16", mm::kDwellCount, threshold));
  }
  OV_TRY(c.put_u32("info_aide_u32", mm::kHoverText, text));
  return c.put_u16("info_aide_nombre_u16", mm::kHoverValue, number);
}

// A filled box over the whole screen, whatever the clip rectangle.
Status whole_screen_box(Context& c, i32 x0, i32 y0, i32 x1, i32 y1, u32 colour) {
  // The result is held back instead of passed on with OV_TRY, so that the caller's clip rectangle
  // is restored even when the fill fails.
  const Clip kept = c.clip();
  c.set_clip_rect(Clip{});
  const Status drawn = c.filled(x0, y0, x1, y1, colour);
  c.set_clip_rect(kept);
  return drawn;
}

// A button's place relative to the window's origin, with its size; callers add the screen origin
// before drawing or hit testing.
struct Button {
  i32 x = 0, y = 0, w = 0, h = 0;
};

// The record's fields are narrowed to signed 16 bits, so a stored 0xFFF6 becomes -10, an offset to
// the left of or above the origin.
Result<Button> market_button_at(const Context& c, u32 b) {
  const u32 rec = market_button::at(mm::kMarketButtons, b);
  OV_ASSIGN(const u32 x, c.get(rec, market_button::kX));
  OV_ASSIGN(const u32 y, c.get(rec, market_button::kY));
  OV_ASSIGN(const u32 w, c.get(rec, market_button::kWidth));
  OV_ASSIGN(const u32 h, c.get(rec, market_button::kHeight));
  return Button{static_cast<i16>(x), static_cast<i16>(y), static_cast<i16>(w), static_cast<i16>(h)};
}

// Keeps the low 16 bits of the counter. The wrap at 65536 does not disturb the marker animation,
// since 65536 is a multiple of its 8 frames.
Result<u16> market_half_rate(const Context& c) {
  OV_ASSIGN(const u32 counter, c.u32(mm::kFrameCounter2));
  return static_cast<u16>(counter);
}

// The item last placed. Mode 1 makes item a unit kind and mode 2 a resource; side is compared with
// the list number, 0 upper and 1 lower.
struct LastItem {
  u8 mode = 0;
  u8 item = 0;
  u8 side = 0;
};

Result<LastItem> last_item(const Context& c) {
  OV_ASSIGN(const u8 mode, c.u8(mm::kLastItemMode));
  OV_ASSIGN(const u8 item, c.u8(mm::kLastItem));
  OV_ASSIGN(const u8 side, c.u8(mm::kLastItemSide));
  return LastItem{mode, item, side};
}

// 255 matches neither mode 1 nor mode 2, so nothing is highlighted afterwards. The side byte keeps
// its old value and means nothing until a mode is set again.
Status clear_last_item(Context& c) {
  OV_TRY(c.put_u8("market_byte", mm::kLastItemMode, 255));
  return c.put_u8("market_byte", mm::kLastItem, 255);
}

// The unit list of q (n: 0 upper, 1 lower).
Status persons(Context& c, const ScreenPoint& at, u32 q, i32 y0, u32 n) {
  // Units show only in list mode 1 and goods only in mode 2, so the caller can call both functions
  // for a player and at most one of them draws.
  OV_ASSIGN(const u16 mode, c.u16(mm::kListMode + 2 * q));
  if (mode != 1) return {};
  const i32 top = at.y + y0;
  OV_ASSIGN(const Button button, market_button_at(c, n == 0 ? 0 : 7));
  OV_TRY(paste(c, at.x + button.x, at.y + button.y, kUnitsButton));
  OV_ASSIGN(const u16 scroll, c.u16(n == 0 ? mm::kUpperScroll : mm::kLowerScroll));
  OV_ASSIGN(const LastItem last, last_item(c));
  OV_ASSIGN(const ScreenPoint mouse, market::mouse(c.image()));
  u32 listed = 0;
  u32 drawn = 0;
  for (u32 k = 0; k < kKinds && drawn < 3; ++k) {
    OV_ASSIGN(const u16 count, c.u16(mm::kKindCounts + 2 * kKinds * q + 2 * k));
    if (count == 0) continue;
    // Scroll counts kinds in stock, not kind numbers. With kinds 0, 3, 5 and 9 in stock and a
    // scroll of 2, kinds 0 and 3 are passed over, and 5 and 9 take slots 0 and 1.
    if (listed++ < scroll) continue;
    const i32 d = static_cast<i32>(drawn++);
    OV_TRY(c.bob(at.x + 61 * d + 39, top, kind_icon(k), 0, 1, q));
    if (last.mode == 1 && last.item == k && last.side == n) OV_TRY(c.shade(at.x + 62 * d + 39, top, 10703 + k, 1, 0));
    if (market::in_slot(mouse, at, 62, static_cast<u32>(d), static_cast<u32>(y0)))
      OV_TRY(set_info(c, mm::unit_type_record(k) + unit_type::kName, kMarketNoNumber));
  }
  // Covers the slots left over, so the list fills three places whatever is in stock: with one unit
  // drawn, boxes go to offsets 100 and 161.
  for (u32 d = drawn; d < 3; ++d) {
    const i32 x = at.x + 61 * static_cast<i32>(d) + 39;
    OV_TRY(whole_screen_box(c, x, top, x + 55, top + 47, kEmptyColour));
  }
  return {};
}

// The goods list of q.
Status goods(Context& c, const ScreenPoint& at, u32 q, i32 y0, u32 n) {
  OV_ASSIGN(const u16 mode, c.u16(mm::kListMode + 2 * q));
  if (mode != 2) return {};
  const i32 top = at.y + y0;
  OV_ASSIGN(const Button button, market_button_at(c, n == 0 ? 1 : 8));
  OV_TRY(paste(c, at.x + button.x, at.y + button.y, kGoodsButton));
  OV_ASSIGN(const u8 side, c.u8(mm::kTableSide + q));
  OV_ASSIGN(const LastItem last, last_item(c));
  i32 shown = 0;
  for (u32 r = 0; r < kResources; ++r) {
    OV_ASSIGN(const u16 v, c.u16(mm::kGoodsWords + 2 * kResources * q + 2 * r));
    // With table side 0 only goods with a nonzero word are listed, with side 1 all of them, and
    // with a higher side none. Listed goods close up to the left, because shown grows only for
    // those drawn.
    if (!((v == 0 && side == 1) || (v != 0 && side <= 1))) continue;
    const i32 x = at.x + 61 * shown++ + 39;
    OV_TRY(paste(c, x, top, kResourceIcon + r));
    if (last.mode == 2 && last.item == r && last.side == n) OV_TRY(c.shade(x, top, kResourceIcon + r, 1, 0));
  }
  return {};
}

// The animated number over a row item.
Status info_number(Context& c, i32 x, i32 y, u8 mode, u32 item, u32 number, bool dimmed) {
  constexpr u32 info = mm::kItemInfo;
  // Draws the number box only for the one item the info record names, while the record is active
  // and not taken back and the row is not dimmed. The other row items leave the record untouched.
  OV_ASSIGN(const u8 active, c.get(info, item_info::kActive));
  OV_ASSIGN(const u8 taken_back, c.get(info, item_info::kTakenBack));
  OV_ASSIGN(const u8 info_mode, c.get(info, item_info::kMode));
  OV_ASSIGN(const u8 info_item, c.get(info, item_info::kItem));
  if (active == 0 || taken_back != 0 || info_mode != mode || info_item != item || dimmed) return {};
  OV_TRY(c.number_box(x, y, number));
  OV_ASSIGN(const u8 tick, c.get(info, item_info::kTick));
  // The tick advances only when the box is drawn, so the animation's length is counted in drawn
  // frames. From tick 0 the box appears kItemTicks + 1 times; the last of these clears the record.
  const u8 next = static_cast<u8>(tick + 1);
  OV_TRY(c.put_u8("market_byte", info + item_info::kTick.offset, next));
  if (next <= kItemTicks) return {};
  for (const record::Field<u8> field :
       {item_info::kActive, item_info::kMode, item_info::kItem, item_info::kTick, item_info::kTakenBack})
    OV_TRY(c.put_u8("market_byte", info + field.offset, 0));
  return {};
}

// A row of s's deal (n: 0 offer, 1 demand).
Status miniatures(Context& c, const ScreenPoint& at, u32 s, i32 y0, u32 table, u32 triple, u32 n) {
  const i32 top = at.y + y0;
  OV_ASSIGN(const u8 side, c.u8(mm::kTableSide + s));
  // Only the row matching the table side of s is live; the other one shows no animated number and
  // does not use up the last placed item.
  const bool dimmed = side != n;
  OV_ASSIGN(const ScreenPoint mouse, market::mouse(c.image()));
  const auto hovered = [&](i32 x) { return market::inside(mouse, x, top, 37, 24); };
  i32 slot = 0;
  for (u32 k = 0; k < kKinds; ++k) {
    OV_ASSIGN(const u16 count, c.u16(table + 2 * k));
    if (count == 0) continue;
    const i32 x = at.x + 30 * slot + 40;
    // Units in the offer row are pasted through the lighting table, those in the demand row in
    // their plain colours.
    OV_TRY(c.half(x, top, kind_icon(k), n == 0 ? 1 : 0));
    // Read again for each item because clear_last_item may have changed the bytes earlier in this
    // same loop.
    OV_ASSIGN(const LastItem last, last_item(c));
    if (last.mode == 1 && side == n && last.item == k) OV_TRY(clear_last_item(c));
    OV_TRY(info_number(c, x, top, 1, k, count, dimmed));
    if (hovered(x)) OV_TRY(set_info(c, mm::unit_type_record(k) + unit_type::kName, count));
    ++slot;
  }
  for (u32 r = 0; r < kResources; ++r) {
    OV_ASSIGN(const u16 v, c.u16(triple + 2 * r));
    if (v == 0) continue;
    const i32 x = at.x + 30 * slot + 40;
    OV_TRY(c.half(x, top, kResourceIcon + r, 0));
    OV_ASSIGN(const LastItem last, last_item(c));
    if (last.mode == 2 && side == n && last.item == r) {
      // Pastes the lit version over the plain one, then clears the mark, so the flash of newly
      // placed goods lasts a single frame.
      OV_TRY(c.half(x, top, kResourceIcon + r, 1));
      OV_TRY(clear_last_item(c));
    }
    OV_TRY(info_number(c, x, top, 2, r, v, dimmed));
    if (hovered(x)) {
      OV_ASSIGN(const u32 text, text::get(c.image(), 40 + r));
      OV_TRY(set_info(c, text, v));
    }
    ++slot;
  }
  // Fills up a row of six places: two items leave boxes at offsets 100, 130, 160 and 190. With six
  // or more items the loop does not run.
  for (i32 j = slot; j <= 5; ++j) {
    const i32 x = at.x + 30 * j + 40;
    OV_TRY(whole_screen_box(c, x, top, x + 27, top + 23, kEmptyColour));
  }
  return {};
}

// A marker in player q's colours over its plain frame.
Status player_marker(Context& c, i32 x, i32 y, u32 q) {
  OV_ASSIGN(const u16 half, market_half_rate(c));
  OV_TRY(paste(c, x, y, kMarker));
  return c.bob(x, y, kMarker + half % 8, 0, 1, q);
}

Status alliance(Context& c, const ScreenPoint& at, u32 p) {
  OV_ASSIGN(const u8 t, c.u8(mm::kContactPlayer + p));
  // Also covers 255, which stands for no partner; without this the record offset below would be
  // taken from a meaningless index.
  if (t > 4) return {};
  OV_ASSIGN(const u32 records, c.u32(mm::kPlayerRecordsCurrent));
  OV_ASSIGN(const u8 mask, c.get(records + alliance::kSize * t, alliance::kAllies));
  i32 j = 0;
  for (u32 i = 0; i < 4; ++i) {
    // Bit i of the partner's mask marks player i as an ally, and the partner itself is passed
    // over. With partner 1 and mask 0b1011, players 0 and 3 are drawn at offsets 150 and 172.
    if (i == t || (mask & (1u << i)) == 0) continue;
    OV_TRY(player_marker(c, at.x + 150 + 22 * j, at.y + 150, i));
    ++j;
  }
  return {};
}

// The button under the pointer: its highlight and its text.
Status icon_under_cursor(Context& c, const ScreenPoint& at) {
  Button buttons[market_button::kCount];
  for (u32 b = 0; b < market_button::kCount; ++b) {
    OV_ASSIGN(const Button button, market_button_at(c, b));
    buttons[b] = button;
  }
  OV_ASSIGN(const ScreenPoint mouse, market::mouse(c.image()));
  OV_ASSIGN(const u16 first, c.u16(mm::kZoneFirst));
  OV_ASSIGN(const u16 last, c.u16(mm::kZoneLast));
  i32 found = -1;
  // Walks the active zones in order and stops at the first one holding the pointer, edges
  // included, so a lower zone number wins where zones overlap. If first is above last, nothing is
  // found.
  for (u32 z = first; z <= last; ++z) {
    i32 left = 0, top = 0, right = 0, bottom = 0;
    // Zones 12 to 21 are buttons 0 to 9. Their rectangles are built from the window's current
    // origin, while the other zones use the stored screen rectangles as they are.
    if (z >= 12 && z <= 21) {
      const Button& b = buttons[z - 12];
      left = static_cast<i16>(at.x + b.x);
      top = static_cast<i16>(at.y + b.y);
      right = static_cast<i16>(at.x + b.x + b.w);
      bottom = static_cast<i16>(at.y + b.y + b.h);
    } else {
      const u32 rect = mm::kZones + zone::kSize * z;
      OV_ASSIGN(const u32 l, c.get(rect, zone::kLeft));
      OV_ASSIGN(const u32 t, c.get(rect, zone::kTop));
      OV_ASSIGN(const u32 r, c.get(rect, zone::kRight));
      OV_ASSIGN(const u32 b, c.get(rect, zone::kBottom));
      left = static_cast<i32>(l);
      top = static_cast<i32>(t);
      right = static_cast<i32>(r);
      bottom = static_cast<i32>(b);
    }
    if (left <= mouse.x && mouse.x <= right && top <= mouse.y && mouse.y <= bottom) {
      found = static_cast<i32>(z);
      break;
    }
  }
  struct Row {
    i32 zone;
    u32 sprite;  // 0: no highlight
    u32 gate;    // the enabled byte that gates the button, 0 none
    u32 message;
  };
  // The gate is a button index, and 0 can mean none because button 0 is never gated here. Zone 16
  // is button 4, gated by its own enabled byte. Zone 21, the submit button, has no row, so
  // pointing at it changes nothing.
  static constexpr Row kRows[] = {
      {12, 0, 0, 112},      {19, 0, 0, 112},          {13, 0, 0, 113},
      {20, 0, 0, 113},      {14, kCancelLit, 0, 108}, {15, kBackLit, 3, 106},
      {16, kOnLit, 4, 107}, {17, kBackLit, 5, 106},   {18, kOnLit, 6, 107},
  };
  for (const Row& row : kRows) {
    if (row.zone != found) continue;
    if (row.gate != 0) {
      OV_ASSIGN(const u8 on, c.get(market_button::at(mm::kMarketButtons, row.gate), market_button::kEnabled));
      // A disabled scroll button gets neither highlight nor text, and the hover text already
      // stored stays as it was.
      if (on == 0) return {};
    }
    const Button& b = buttons[row.zone - 12];
    if (row.sprite != 0) OV_TRY(paste(c, at.x + b.x, at.y + b.y, row.sprite));
    OV_ASSIGN(const u32 text, text::get(c.image(), row.message));
    return set_info(c, text, kMarketNoNumber);
  }
  return {};
}

// Switches a pair of neighbouring scroll buttons, 3 and 4 for the upper list or 5 and 6 for the
// lower. icon_under_cursor reads these bytes as its gates, so they must be written before it runs.
Status enable_scrolls(Context& c, u32 first, bool on) {
  for (u32 b = first; b < first + 2; ++b)
    OV_TRY(
        c.put_u8("market_byte", market_button::at(mm::kMarketButtons, b) + market_button::kEnabled.offset, on ? 1 : 0));
  return {};
}

// Draws the screen from the opener's view: s is the opener and takes the upper list, its partner
// the lower, whichever of them is the local player p. Later pastes lie over earlier ones, so the
// window comes first and the button highlight last.
Status market_screen(Context& c, u32 p) {
  OV_ASSIGN(const u32 s, market_side(c, p));
  // The panel writes neither list modes nor on-sale flags: the image's are the frame's.
  OV_ASSIGN(const bool f1, market::scrolls(c.image(), p));
  // p's scroll state goes to the upper pair when p is the opener and to the lower pair otherwise;
  // the partner's state takes the other pair.
  OV_TRY(enable_scrolls(c, p == s ? 3 : 5, f1));
  OV_ASSIGN(const u8 t, c.u8(mm::kContactPlayer + p));
  OV_ASSIGN(const bool f2, market::scrolls(c.image(), t));
  OV_TRY(enable_scrolls(c, p == s ? 5 : 3, f2));
  OV_ASSIGN(const ScreenPoint at, market::screen_origin(c.image()));
  OV_TRY(paste(c, at.x, at.y, kWindow));
  OV_TRY(persons(c, at, s, 49, 0));
  OV_TRY(goods(c, at, s, 49, 0));
  OV_ASSIGN(const u8 t2, c.u8(mm::kContactPlayer + s));
  // 255 means no partner and just leaves the lower list out; another value outside the tables is
  // an error.
  if (t2 != 255) {
    if (t2 >= kPlayers) return invalid("market panel partner outside the trade tables");
    OV_TRY(persons(c, at, t2, 218, 1));
    OV_TRY(goods(c, at, t2, 218, 1));
  }
  OV_TRY(miniatures(c, at, s, 111, market::offer_table(s), market::offer_goods(s), 0));
  OV_TRY(miniatures(c, at, s, 179, market::demand_table(s), market::demand_goods(s), 1));
  // The lists have already used the mark for their highlights. Clearing it here as well ends it
  // after one frame even when neither row held the item.
  OV_TRY(clear_last_item(c));
  OV_TRY(alliance(c, at, p));
  if (t != 255) OV_TRY(player_marker(c, at.x + 44, at.y + 150, t));
  OV_ASSIGN(const Button submit, market_button_at(c, 9));
  // Applies the opener lookup to s itself: u is s when its own opener byte is 1, otherwise its
  // partner. The submit flag and counter below come from u, acceptance and the bar from s.
  OV_ASSIGN(const u32 u, market_side(c, s));
  OV_ASSIGN(const u8 submitted_u, c.u8(mm::kSubmitted + u));
  OV_ASSIGN(const u16 acceptance, c.u16(mm::kAcceptance + 2 * s));
  if (submitted_u != 0) {
    OV_ASSIGN(const u16 counter, c.u16(mm::kMarketCount + 2 * u));
    OV_TRY(paste(c, at.x + submit.x, at.y + submit.y, kSubmitCounting + counter));
    // Laid over the counting sprite rather than replacing it, so the order of the two pastes
    // matters.
    if (acceptance >= 100) OV_TRY(paste(c, at.x + submit.x, at.y + submit.y, kSubmitAccepted));
  } else {
    OV_TRY(paste(c, at.x + submit.x, at.y + submit.y, kSubmitOpen));
  }
  OV_ASSIGN(const u8 submitted_s, c.u8(mm::kSubmitted + s));
  if (submitted_s != 0) {
    // Scales acceptance to 84 pixels, growing upward from offset 200. Acceptance 36 gives 30 and
    // colour 145, 50 gives 42 and colour 180, 79 gives 66 and colour 48; 200 gives 168, which is
    // cut to 84.
    const i32 h = acceptance * 84 / 100;
    const i32 bar = std::min(h, 84);
    const u32 colour = h < 31 ? 145 : h < 66 ? 180 : 48;
    OV_TRY(whole_screen_box(c, at.x + 253, at.y + 200 - bar, at.x + 263, at.y + 200, colour));
  }
  return icon_under_cursor(c, at);
}

}  // namespace

// Pastes a sprite at half size by keeping every second position of every second row, through the
// lighting table when lit is set. It does not consult the clip rectangle; a write beyond the
// surface's ends is a stop.
Status Context::half(i32 x, i32 y, ov_core::u32 id, ov_core::u32 lit) {
  observe(lit != 0 ? "PasteBlocCmpHalfEclair" : "PasteBlocCmpHalf", lit != 0 ? kHalfPasteLit : kHalfPaste,
          {static_cast<ov_core::u32>(x), static_cast<ov_core::u32>(y), id});
  if (id == 0) return invalid("sprite ID outside original catalog");
  OV_ASSIGN(const render_assets::Sprite* s, sprite(id));
  const i64 w = s->width;
  const i64 h = s->height;
  // Takes the position from the end of one written row to the start of the next: at width 56, 28
  // pixels and a step of 772 make one surface line of 800.
  const i64 step = 800 - w / 2;
  const ov_core::u8* lighting = assets_->lighting().data();
  ov_core::u8* surface = renderer_->surface_.data();
  i64 p = i64{y} * 800 + x;
  // The opaque pixels in raster order, laid over the box positions in raster order.
  ov_core::u32 row = 0, col = 0;
  // Transparent pixels are skipped without using up a box position, so later pixels move forward.
  // With width 4 and only the first pixel transparent, columns 1 and 3 of row 0 land in the first
  // two written places.
  const auto next = [&](ov_core::u8& colour) {
    while (row < s->height) {
      const ov_core::u32 r = row, cl = col;
      if (++col == s->width) {
        col = 0;
        ++row;
      }
      if (s->mask_row(r)[cl] != 0) {
        colour = s->colour_row(r)[cl];
        return true;
      }
    }
    return false;
  };
  for (i64 i = 0; i < h; ++i) {
    for (i64 j = 0; j < w; ++j) {
      ov_core::u8 colour = 0;
      // Running out of opaque pixels is the normal end for a sprite with transparent parts, not an
      // error. The call must come before the parity test, since skipped positions consume a pixel
      // too.
      if (!next(colour)) return {};
      if (i % 2 != 0 || j % 2 != 0) continue;
      // Tested for each pixel, so a stop leaves those already written on the surface. The signed
      // 64-bit position lets a negative y show up as a negative value here.
      if (p < 0 || p >= static_cast<i64>(kSurfaceSize)) return stop(kHalfOutside, "PasteBlocCmpHalf outside surface");
      surface[p] = lit != 0 ? lighting[colour] : colour;
      ++p;
    }
    if (i % 2 == 0) p += step;
  }
  return {};
}

// Only bit 0 of light and of clipped counts. Light picks raster mode 2 over mode 1; without the
// clip flag the sprite is drawn against a default Clip instead of the current one.
Status Context::shade(i32 x, i32 y, ov_core::u32 id, ov_core::u32 light, ov_core::u32 clipped) {
  const bool lit = (light & 1) != 0;
  observe(lit ? "PasteEclairCmp" : "PasteOmbreCmp", lit ? kPasteEclairCmp : kPasteOmbreCmp,
          {static_cast<ov_core::u32>(x), static_cast<ov_core::u32>(y), id, clipped});
  return raster(id, x, y, lit ? 2 : 1, 0, (clipped & 1) != 0 ? clip_ : Clip{});
}

Status Context::number_box(i32 x, i32 y, ov_core::u32 n) {
  const std::string digits = std::to_string(n);
  // Two pixels plus the digits' widths: two digits 6 wide give 14. The height comes from the
  // letter j, so it is the same for every number.
  i32 m = 2;
  for (const char d : digits) {
    OV_ASSIGN(const render_assets::Sprite* glyph, sprite(render_text::glyph(kNumberFont, static_cast<ov_core::u8>(d))));
    m += glyph->width;
  }
  OV_ASSIGN(const render_assets::Sprite* j, sprite(render_text::glyph(kNumberFont, 'j')));
  const i32 h = static_cast<i16>(j->height);
  OV_ASSIGN(const ov_core::u16 host_width, u16(mm::kScreenWidth));
  OV_ASSIGN(const ov_core::u16 host_height, u16(mm::kScreenHeight));
  i32 top = std::max(0, static_cast<i32>(static_cast<i16>(y)));
  // Keeps the box on the screen by moving it up or left. With height 12 on an 800 by 600 screen, y
  // 580 becomes 573; with m 14, x 790 becomes 780.
  if (top + h + 6 > host_height - 8) top = host_height - h - 15;
  i32 left = std::max(0, static_cast<i32>(static_cast<i16>(x)));
  if (left + m + 6 > host_width) left = host_width - m - 6;
  // Makes the width odd in both cases: 14 gives 19 and 15 gives 21.
  const i32 width = m % 2 == 0 ? m + 5 : m + 6;
  const i32 height = h + 6;
  OV_TRY(put_u16("tooltip_x", mm::kSavedBackgroundX, static_cast<ov_core::u16>(left)));
  OV_TRY(put_u16("tooltip_y", mm::kSavedBackgroundY, static_cast<ov_core::u16>(top)));
  OV_TRY(put_u16("tooltip_w", mm::kSavedBackgroundWidth, static_cast<ov_core::u16>(width)));
  OV_TRY(put_u16("tooltip_h", mm::kSavedBackgroundHeight, static_cast<ov_core::u16>(height)));
  // The screen size above is read from memory, while the surface is fixed at 800 by 600, so the
  // moved box still has to be tested before its pixels are copied.
  if (left < 0 || top < 0 || left + width > 800 || top + height > 600)
    return stop(kNumberBoxOutside, "AffTextEncadre save outside the screen");
  // The background must be copied before the frame and shading are painted over it. It is kept
  // with the buffer pointer read from memory, and matches the four tooltip words just written.
  Bytes saved = surface_rect(left, top, width, height);
  OV_ASSIGN(const ov_core::u32 buffer, u32(mm::kSavedBackgroundPixels));
  renderer_->saved_background_ = SavedBackground{buffer, std::move(saved)};
  // The frame takes the outermost pixels, the shading starts one pixel inside it, and the text
  // goes on last so that it is not shaded.
  OV_TRY(outline(left, top, left + width - 1, top + height - 1, kMarketFrameColour, 0));
  OV_TRY(shaded_box(left + 1, top + 1, left + width - 2, top + height - 2, 1, 0));
  const ByteView text(reinterpret_cast<const ov_core::u8*>(digits.data()), digits.size());
  return afftext(text, left + 3, top + 1, left + width - 2, top + height - 2, kNumberFont, 0, 0);
}

Status Context::market(ov_core::u32 p) {
  OV_ASSIGN(const ov_core::u8 state, u8(mm::kTradeState + p));
  if (state < 1 || state > 4) return {};
  if (p >= kPlayers) return invalid("market panel player outside the trade tables");
  OV_ASSIGN(const ov_core::u8 margin, u8(mm::kViewMargin));
  // The margin is a signed count of 32-pixel cells: 2 gives 64, and a byte of 255 gives -32.
  const i32 m = 32 * static_cast<i8>(margin);
  if (state == 1 || state == 2) {
    OV_ASSIGN(const ov_core::u16 view_h, u16(mm::kViewHeight));
    OV_ASSIGN(const ov_core::u16 host_width, u16(mm::kScreenWidth));
    // Places the animation near the bottom of the view: a height of 15 gives y 433. The margin is
    // applied only at width 800, where m 64 moves it to x 109, y 369.
    i32 y = (i32{view_h} - 1) * 32 - 15;
    i32 x = 45;
    if (host_width == 800) {
      y -= m;
      x = m + 45;
    }
    OV_ASSIGN(const ov_core::u32 frame, u32(mm::kFrameCounter));
    // Cutting to 16 bits keeps the cycle smooth, as 65536 is a multiple of 32. The shadow is drawn
    // first so that the figure lies over it.
    const ov_core::u32 f = static_cast<ov_core::u16>(frame) % 32;
    OV_TRY(shade(x, y, kWaitingShadow + f, 0, 0));
    return bob(x, y, kWaiting + f, 0, 0, 0);
  }
  if (state == 4) {
    // The dial's position is fixed for a width of 800, and the stored width is set to match; later
    // readers such as number_box then see 800 too.
    OV_TRY(put_u16("largura_tela_u16", mm::kScreenWidth, 800));
    const i32 x = 760 - m;
    const i32 y = 450 - m;
    OV_TRY(shade(x, y, kMarketDialShadow, 0, 1));
    // The proposal counter is kept under the opener, so both partners' panels show the same dial
    // position.
    OV_ASSIGN(const ov_core::u32 s, market_side(*this, p));
    OV_ASSIGN(const ov_core::u16 counter, u16(mm::kProposalCount + 2 * s));
    return bob(x, y, kDial + counter, 1, 0, 0);
  }
  if (state == 3) return market_screen(*this, p);
  return {};
}

}  // namespace ov_core::render
