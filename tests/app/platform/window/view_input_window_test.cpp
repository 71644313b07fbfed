// Qt's mouse, wheel and key events reaching the game view under a virtual
// display become the live input events of the view's input.
#include <QApplication>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <vector>

#include "Ostvar/input/game_input.hpp"
#include "Ostvar/input/hotkey_router.hpp"
#include "Ostvar/platform/game_view.hpp"
#include "Ostvar/platform/key_translation.hpp"

namespace view_input_window_test {
namespace {

using ostvar::platform::GameView;

// The fixture is itself the game that receives the input: SetUp registers it with the view, and
// input_event stores each live event as JSON for the tests to compare. Keys take a longer way,
// from the view to the router and through its sink back into the view's input.
class ViewInputWindowTest : public ::testing::Test, private ostvar::input::GameInput {
 protected:
  // The router (the default shortcuts) and the record outlive the window:
  // closing it releases held input.
  ostvar::input::HotkeyRouter router{ostvar::input::KeyBindings(), [] { return 0.0; }, nullptr};
  std::vector<nlohmann::json> sent;
  QWidget window;
  // The window is the parent of both widgets and deletes them, so the fixture must not.
  GameView* view = new GameView(&router, &window);
  QWidget* other = new QWidget(&window);

  void SetUp() override {
    // The router reports keys as virtual keys. Without this sink they would not get back to the
    // view's input, and no key events would be recorded.
    router.set_key_sink([this](const ostvar::input::KeyEvent& e) { view->input().router_key(e.virtual_key, e.down); });
    view->input().set_game(this);
    window.resize(1100, 800);
    view->setGeometry(0, 0, 1000, 750);  // 1.25 points a surface pixel
    // Placed to the right of the view so that it covers none of the picture. It exists to take the
    // focus away.
    other->setGeometry(1000, 0, 100, 100);
    other->setFocusPolicy(Qt::StrongFocus);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // No window manager runs on the virtual display: the window asks for the focus itself.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  void input_event(const ostvar::input::LiveInputEvent& e) override { sent.push_back(e.to_json()); }
  // Keeps only the mouse message numbers, in order of arrival, so a test can check a sequence
  // without positions or other kinds of events.
  std::vector<int> messages() const {
    std::vector<int> out;
    for (const auto& e : sent) {
      if (e["kind"] == "mouse") out.push_back(e["msg"]);
    }
    return out;
  }
};

TEST_F(ViewInputWindowTest, ClicksAndDoubleClicksArriveAsWindowMessagesAtSurfacePixels) {
  // At 1.25 points a pixel, (500, 375) becomes (400, 300). The last event is the release, 514,
  // whose wParam holds just the Shift flag, 4, because the button is already up.
  QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, QPoint(500, 375));
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent.back(), (nlohmann::json{{"kind", "mouse"}, {"msg", 514}, {"x", 400}, {"y", 300}, {"wParam", 4}}));
  EXPECT_TRUE(view->hasFocus());
  sent.clear();
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  // This sends only the double-click event, which arrives as 515 in place of a second 513. The
  // release has to be sent separately.
  QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));  // the second press
  QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  EXPECT_EQ(messages(), (std::vector<int>{513, 514, 515, 514}));
  sent.clear();
  // The last point of the view, 999 / 1.25 = 799.2 and 749 / 1.25 = 599.2, lands on the last pixel
  // of the 800 x 600 surface.
  QTest::mouseClick(view, Qt::RightButton, Qt::ControlModifier, QPoint(999, 749));
  EXPECT_EQ(sent.back(), (nlohmann::json{{"kind", "mouse"}, {"msg", 517}, {"x", 799}, {"y", 599}, {"wParam", 8}}));
}

TEST_F(ViewInputWindowTest, TheWheelPagesOneStepALine) {
  const QPointF at(500, 375);
  // Qt counts 120 for one wheel notch, so -240 is two notches down and gives two "next" pages.
  QWheelEvent down(at, view->mapToGlobal(at), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  QApplication::sendEvent(view, &down);
  EXPECT_EQ(sent,
            (std::vector<nlohmann::json>{{{"kind", "page"}, {"next", true}}, {{"kind", "page"}, {"next", true}}}));
}

TEST_F(ViewInputWindowTest, KeysReachTheRouterByTheirCodesAndAreReleasedWhenTheFocusMovesAway) {
  view->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(view->hasFocus());
  // Pressed and not released, so that Return is still held when the focus moves.
  QTest::keyPress(view, Qt::Key_Return);  // key code 36: legacy Enter, 13
  QTest::keyClick(view, Qt::Key_Tab);     // key code 48, a key of the game (legacy 9): the focus stays
  // Page Down is recorded as a page event, with no key event of its own.
  QTest::keyClick(view, Qt::Key_PageDown);
  EXPECT_TRUE(view->hasFocus());
  EXPECT_EQ(view->input().held_keys(), (std::vector<int>{13}));
  // Losing the focus releases the held Return, which adds the final key(13, false) to the record.
  // Without it the game would think the key was still down.
  other->setFocus();
  QApplication::processEvents();
  EXPECT_TRUE(view->input().held_keys().empty());
  const auto key = [](int vkey, bool down) { return nlohmann::json{{"kind", "key"}, {"vkey", vkey}, {"down", down}}; };
  EXPECT_EQ(sent, (std::vector<nlohmann::json>{
                      key(13, true), key(9, true), key(9, false), {{"kind", "page"}, {"next", true}}, key(13, false)}));
}

// The second argument picks the keypad's code where a key exists twice: Qt::Key_1 gives 18 without
// it and 83 with it.
TEST(KeyTranslation, QtKeysAndModifiersInTheRoutersTerms) {
  using ostvar::platform::key_code_of_qt_key;
  EXPECT_EQ(key_code_of_qt_key(Qt::Key_Return, false), 36);
  EXPECT_EQ(key_code_of_qt_key(Qt::Key_Enter, true), 76);
  EXPECT_EQ(key_code_of_qt_key(Qt::Key_X, false), 7);
  EXPECT_EQ(key_code_of_qt_key(Qt::Key_1, false), 18);
  EXPECT_EQ(key_code_of_qt_key(Qt::Key_1, true), 83);
  EXPECT_EQ(key_code_of_qt_key(Qt::Key_H, false), 4);
  // Shift alone has no key code here; it is passed on through the modifiers.
  EXPECT_EQ(key_code_of_qt_key(Qt::Key_Shift, false), std::nullopt);
  // Shift, Control and Alt together fill the bits of 7, and Meta has the next bit, 8, so
  // combinations stay distinct.
  EXPECT_EQ(ostvar::platform::modifiers_of(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier), 7);
  EXPECT_EQ(ostvar::platform::modifiers_of(Qt::MetaModifier), 8);
}

}  // namespace
}  // namespace view_input_window_test
