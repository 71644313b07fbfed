// The live window's content layout: the bands under the picture in both
// editions, with and without the stop panel, and the widgets' frames as the
// window grows.
#include "Ostvar/presentation/game_layout.hpp"

#include <gtest/gtest.h>

#include <string>

namespace game_layout_test {
namespace {

using ostvar::presentation::Control;
using ostvar::presentation::GamePlacement;
using ostvar::presentation::LayoutState;
using ostvar::presentation::place_game;
using ostvar::presentation::Rect;
using ostvar::presentation::StopPanelPart;
namespace vp = ov_media::viewport;

std::string text(const Rect& r) {
  return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) + ", " +
         std::to_string(r.height) + ")";
}

LayoutState player(double w, double h, bool panel_shown) {
  LayoutState s;
  s.width = w;
  s.height = h;
  s.player = true;
  s.has_stop_panel = true;
  s.stop_panel_shown = panel_shown;
  return s;
}

LayoutState preview(double w, double h, bool panel_shown, bool immersive = false) {
  LayoutState s = player(w, h, panel_shown);
  s.player = false;
  s.immersive = immersive;
  return s;
}

struct Case {
  const char* name;
  LayoutState state;
  bool controls_hidden;
  bool black;
  double inset;
  Rect content;
  Rect game;
};

TEST(GameLayout, BandsUnderThePictureInBothEditions) {
  const Case cases[] = {
      // The player edition fills the whole window until a stop is shown.
      {"player", player(960, 720, false), true, true, 0, {0, 0, 960, 720}, {0, 0, 960, 720}},
      // Then the picture sits above a 175-point band (4:3 in what is left, centred).
      {"player stopped",
       player(960, 720, true),
       true,
       true,
       175,
       {0, 0, 960, 545},
       {(960 - 545 * 4.0 / 3) / 2, 0, 545 * 4.0 / 3, 545}},
      // The preview starts the picture 105 points up, 275 with the panel.
      {"preview", preview(800, 705, false), false, false, 105, {0, 0, 800, 600}, {0, 0, 800, 600}},
      {"preview stopped",
       preview(800, 705, true),
       false,
       false,
       275,
       {0, 0, 800, 430},
       {(800 - 430 * 4.0 / 3) / 2, 0, 430 * 4.0 / 3, 430}},
      // Immersive hides the controls unless the stop panel is shown.
      {"immersive", preview(800, 600, false, true), true, true, 0, {0, 0, 800, 600}, {0, 0, 800, 600}},
      {"immersive stopped",
       preview(800, 705, true, true),
       false,
       true,
       275,
       {0, 0, 800, 430},
       {(800 - 430 * 4.0 / 3) / 2, 0, 430 * 4.0 / 3, 430}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GamePlacement p = place_game(c.state);
    EXPECT_EQ(p.controls_hidden, c.controls_hidden);
    EXPECT_EQ(p.black_background, c.black);
    EXPECT_EQ(p.bottom_inset, c.inset);
    EXPECT_EQ(p.content, c.content) << text(p.content);
    ASSERT_TRUE(p.game.has_value());
    EXPECT_NEAR(p.game->x, c.game.x, 1e-6) << text(*p.game);
    EXPECT_NEAR(p.game->y, c.game.y, 1e-6) << text(*p.game);
    EXPECT_NEAR(p.game->width, c.game.width, 1e-6) << text(*p.game);
    EXPECT_NEAR(p.game->height, c.game.height, 1e-6) << text(*p.game);
  }
}

TEST(GameLayout, StopPanelSitsTenPointsUpInThePlayerEditionAndOverTheControlsInThePreview) {
  // 160 high, 15 from either side; its bottom 10 (player) or 105 (preview) up.
  EXPECT_EQ(*place_game(player(960, 720, true)).stop_panel, (Rect{15, 720 - 10 - 160, 930, 160}));
  EXPECT_EQ(*place_game(preview(800, 705, true)).stop_panel, (Rect{15, 705 - 105 - 160, 770, 160}));
  // A hidden panel keeps its place; no panel has none.
  EXPECT_EQ(*place_game(preview(1000, 800, false)).stop_panel, (Rect{15, 800 - 105 - 160, 970, 160}));
  LayoutState bare = preview(800, 705, false);
  bare.has_stop_panel = false;
  EXPECT_FALSE(place_game(bare).stop_panel.has_value());
  // A shown flag without a panel counts as no panel: the controls band only.
  bare.stop_panel_shown = true;
  EXPECT_EQ(place_game(bare).bottom_inset, 105);
}

TEST(GameLayout, ContentShorterThanTheBandIsStillOnePointHigh) {
  const GamePlacement p = place_game(preview(800, 50, false));
  EXPECT_EQ(p.content.height, 1);
  // Its bottom edge stays on the band's top edge, above the view.
  EXPECT_EQ(p.content.y + p.content.height, 50 - 105);
}

TEST(GameLayout, WholeNumberScalingFallsBackToFreeScalingAndAFailedPlacementLeavesTheViewAlone) {
  LayoutState s = player(700, 500, false);
  s.scale_mode = vp::Mode::integer_fit;
  const GamePlacement small = place_game(s);
  ASSERT_TRUE(small.game.has_value());
  EXPECT_NEAR(small.game->width, 500 * 4.0 / 3, 1e-6);
  // Large enough for 2x: whole-number scaling, centred with whole margins.
  s.width = 1700;
  s.height = 1300;
  const GamePlacement big = place_game(s);
  ASSERT_TRUE(big.game.has_value());
  EXPECT_EQ(*big.game, (Rect{50, 50, 1600, 1200}));
  // No width at all: no placement, but the stop panel is still placed.
  s.width = 0;
  const GamePlacement none = place_game(s);
  EXPECT_FALSE(none.game.has_value());
  EXPECT_TRUE(none.stop_panel.has_value());
}

TEST(GameLayout, ControlsRowKeepsItsPlaceAtTheBottomAndItsEdgesAsTheWindowGrows) {
  struct Row {
    Control control;
    Rect at_800x705;
    Rect at_1000x900;
  };
  const Row rows[] = {
      {Control::play, {15, 642, 100, 27}, {15, 837, 100, 27}},
      {Control::step, {125, 642, 140, 27}, {125, 837, 140, 27}},
      {Control::reset, {275, 642, 100, 27}, {275, 837, 100, 27}},
      {Control::status, {15, 675, 770, 22}, {15, 870, 970, 22}},
      {Control::record, {385, 642, 170, 27}, {385, 837, 170, 27}},
      {Control::export_input, {565, 642, 160, 27}, {565, 837, 160, 27}},
      {Control::mode, {15, 614, 190, 25}, {15, 809, 190, 25}},
      {Control::rate, {220, 614, 225, 25}, {220, 809, 225, 25}},
      {Control::music, {455, 615, 330, 22}, {655, 810, 330, 22}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.control));
    EXPECT_EQ(ostvar::presentation::control_frame(r.control, 800, 705), r.at_800x705);
    EXPECT_EQ(ostvar::presentation::control_frame(r.control, 1000, 900), r.at_1000x900);
  }
}

TEST(GameLayout, StopPanelWidgetsFollowThePanelsWidth) {
  using ostvar::presentation::stop_panel_frame;
  EXPECT_EQ(stop_panel_frame(StopPanelPart::title, 770), (Rect{0, 6, 550, 22}));
  EXPECT_EQ(stop_panel_frame(StopPanelPart::copy_button, 770), (Rect{570, 3, 170, 27}));
  EXPECT_EQ(stop_panel_frame(StopPanelPart::report, 770), (Rect{0, 34, 770, 98}));
  EXPECT_EQ(stop_panel_frame(StopPanelPart::guidance, 770), (Rect{0, 136, 770, 22}));
  EXPECT_EQ(stop_panel_frame(StopPanelPart::continue_button, 770), (Rect{0, 133, 205, 27}));
  // 160 points wider: the text grows, the copy button keeps 30 points to the right edge.
  EXPECT_EQ(stop_panel_frame(StopPanelPart::title, 930), (Rect{0, 6, 710, 22}));
  EXPECT_EQ(stop_panel_frame(StopPanelPart::copy_button, 930), (Rect{730, 3, 170, 27}));
  EXPECT_EQ(stop_panel_frame(StopPanelPart::report, 930).width, 930);
  EXPECT_EQ(stop_panel_frame(StopPanelPart::continue_button, 930).width, 205);
  // Too narrow a panel gives empty widths, never negative ones.
  EXPECT_EQ(stop_panel_frame(StopPanelPart::title, 100).width, 0);
}

bool overlap(const Rect& a, const Rect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

TEST(GameLayout, NarrowerThanDrawnTheControlsRowShrinksAndNothingOverlaps) {
  using ostvar::presentation::control_frame;
  // The window's smallest width: the buttons shrink alike and keep their
  // order; the music label starts where it was drawn, narrower.
  EXPECT_EQ(control_frame(Control::music, 640, 550), (Rect{455, 460, 170, 22}));
  EXPECT_EQ(control_frame(Control::play, 640, 550).x, 15);
  EXPECT_DOUBLE_EQ(
      control_frame(Control::export_input, 640, 550).x + control_frame(Control::export_input, 640, 550).width, 625);
  for (double width = 640; width <= 800; width += 1) {
    SCOPED_TRACE(width);
    for (int i = 0; i < ostvar::presentation::kControlCount; ++i) {
      const Rect a = control_frame(static_cast<Control>(i), width, 550);
      EXPECT_GE(a.x, 15);
      EXPECT_LE(a.x + a.width, width - 15 + 1e-9) << i;
      for (int j = i + 1; j < ostvar::presentation::kControlCount; ++j) {
        EXPECT_FALSE(overlap(a, control_frame(static_cast<Control>(j), width, 550))) << i << " and " << j;
      }
    }
  }
}

TEST(GameLayout, ATitleOrGuidanceOnTwoLinesTakesTheReportsRoom) {
  using ostvar::presentation::stop_panel_frame;
  // The panel of the smallest window (610 wide), both on two lines.
  EXPECT_EQ(stop_panel_frame(StopPanelPart::title, 610, 2, 2), (Rect{0, 6, 390, 44}));
  EXPECT_EQ(stop_panel_frame(StopPanelPart::report, 610, 2, 2), (Rect{0, 56, 610, 54}));
  EXPECT_EQ(stop_panel_frame(StopPanelPart::guidance, 610, 2, 2), (Rect{0, 114, 610, 44}));
  EXPECT_EQ(stop_panel_frame(StopPanelPart::report, 610, 2, 1), (Rect{0, 56, 610, 76}));
  EXPECT_EQ(stop_panel_frame(StopPanelPart::report, 610, 1, 2), (Rect{0, 34, 610, 76}));
  for (const int title : {1, 2}) {
    for (const int guidance : {1, 2}) {
      const Rect parts[] = {stop_panel_frame(StopPanelPart::title, 610, title, guidance),
                            stop_panel_frame(StopPanelPart::copy_button, 610, title, guidance),
                            stop_panel_frame(StopPanelPart::report, 610, title, guidance),
                            stop_panel_frame(StopPanelPart::guidance, 610, title, guidance)};
      for (std::size_t i = 0; i < 4; ++i) {
        for (std::size_t j = i + 1; j < 4; ++j)
          EXPECT_FALSE(overlap(parts[i], parts[j])) << title << guidance << i << j;
      }
    }
  }
}

}  // namespace
}  // namespace game_layout_test
