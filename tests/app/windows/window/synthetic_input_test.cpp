// Clicks and pointer moves made by the program reach the game view as the
// window system's mouse events and come out as the view's live input events
// at the pixel asked for; a pixel outside the picture sends nothing.
#include "Ostvar/windows/synthetic_input.hpp"

#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "Ostvar/input/game_input.hpp"

namespace synthetic_input_test {
namespace {

using ostvar::input::LiveInputEvent;
using ostvar::input::Message;
using ostvar::windows::click_game_view;
using ostvar::windows::move_pointer_over;

// A game view filling a window twice the picture's size (the picture then
// has two points a pixel), recording what it sends.
class SyntheticInputTest : public ::testing::Test, private ostvar::input::GameInput {
 protected:
  void SetUp() override {
    view = new ostvar::platform::GameView(nullptr, &window);
    window.setCentralWidget(view);
    window.resize(1600, 1200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    view->input().set_game(this);
  }
  void input_event(const LiveInputEvent& e) override { events.push_back(e); }

  QMainWindow window;
  ostvar::platform::GameView* view = nullptr;
  std::vector<LiveInputEvent> events;
};

TEST_F(SyntheticInputTest, ClicksComeOutAsPressAndReleaseAtThePixel) {
  struct Case {
    bool right;
    int clicks;
    Message down;
    Message up;
  };
  const Case cases[] = {
      {false, 1, Message::LeftDown, Message::LeftUp},
      {true, 1, Message::RightDown, Message::RightUp},
      {false, 2, Message::LeftDoubleClick, Message::LeftUp},
  };
  for (const Case& c : cases) {
    events.clear();
    ASSERT_TRUE(click_game_view(*view, 123.75, 456.2, c.right, c.clicks));
    // Fractions are cut: pixel (123, 456).
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], LiveInputEvent::mouse(c.down, {123, 456}, 0));
    EXPECT_EQ(events[1], LiveInputEvent::mouse(c.up, {123, 456}, 0));
  }
  // The view has its window's focus (the window may not be active under a bare X server).
  EXPECT_EQ(window.focusWidget(), view);
}

TEST_F(SyntheticInputTest, ShiftAndControlReachTheMessagesModifierBits) {
  ASSERT_TRUE(click_game_view(*view, 10, 20, false, 1, Qt::ShiftModifier | Qt::ControlModifier));
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().wparam, 4 + 8);
}

TEST_F(SyntheticInputTest, PointerMovesComeOutAsMovesWithNoButton) {
  ASSERT_TRUE(move_pointer_over(*view, 799, 0));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], LiveInputEvent::mouse(Message::MouseMove, {799, 0}, 0));
}

TEST_F(SyntheticInputTest, APixelOutsideThePictureSendsNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double outside[][2] = {{800, 10}, {10, 600}, {-1, 10}, {nan, 10}, {10, inf}, {1e300, 0}};
  for (const auto& p : outside) {
    EXPECT_FALSE(click_game_view(*view, p[0], p[1], false, 1)) << p[0] << ", " << p[1];
    EXPECT_FALSE(move_pointer_over(*view, p[0], p[1])) << p[0] << ", " << p[1];
  }
  EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace synthetic_input_test
