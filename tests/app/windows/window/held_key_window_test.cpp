// Keys held on the legacy screens under a virtual display, sent as the
// window system sends them: a press, the held key's repeats (a release and a
// press stamped with one time, which the platform marks as repeats but not
// always), and the release. A held key acts once, on its release, on the
// screen it was pressed on; a key held when a screen opens does not act on
// that screen.
#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "Ostvar/settings/settings_store.hpp"
#include "Ostvar/windows/application_shell.hpp"
#include "Ostvar/windows/live_window.hpp"
#include "bridge/front_end_screens.hpp"
#include "bridge/live_session.hpp"
#include "common/front_end_screens.hpp"
#include "support/temp_dir.hpp"
#include "tests/app/support/desktop_double.hpp"
#include "tests/app/support/front_end_shell.hpp"
#include "tests/app/support/live_fixture.hpp"
#include "tests/app/windows/window/window_waits.hpp"

namespace held_key_window_test {
namespace {

using ostvar::windows::LiveWindow;
using ov_common::FrontEndScreen;
using window_waits::on_live_queue;
using window_waits::run_until;

// The session's legacy screen (0 while the game plays), its frames, and the
// open screen's time (one more at each of its ticks).
struct State {
  std::int64_t screen = -1;
  std::uint64_t frames = 0;
  std::uint32_t screen_time = 0;
};
State state(LiveWindow& window) {
  State s;
  on_live_queue(window, [&s](ov_bridge::LiveSession* session) {
    if (session == nullptr) return;
    s.screen = ov_bridge::live_shell_mode(session);
    ov_bridge::LiveStatus status{};
    ov_bridge::live_status(session, &status);
    s.frames = status.frames;
    OvShellInput input{};
    if (s.screen != 0 && ov_bridge::live_shell_state(session, &input) == 0) s.screen_time = input.clock;
  });
  return s;
}

std::int64_t number(FrontEndScreen screen) { return ov_common::screen_number(screen); }

// Two ticks of the open screen, or two frames of play, or a change of screen.
void let_it_run(LiveWindow& window);

// The screen open and past its first ticks, where it takes keys.
bool wait_for_screen(LiveWindow& window, std::int64_t screen) {
  if (!run_until([&] { return state(window).screen == screen; })) return false;
  let_it_run(window);
  return state(window).screen == screen;
}

void let_it_run(LiveWindow& window) {
  const State from = state(window);
  EXPECT_TRUE(run_until([&] {
    const State now = state(window);
    return now.screen != from.screen || (now.screen != 0 && now.screen_time >= from.screen_time + 2) ||
           (now.screen == 0 && now.frames >= from.frames + 2);
  }));
}

using Shell = live_fixture::FrontEndShell;

// Return as the window system sends it to the game view, stamped with the
// window system's time in milliseconds.
class Keyboard {
 public:
  explicit Keyboard(LiveWindow& window) : window_(window) {}
  void press() { send(QEvent::KeyPress, next(), false); }
  void release() { send(QEvent::KeyRelease, next(), false); }
  // One repeat of the held key; `marked` as the platform marks most of them.
  void repeat(bool marked) {
    const std::uint64_t time = next();
    send(QEvent::KeyRelease, time, marked);
    send(QEvent::KeyPress, time, marked);
  }
  void tap() {
    press();
    release();
  }

 private:
  std::uint64_t next() { return time_ += 40; }
  void send(QEvent::Type type, std::uint64_t time, bool marked) {
    QKeyEvent event(type, Qt::Key_Return, Qt::NoModifier, type == QEvent::KeyPress ? QStringLiteral("\r") : QString(),
                    marked);
    event.setTimestamp(time);
    QApplication::sendEvent(&window_.view(), &event);
  }
  LiveWindow& window_;
  std::uint64_t time_ = 5'000'000;
};

// The window at the main menu with the keys' focus, or null.
LiveWindow* at_the_main_menu(Shell& s) {
  s.shell->start();
  LiveWindow* window = s.shell->live();
  if (window == nullptr || !QTest::qWaitForWindowExposed(window)) return nullptr;
  if (!wait_for_screen(*window, number(FrontEndScreen::MainMenu))) return nullptr;
  window->activateWindow();
  if (!run_until([&] { return window->isActiveWindow() && window->view().hasFocus(); })) return nullptr;
  return window;
}

// Every third repeat unmarked, as the platform misses them.
bool marked(int repeat) { return repeat % 3 != 1; }

TEST(HeldKeyWindow, EnterHeldOnTheMainMenuActsOnceOnItsRelease) {
  Shell s;
  LiveWindow* window = at_the_main_menu(s);
  ASSERT_NE(window, nullptr);
  Keyboard keys(*window);
  keys.press();
  for (int r = 0; r < 24; ++r) {
    keys.repeat(marked(r));
    let_it_run(*window);
    ASSERT_EQ(state(*window).screen, number(FrontEndScreen::MainMenu)) << "after repeat " << r;
  }
  keys.release();
  ASSERT_TRUE(wait_for_screen(*window, number(FrontEndScreen::CampaignMenu)));
  for (int t = 0; t < 6; ++t) let_it_run(*window);
  EXPECT_EQ(state(*window).screen, number(FrontEndScreen::CampaignMenu)) << "the release acted once";
  EXPECT_TRUE(s.alerts.empty());
}

// Enter held in play while the stage is won: the result screen that opens
// takes neither its repeats nor its release; a new press and release act.
TEST(HeldKeyWindow, AKeyHeldWhenTheResultScreenOpensDoesNotActOnIt) {
  Shell s;
  LiveWindow* window = at_the_main_menu(s);
  ASSERT_NE(window, nullptr);
  Keyboard keys(*window);
  keys.tap();
  ASSERT_TRUE(wait_for_screen(*window, number(FrontEndScreen::CampaignMenu)));
  keys.tap();
  ASSERT_TRUE(wait_for_screen(*window, number(FrontEndScreen::Briefing)));
  keys.tap();
  ASSERT_TRUE(wait_for_screen(*window, 0));

  keys.press();
  int r = 0;
  for (; r < 2000 && state(*window).screen == 0; ++r) {
    keys.repeat(marked(r));
    let_it_run(*window);
  }
  const std::int64_t result = state(*window).screen;
  ASSERT_EQ(result, number(FrontEndScreen::StageResult)) << "after " << r << " repeats";
  for (int more = 0; more < 12; ++more, ++r) {
    keys.repeat(marked(r));
    let_it_run(*window);
    ASSERT_EQ(state(*window).screen, result) << "after repeat " << r;
  }
  keys.release();
  for (int t = 0; t < 6; ++t) let_it_run(*window);
  EXPECT_EQ(state(*window).screen, result) << "the release of a key held when the screen opened acted on it";

  keys.tap();
  EXPECT_TRUE(run_until([&] { return state(*window).screen != result; })) << "a new press and release act";
  EXPECT_TRUE(s.alerts.empty());
}

}  // namespace
}  // namespace held_key_window_test
