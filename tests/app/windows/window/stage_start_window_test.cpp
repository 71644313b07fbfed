// A stage started as a player starts it, under a virtual display: the
// briefing's "INICIAR" clicked with the button pressed and released a few
// frames apart, then the pointer moved over the map; and the stage-start save
// loaded again, where the first drag starts where it is pressed (pictures
// for a person to look at when OV_WINDOW_SHOTS names a folder).
#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Ostvar/settings/settings_store.hpp"
#include "Ostvar/windows/application_shell.hpp"
#include "Ostvar/windows/live_window.hpp"
#include "Ostvar/windows/save_menus.hpp"
#include "bridge/front_end_screens.hpp"
#include "bridge/live_session.hpp"
#include "common/front_end_screens.hpp"
#include "media/viewport.hpp"
#include "state/memory_map.hpp"
#include "support/temp_dir.hpp"
#include "tests/app/support/desktop_double.hpp"
#include "tests/app/support/front_end_shell.hpp"
#include "tests/app/support/live_fixture.hpp"
#include "tests/app/windows/window/window_shots.hpp"
#include "tests/app/windows/window/window_waits.hpp"

namespace stage_start_window_test {
namespace {

using ostvar::windows::LiveWindow;
using ov_common::FrontEndScreen;
using window_waits::on_live_queue;
using window_waits::press_enter;
using window_waits::run_until;
namespace mm = ov_core::memory_map;

// The zone of the briefing's start item.
constexpr std::uint32_t kStartZone = 5;

// The session's legacy screen (0: the game plays) and its frames.
struct SessionState {
  std::int64_t mode = -1;
  std::uint64_t frames = 0;
};
SessionState session_state(LiveWindow& window) {
  SessionState s;
  on_live_queue(window, [&s](ov_bridge::LiveSession* session) {
    if (session == nullptr) return;
    s.mode = ov_bridge::live_shell_mode(session);
    ov_bridge::LiveStatus status{};
    ov_bridge::live_status(session, &status);
    s.frames = status.frames;
  });
  return s;
}

bool wait_for_screen(LiveWindow& window, FrontEndScreen screen) {
  return run_until([&] { return session_state(window).mode == ov_common::screen_number(screen); });
}

bool wait_frames(LiveWindow& window, std::uint64_t frames) {
  const std::uint64_t from = session_state(window).frames;
  return run_until([&] { return session_state(window).frames >= from + frames; });
}

// The mouse as the game holds it and as the session and the view do: the
// left button down in the game, a box dragged from its first corner, the
// button held in the session's queue and in the view.
struct Mouse {
  int left_down = -1;
  int box = -1;
  std::uint32_t box_x = 0, box_y = 0;
  bool session_held = true;
  bool view_held = true;
};
Mouse mouse_of(LiveWindow& window) {
  Mouse m;
  on_live_queue(window, [&m](ov_bridge::LiveSession* session) {
    if (session == nullptr) return;
    const std::array<std::uint32_t, 4> addresses = {mm::kLeftDown, mm::kBoxSelection, mm::kBoxX0, mm::kBoxY0};
    const std::array<std::uint32_t, 4> lengths = {1, 1, 2, 2};
    std::array<std::uint8_t, 6> b{};
    if (ov_bridge::live_peek(session, addresses.data(), lengths.data(), 4, b.data()) != 0) return;
    m.left_down = b[0];
    m.box = b[1];
    m.box_x = b[2] + 256u * b[3];
    m.box_y = b[4] + 256u * b[5];
    m.session_held = session->button_held != 0;
  });
  m.view_held = window.view().input().left_held();
  return m;
}

// The view point of a pixel of the picture.
QPoint at(LiveWindow& window, std::uint32_t x, std::uint32_t y) {
  const auto policy = window.view().viewport();
  EXPECT_TRUE(policy.has_value());
  if (!policy) return {};
  const auto point =
      policy->window_point(ov_media::viewport::Pixel{static_cast<std::int64_t>(x), static_cast<std::int64_t>(y)});
  EXPECT_TRUE(point.has_value());
  return point ? QPoint(static_cast<int>(point->x), static_cast<int>(point->y)) : QPoint();
}

// The pointer moved with the left button held, as the window system sends it.
void drag_to(LiveWindow& window, QPoint to) {
  QMouseEvent event(QEvent::MouseMove, QPointF(to), window.view().mapToGlobal(QPointF(to)), Qt::NoButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window.view(), &event);
}

using Shell = live_fixture::FrontEndShell;

// From the main menu to the first briefing, whose "INICIAR" is pressed with
// the left button, held a few frames into the stage it starts, and released;
// the pointer then crosses the map with no button. The window, or null when
// it does not come to that.
LiveWindow* start_with_a_click(Shell& s) {
  s.shell->start();
  LiveWindow* window = s.shell->live();
  if (window == nullptr || !QTest::qWaitForWindowExposed(window)) return nullptr;
  if (!wait_for_screen(*window, FrontEndScreen::MainMenu)) return nullptr;
  press_enter(*window);
  if (!wait_for_screen(*window, FrontEndScreen::CampaignMenu)) return nullptr;
  press_enter(*window);
  if (!wait_for_screen(*window, FrontEndScreen::Briefing)) return nullptr;
  std::array<ov_bridge::i32, 4> zone{};
  int read = -1;
  on_live_queue(*window, [&](ov_bridge::LiveSession* session) {
    read = ov_bridge::live_shell_zone(session, kStartZone, zone.data());
  });
  if (read != 0 || zone[0] >= zone[2] || zone[1] >= zone[3]) return nullptr;
  window->activateWindow();
  if (!run_until([&] { return window->isActiveWindow() && window->view().hasFocus(); })) return nullptr;

  const QPoint start = at(*window, static_cast<std::uint32_t>((zone[0] + zone[2]) / 2),
                          static_cast<std::uint32_t>((zone[1] + zone[3]) / 2));
  QTest::mouseMove(&window->view(), start);
  QTest::mousePress(&window->view(), Qt::LeftButton, Qt::NoModifier, start);
  if (!wait_for_screen(*window, FrontEndScreen::None) || !run_until([&] { return window->running(); })) return nullptr;
  if (!wait_frames(*window, 3)) return nullptr;
  QTest::mouseRelease(&window->view(), Qt::LeftButton, Qt::NoModifier, start);
  for (const auto& [x, y] : {std::pair<std::uint32_t, std::uint32_t>{300, 200}, {200, 150}, {120, 90}}) {
    QTest::mouseMove(&window->view(), at(*window, x, y));
    if (!wait_frames(*window, 2)) return nullptr;
  }
  return window;
}

TEST(StageStartWindow, TheClickOnIniciarEndsWithItsReleaseAndThePointerDragsNoBox) {
  Shell s;
  LiveWindow* window = start_with_a_click(s);
  ASSERT_NE(window, nullptr);
  window_shots::take(*window, "stage_start_after_the_click");
  const Mouse m = mouse_of(*window);
  EXPECT_EQ(m.left_down, 0) << "the game holds the left button";
  EXPECT_EQ(m.box, 0) << "a box is dragged from " << m.box_x << ", " << m.box_y;
  EXPECT_FALSE(m.session_held);
  EXPECT_FALSE(m.view_held);
  EXPECT_TRUE(s.alerts.empty());
}

TEST(StageStartWindow, TheStageStartSaveHoldsNoButtonAndTheFirstDragStartsWhereItIsPressed) {
  Shell s;
  LiveWindow* window = start_with_a_click(s);
  ASSERT_NE(window, nullptr);
  ostvar::windows::SaveMenus& menus = s.shell->save_menus();
  menus.load_stage_start();
  ASSERT_TRUE(run_until([&] { return !menus.operation_in_progress(); }));
  EXPECT_EQ(menus.failures(), std::vector<std::string>{});
  ASSERT_TRUE(run_until([&] { return window->running(); }));
  ASSERT_TRUE(wait_frames(*window, 3));
  Mouse m = mouse_of(*window);
  EXPECT_EQ(m.left_down, 0) << "the loaded game holds the left button";
  EXPECT_EQ(m.box, 0) << "the loaded game drags a box from " << m.box_x << ", " << m.box_y;

  // A drag over the map starts where it is pressed.
  const QPoint from = at(*window, 300, 200);
  QTest::mouseMove(&window->view(), from);
  QTest::mousePress(&window->view(), Qt::LeftButton, Qt::NoModifier, from);
  drag_to(*window, at(*window, 360, 260));
  ASSERT_TRUE(wait_frames(*window, 4));
  m = mouse_of(*window);
  window_shots::take(*window, "stage_start_loaded_drag");
  EXPECT_EQ(m.left_down, 1);
  EXPECT_EQ(m.box, 1);
  EXPECT_EQ(m.box_x, 300u);
  EXPECT_EQ(m.box_y, 200u);
  QTest::mouseRelease(&window->view(), Qt::LeftButton, Qt::NoModifier, at(*window, 360, 260));
  ASSERT_TRUE(wait_frames(*window, 4));
  m = mouse_of(*window);
  EXPECT_EQ(m.left_down, 0);
  EXPECT_EQ(m.box, 0);
  EXPECT_TRUE(s.alerts.empty());
}

}  // namespace
}  // namespace stage_start_window_test
