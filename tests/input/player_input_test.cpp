#include "input/player_input.hpp"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "economy/market.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "state/screen_records.hpp"
#include "state/screens.hpp"
#include "state/selection_list_record.hpp"
#include "state/unit_record.hpp"
#include "support/fixture.hpp"
#include "support/input_fixture.hpp"
#include "support/map_fixture.hpp"
#include "support/noted_screens.hpp"

namespace player_input_test {

namespace {

using ov_common::VirtualKey;
using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
using ov_core::player::PlayerEvent;
namespace mm = ov_core::memory_map;
namespace fx = ov_test::map;
namespace in = ov_test::input;
namespace pi = ov_core::player_input;

using ov_test::unported;

constexpr u32 kDown = 0x8000;
constexpr u32 kSlots = 0x3000000;  // five order slots, 16 bytes apart

// The play screen in phase 3 with the given keys, the mouse at (x, y), the
// screen edges as zones 1 to 8 and answer buttons as zones 28 to 31; the map
// (zone 0) is wherever no other zone is.
MemoriaJogo pass_image(u32 x, u32 y, std::map<u32, u32> keys = {}) {
  MemoriaJogo m = in::screen_image();
  in::attach_runtime(m, 3);
  m.runtime()->input.keys = std::move(keys);
  in::mouse(m, x, y);
  in::set_zone(m, 1, 0, 0, 9, 9);         // up-left corner
  in::set_zone(m, 2, 10, 0, 789, 9);      // top edge
  in::set_zone(m, 4, 790, 10, 799, 533);  // right edge
  in::set_zone(m, 6, 10, 534, 789, 543);  // bottom edge
  for (int i = 0; i < 4; ++i) in::set_zone(m, 28 + static_cast<u32>(i), 100 + 20 * i, 300, 115 + 20 * i, 310);
  in::zone_range(m, 1, 31);
  fx::put16(m, mm::kOriginX, 10);
  fx::put16(m, mm::kOriginY, 10);
  EXPECT_TRUE(m.declare(kSlots, ov_core::Bytes(80, 0)));
  for (u32 p = 0; p < 5; ++p) fx::put32(m, mm::kOrderSlots + 4 * p, kSlots + 16 * p);
  return m;
}

// A point on the right edge, where nothing but scrolling happens.
constexpr u32 kEdgeX = 795;
constexpr u32 kEdgeY = 100;

TEST(InputPass, AScrollingEdgeMovesTheViewOneCellOrTwoWithTheButtonHeld) {
  for (const bool held : {false, true}) {
    MemoriaJogo m = pass_image(kEdgeX, kEdgeY);
    fx::put8(m, mm::kLeftDown, held ? 1 : 0);
    const auto r = pi::input(m, 0);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(fx::get16(m, mm::kMouseZone), 4u);
    EXPECT_EQ(fx::get16(m, mm::kOriginX), held ? 12u : 11u);
    EXPECT_EQ(fx::get16(m, mm::kOriginY), 10u);
    EXPECT_EQ(fx::get16(m, mm::kCursorShape), held ? 7647u + 4 : 7639u + 4);
  }
}

TEST(InputPass, ArrowKeysScrollOneWayPerAxisAndStopAtTheMapEdges) {
  struct Case {
    std::map<u32, u32> keys;
    u16 x, y;  // origin before
    u16 x_after, y_after;
  };
  const Case cases[] = {
      {{{code(VirtualKey::Up), kDown}, {code(VirtualKey::Down), kDown}}, 10, 10, 10, 9},      // up wins
      {{{code(VirtualKey::Right), kDown}, {code(VirtualKey::Left), kDown}}, 10, 10, 11, 10},  // right wins
      {{{code(VirtualKey::Left), kDown}, {code(VirtualKey::Up), kDown}}, 0, 0, 0, 0},         // the top-left corner
      {{{code(VirtualKey::Right), kDown}, {code(VirtualKey::Down), kDown}}, 39, 47, 39, 47},  // 64 - 25, 64 - 17
      {{{code(VirtualKey::Down), 1}}, 10, 10, 10, 10},  // pressed before, not held
  };
  for (const Case& c : cases) {
    MemoriaJogo m = pass_image(400, 305, c.keys);  // between the answer buttons: no zone but the map...
    in::set_zone(m, 9, 0, 200, 799, 400);          // ...so a zone of no handler
    fx::put16(m, mm::kOriginX, c.x);
    fx::put16(m, mm::kOriginY, c.y);
    const auto r = pi::input(m, 0);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(fx::get16(m, mm::kOriginX), c.x_after) << c.x << "," << c.y;
    EXPECT_EQ(fx::get16(m, mm::kOriginY), c.y_after) << c.x << "," << c.y;
  }
}

TEST(InputPass, ModeKeysHoldTheirModesWhileDown) {
  struct Case {
    std::map<u32, u32> keys;
    u16 mode;
    u16 after;
  };
  const Case cases[] = {
      {{{code(VirtualKey::Shift), kDown}}, 0, 12},
      {{}, 12, 0},
      {{{code(VirtualKey::Delete), kDown}}, 0, 7},
      {{}, 7, 0},
      {{{code(VirtualKey::Alt), kDown}}, 0, 2},
      {{}, 2, 0},
      {{{code(VirtualKey::Shift), kDown}, {code(VirtualKey::Alt), kDown}}, 0, 2},
      {{}, 9, 0},                                    // Ctrl up ends the deposit modes
      {{{code(VirtualKey::Control), kDown}}, 9, 0},  // nothing selected: nothing to carry
      {{{code(VirtualKey::Control), kDown}}, 5, 5},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = pass_image(kEdgeX, kEdgeY, c.keys);
    fx::put16(m, mm::kInputMode, c.mode);
    const auto r = pi::input(m, 0);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(fx::get16(m, mm::kInputMode), c.after) << c.mode;
  }
}

TEST(InputPass, EnterCentresTheViewOnARecentAttackAndXIsThenNotRead) {
  for (const u32 age : {1000u, 1001u}) {
    MemoriaJogo m = pass_image(kEdgeX, kEdgeY, {{code(VirtualKey::Enter), 1}});
    m.set_record_all(true);
    fx::put32(m, mm::kFrameCounter, 5000);
    fx::put32(m, mm::kLastAttackTick, 5000 - age);
    fx::put16(m, mm::kLastAttackCell, 30 * 256 + 50);
    ASSERT_TRUE(pi::input(m, 0));
    // (50 - 12, 30 - 8), within 64 - 25 and 64 - 17; then the edge scrolls x by one.
    EXPECT_EQ(fx::get16(m, mm::kOriginX), age <= 1000 ? 39u : 11u);
    EXPECT_EQ(fx::get16(m, mm::kOriginY), age <= 1000 ? 22u : 10u);
    bool x_read = false;
    for (const PlayerEvent& e : m.runtime()->events)
      x_read = x_read || (e.kind() == 6 && e.data(0) == code(VirtualKey::X));
    EXPECT_FALSE(x_read);
  }
}

TEST(InputPass, AClickOnAnAnswerButtonOrdersTheAnswer) {
  MemoriaJogo m = pass_image(145, 305);  // zone 30
  fx::put8(m, mm::kLeftDown, 1);
  fx::put8(m, mm::kLeftReleased, 1);
  const auto r = pi::input(m, 2);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(fx::get16(m, kSlots + 32), 38u);
  EXPECT_EQ(fx::get16(m, kSlots + 34), 2u);
  EXPECT_EQ(fx::get16(m, kSlots + 36), 2u);
  // Held without a release: no order.
  MemoriaJogo held = pass_image(145, 305);
  fx::put8(held, mm::kLeftDown, 1);
  ASSERT_TRUE(pi::input(held, 2));
  EXPECT_EQ(fx::get16(held, kSlots + 32), 0u);
}

// A click on the message box starts the event movie of the message at the
// head of the ring (here the host declared no movies, which the start
// reports); a message without a movie, or a press without its release, does
// nothing; a head outside the ring names no message.
TEST(InputPass, AClickOnTheMessageBoxStartsItsMovie) {
  struct Case {
    const char* what;
    u16 head;
    u8 kind;
    bool released;
    const char* error;  // null: nothing happens
    u32 address;
  };
  const Case cases[] = {
      {"a message with a movie", 3, 10, true, "EvenementInit FLC table not declared by the host", 0x45A640},
      {"a message without one", 3, 1, true, nullptr, 0},
      {"a press without its release", 3, 10, false, nullptr, 0},
      {"a head outside the ring", 256, 10, true, "MessageBoxRun read index outside the ring", 0x4297CD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoriaJogo m = pass_image(400, 560);
    in::set_zone(m, 27, 300, 550, 500, 590);
    fx::put16(m, mm::kMessageRead, c.head);
    fx::put8(m, mm::kMessageBoxes + 518 * 3, c.kind);
    fx::put8(m, mm::kLeftDown, 1);
    fx::put8(m, mm::kLeftReleased, c.released ? 1 : 0);
    const auto r = pi::input(m, 0);
    EXPECT_EQ(fx::get16(m, mm::kMouseZone), 27u);
    if (c.error == nullptr) {
      EXPECT_TRUE(r) << r.error().display();
    } else {
      EXPECT_EQ(r.error(), unported(c.error, c.address));
    }
  }
}

TEST(InputPass, TheHoverTextCountsItsDwellUpToTheLimit) {
  MemoriaJogo m = pass_image(kEdgeX, kEdgeY);
  fx::put32(m, mm::kHoverText, 0);
  fx::put16(m, mm::kDwellCount, 11);
  ASSERT_TRUE(pi::input(m, 0));
  EXPECT_EQ(fx::get16(m, mm::kDwellCount), 12u);
  ASSERT_TRUE(pi::input(m, 0));
  EXPECT_EQ(fx::get16(m, mm::kDwellCount), 12u);  // the limit
  // A new text starts at 1, or at the limit when it shows at once.
  pi::Input record{0x123, 7, 1};
  ASSERT_TRUE(record.end(m));
  EXPECT_EQ(fx::get16(m, mm::kDwellCount), 1u);
  EXPECT_EQ(fx::get16(m, mm::kHoverValue), 7u);
  record = pi::Input{0x456, 0xFFFF, 0};
  ASSERT_TRUE(record.end(m));
  EXPECT_EQ(fx::get16(m, mm::kDwellCount), 12u);
}

TEST(InputPass, EscapeAsksForTheMenuAndGroupDigitsOrderTheirGroup) {
  {
    MemoriaJogo m = pass_image(kEdgeX, kEdgeY, {{code(VirtualKey::Escape), kDown}});
    EXPECT_EQ(pi::input(m, 1).error(), unported("StopAllSound", 0x429335));
    EXPECT_EQ(fx::get16(m, kSlots + 16), 13u);
  }
  struct Case {
    std::map<u32, u32> keys;
    u16 tag;
  };
  for (const Case& c : {Case{{{code(VirtualKey::Control), kDown}}, 11}, Case{{}, 12}}) {
    MemoriaJogo m = pass_image(kEdgeX, kEdgeY, c.keys);
    fx::put8(m, mm::kDigitFlag, 4);
    ASSERT_TRUE(pi::input(m, 0));
    EXPECT_EQ(fx::get16(m, kSlots), c.tag);
    EXPECT_EQ(fx::get16(m, kSlots + 2), 4u);
    EXPECT_EQ(fx::get8(m, mm::kDigitFlag), 0u);
  }
}

// Shift with a digit recalls the group and centres the view on the cell of
// its unit in the lowest slot, the view kept on the map.
TEST(InputPass, ShiftWithADigitCentresTheViewOnTheGroup) {
  struct Case {
    const char* what;
    u16 first, second;  // cells of the group's units 5 and 9 (0xFFFF: none)
    u16 map_w, map_h;
    u16 x, y;  // the view origin afterwards
  };
  constexpr u16 kNone = 0xFFFF;
  const Case cases[] = {
      {"the unit in the lowest slot", 30 * 256 + 50, 5 * 256 + 5, 64, 64, 38, 22},
      {"near the top-left corner", 2 * 256 + 3, kNone, 64, 64, 0, 0},
      {"near the bottom-right corner", 63 * 256 + 62, kNone, 64, 64, 39, 47},
      {"an empty group leaves the view where it is", kNone, kNone, 64, 64, 10, 10},
      {"a map smaller than the view", 8 * 256 + 15, kNone, 20, 10, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoriaJogo m = pass_image(kEdgeX, kEdgeY, {{code(VirtualKey::Shift), kDown}});
    in::set_zone(m, 4, 0, 0, 0, 0);  // no scrolling edge under the mouse
    fx::put16(m, mm::kMapWidth, c.map_w);
    fx::put16(m, mm::kMapHeight, c.map_h);
    fx::put8(m, mm::kDigitFlag, 4);
    const std::pair<u32, u16> units[] = {{5, c.first}, {9, c.second}, {2, 7 * 256 + 7}};
    for (const auto& [u, at] : units) {
      if (at == kNone) continue;
      const u32 r = fx::unit_record(u);
      fx::put8(m, r + ov_core::unit::kOwner.offset, 0);
      fx::put8(m, r + ov_core::unit::kState.offset, 7);
      fx::put16(m, r + ov_core::unit::kCell.offset, at);
      fx::put8(m, r + ov_core::unit::kSelectionGroup.offset, u == 2 ? 3 : 4);  // unit 2 is in another group
    }
    const auto r = pi::input(m, 0);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(fx::get16(m, kSlots), 12u);
    EXPECT_EQ(fx::get16(m, kSlots + 2), 4u);
    EXPECT_EQ(fx::get8(m, mm::kDigitFlag), 0u);
    EXPECT_EQ(fx::get16(m, mm::kOriginX), c.x);
    EXPECT_EQ(fx::get16(m, mm::kOriginY), c.y);
  }
}

// With screens on the image, Escape asks for the menu, silences the sounds
// and ends the pass before the hover text is touched; without them it ends
// where the silence is asked for.
TEST(InputPass, EscapeSilencesTheSoundsThroughTheImagesScreens) {
  for (const bool with_screens : {true, false}) {
    SCOPED_TRACE(with_screens);
    const auto noted = std::make_shared<ov_test::NotedScreens>();
    MemoriaJogo m = pass_image(kEdgeX, kEdgeY, {{code(VirtualKey::Escape), kDown}});
    if (with_screens) m.set_screens(noted);
    fx::put16(m, mm::kDwellCount, 5);
    const auto r = pi::input(m, 1);
    EXPECT_EQ(fx::get16(m, kSlots + 16), 13u);
    if (!with_screens) {
      EXPECT_EQ(r.error(), unported("StopAllSound", 0x429335));
      continue;
    }
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(noted->asked, (std::vector<std::string>{"stop " + std::to_string(0x429335)}));
    EXPECT_EQ(fx::get16(m, mm::kDwellCount), 5u);
    EXPECT_EQ(fx::get16(m, mm::kOriginX), 10u) << "the pass ended before scrolling";
  }
}

// --- The minimap ------------------------------------------------------------------------------

TEST(MinimapInput, PointsBecomeCellsAndViewOrigins) {
  struct Case {
    const char* what;
    u16 map_w, map_h;
    u16 x, y;            // the point on the 128 x 128 minimap
    u16 cell;            // under it
    u16 view_x, view_y;  // the origin that centres the 25 x 17 view on it
  };
  const Case cases[] = {
      {"left of the view's half width", 64, 64, 10, 10, 5 + 256 * 5, 0, 0},
      {"in the middle of the map", 64, 64, 100, 60, 50 + 256 * 30, 37, 21},
      {"at the far corner", 64, 64, 127, 127, 63 + 256 * 63, 39, 47},
      {"on a map smaller than the view", 20, 10, 100, 100, 15 + 256 * 7, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoriaJogo m = pass_image(kEdgeX, kEdgeY);
    fx::put16(m, mm::kMapWidth, c.map_w);
    fx::put16(m, mm::kMapHeight, c.map_h);
    fx::put16(m, mm::kMinimapWidth, 128);
    fx::put16(m, mm::kMinimapHeight, 128);
    const auto cell = pi::minimap_case(m, c.x, c.y);
    ASSERT_TRUE(cell) << cell.error().display();
    EXPECT_EQ(*cell, c.cell);
    ASSERT_TRUE(pi::minimap_center(m, c.x, c.y, mm::kOriginX, mm::kOriginY));
    EXPECT_EQ(fx::get16(m, mm::kOriginX), c.view_x);
    EXPECT_EQ(fx::get16(m, mm::kOriginY), c.view_y);
  }
  // A minimap or a map of no size divides by nothing.
  MemoriaJogo m = pass_image(kEdgeX, kEdgeY);
  fx::put16(m, mm::kMinimapWidth, 0);
  EXPECT_EQ(pi::minimap_case(m, 1, 1).error(), unported("MiniMapGetCase division by zero", 0x46A224));
  fx::put16(m, mm::kMinimapWidth, 128);
  fx::put16(m, mm::kMinimapHeight, 128);
  fx::put16(m, mm::kMapHeight, 0);
  EXPECT_EQ(pi::minimap_center(m, 1, 1, mm::kOriginX, mm::kOriginY).error(),
            unported("MiniMapGetCenterSelect division by zero", 0x46A273));
}

// The minimap at (650, 400), 128 x 128, as zone 10, with the mouse on it.
MemoriaJogo minimap_image(u32 x, u32 y) {
  MemoriaJogo m = pass_image(x, y);
  fx::put16(m, mm::kMinimapX, 650);
  fx::put16(m, mm::kMinimapY, 400);
  fx::put16(m, mm::kMinimapWidth, 128);
  fx::put16(m, mm::kMinimapHeight, 128);
  in::set_zone(m, 10, 650, 400, 777, 527);
  return m;
}

void select_unit(MemoriaJogo& m, u16 unit) {
  fx::put16(m, mm::kSelectionLists, 1);
  fx::put16(m, mm::kSelectionLists + 2, unit);
  fx::put8(m, fx::unit_record(unit) + ov_core::unit::kState.offset, 7);
  fx::put8(m, fx::unit_record(unit) + ov_core::unit::kSelected.offset, 1);
}

TEST(MinimapInput, TheLeftButtonHeldMovesTheViewOrTheSelection) {
  for (const bool selection : {false, true}) {
    SCOPED_TRACE(selection);
    MemoriaJogo m = minimap_image(700, 430);  // the point (50, 30)
    if (selection) select_unit(m, 3);
    fx::put32(m, mm::kFrameCounter2, 13);
    fx::put8(m, mm::kLeftDown, 1);  // held, not released
    const auto r = pi::input(m, 0);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(fx::get16(m, mm::kMouseZone), 10u);
    if (!selection) {
      EXPECT_EQ(fx::get16(m, mm::kOriginX), 12u);
      EXPECT_EQ(fx::get16(m, mm::kOriginY), 6u);
      EXPECT_EQ(fx::get16(m, kSlots), 0u);
      continue;
    }
    EXPECT_EQ(fx::get16(m, mm::kOriginX), 10u);
    EXPECT_EQ(fx::get16(m, kSlots), 5u);
    EXPECT_EQ(fx::get16(m, kSlots + 2), 25u + 256 * 15);
    EXPECT_EQ(fx::get16(m, mm::kCursorShape), 7669u);
    EXPECT_EQ(fx::get32(m, mm::kCursorFrame), 13u & 7);
  }
}

TEST(MinimapInput, TheRightButtonFirstKeepsWhereItTookTheMinimap) {
  MemoriaJogo m = minimap_image(700, 430);
  fx::put8(m, mm::kRightDown, 1);
  const auto r = pi::input(m, 0);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(fx::get8(m, mm::kPendingRight), 1u);
  EXPECT_EQ(fx::get16(m, mm::kMinimapOffsetX), static_cast<u16>(650 - 700));
  EXPECT_EQ(fx::get16(m, mm::kMinimapOffsetY), static_cast<u16>(400 - 430));
  EXPECT_EQ(fx::get16(m, mm::kCursorShape), 7691u);
  EXPECT_EQ(fx::get16(m, mm::kMinimapX), 650u) << "it moves from the next frame on";
  // Released: the drag ends.
  fx::put8(m, mm::kRightDown, 0);
  ASSERT_TRUE(pi::input(m, 0));
  EXPECT_EQ(fx::get8(m, mm::kPendingRight), 0u);
}

// From the second frame of a drag on, the minimap follows the mouse, and
// the zone stays the minimap's wherever the mouse is; the right button has
// dropped the selection, so a left button held moves the view, never units.
TEST(MinimapInput, TheDragMovesTheMinimapWithTheMouse) {
  MemoriaJogo m = minimap_image(700, 430);
  select_unit(m, 3);
  fx::put8(m, mm::kRightDown, 1);
  ASSERT_TRUE(pi::input(m, 0));
  in::mouse(m, 600, 380);  // off the minimap
  fx::put8(m, mm::kLeftDown, 1);
  const auto r = pi::input(m, 0);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(fx::get16(m, mm::kMouseZone), 10u);
  EXPECT_EQ(fx::get16(m, mm::kMinimapX), 550u);
  EXPECT_EQ(fx::get16(m, mm::kMinimapY), 350u);
  EXPECT_EQ(fx::get16(m, kSlots), 0u);
}

TEST(InputPass, TheRightButtonOutsideThePanelDropsTheSelectionAndTheMode) {
  MemoriaJogo m = pass_image(kEdgeX, kEdgeY);
  fx::put8(m, mm::kRightDown, 1);
  fx::put16(m, mm::kInputMode, 3);
  fx::put16(m, mm::kSelectionLists, 1);
  fx::put16(m, mm::kSelectionLists + 2, 3);
  fx::put8(m, fx::unit_record(3) + ov_core::unit::kState.offset, 1);
  fx::put8(m, fx::unit_record(3) + ov_core::unit::kSelected.offset, 1);  // its selected flag
  fx::put16(m, mm::kSelectedStructures, 0xFFFF);
  const auto r = pi::input(m, 0);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(fx::get16(m, mm::kSelectionLists), 0u);
  EXPECT_EQ(fx::get16(m, mm::kInputMode), 0u);
  EXPECT_EQ(fx::get8(m, mm::kArmedValue), 0xFFu);
  EXPECT_EQ(fx::get8(m, mm::kPanelRedraw), 1u);
}

TEST(InputPass, KeysNeedTheHostsInput) {
  MemoriaJogo m = pass_image(kEdgeX, kEdgeY);
  m.take_runtime();
  EXPECT_EQ(pi::input(m, 0).error(), unported("declared GetAsyncKeyState", 0x429300));
}

// --- The market screen's tick ------------------------------------------------------------

TEST(MarketScreenTick, ByTradeState) {
  {
    MemoriaJogo m = in::screen_image();
    fx::put8(m, mm::kLocalPlayer, 1);
    fx::put8(m, mm::kTradeState + 1, 4);
    fx::put16(m, mm::kScreenWidth, 640);
    ASSERT_TRUE(ov_core::market::display_tick(m));
    EXPECT_EQ(fx::get16(m, mm::kScreenWidth), 800u);
  }
  // State 3: the local player opened the trade with player 2; its unit list
  // has four kinds (scrolls), the partner's goods list does not.
  MemoriaJogo m = in::screen_image();
  fx::put8(m, mm::kLocalPlayer, 1);
  fx::put8(m, mm::kTradeState + 1, 3);
  fx::put8(m, mm::kOwnContact + 1, 1);
  fx::put8(m, mm::kContactPlayer + 1, 2);
  fx::put16(m, mm::kListMode + 2, 1);
  fx::put16(m, mm::kListMode + 4, 2);
  for (u32 k : {0u, 3u, 7u, 25u}) fx::put8(m, mm::kOnSale + 26 + k, 1);
  // The number box of 2 units of kind 7 on the offer side, at tick 30.
  fx::put8(m, mm::kTableSide + 1, 0);
  fx::put16(m, mm::kOfferTable + 52 + 14, 2);
  for (u32 i : {0u, 3u, 4u, 5u}) fx::put8(m, mm::kItemInfo + i, std::array<u8, 6>{1, 0, 0, 1, 30, 7}[i]);
  ASSERT_TRUE(ov_core::market::display_tick(m));
  EXPECT_EQ(fx::get8(m, mm::kMarketButtons + 24 * 3), 1u);
  EXPECT_EQ(fx::get8(m, mm::kMarketButtons + 24 * 4), 1u);
  EXPECT_EQ(fx::get8(m, mm::kMarketButtons + 24 * 5), 0u);
  EXPECT_EQ(fx::get8(m, mm::kItemInfo), 0u);  // past 30 ticks
  EXPECT_EQ(fx::get8(m, mm::kItemInfo + 4), 0u);
  EXPECT_EQ(fx::get8(m, mm::kLastItemMode), 255u);
  // A local player without trade tables is refused.
  fx::put8(m, mm::kLocalPlayer, 4);
  EXPECT_FALSE(ov_core::market::display_tick(m));
}

// --- Action icons -------------------------------------------------------------------------

namespace icons_test {

constexpr u32 kRows = 0x3800000;  // the bag table's rows: player p's at kRows + 0x1000 p

u32 slot(u32 s) { return mm::kActionIcons + 6 * s; }

// The play screen with unit 3 (player 1's, type 5) alone in player 1's
// selection and its icon list of `codes` (value 10 + k for entry k).
MemoriaJogo icon_image(std::vector<u8> codes, u16 first) {
  MemoriaJogo m = in::screen_image();
  EXPECT_TRUE(m.declare(0x3700000 + 0x100000, ov_core::Bytes(0x5000, 0)));
  fx::put32(m, mm::kBagBlockTable, 0x3700000 + 0x100000 + 0x4000);
  for (u32 p = 0; p < 5; ++p) fx::put32(m, 0x3700000 + 0x100000 + 0x4000 + 4 * p, kRows + 0x1000 * p);
  fx::put8(m, mm::kLocalPlayer, 1);
  fx::put16(m, mm::kSelectionLists + 512, 1);
  fx::put16(m, mm::kSelectionLists + 514, 3);
  fx::put8(m, fx::unit_record(3), 1);
  fx::put8(m, fx::unit_record(3) + ov_core::unit::kType.offset, 5);
  fx::put8(m, fx::unit_record(3) + ov_core::unit::kState.offset, 1);
  const u32 list = kRows + 0x1000 + 104 * 5;
  fx::put16(m, list, static_cast<u32>(codes.size()));
  fx::put16(m, list + ov_core::selection_list::kUnits.entry<0>().offset, static_cast<u32>(codes.size()));
  fx::put16(m, list + ov_core::selection_list::kUnits.entry<1>().offset, first);
  for (u32 k = 0; k < codes.size(); ++k) {
    fx::put16(m, list + ov_core::selection_list::kUnits.entry<2>().offset + 2 * k, 10 + k);
    fx::put8(m, list + ov_core::selection_list::kUnits.entry<32>().offset + k, codes[k]);
  }
  return m;
}

TEST(ActionIcons, ASingleUnitShowsFourEntriesOfItsListWithTheArrows) {
  MemoriaJogo m = icon_image({2, 2, 0, 7, 2, 7}, 1);
  fx::put8(m, mm::kEventPending, 0);
  ASSERT_TRUE(pi::icons(m));
  EXPECT_EQ(fx::get8(m, mm::kPanelRedraw), 0u);
  // Entries 1 to 4: code 2 (11 + 10736), code 0, code 7 (13 + 10722), code 2 (14 + 10736).
  const u16 sprites[4] = {11 + 10736, 10673, 13 + 10722, 14 + 10736};
  for (u32 s = 0; s < 4; ++s) EXPECT_EQ(fx::get16(m, slot(s)), sprites[s]) << s;
  EXPECT_EQ(fx::get16(m, slot(8)), 10703u);  // entries before the first
  EXPECT_EQ(fx::get16(m, slot(9)), 10703u);  // 1 + 4 < 6
  EXPECT_EQ(fx::get8(m, mm::kEventPending), 1u);
  // The same slots again ask for no drawing.
  fx::put8(m, mm::kEventPending, 0);
  ASSERT_TRUE(pi::icons(m));
  EXPECT_EQ(fx::get8(m, mm::kEventPending), 0u);
}

TEST(ActionIcons, ShortListsClearTheRestAndNoSelectionClearsAll) {
  MemoriaJogo m = icon_image({2, 9}, 0);
  fx::put16(m, slot(1), 4444);  // an unlisted code keeps what the slot showed
  fx::put16(m, slot(3), 5555);
  ASSERT_TRUE(pi::icons(m));
  EXPECT_EQ(fx::get16(m, slot(0)), 10u + 10736);
  EXPECT_EQ(fx::get16(m, slot(1)), 4444u);
  EXPECT_EQ(fx::get16(m, slot(2)), 10673u);
  EXPECT_EQ(fx::get16(m, slot(3)), 10673u);
  EXPECT_EQ(fx::get16(m, slot(8)), 10673u);
  EXPECT_EQ(fx::get16(m, slot(9)), 10673u);
  // Two units: every slot cleared, icon byte 0xFF.
  fx::put16(m, mm::kSelectionLists + 512, 2);
  fx::put16(m, slot(5), 1);
  ASSERT_TRUE(pi::icons(m));
  for (u32 s = 0; s < 10; ++s) EXPECT_EQ(fx::get16(m, slot(s)), 10673u) << s;
  EXPECT_EQ(fx::get8(m, mm::kPanelRedraw), 0xFFu);
  // A recruit icon with nothing to pay is enabled.
  MemoriaJogo afford = icon_image({6}, 0);
  ASSERT_TRUE(pi::icons(afford));
  EXPECT_EQ(fx::get16(afford, slot(0)), 10u + 10703);
  EXPECT_EQ(fx::get16(afford, slot(0) + ov_core::action_icon::kKind.offset), 1u);
}

}  // namespace icons_test

}  // namespace

namespace {

// With the nova armed, the pass asks every frame for the selected structure's
// voice-over of the nova: its running voice released, then variant 2.
TEST(InputPass, TheArmedNovaAsksForItsVoiceOver) {
  MemoriaJogo m = pass_image(kEdgeX, kEdgeY);
  m.runtime()->input.capture_sounds = true;
  fx::put16(m, mm::kInputMode, 13);
  fx::put16(m, mm::kNovaCountdown, 8);
  fx::put16(m, mm::kSelectedStructures, 5);  // player 0's selected structure
  const auto r = pi::input(m, 0);
  ASSERT_TRUE(r) << r.error().display();
  std::vector<u32> sites;
  for (const PlayerEvent& e : m.runtime()->events) {
    if (e.kind() == ov_core::player::event_kind::kSound) sites.push_back(e.site());
  }
  EXPECT_EQ(sites, (std::vector<u32>{0x41A1D3, 0x41A221}));
}

}  // namespace

}  // namespace player_input_test
