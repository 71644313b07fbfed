// The market screen under the pointer: dragging, the table side, the lists,
// the rows, the buttons, and the orders it issues in the opener's name.
#include <gtest/gtest.h>

#include <array>
#include <tuple>
#include <vector>

#include "economy/market.hpp"
#include "state/market_button_record.hpp"
#include "state/memory_map.hpp"
#include "support/economy_fixture.hpp"

namespace market_screen_test {

namespace {

using namespace ov_test::economy;
namespace market = ov_core::market;
namespace mm = ov_core::memory_map;
using ov_core::i16;
using ov_core::i32;

constexpr u32 kSlot = 0x51B000;  // player 1's order slot
constexpr u32 kOpener = 1;
constexpr u32 kPartner = 2;
constexpr i32 kX = 100;  // the screen's origin
constexpr i32 kY = 100;

void zone(MemoriaJogo& m, u32 z, u32 l, u32 t, u32 r, u32 b) {
  // A zone is four 32-bit words in the order left, top, right, bottom, in absolute screen pixels.
  for (u32 i = 0; i < 4; ++i) put32(m, mm::kZones + 16 * z + 4 * i, std::array<u32, 4>{l, t, r, b}[i]);
}

// Players 1 (the opener, local) and 2 negotiating on a 280 x 250 screen at
// (100, 100) in a 25 x 18 view of a 64 x 64 map; the ten buttons in a row
// along the screen's bottom; the market's zone 26 covering the screen.
MemoriaJogo negotiation() {
  MemoriaJogo m = image();
  put8(m, mm::kLocalPlayer, kOpener);
  put32(m, mm::kOrderSlots + 4 * kOpener, kSlot);
  for (const u32 p : {kOpener, kPartner}) {
    // State 3 is an open negotiation; 2 is a trade still waiting to start, 4 an accepted one and 0
    // none.
    put8(m, mm::kTradeState + p, 3);
    put8(m, mm::kSubmitted + p, 0);
  }
  put8(m, mm::kOwnContact + kOpener, 1);
  // Each side must name the other as its contact, since the screen finds the partner through the
  // opener's entry.
  put8(m, mm::kContactPlayer + kOpener, kPartner);
  put8(m, mm::kContactPlayer + kPartner, kOpener);
  put16(m, mm::kMarketX, kX);
  put16(m, mm::kMarketY, kY);
  put16(m, mm::kMarketWidth, 280);
  put16(m, mm::kMarketHeight, 250);
  put16(m, mm::kViewWidth, 25);
  put16(m, mm::kViewHeight, 18);
  put16(m, mm::kMapWidth, 64);
  put16(m, mm::kMapHeight, 64);
  for (u32 b = 0; b < 10; ++b) {
    const u32 rec = mm::kMarketButtons + 24 * b;
    // Button b answers to zone 12 + b, and its x and y count from the screen's origin, unlike the
    // zones.
    put32(m, rec + ov_core::market_button::kZone.offset, 12 + b);
    put32(m, rec + ov_core::market_button::kX.offset, 20 * b);
    put32(m, rec + ov_core::market_button::kY.offset, 230);
    put32(m, rec + ov_core::market_button::kWidth.offset, 15);
    put32(m, rec + ov_core::market_button::kHeight.offset, 15);
  }
  // Zone 26 also covers the strip with the buttons, whose zones 12 to 21 come before it in this
  // range.
  put16(m, mm::kZoneFirst, 12);
  put16(m, mm::kZoneLast, 26);
  zone(m, 26, kX, kY, kX + 280, kY + 250);
  return m;
}

void click(MemoriaJogo& m, i32 x, i32 y) {
  put16(m, mm::kMouseX, static_cast<u16>(x));
  put16(m, mm::kMouseY, static_cast<u16>(y));
  // The screen reacts to the release of the left button, so each click sets the flag anew along
  // with the pointer.
  put8(m, mm::kLeftReleased, 1);
}

// The order in player 1's slot: tag and first two words.
std::array<u16, 3> order_of(const MemoriaJogo& m) {
  // A tag of 0 means that no order was issued, since the slot starts out empty.
  return {get16(m, kSlot), get16(m, kSlot + 2), get16(m, kSlot + 4)};
}

// Where button b lies on the screen.
std::array<i32, 2> button(u32 b) { return {kX + 20 * static_cast<i32>(b) + 5, kY + 235}; }

}  // namespace

TEST(MarketScreen, PointerHeightChoosesTheTableSide) {
  // With a height of 200 the middle lies at 100 + 200 / 2 = 200. That line still belongs to side
  // 0, and 201 is the first of side 1. The last case, y = 349, is below this shorter screen but
  // inside zone 26, which keeps its 250 pixels.
  for (const auto& [y, side] : {std::pair{200, 0}, {201, 1}, {kY, 0}, {kY + 249, 1}}) {
    MemoriaJogo m = negotiation();
    put16(m, mm::kMarketHeight, 200);
    put16(m, mm::kMouseX, 150);
    put16(m, mm::kMouseY, static_cast<u16>(y));
    ASSERT_TRUE(market::calcul_marche(m, kOpener));
    EXPECT_EQ(get8(m, mm::kTableSide + kOpener), side) << y;
  }
}

TEST(MarketScreen, WaitingTradeStartsOnAClickInTheScreen) {
  for (const auto& [released, in_zone, started] :
       {std::tuple{true, true, true}, {false, true, false}, {true, false, false}}) {
    MemoriaJogo m = negotiation();
    put8(m, mm::kTradeState + kOpener, 2);
    put8(m, mm::kTradeState + kPartner, 2);
    // x = 50 is left of the screen, which begins at 100, so that click finds no zone and the trade
    // goes on waiting.
    click(m, in_zone ? 150 : 50, 150);
    put8(m, mm::kLeftReleased, released ? 1 : 0);
    ASSERT_TRUE(market::calcul_marche(m, kOpener));
    EXPECT_EQ(get8(m, mm::kTradeState + kOpener), started ? 3 : 2);
    EXPECT_EQ(get8(m, mm::kMarketScreenOpen), started ? 1 : 0);
  }
}

TEST(MarketScreen, EndedTradeUnderThePointerLeavesEverythingAlone) {
  // Delivered or cancelled while the pointer rests on the screen, whose zone
  // stays until the zones are rebuilt: the click changes nothing.
  MemoriaJogo m = negotiation();
  ASSERT_TRUE(market::reset(m, kOpener, kPartner));
  click(m, 150, 150);
  // The whole image is compared, not just the trade fields, so even a stray write to the order
  // slot or the pointer state would show.
  const MemoriaJogo before = m;
  ASSERT_TRUE(market::input_zone(m, kOpener));
  EXPECT_TRUE(before == m);
  EXPECT_EQ(get8(m, mm::kTradeState + kOpener), 0);
}

TEST(MarketScreen, UnitListPlacesTheKindUnderThePointerPastTheScroll) {
  MemoriaJogo m = negotiation();
  put16(m, mm::kListMode + 2 * kOpener, 1);
  // Five kinds on sale; with a scroll of 1 the slots show kinds 3, 7 and 9.
  for (const u32 k : {1u, 3u, 7u, 9u, 25u}) {
    // Each player has 26 kinds: one byte each for the sale flags, two for the counts, which gives
    // the strides 26 and 52.
    put8(m, mm::kOnSale + 26 * kOpener + k, 1);
    put16(m, mm::kKindCounts + 52 * kOpener + 2 * k, 1);
  }
  put16(m, mm::kUpperScroll, 1);
  // Slots are 62 pixels wide, so this points at slot 2. Adding the scroll of 1 gives place 3 in
  // the list 1, 3, 7, 9, 25, counted from 0, which is kind 9.
  click(m, kX + 62 * 2 + 40, kY + 49 + 10);
  ASSERT_TRUE(market::calcul_marche(m, kOpener));
  // Tag 26 places an item on the table; the next word is the list mode, 1 for units and 2 for
  // goods, and the last is the item itself.
  EXPECT_EQ(order_of(m), (std::array<u16, 3>{26, 1, 9}));
}

TEST(MarketScreen, GoodsListShowsOnlyGoodsOnOfferOnTheOfferSide) {
  MemoriaJogo m = negotiation();
  put16(m, mm::kListMode + 2 * kOpener, 2);
  put16(m, mm::kGoodsWords + 6 * kOpener + 0, 0);
  put16(m, mm::kGoodsWords + 6 * kOpener + 2, 0);
  put16(m, mm::kGoodsWords + 6 * kOpener + 4, 40);
  // Resource 2 takes the first slot when the others are not on offer.
  click(m, kX + 45, kY + 49 + 10);
  ASSERT_TRUE(market::calcul_marche(m, kOpener));
  EXPECT_EQ(order_of(m), (std::array<u16, 3>{26, 2, 2}));
}

TEST(MarketScreen, SubmittedDealTakesNothingOnItsDemandSide) {
  for (const u8 submitted : {u8{0}, u8{1}}) {
    MemoriaJogo m = negotiation();
    put8(m, mm::kSubmitted + kOpener, submitted);
    put16(m, mm::kListMode + 2 * kPartner, 1);
    put8(m, mm::kOnSale + 26 * kPartner + 4, 1);
    put16(m, mm::kKindCounts + 52 * kPartner + 8, 1);
    // The partner's list is the lower one, at y = 218, against 49 for the opener's.
    click(m, kX + 45, kY + 218 + 10);
    ASSERT_TRUE(market::calcul_marche(m, kOpener));
    // Once the opener has submitted, the same click on the partner's goods must leave the slot
    // empty.
    EXPECT_EQ(order_of(m)[0], submitted ? 0 : 26) << int{submitted};
  }
}

TEST(MarketScreen, RowClickTakesBackTheItemUnderThePointer) {
  MemoriaJogo m = negotiation();
  put16(m, mm::kListMode + 2 * kOpener, 2);
  click(m, kX + 40 + 30 * 2 + 5, kY + 111 + 5);
  ASSERT_TRUE(market::calcul_marche(m, kOpener));
  // Tag 27 takes an item back from the opener's row and 28, further down, from the partner's.
  EXPECT_EQ(order_of(m), (std::array<u16, 3>{27, 2, 0}));
  // The partner's unit row takes its x from 49: 9 pixels further on.
  MemoriaJogo n = negotiation();
  put16(n, mm::kListMode + 2 * kPartner, 1);
  click(n, kX + 49 + 30 + 1, kY + 179 + 5);
  ASSERT_TRUE(market::calcul_marche(n, kOpener));
  EXPECT_EQ(order_of(n), (std::array<u16, 3>{28, 1, 0}));
}

TEST(MarketScreen, SideHoldsAtMostSixDifferentItems) {
  MemoriaJogo m = negotiation();
  put8(m, mm::kTableSide + kPartner, 0);
  // Five kinds of unit and one resource fill the six places; units and goods share the same limit.
  for (const u32 k : {0u, 1u, 2u, 3u, 4u}) put16(m, mm::kOfferTable + 52 * kPartner + 2 * k, 1);
  put16(m, mm::kOfferResources + 6 * kPartner, 5);
  put16(m, mm::kKindCounts + 52 * kPartner + 2 * 2, 1);
  struct Case {
    u32 item, mode;
    bool may;
  };
  // Kind 2 and resource 0 already lie on the table, so more of them needs no new place. Kind 7 and
  // resource 1 would each be a seventh item.
  for (const Case& c : {Case{2, 1, true}, Case{7, 1, false}, Case{0, 2, true}, Case{1, 2, false}}) {
    const auto r = market::can_stock(m, kPartner, c.item, c.mode);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, c.may) << c.item << " mode " << c.mode;
  }
  // One item fewer leaves room for a sixth.
  put16(m, mm::kOfferTable + 52 * kPartner, 0);
  EXPECT_TRUE(*market::can_stock(m, kPartner, 7, 1));
}

TEST(MarketScreen, UpperScrollStopsThreeBeforeTheEnd) {
  MemoriaJogo m = negotiation();
  for (const u32 k : {0u, 1u, 2u, 3u, 4u}) put8(m, mm::kOnSale + 26 * kOpener + k, 1);
  put8(m, mm::kMarketButtons + 24 * 4, 1);  // enabled
  std::vector<u16> seen;
  for (int i = 0; i < 4; ++i) {
    const auto [x, y] = button(4);
    click(m, x, y);
    ASSERT_TRUE(market::calcul_marche(m, kOpener));
    seen.push_back(get16(m, mm::kUpperScroll));
  }
  // Five kinds with three slots allow a scroll of 5 - 3 = 2 at most; further clicks leave it
  // there.
  EXPECT_EQ(seen, (std::vector<u16>{1, 2, 2, 2}));
  EXPECT_EQ(get8(m, mm::kMarketButtons + 24 * 4 + 1), 1u);  // pressed
  // The button zones are cleared after the click.
  EXPECT_EQ(get32(m, mm::kZones + 16 * 16 + 8), 0u);
  const auto [x, y] = button(3);
  click(m, x, y);
  // A button has to be enabled in its record before its click counts, and button 3, which scrolls
  // back, was not enabled so far.
  put8(m, mm::kMarketButtons + 24 * 3, 1);
  ASSERT_TRUE(market::calcul_marche(m, kOpener));
  EXPECT_EQ(get16(m, mm::kUpperScroll), 1u);
}

TEST(MarketScreen, SubmitThenAcceptAtOnceOnlyFromOneHundred) {
  for (const auto& [acceptance, state] : {std::pair{99, 3}, {100, 4}}) {
    MemoriaJogo m = negotiation();
    // Offset 6 is kind 3 in a table of 16-bit counts, so the opener offers two units of that kind.
    put16(m, mm::kOfferTable + 52 * kOpener + 6, 2);
    const auto [x, y] = button(9);
    click(m, x, y);
    ASSERT_TRUE(market::calcul_marche(m, kOpener));
    EXPECT_EQ(get8(m, mm::kSubmitted + kOpener), 1u);  // the first press submits
    EXPECT_EQ(get8(m, mm::kTradeState + kOpener), 3u);
    // Button 9 has two meanings: it submits an open offer, and once the offer is submitted it
    // accepts, provided the acceptance has reached 100. At 99 the second press changes nothing and
    // the trade stays in state 3.
    put16(m, mm::kAcceptance + 2 * kOpener, static_cast<u16>(acceptance));
    click(m, x, y);
    ASSERT_TRUE(market::calcul_marche(m, kOpener));
    EXPECT_EQ(get8(m, mm::kTradeState + kOpener), state);
    EXPECT_EQ(get8(m, mm::kTradeState + kPartner), state);
    // Acceptance copies the offer into the snapshot, so the 2 units appear there only in state 4.
    EXPECT_EQ(get16(m, mm::kOfferSnapshot + 52 * kOpener + 6), state == 4 ? 2u : 0u);
  }
}

TEST(MarketScreen, ListButtonsAndCancel) {
  MemoriaJogo m = negotiation();
  const auto [gx, gy] = button(1);  // the opener's goods
  click(m, gx, gy);
  ASSERT_TRUE(market::calcul_marche(m, kOpener));
  EXPECT_EQ(get16(m, mm::kListMode + 2 * kOpener), 2u);
  const auto [ux, uy] = button(7);  // the partner's units
  click(m, ux, uy);
  ASSERT_TRUE(market::calcul_marche(m, kOpener));
  EXPECT_EQ(get16(m, mm::kListMode + 2 * kPartner), 1u);
  // Opened by hand so that the cancel button can be seen closing it; the cancellation itself goes
  // out as an order with tag 24.
  put8(m, mm::kMarketScreenOpen, 1);
  const auto [cx, cy] = button(2);
  click(m, cx, cy);
  ASSERT_TRUE(market::calcul_marche(m, kOpener));
  EXPECT_EQ(order_of(m)[0], 24u);
  EXPECT_EQ(get8(m, mm::kMarketScreenOpen), 0u);
}

TEST(MarketScreen, RightDragMovesTheScreenWithinTheView) {
  struct Case {
    const char* what;
    i32 to_x, to_y;
    u16 x, y;
  };
  // The drag starts at (150, 150): the screen keeps 50 pixels to the pointer's left and top.
  for (const Case& c : {Case{"inside", 250, 200, 200, 150}, Case{"left of the margin", 60, 150, 32, 100},
                        Case{"negative sum", 10, 20, 32, 32}, Case{"past the right edge", 700, 150, 486, 100}}) {
    MemoriaJogo m = negotiation();
    put8(m, mm::kViewMargin, 1);
    put16(m, mm::kMouseX, 150);
    put16(m, mm::kMouseY, 150);
    put8(m, mm::kRightDown, 1);
    // The first call with the right button down only starts the drag and stores the distance from
    // the pointer to the origin, 100 - 150 = -50. Later calls add it to the pointer, and the call
    // after the release ends the drag.
    ASSERT_TRUE(market::input_zone(m, kOpener));
    EXPECT_EQ(get8(m, mm::kMarketDragRight), 1u);
    EXPECT_EQ(get16(m, mm::kCursorShape), 7691u);
    EXPECT_EQ(static_cast<i16>(get16(m, mm::kMarketDragX)), -50);
    put16(m, mm::kMouseX, static_cast<u16>(c.to_x));
    put16(m, mm::kMouseY, static_cast<u16>(c.to_y));
    ASSERT_TRUE(market::input_zone(m, kOpener));
    // 250 - 50 = 200 is taken as it is. 60 - 50 = 10 and the negative 10 - 50 = -40 both stop at
    // 32, one margin cell; the sum must be treated as signed for the second to do so. 700 - 50 =
    // 650 is held at 486, which puts the right edge at 486 + 280 = 766.
    EXPECT_EQ(get16(m, mm::kMarketX), c.x) << c.what;
    EXPECT_EQ(get16(m, mm::kMarketY), c.y) << c.what;
    put8(m, mm::kRightDown, 0);
    ASSERT_TRUE(market::input_zone(m, kOpener));
    EXPECT_EQ(get8(m, mm::kMarketDragRight), 0u);
  }
}

TEST(MarketScreen, RecenterKeepsTheViewInsideTheMap) {
  MemoriaJogo m = negotiation();
  put16(m, mm::kOriginX, 50);
  put16(m, mm::kOriginY, 10);
  ASSERT_TRUE(market::recenter(m));
  // The highest origin is the map size less the view size. For y that is 64 - 18 = 46, so 10 needs
  // no correction.
  EXPECT_EQ(get16(m, mm::kOriginX), 39u);  // 64 - 25
  EXPECT_EQ(get16(m, mm::kOriginY), 10u);
}

}  // namespace market_screen_test
