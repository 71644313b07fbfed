// The market panel and its primitives: the half-size paste, the shaded paste
// with its own clip flag, the framed number box, the waiting animation, the
// delivery dial and the market screen of a negotiation; and the drawer probes
// of the chrono dials, the action icons, the market and the panel's first half.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "render/render.hpp"
#include "state/memory_map.hpp"
#include "support/render_fixture.hpp"

namespace render_market_test {

namespace {

using namespace ov_core;
using namespace ov_test;
namespace mm = memory_map;
using render::Context;
using render::Error;

constexpr u32 kKitPlayers = 0x52FF00;
constexpr u32 kKitTexts = 0x52E000;  // text table: message n at 0x52E400 + 4n
constexpr u32 kSolid = 12150;        // test sprites of the custom catalogue
constexpr u32 kFiveByTwo = 12151;
constexpr u32 kHoleFirstRow = 12152;
constexpr i32 kX = 200;  // the market screen
constexpr i32 kY = 100;

void ok(Status s) { ASSERT_TRUE(s) << "image write"; }

// The standard catalogue with a few sprites of the sizes the Part names.
std::shared_ptr<const render_assets::Assets> market_assets() {
  static const auto assets = [] {
    RenderCatalogue cat = RenderCatalogue::standard();
    CmpSprite solid = CmpSprite::blank(56, 48);
    for (u16 y = 0; y < 48; ++y)
      for (u16 x = 0; x < 56; ++x) solid.set(x, y, static_cast<u8>(1 + (x + 56 * y) % 200));
    cat.set(kSolid, solid);
    CmpSprite five = CmpSprite::blank(5, 2);
    for (u16 y = 0; y < 2; ++y)
      for (u16 x = 0; x < 5; ++x) five.set(x, y, static_cast<u8>(10 + x + 5 * y));
    cat.set(kFiveByTwo, five);
    CmpSprite hole = CmpSprite::blank(4, 3);
    for (u16 y = 1; y < 3; ++y)
      for (u16 x = 0; x < 4; ++x) hole.set(x, y, static_cast<u8>(30 + x + 4 * y));
    cat.set(kHoleFirstRow, hole);
    return cat.load();
  }();
  return assets;
}

render::Renderer market_renderer() {
  auto assets = market_assets();
  auto cache = assets->initial_cache();
  auto r = render::Renderer::create(assets, Bytes(render::kSurfaceSize, 0), std::move(*cache));
  return std::move(*r);
}

u8 pixel(const render::Renderer& r, i32 x, i32 y) { return r.surface()[static_cast<std::size_t>(y * 800 + x)]; }

using Paste = std::tuple<u32, i32, i32>;
std::vector<Paste> pastes(const std::vector<render::Observation>& all, std::string_view name) {
  std::vector<Paste> out;
  for (const auto& o : named(all, name))
    out.emplace_back(o.args[2], static_cast<i32>(o.args[0]), static_cast<i32>(o.args[1]));
  return out;
}
bool has(const std::vector<Paste>& list, const Paste& p) {
  return std::find(list.begin(), list.end(), p) != list.end();
}

// Filled boxes as (x0, y0, x1, y1, colour).
using Box = std::tuple<i32, i32, i32, i32, u32>;
std::vector<Box> boxes(const std::vector<render::Observation>& all) {
  std::vector<Box> out;
  for (const auto& o : named(all, "FilledBox"))
    out.emplace_back(static_cast<i32>(o.args[0]), static_cast<i32>(o.args[1]), static_cast<i32>(o.args[2]),
                     static_cast<i32>(o.args[3]), o.args[4]);
  return out;
}

// The local player 1 negotiating with player 2 on the screen at (200, 100).
memory::MemoriaJogo negotiation() {
  auto image = render_image();
  auto set8 = [&](u32 a, u8 v) { ok(image.set_u8(a, v)); };
  auto set16 = [&](u32 a, u16 v) { ok(image.set_u16(a, v)); };
  ok(image.set_u32(mm::kPlayerRecordsCurrent, kKitPlayers));
  ok(image.set_u32(mm::kShadeTable, kKitGrey));
  ok(image.set_u32(mm::kTextTablePointer, kKitTexts));
  for (u32 n = 0; n < 256; ++n) ok(image.set_u32(kKitTexts + 4 * n, 0x52F000 + n));
  set8(mm::kLocalPlayer, 1);
  set8(mm::kTradeState + 1, 3);
  set8(mm::kTradeState + 2, 3);
  set8(mm::kOwnContact + 1, 1);
  set8(mm::kContactPlayer + 1, 2);
  set8(mm::kContactPlayer + 2, 1);
  set16(mm::kMarketX, kX);
  set16(mm::kMarketY, kY);
  set8(mm::kLastItemMode, 255);
  set8(mm::kLastItem, 255);
  for (u32 b = 0; b < 10; ++b) {
    ok(image.set_u32(mm::kMarketButtons + 24 * b + 8, 20 * b));
    ok(image.set_u32(mm::kMarketButtons + 24 * b + 12, 230));
    ok(image.set_u32(mm::kMarketButtons + 24 * b + 16, 15));
    ok(image.set_u32(mm::kMarketButtons + 24 * b + 20, 15));
  }
  set16(mm::kZoneFirst, 12);
  set16(mm::kZoneLast, 21);
  set16(mm::kMouseX, 5);
  set16(mm::kMouseY, 5);
  set16(mm::kDwellLimit, 20);
  set16(mm::kStructureHovered, 0xFFFF);
  for (u32 p = 0; p < 4; ++p) set16(mm::kSelectedStructures + 2 * p, 0xFFFF);
  return image;
}

}  // namespace

// --- Primitives ------------------------------------------------------------------------

TEST(MarketHalfPaste, EvenRowsAndColumnsOfTheOpaqueStream) {
  auto r = market_renderer();
  auto image = render_image();
  Context c(r, image, {});
  ASSERT_TRUE(c.half(100, 50, kSolid, 0));
  // A 28 x 24 block: row k, column j is the sprite's pixel (2j, 2k).
  for (i32 k = 0; k < 24; ++k)
    for (i32 j = 0; j < 28; ++j) ASSERT_EQ(pixel(r, 100 + j, 50 + k), 1 + (2 * j + 56 * 2 * k) % 200) << j << "," << k;
  EXPECT_EQ(pixel(r, 128, 50), 0);
  EXPECT_EQ(pixel(r, 100, 74), 0);
  EXPECT_EQ(pastes(c.observations(), "PasteBlocCmpHalf"), (std::vector<Paste>{{kSolid, 100, 50}}));

  // 5 x 2: columns 0, 2 and 4 of row 0; nothing of row 1.
  ASSERT_TRUE(c.half(300, 300, kFiveByTwo, 0));
  EXPECT_EQ((std::vector<u8>{pixel(r, 300, 300), pixel(r, 301, 300), pixel(r, 302, 300), pixel(r, 303, 300)}),
            (std::vector<u8>{10, 12, 14, 0}));
  EXPECT_EQ(pixel(r, 302, 301), 0);

  // A transparent first row leaves no hole: the stream starts at row 1.
  ASSERT_TRUE(c.half(400, 400, kHoleFirstRow, 0));
  EXPECT_EQ((std::vector<u8>{pixel(r, 400, 400), pixel(r, 401, 400)}), (std::vector<u8>{34, 36}));

  // Lit: the sprite's own colours through the lighting table (p -> 255 - p).
  ASSERT_TRUE(c.half(500, 500, kFiveByTwo, 1));
  EXPECT_EQ(pixel(r, 500, 500), 255 - 10);
  EXPECT_EQ(named(c.observations(), "PasteBlocCmpHalfEclair").size(), 1u);
}

TEST(MarketHalfPaste, PastTheSurfaceEndStopsAfterWhatFits) {
  auto r = market_renderer();
  auto image = render_image();
  Context c(r, image, {});
  EXPECT_EQ(c.half(790, 599, kSolid, 0).error(), Error::stop(0x45B1E1, "PasteBlocCmpHalf outside surface"));
  EXPECT_EQ(std::count_if(r.surface().begin(), r.surface().end(), [](u8 p) { return p != 0; }), 10);
  EXPECT_EQ(c.half(0, 0, 0, 0).error(), Error::invalid("sprite ID outside original catalog"));
}

TEST(MarketShadedPaste, ClipFlagZeroReachesOutsideTheClipRectangle) {
  for (const u32 clip : {0u, 1u}) {
    auto r = market_renderer();
    std::fill(r.surface_mut().begin(), r.surface_mut().end(), u8{100});
    auto image = render_image();
    Context c(r, image, {});
    c.set_clip_rect(render::Clip{0, 0, 99, 99});
    ASSERT_TRUE(c.shade(200, 200, kSolid, 0, clip));
    EXPECT_EQ(pixel(r, 210, 210), clip == 0 ? kit_shadow(100) : 100) << clip;
    const auto o = named(c.observations(), "PasteOmbreCmp");
    ASSERT_EQ(o.size(), 1u);
    EXPECT_EQ(o[0].args[3], clip);
  }
}

TEST(MarketNumberBox, KeptOnTheHostScreen) {
  // Glyphs of the kit are 3 + (c % 5) wide: "1" 7, "2" 3, "7" 3.
  struct Case {
    i32 x, y;
    u32 n;
    u16 host_w;
    i32 left, top, width;
  };
  constexpr i32 kH = 10;  // the kit's "j"
  // M = 2 + the digits' widths: an odd M gives a box M + 6 wide, an even one M + 5.
  for (const Case& k : {Case{-5, 590, 1, 800, 0, 585 - kH, 9 + 6}, Case{630, 100, 12, 640, 634 - 12, 100, 12 + 5},
                        Case{50, 60, 7, 800, 50, 60, 5 + 6}}) {
    auto r = market_renderer();
    auto image = render_image();
    ok(image.set_u32(mm::kShadeTable, kKitGrey));
    ok(image.set_u16(mm::kScreenWidth, k.host_w));
    Context c(r, image, {});
    const auto drawn = c.number_box(k.x, k.y, k.n);
    ASSERT_TRUE(drawn) << k.n << ": " << drawn.error().debug();
    EXPECT_EQ(*c.u16(mm::kSavedBackgroundX), k.left) << k.n;
    EXPECT_EQ(*c.u16(mm::kSavedBackgroundY), k.top) << k.n;
    EXPECT_EQ(*c.u16(mm::kSavedBackgroundWidth), k.width) << k.n;
    EXPECT_EQ(*c.u16(mm::kSavedBackgroundHeight), kH + 6);
    ASSERT_TRUE(r.saved_background());
    EXPECT_EQ(r.saved_background()->bytes.size(), static_cast<std::size_t>(k.width * (kH + 6)));
  }
}

// --- The panel by trade state -----------------------------------------------------------

TEST(MarketPanel, StatesWithoutAScreen) {
  {
    auto image = negotiation();
    for (const u8 state : {u8{0}, u8{5}}) {
      ok(image.set_u8(mm::kTradeState + 1, state));
      auto r = market_renderer();
      Context c(r, image, {});
      ASSERT_TRUE(c.market(1));
      EXPECT_TRUE(c.observations().empty());
      EXPECT_TRUE(c.overlay().empty());
    }
  }
  // Waiting: the animation over its shadow, placed by the margin on an 800-pixel screen only.
  for (const auto& [host, x, y] : {std::tuple{800, 77, 497}, {640, 45, 529}}) {
    auto image = negotiation();
    ok(image.set_u8(mm::kTradeState + 1, 1));
    ok(image.set_u8(mm::kViewMargin, 1));
    ok(image.set_u16(mm::kViewHeight, 18));
    ok(image.set_u16(mm::kScreenWidth, static_cast<u16>(host)));
    ok(image.set_u32(mm::kFrameCounter, 35));
    auto r = market_renderer();
    Context c(r, image, {});
    ASSERT_TRUE(c.market(1));
    EXPECT_EQ(pastes(c.observations(), "PasteOmbreCmp"), (std::vector<Paste>{{12061 + 3, x, y}}));
    EXPECT_EQ(pastes(c.observations(), "PasteBobCmp"), (std::vector<Paste>{{12029 + 3, x, y}}));
  }
  // Delivery: the dial by the proposal counter, and the wide screen even on a 640-pixel host.
  auto image = negotiation();
  ok(image.set_u8(mm::kTradeState + 1, 4));
  ok(image.set_u16(mm::kScreenWidth, 640));
  ok(image.set_u16(mm::kProposalCount + 2, 6));
  auto r = market_renderer();
  Context c(r, image, {});
  ASSERT_TRUE(c.market(1));
  EXPECT_EQ(*c.u16(mm::kScreenWidth), 800u);
  EXPECT_EQ(pastes(c.observations(), "PasteBobCmp"), (std::vector<Paste>{{7755 + 6, 760, 450}}));
}

TEST(MarketPanel, RowsShowKindsThenResourcesThenEmptySlots) {
  auto image = negotiation();
  ok(image.set_u16(mm::kOfferTable + 52 + 2 * 4, 2));
  ok(image.set_u16(mm::kOfferTable + 52 + 2 * 25, 1));
  ok(image.set_u16(mm::kOfferResources + 6 + 2, 30));
  auto r = market_renderer();
  Context c(r, image, {});
  ASSERT_TRUE(c.market(1));
  const i32 top = kY + 111;
  EXPECT_EQ(pastes(c.observations(), "PasteBlocCmpHalfEclair"),
            (std::vector<Paste>{{10703 + 4, kX + 40, top}, {10721, kX + 70, top}}));
  EXPECT_TRUE(has(pastes(c.observations(), "PasteBlocCmpHalf"), Paste{10737, kX + 100, top}));
  const auto filled = boxes(c.observations());
  for (const i32 j : {3, 4, 5})
    EXPECT_NE(std::find(filled.begin(), filled.end(), Box{kX + 30 * j + 40, top, kX + 30 * j + 67, top + 23, 42}),
              filled.end())
        << j;
  EXPECT_EQ(std::find(filled.begin(), filled.end(), Box{kX + 100, top, kX + 127, top + 23, 42}), filled.end());
}

TEST(MarketPanel, UnitListScrollsAndHighlightsOnTheHitStep) {
  auto image = negotiation();
  ok(image.set_u16(mm::kListMode + 2, 1));
  for (const u32 k : {1u, 3u, 6u, 8u, 9u}) ok(image.set_u16(mm::kKindCounts + 52 + 2 * k, 1));
  ok(image.set_u16(mm::kUpperScroll, 1));
  ok(image.set_u8(mm::kLastItemMode, 1));
  ok(image.set_u8(mm::kLastItem, 8));
  ok(image.set_u8(mm::kLastItemSide, 0));
  ok(image.set_u16(mm::kMouseX, kX + 62 + 40));
  ok(image.set_u16(mm::kMouseY, kY + 60));
  auto r = market_renderer();
  Context c(r, image, {});
  ASSERT_TRUE(c.market(1));
  const auto icons = pastes(c.observations(), "PastePlayerCmp");
  for (const Paste& p :
       {Paste{10706, kX + 39, kY + 49}, Paste{10709, kX + 100, kY + 49}, Paste{10711, kX + 161, kY + 49}})
    EXPECT_TRUE(has(icons, p)) << std::get<0>(p);
  EXPECT_TRUE(has(pastes(c.observations(), "PasteEclairCmp"), Paste{10711, kX + 163, kY + 49}));
  // The pointer over the second slot hands kind 6's name to the tooltip at once.
  EXPECT_EQ(*c.u32(mm::kHoverText), mm::unit_type_record(6) + 12);
  EXPECT_EQ(*c.u16(mm::kHoverValue), 0xFFFFu);
  EXPECT_EQ(*c.u16(mm::kDwellCount), 20u);
}

TEST(MarketPanel, AcceptanceBar) {
  for (const auto& [acceptance, bar, colour] :
       {std::tuple{30, 25, 145u}, {50, 42, 180u}, {79, 66, 48u}, {150, 84, 48u}, {0, 0, 145u}}) {
    auto image = negotiation();
    ok(image.set_u8(mm::kSubmitted + 1, 1));
    ok(image.set_u16(mm::kAcceptance + 2, static_cast<u16>(acceptance)));
    auto r = market_renderer();
    Context c(r, image, {});
    ASSERT_TRUE(c.market(1));
    const auto filled = boxes(c.observations());
    EXPECT_NE(std::find(filled.begin(), filled.end(), Box{kX + 253, kY + 200 - bar, kX + 263, kY + 200, colour}),
              filled.end())
        << acceptance;
  }
}

TEST(MarketPanel, ButtonUnderThePointer) {
  struct Case {
    u32 button;
    bool enabled;
    u32 highlight;  // 0: none
    u32 message;    // 0: none
  };
  for (const Case& k : {Case{2, false, 11005, 108}, Case{3, true, 11003, 106}, Case{3, false, 0, 0},
                        Case{7, false, 0, 112}, Case{9, false, 0, 0}}) {
    auto image = negotiation();
    // The scroll buttons' enabled bytes come from the lists; keep them by listing.
    if (k.enabled) {
      ok(image.set_u16(mm::kListMode + 2, 1));
      for (const u32 kind : {0u, 1u, 2u, 3u}) ok(image.set_u8(mm::kOnSale + 26 + kind, 1));
    }
    ok(image.set_u16(mm::kMouseX, static_cast<u16>(kX + 20 * static_cast<i32>(k.button) + 5)));
    ok(image.set_u16(mm::kMouseY, kY + 235));
    auto r = market_renderer();
    Context c(r, image, {});
    ASSERT_TRUE(c.market(1));
    const bool lit = has(pastes(c.observations(), "PasteBobCmp"),
                         Paste{k.highlight, kX + 20 * static_cast<i32>(k.button), kY + 230});
    EXPECT_EQ(lit, k.highlight != 0) << k.button;
    EXPECT_EQ(*c.u32(mm::kHoverText), k.message != 0 ? 0x52F000 + k.message : 0u) << k.button;
  }
}

// A button's text is looked up in the text table: without a loaded table the
// panel refuses rather than reading messages from the start of memory.
TEST(MarketPanel, ButtonTextNeedsTheTextTable) {
  for (const u32 button : {2u, 9u}) {
    auto image = negotiation();
    ok(image.set_u32(mm::kTextTablePointer, 0));
    ok(image.set_u16(mm::kMouseX, static_cast<u16>(kX + 20 * static_cast<i32>(button) + 5)));
    ok(image.set_u16(mm::kMouseY, kY + 235));
    auto r = market_renderer();
    Context c(r, image, {});
    const auto drawn = c.market(1);
    // Button 9 has no text, so it needs no table.
    ASSERT_EQ(static_cast<bool>(drawn), button == 9) << button;
    if (!drawn) {
      EXPECT_NE(drawn.error().debug().find("texts not loaded"), std::string::npos) << drawn.error().debug();
    }
  }
}

TEST(MarketPanel, NoPartnerLeavesOutTheLowerListsAndMarkers) {
  auto image = negotiation();
  ok(image.set_u8(mm::kContactPlayer + 1, 255));
  ok(image.set_u16(mm::kListMode + 4, 1));
  auto r = market_renderer();
  Context c(r, image, {});
  ASSERT_TRUE(c.market(1));
  EXPECT_TRUE(named(c.observations(), "PastePlayerCmp").empty());
  // With the partner its marker is drawn at (X + 44, Y + 150) in its colours.
  auto with = negotiation();
  auto r2 = market_renderer();
  Context c2(r2, with, {});
  ASSERT_TRUE(c2.market(1));
  EXPECT_TRUE(has(pastes(c2.observations(), "PastePlayerCmp"), Paste{11027, kX + 44, kY + 150}));
}

// --- Drawer probes ---------------------------------------------------------------------

TEST(MarketProbes, MarketPanelAndFirstHalfAnswerByName) {
  auto image = negotiation();
  ok(image.set_u16(mm::kOfferTable + 52, 3));
  // The number box of the three units of kind 0 just placed.
  for (u32 i = 0; i < 6; ++i) ok(image.set_u8(mm::kItemInfo + i, std::array<u8, 6>{1, 0, 0, 1, 4, 0}[i]));
  auto r = market_renderer();
  const auto market = r.market_fixture(image, 1);
  ASSERT_TRUE(market) << market.error().debug();
  EXPECT_EQ(market->outcome.disposition, 0u);
  const auto tick = std::find(market->writes.begin(), market->writes.end(), std::pair<u32, u8>{mm::kItemInfo + 4, 5});
  EXPECT_NE(tick, market->writes.end());
  EXPECT_FALSE(named(market->outcome.observations, "PasteBlocCmpHalfEclair").empty());

  auto r2 = market_renderer();
  ok(image.set_u32(mm::kBlackWhiteTable, kKitGrey));
  ok(image.set_u16(mm::kMarker, 0xFFFF));
  ok(image.set_u16(mm::kMarkerFrame, 0x1E03));
  for (u32 i = 0; i < 10; ++i) ok(image.set_u16(mm::kActionIcons + 6 * i, 10673));
  const auto hud = r2.hud_chrono_fixture(image);
  ASSERT_TRUE(hud) << hud.error().debug();
  EXPECT_EQ(hud->word & 0xFF, 1u);  // a negotiation carries the local player
  // The market screen's tick ran on a copy: its last item bytes are among the writes.
  EXPECT_NE(std::find(hud->writes.begin(), hud->writes.end(), std::pair<u32, u8>{mm::kLastItemMode, 255}),
            hud->writes.end());

  auto r3 = market_renderer();
  const auto icons = r3.action_icons_fixture(image);
  ASSERT_TRUE(icons) << icons.error().debug();
  auto r4 = market_renderer();
  EXPECT_TRUE(r4.chrono_fixture(image));
}

}  // namespace render_market_test
