/*
 * Checks how the table of mouse zones is filled from the screen size, the view size and the state
 * of minimap, panel, messages and alliances. init_zone_plan turns that state into an ordered list
 * of writes without touching the image, and init_zone carries them out. zone sets a single
 * rectangle, and call reaches the same routines by name. The image is the shared state: besides
 * the rectangles it holds the first, last and highest zone numbers.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "services/core_routines.hpp"
#include "state/memory_map.hpp"
#include "support/map_fixture.hpp"

namespace mouse_zones_test {

namespace {

using ov_core::EngineError;
using ov_core::i32;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
namespace fc = ov_core::core_routines;
namespace fx = ov_test::map;

using Rect = std::array<u32, 4>;

// A zone takes 16 bytes: left, top, right and bottom as 32-bit words. Zone 26, for example, starts
// 416 bytes into the table.
Rect zone_at(const MemoriaJogo& m, u32 z) {
  const u32 base = 0x5099B4 + 16 * z;
  return {fx::get32(m, base), fx::get32(m, base + 4), fx::get32(m, base + 8), fx::get32(m, base + 12)};
}

// Coordinates as the table stores them: cut to 16 bits.
constexpr u32 cut(i32 v) { return static_cast<u32>(v) & 0xFFFFu; }

// Width and height are in pixels, the view in tiles of 32 pixels: a view of 25 by 15 covers 800 by
// 480 and leaves the strip below it to the panel.
struct Screen {
  u32 width, height, view_width, view_height;
};

MemoriaJogo game_screen(const Screen& s) {
  MemoriaJogo m = fx::game_image();
  fx::put16(m, ov_core::memory_map::kScreenWidth, s.width);
  fx::put16(m, ov_core::memory_map::kScreenHeight, s.height);
  fx::put16(m, ov_core::memory_map::kViewWidth, s.view_width);
  fx::put16(m, ov_core::memory_map::kViewHeight, s.view_height);
  fx::put8(m, ov_core::memory_map::kLocalPlayer, 0);     // local player 0 ...
  fx::put8(m, ov_core::memory_map::kOwnContact + 0, 1);  // ... is his own market contact
  return m;
}

TEST(GameZones, ModesOutsideOneToFourSetNothing) {
  // An unhandled mode comes back as mode - 1 in 32 bits, so 0 wraps to 0xFFFFFFFF. The choice
  // looks at the low 16 bits alone: 0x10005 counts as 5, yet the result keeps the upper half.
  for (const auto& [mode, result] : std::vector<std::pair<u32, u32>>{{0, 0xFFFFFFFF}, {5, 4}, {0x10005, 0x10004}}) {
    MemoriaJogo m = game_screen({800, 600, 25, 15});
    const MemoriaJogo before = m;
    fc::ZonePlan plan;
    EXPECT_EQ(*fc::init_zone_plan(m, mode, plan), result);
    EXPECT_TRUE(plan.empty());
    EXPECT_EQ(*fc::init_zone(m, mode), result);
    EXPECT_EQ(m, before);
  }
}

TEST(GameZones, MenuModesAreNotReproduced) {
  // 0x10002 is refused like 2, again because the upper half of the mode is ignored.
  for (u32 mode : {2u, 3u, 4u, 0x10002u}) {
    MemoriaJogo m = game_screen({800, 600, 25, 15});
    const MemoriaJogo before = m;
    auto r = fc::init_zone(m, mode);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), EngineError::unported_callee("InitGameZone menu mode", 0x471830));
    EXPECT_EQ(m, before);
  }
}

TEST(GameZones, Screen640x480) {
  MemoriaJogo m = game_screen({640, 480, 20, 13});
  fx::put8(m, ov_core::memory_map::kTradeState + 0, 1);  // panel mode 1: the 640-wide screen ignores the panel offset
  fx::punch_hole(m, 0x508F90, 1);                        // so the panel offset need not even exist
  std::vector<u32> args = {1};
  auto r = fc::call(m, "InitGameZone", args);
  ASSERT_TRUE(r.has_value()) << r.error().display();
  // The result is the lower edge of the view in pixels, 13 * 32 = 416.
  EXPECT_EQ(*r, 416u);
  // Zones 1 to 8 run around the screen edge as corners and sides, and 11 is the strip below the
  // view. The rectangle {0, 0, 1, 1} stands for a button that is switched off, as with the hidden
  // minimap in zone 10. Zone 26 spans y from 416 - 32 to 416 - 1.
  const std::vector<std::pair<u32, Rect>> want = {
      {1, {0, 0, 1, 1}},         {2, {2, 0, 637, 1}},     {3, {638, 0, 639, 1}},    {4, {638, 2, 639, 477}},
      {5, {638, 478, 639, 479}}, {6, {2, 478, 637, 479}}, {7, {0, 478, 1, 479}},    {8, {0, 2, 2, 477}},
      {9, {0, 0, 0, 0}},         {10, {0, 0, 1, 1}},      {26, {45, 384, 76, 415}}, {27, {0, 0, 1, 1}},
      {28, {0, 0, 1, 1}},        {29, {0, 0, 1, 1}},      {30, {0, 0, 1, 1}},       {31, {0, 0, 1, 1}},
      {11, {0, 416, 640, 480}},
  };
  for (const auto& [z, rect] : want) EXPECT_EQ(zone_at(m, z), rect) << "zone " << z;
  EXPECT_EQ(fx::get16(m, ov_core::memory_map::kZoneFirst), 1);
  EXPECT_EQ(fx::get16(m, ov_core::memory_map::kZoneLast), 31);
  EXPECT_EQ(fx::get16(m, ov_core::memory_map::kZoneHighest), 31);
}

TEST(GameZones, Screen800x600WithMinimapPanelMessagesAndAllies) {
  MemoriaJogo m = game_screen({800, 600, 25, 15});  // E = 480
  fx::put8(m, ov_core::memory_map::kMinimapShown, 1);
  fx::put16(m, ov_core::memory_map::kMinimapX, 660);
  fx::put16(m, ov_core::memory_map::kMinimapY, 470);
  fx::put16(m, ov_core::memory_map::kMinimapWidth, 128);
  fx::put16(m, ov_core::memory_map::kMinimapHeight, 120);
  fx::put8(m, ov_core::memory_map::kTradeState + 0, 2);
  fx::put8(m, ov_core::memory_map::kViewMargin, 2);  // panel offset 64
  fx::put16(m, ov_core::memory_map::kMessageRead, 3);
  fx::put16(m, ov_core::memory_map::kMessageBoxWrite, 4);  // a message is waiting
  // Any nonzero contact switches the button on, so 1 and 7 have the same effect. Each player has a
  // row of four 32-bit words, which is why player 1's row starts 16 bytes further on.
  fx::put32(m, ov_core::memory_map::kAllianceContact + 4 * 1, 1);
  fx::put32(m, ov_core::memory_map::kAllianceContact + 4 * 3, 7);
  fx::put32(m, ov_core::memory_map::kAllianceContact + 16 * 1 + 4 * 2, 1);  // another player's contacts do not count
  auto r = fc::init_zone(m, 1);
  ASSERT_TRUE(r.has_value()) << r.error().display();
  EXPECT_EQ(*r, 480u);
  // X is the margin of 2 tiles in pixels, E the lower edge of the view and Y the right edge less
  // the margin, 800 - 64 = 736. The button of ally k is zone 28 + k, moved 20 pixels per player:
  // zone 29 runs from x = 644 to 663 and zone 31 from 684 to 703.
  const u32 X = 64, E = 480, Y = 25 * 32 - X;
  const std::vector<std::pair<u32, Rect>> want = {
      {2, {2, 0, 797, 1}},
      {4, {798, 2, 799, 597}},
      {10, {660, 470, 788, 590}},
      {26, {X + 45, E - X - 32, X + 76, E - X - 1}},
      {27, {X, E - 32 - X, X + 45, E - X}},
      {28, {0, 0, 1, 1}},  // the local player himself
      {29, {Y - 112 + 20, E - 32 - X, Y - 93 + 20, E - 1 - X}},
      {30, {0, 0, 1, 1}},
      {31, {Y - 112 + 60, E - 32 - X, Y - 93 + 60, E - 1 - X}},
      {11, {0, 480, 800, 600}},
  };
  for (const auto& [z, rect] : want) EXPECT_EQ(zone_at(m, z), rect) << "zone " << z;
}

TEST(GameZones, PanelModeThreeUsesThePanelBoxAndOtherModesSwitchTheButtonOff) {
  MemoriaJogo m = game_screen({800, 600, 25, 15});
  fx::put8(m, ov_core::memory_map::kTradeState + 0, 3);
  fx::put16(m, ov_core::memory_map::kPanelBoxX, 100);
  fx::put16(m, ov_core::memory_map::kPanelBoxY, 200);
  fx::put16(m, ov_core::memory_map::kPanelBoxWidth, 30);
  fx::put16(m, ov_core::memory_map::kPanelBoxHeight, 40);
  ASSERT_TRUE(fc::init_zone(m, 1).has_value());
  // The box is stored as position and size but the zone as two corners: 100 + 30 = 130 and 200 +
  // 40 = 240.
  EXPECT_EQ(zone_at(m, 26), (Rect{100, 200, 130, 240}));
  fx::put8(m, ov_core::memory_map::kTradeState + 0, 4);
  ASSERT_TRUE(fc::init_zone(m, 1).has_value());
  // The second call works on the same image, so a button that is no longer shown must be
  // overwritten or its old rectangle would stay active.
  EXPECT_EQ(zone_at(m, 26), (Rect{0, 0, 1, 1}));
}

TEST(GameZones, PanelModeOfTheContactPlayer) {
  MemoriaJogo m = game_screen({800, 600, 25, 15});
  fx::put8(m, ov_core::memory_map::kLocalPlayer, 1);
  fx::put8(m, ov_core::memory_map::kOwnContact + 1, 0);
  fx::put8(m, ov_core::memory_map::kContactPlayer + 1, 3);  // player 1's contact is player 3
  // Players 1 and 3 get different modes, so zone 26 shows whose mode was used: the box of width 9
  // appears only with player 3's mode 3.
  fx::put8(m, ov_core::memory_map::kTradeState + 1, 1);
  fx::put8(m, ov_core::memory_map::kTradeState + 3, 3);
  fx::put16(m, ov_core::memory_map::kPanelBoxWidth, 9);
  ASSERT_TRUE(fc::init_zone(m, 1).has_value());
  EXPECT_EQ(zone_at(m, 26), (Rect{0, 0, 9, 0}));
}

TEST(GameZones, LocalPlayerNeverGetsHisOwnAllianceButton) {
  MemoriaJogo m = game_screen({800, 600, 25, 15});
  fx::put8(m, ov_core::memory_map::kLocalPlayer, 2);
  // The whole row is set, including the player's own entry, so zone 30 stays off because of who he
  // is and not for lack of a contact.
  for (u32 k = 0; k < 4; ++k) fx::put32(m, ov_core::memory_map::kAllianceContact + 16 * 2 + 4 * k, 1);
  ASSERT_TRUE(fc::init_zone(m, 1).has_value());
  EXPECT_EQ(zone_at(m, 30), (Rect{0, 0, 1, 1}));
  EXPECT_NE(zone_at(m, 29), (Rect{0, 0, 1, 1}));
}

TEST(GameZones, HighestZoneIsRaisedNeverLowered) {
  {
    MemoriaJogo m = game_screen({800, 600, 25, 15});
    // 40 lies above the highest zone set here, 31, so the plan must contain no write to that word.
    fx::put16(m, ov_core::memory_map::kZoneHighest, 40);
    fc::ZonePlan plan;
    ASSERT_TRUE(fc::init_zone_plan(m, 1, plan).has_value());
    for (const fc::PlannedWrite& w : plan) EXPECT_NE(w.address, 0x50A9B8u);
    // 17 zones (1 to 11 and 26 to 31) with four words each, plus one write each for the first and
    // last zone numbers: 70 in all.
    EXPECT_EQ(plan.size(), 17u * 4u + 2u);
  }
  {
    MemoriaJogo m = game_screen({800, 600, 25, 15});
    fc::ZonePlan plan;
    ASSERT_TRUE(fc::init_zone_plan(m, 1, plan).has_value());
    std::vector<u32> raised;
    for (const fc::PlannedWrite& w : plan) {
      if (w.address == 0x50A9B8) raised.push_back(w.value());
    }
    // Zones 1 to 10, then 26 to 31; zone 11 comes after 31 and raises nothing.
    EXPECT_EQ(raised, (std::vector<u32>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 26, 27, 28, 29, 30, 31}));
    // The last zone number is written at the very end, as a 2-byte value in a 4-byte buffer.
    EXPECT_EQ(plan.back(), (fc::PlannedWrite{0x50A9B6, 2, {31, 0, 0, 0}}));
  }
}

TEST(GameZones, PlanLeavesTheImageAlone) {
  MemoriaJogo m = game_screen({800, 600, 25, 15});
  const MemoriaJogo before = m;
  fc::ZonePlan plan;
  ASSERT_TRUE(fc::init_zone_plan(m, 1, plan).has_value());
  EXPECT_EQ(m, before);
  MemoriaJogo applied = m;
  // Applying the plan by hand, in its order, must give the same image as init_zone, which ties the
  // two functions together.
  for (const fc::PlannedWrite& w : plan) ASSERT_TRUE(applied.write(w.address, w.bytes()).has_value());
  ASSERT_TRUE(fc::init_zone(m, 1).has_value());
  EXPECT_EQ(m, applied);
}

TEST(GameZones, FailedReadKeepsTheWritesPlannedBeforeIt) {
  MemoriaJogo m = game_screen({800, 600, 25, 15});
  fx::put8(m, ov_core::memory_map::kTradeState + 0, 3);
  fx::put16(m, ov_core::memory_map::kPanelBoxX, 100);
  // The message words are read after zone 26 is planned and before zone 11, so the failure falls
  // in the middle of the plan. init_zone still carries out the part already planned and then
  // returns the error.
  fx::punch_hole(m, 0x507D54, 4);  // the message box words
  auto r = fc::init_zone(m, 1);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), EngineError::undeclared_access(0x507D56, 2));
  EXPECT_EQ(zone_at(m, 26), (Rect{100, 0, 100, 0}));  // planned before the failure
  EXPECT_EQ(zone_at(m, 11), (Rect{0, 0, 0, 0}));      // never planned
  EXPECT_EQ(fx::get16(m, ov_core::memory_map::kZoneLast), 0);
}

TEST(GameZones, NegativeCoordinatesAreStoredAsSixteenBits) {
  // A screen this small drives the right and bottom edges below zero: 2 - 3 = -1 is stored as
  // 0xFFFF.
  MemoriaJogo m = game_screen({2, 2, 0, 0});
  // The margin is a signed byte, so 0xFF is -1 tile, or -32 pixels.
  fx::put8(m, ov_core::memory_map::kViewMargin, 0xFF);     // panel offset -32
  fx::put16(m, ov_core::memory_map::kMessageBoxWrite, 1);  // a message is waiting
  ASSERT_TRUE(fc::init_zone(m, 1).has_value());
  EXPECT_EQ(zone_at(m, 2), (Rect{2, 0, 0xFFFF, 1}));
  EXPECT_EQ(zone_at(m, 4), (Rect{0, 2, 1, 0xFFFF}));
  EXPECT_EQ(zone_at(m, 27), (Rect{cut(-32), 0, 13, 32}));  // (-32, E, 13, E + 32) with E = 0
}

TEST(MouseSetZone, SetsOneZoneAndAnswersItsOffset) {
  MemoriaJogo m = fx::game_image();
  fx::put16(m, ov_core::memory_map::kZoneHighest, 3);
  // Zone number and coordinates are each cut to 16 bits: 0x10005 means zone 5 and 0x10010 is
  // stored as 0x10. The answer is the zone's offset in the table, 5 * 16 = 80.
  std::vector<u32> args = {0x10005, 0x10010, 20, 0xFFFFFFFF, 40};
  EXPECT_EQ(*fc::call(m, "MouseSetZone", args), 80u);
  EXPECT_EQ(zone_at(m, 5), (Rect{0x10, 20, 0xFFFF, 40}));
  EXPECT_EQ(fx::get16(m, ov_core::memory_map::kZoneHighest), 5);
  // Zone 4 is below the highest number so far, so that number stays at 5.
  ASSERT_TRUE(fc::zone(m, 4, 1, 1, 2, 2).has_value());
  EXPECT_EQ(fx::get16(m, ov_core::memory_map::kZoneHighest), 5);
}

TEST(MouseSetZone, ZoneNumbersPastTheTableAreRefused) {
  MemoriaJogo m = fx::game_image();
  const MemoriaJogo before = m;
  ASSERT_TRUE(fc::zone(m, 255, 1, 2, 3, 4).has_value());
  EXPECT_EQ(zone_at(m, 255), (Rect{1, 2, 3, 4}));
  // The table ends at 0x50A9B4, and the last and highest zone numbers follow at 0x50A9B6 and
  // 0x50A9B8. A zone 256 would overwrite them, so the number is refused.
  auto r = fc::zone(m, 256, 1, 2, 3, 4);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().name(), "MouseSetZone zone outside table");
  EXPECT_EQ(fx::get16(m, ov_core::memory_map::kZoneFirst), fx::get16(before, ov_core::memory_map::kZoneFirst));
}

}  // namespace

}  // namespace mouse_zones_test
