/*
 * Checks how a view's mouse, wheel and keyboard input becomes game events, with one fixture
 * standing in for the game, the listener and the focus owner. Mouse positions are mapped from view
 * points to surface pixels and reach the game as window messages. Keys pass through a real
 * HotkeyRouter, whose sink feeds them back into the ViewInput under test, so both kinds of event
 * end up in `sent`, while focus requests, cancellations and modern commands go to `log`. Time is
 * the plain `now` member, which a test moves by hand.
 */
#include "Ostvar/input/view_input.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Ostvar/input/game_input.hpp"
#include "Ostvar/input/hotkey_router.hpp"

namespace view_input_test {
namespace {

using namespace ostvar::input;
using namespace ostvar::presentation;
using Phase = ViewInput::ScrollPhase;
using ostvar::input::ModernCommand;
namespace hk = ostvar::input;

// The shortcuts of these tests: the default table, where Return (key code
// 36) presses legacy key 13 and key code 4 (H) is bound to nothing.
constexpr std::uint16_t kReturn = 36;
constexpr std::uint16_t kUnbound = 4;

// A view of 1000 x 750 points: the picture fills it at 1.25 points a pixel.
class ViewInputTest : public ::testing::Test, private GameInput, private ViewInputListener, private ViewFocus {
 protected:
  double now = 50;
  // Declaration order matters from here: members are built top to bottom, and `input` takes the
  // address of `router`, while both read `now` through their clock lambdas.
  hk::HotkeyRouter router{hk::KeyBindings(), [this] { return now; }, nullptr};
  ViewInput input{[this] { return now; }, &router};
  std::vector<nlohmann::json> sent;
  std::vector<std::string> log;  // focus, cancels, pointer, modern commands
  bool key_focus = true;
  std::vector<Pixel>* pointers = nullptr;  // where the pointer positions go, if anywhere

  // Events are kept as JSON so that a comparison covers the whole object: an unexpected extra
  // field, such as "cancel" on an ordinary release, fails the test just as a wrong value does.
  void input_event(const LiveInputEvent& e) override { sent.push_back(e.to_json()); }
  void input_cancelled() override { log.push_back("cancelled"); }
  // The kind is logged as its enumerator's number, so reordering ModernCommand::Kind changes the
  // strings that the tests expect.
  void modern_command(const ModernCommand& c) override { log.push_back("modern " + std::to_string(int(c.kind))); }
  void pointer(Pixel at) override {
    if (pointers != nullptr) pointers->push_back(at);
  }
  void take_focus() override { log.push_back("focus"); }
  bool has_key_focus() override { return key_focus; }

  void SetUp() override {
    // Closes the loop for keys: key_down on the input asks the router, and the router's legacy key
    // comes back here to be tracked as held and sent to the game. Without this sink no bound key
    // would reach `sent`.
    router.set_key_sink([this](const hk::KeyEvent& e) { input.router_key(e.virtual_key, e.down); });
    // The callback bases are private, so these conversions of `this` have to happen inside the
    // fixture; a TEST_F body is a derived class and could not make them.
    input.set_game(this);
    input.set_listener(this);
    input.set_focus(this);
    input.set_geometry(1000, 750, 1);
  }
  static nlohmann::json mouse(int msg, int x, int y, int wparam = 0) {
    return {{"kind", "mouse"}, {"msg", msg}, {"x", x}, {"y", y}, {"wParam", wparam}};
  }
  static nlohmann::json key(int vkey, bool down) { return {{"kind", "key"}, {"vkey", vkey}, {"down", down}}; }
  static nlohmann::json page(bool next) { return {{"kind", "page"}, {"next", next}}; }
};

TEST_F(ViewInputTest, ButtonsBecomeWindowMessagesAtSurfacePixelsWithTheirModifierBits) {
  namespace m = ostvar::input;
  // With an active router, the shift and control cases would also put key events into `sent` and
  // no longer match lists made of mouse messages alone.
  key_focus = false;  // the router stays inactive: no mirrored modifier keys
  struct Case {
    const char* what;
    std::function<void()> act;
    std::vector<nlohmann::json> want;
  };
  const Point at{500, 375};  // surface pixel (400, 300)
  const std::vector<Case> cases = {
      {"left press and release",
       [&] {
         input.left_down(at, 0, 1);
         input.left_up(at, 0);
       },
       {mouse(513, 400, 300), mouse(514, 400, 300)}},
      {"double click",
       [&] {
         input.left_down(at, 0, 1);
         input.left_up(at, 0);
         input.left_down(at, 0, 2);
         input.left_up(at, 0);
       },
       {mouse(513, 400, 300), mouse(514, 400, 300), mouse(515, 400, 300), mouse(514, 400, 300)}},
      {"triple click",
       [&] {
         // The click count picks the message: 1 gives 513, 2 gives 515, and 3 gives a plain 513
         // again.
         input.left_down(at, 0, 1);
         input.left_down(at, 0, 2);
         input.left_down(at, 0, 3);
       },
       {mouse(513, 400, 300), mouse(515, 400, 300), mouse(513, 400, 300)}},
      {"right button",
       [&] {
         input.right_down(at, 0);
         input.right_up(at, 0);
       },
       {mouse(516, 400, 300), mouse(517, 400, 300)}},
      {"shift click", [&] { input.left_down(at, m::kShift, 1); }, {mouse(513, 400, 300, 4)}},
      {"control shift click", [&] { input.left_down(at, m::kShift | m::kControl, 1); }, {mouse(513, 400, 300, 12)}},
      {"menu-modifier click", [&] { input.left_down(at, m::kCommand, 1); }, {mouse(513, 400, 300, 0)}},
      {"alt click", [&] { input.left_down(at, m::kOption, 1); }, {mouse(513, 400, 300, 0)}},
      {"corners",
       [&] {
         // The far corner stays inside the 800 x 600 surface because fractions are cut off: 999.9
         // / 1.25 = 799.92 becomes 799, and 749.9 / 1.25 = 599.92 becomes 599.
         input.left_down({0, 0}, 0, 1);
         input.left_up({999.9, 749.9}, 0);
       },
       {mouse(513, 0, 0), mouse(514, 799, 599)}},
  };
  for (const Case& c : cases) {
    sent.clear();
    // Some cases end with the button still down. This lets it go so that the next case starts with
    // nothing held, and the clear after it discards the release event that this produces.
    input.release_mouse();
    sent.clear();
    c.act();
    EXPECT_EQ(sent, c.want) << c.what;
  }
}

TEST_F(ViewInputTest, PressesOutsideThePictureAreDroppedWhileHoverAndHeldDragsAreClamped) {
  // The 200 spare points are split into two margins of 100, so x maps as (x - 100) / 1.25: 600
  // becomes 400, while 50 lies left of the picture and clamps to 0.
  input.set_geometry(1200, 750, 1);  // the picture spans x 100 to 1100
  input.left_down({50, 300}, 0, 1);
  EXPECT_TRUE(sent.empty());
  EXPECT_FALSE(input.left_held());
  input.mouse_moved({50, 300}, 0);  // a hover reports the nearest edge pixel
  input.left_down({600, 375}, 0, 1);
  // This drag is reported although it is outside, since the press before it began inside the
  // picture and the button is still held.
  input.left_dragged({1190, 800}, 0);
  input.left_up({1190, 800}, 0);
  EXPECT_EQ(sent, (std::vector<nlohmann::json>{mouse(512, 0, 240), mouse(513, 400, 300), mouse(512, 799, 599),
                                               mouse(514, 799, 599)}));
  // Without a held button a drag outside reports nothing and its release is dropped.
  sent.clear();
  input.left_down({50, 300}, 0, 1);
  input.left_dragged({50, 300}, 0);
  input.left_up({50, 300}, 0);
  EXPECT_TRUE(sent.empty());
}

TEST_F(ViewInputTest, TheWheelAndPageKeysPage) {
  // The router has the keys, and the page keys press Return's legacy key if
  // it ever sees them.
  input.focus_gained(true);
  ASSERT_TRUE(router.bindings().action(kReturn, 0) == hk::Action::enter);
  hk::KeyBindings pages;
  ASSERT_TRUE(pages.rebind(hk::Action::enter, {{kReturn}, {kKeyPageUp}, {kKeyPageDown}}));
  // prepare_installation returns a callable, and the last pair of parentheses runs it. With the
  // page keys bound to enter, a page key that slipped through to the router would show up as
  // legacy key 13.
  router.prepare_installation(pages).value()();
  struct Case {
    const char* what;
    std::function<void()> act;
    std::vector<nlohmann::json> want;
    double left;
  };
  // A page costs 24 points of precise scrolling and the remainder is kept with its sign: -60 gives
  // two pages and leaves -12, and a following +20 brings that to 8. Negative amounts page forward,
  // positive ones back.
  const std::vector<Case> cases = {
      {"trackpad -60 points", [&] { input.scroll(-60, true, Phase::changed); }, {page(true), page(true)}, -12},
      {"then +20",
       [&] {
         input.scroll(-60, true, Phase::changed);
         input.scroll(20, true, Phase::changed);
       },
       {page(true), page(true)},
       8},
      {"a new gesture starts from 0",
       [&] {
         input.scroll(-20, true, Phase::changed);
         input.scroll(10, true, Phase::began);
       },
       {},
       10},
      {"wheel lines", [&] { input.scroll(2, false, Phase::none); }, {page(false), page(false)}, 0},
      {"momentum", [&] { input.scroll(-100, true, Phase::momentum); }, {}, 0},
      {"page down held",
       [&] {
         // The second call is an auto-repeat; it must not turn another page, and neither must the
         // release.
         input.key_down(kKeyPageDown, 0, false);
         input.key_down(kKeyPageDown, 0, true);
         input.key_up(kKeyPageDown, 0);
       },
       {page(true)},
       0},
      {"page up", [&] { input.key_down(kKeyPageUp, 0, false); }, {page(false)}, 0},
  };
  for (const Case& c : cases) {
    // A zero scroll that begins a gesture empties the accumulator, so the remainder of one case,
    // such as -12, does not leak into the next.
    input.scroll(0, false, Phase::began);
    sent.clear();
    c.act();
    EXPECT_EQ(sent, c.want) << c.what;
    EXPECT_DOUBLE_EQ(input.wheel_accumulator(), c.left) << c.what;
  }
  EXPECT_TRUE(router.held_keys().empty());  // the router never saw the page keys (Page Up was left down)
}

TEST_F(ViewInputTest, KeysGoThroughTheRouterAndHeldKeysAreReleasedWhenTheFocusGoes) {
  input.focus_gained(true);
  EXPECT_TRUE(input.key_down(kReturn, 0, false));
  EXPECT_FALSE(input.key_down(kUnbound, 0, false));            // unbound: on to the window
  EXPECT_FALSE(input.key_down(kReturn, hk::kCommand, false));  // the menus'
  input.modifiers_changed(hk::kShift | hk::kOption);
  EXPECT_EQ(input.held_keys(), (std::vector<int>{13, 16, 18}));
  input.left_down({500, 375}, hk::kShift | hk::kOption, 1);
  sent.clear();
  // The focus owner has to answer no before focus_lost is reported, as the input asks
  // has_key_focus again on later events.
  key_focus = false;
  input.focus_lost();
  // The order is part of the check: the mouse release comes first, marked as a cancel and with
  // wParam 0 although shift was down, then the held keys in ascending order.
  EXPECT_EQ(sent, (std::vector<nlohmann::json>{
                      {{"kind", "mouse"}, {"msg", 514}, {"x", 400}, {"y", 300}, {"wParam", 0}, {"cancel", true}},
                      key(13, false),
                      key(16, false),
                      key(18, false)}));
  EXPECT_EQ(log.back(), "cancelled");
  // Inactive, the router takes nothing; back in focus it does again.
  EXPECT_FALSE(input.key_down(kReturn, 0, false));
  key_focus = true;
  input.focus_gained(true);
  sent.clear();
  EXPECT_TRUE(input.key_down(kReturn, 0, false));
  EXPECT_TRUE(input.key_up(kReturn, 0));
  EXPECT_EQ(sent, (std::vector<nlohmann::json>{key(13, true), key(13, false)}));
}

TEST_F(ViewInputTest, APressTakesTheFocusAndActivatesKeysOnlyWithTheWindowsFocus) {
  key_focus = false;
  input.left_down({500, 375}, 0, 1);
  EXPECT_EQ(log, (std::vector<std::string>{"focus"}));
  EXPECT_FALSE(router.active());
  key_focus = true;
  // The focus is looked up again on a move, so the router becomes active here without another
  // press or a focus_gained call.
  input.mouse_moved({10, 10}, 0);  // moves do not take the focus
  EXPECT_EQ(log.size(), 1u);
  EXPECT_TRUE(router.active());
}

TEST_F(ViewInputTest, ReleasingAndLeavingTheScrollEdge) {
  input.release_mouse();
  EXPECT_TRUE(sent.empty());
  input.mouse_moved({0, 375}, 0);  // pixel (0, 300)
  sent.clear();
  // Moves the pointer from column 0 to column 2 in the same row. The second call sends nothing
  // because the last pixel is then off the edge.
  input.leave_scroll_edge();
  input.leave_scroll_edge();
  EXPECT_EQ(sent, (std::vector<nlohmann::json>{mouse(512, 2, 300)}));
  input.mouse_moved({500, 375}, 0);
  sent.clear();
  input.leave_scroll_edge();
  EXPECT_TRUE(sent.empty());
  input.release_keys();
  EXPECT_EQ(log.back(), "cancelled");
}

TEST_F(ViewInputTest, AModernCommandWaitsForTheLeftButtonsReleaseOrIsDroppedWithIt) {
  input.request_modern({ModernCommand::Kind::main_structure, 0});
  EXPECT_EQ(log.back(), "modern 4");
  input.left_down({500, 375}, 0, 1);
  input.request_modern({ModernCommand::Kind::last_alert, 0});
  // A single command is kept while the button is down, and the later request replaces last_alert.
  input.request_modern({ModernCommand::Kind::center_group, 3});
  EXPECT_EQ(input.pending_modern(), (ModernCommand{ModernCommand::Kind::center_group, 3}));
  sent.clear();
  input.left_up({500, 375}, 0);
  // The one event is the button's release; the waiting command goes to the listener, not to the
  // game.
  EXPECT_EQ(sent.size(), 1u);
  EXPECT_EQ(log.back(), "modern 0");
  input.left_down({500, 375}, 0, 1);
  input.request_modern({ModernCommand::Kind::last_alert, 0});
  input.cancel_input();
  EXPECT_FALSE(input.pending_modern());
  EXPECT_EQ(log.back(), "cancelled");
}

TEST_F(ViewInputTest, WhileTheAssistanceDrivesThePointerClicksOnlyMoveIt) {
  std::vector<Pixel> pointer;
  pointers = &pointer;
  input.set_synthetic_until(now + 3);
  input.left_down({500, 375}, 0, 1);
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(log.empty());  // no focus taken
  EXPECT_EQ(pointer, (std::vector<Pixel>{{400, 300}}));
  // The end time is exclusive: at exactly 53 the press counts as the player's again.
  now += 3;
  input.left_down({500, 375}, 0, 1);
  EXPECT_EQ(sent.size(), 1u);
}

TEST_F(ViewInputTest, WithoutACallbackTheStateStillChanges) {
  // Clears the receivers of events and notifications, which must not keep a press from updating
  // the held button and the last pixel.
  input.set_game(nullptr);
  input.set_listener(nullptr);
  input.left_down({500, 375}, 0, 1);
  EXPECT_TRUE(input.left_held());
  EXPECT_EQ(input.last_pixel(), (Pixel{400, 300}));
}

}  // namespace
}  // namespace view_input_test
