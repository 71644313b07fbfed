// Waiting in the window tests: the event loop runs until a condition holds
// (checked every few milliseconds), and a live window's command is sent and
// its reply awaited. The guard only ends a wait for a game that never
// answers; every wait ends on an event first.
#pragma once

#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Ostvar/game/live_game.hpp"
#include "Ostvar/input/view_input.hpp"
#include "Ostvar/platform/game_view.hpp"
#include "Ostvar/session/commands.hpp"
#include "Ostvar/session/live_snapshot.hpp"
#include "Ostvar/session/session.hpp"
#include "Ostvar/windows/live_window.hpp"
#include "Ostvar/windows/live_window_observer.hpp"
#include "bridge/front_end_screens.hpp"
#include "bridge/live_session.hpp"
#include "common/front_end_screens.hpp"

namespace window_waits {

inline constexpr int kGuardMs = 60000;

template <typename Done>
bool run_until(Done done) {
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  poll.start(2);
  QTimer::singleShot(kGuardMs, &loop, &QEventLoop::quit);
  if (!done()) loop.exec();
  return done();
}

// Runs `work` on the window's live queue with the session's bridge (none
// before the first reset) and waits until it has run.
template <typename Work>
void on_live_queue(ostvar::windows::LiveWindow& window, Work work) {
  auto done = std::make_shared<bool>(false);
  window.on_live_queue([&window, work, done] {
    work(window.game().session().bridge());
    *done = true;
  });
  EXPECT_TRUE(run_until([&] { return *done; }));
}

// The session's legacy screen (0: the game plays, -1 before the first
// reset), read on the live queue.
inline std::int64_t screen_of(ostvar::windows::LiveWindow& window) {
  auto mode = std::make_shared<std::optional<std::int64_t>>();
  window.on_live_queue([&window, mode] {
    ov_bridge::LiveSession* session = window.game().session().bridge();
    *mode = session != nullptr ? static_cast<std::int64_t>(ov_bridge::live_shell_mode(session)) : -1;
  });
  EXPECT_TRUE(run_until([&] { return mode->has_value(); }));
  return mode->value_or(-1);
}

inline bool wait_for_screen(ostvar::windows::LiveWindow& window, ov_common::FrontEndScreen screen) {
  return run_until([&] { return screen_of(window) == ov_common::screen_number(screen); });
}

// Enter pressed and let go, as the game view's router takes a key.
inline void press_enter(ostvar::windows::LiveWindow& window) {
  window.view().input().router_key(13, true);
  window.view().input().router_key(13, false);
}

// What a window told, kept (the snapshots as the edge writes them).
struct Watch final : ostvar::windows::LiveWindowObserver {
  std::optional<nlohmann::json> latest;
  int closed = 0;
  int saves_changes = 0;
  int continued = 0;
  void snapshot_updated(const ostvar::session::LiveSnapshot& snapshot) override {
    latest = ostvar::session::to_json(snapshot);
  }
  void closed_by_player() override { ++closed; }
  void saves_changed() override { ++saves_changes; }
  void campaign_continued() override { ++continued; }
};

// A command's reply as the window's edge writes it.
using Snapshot = nlohmann::json;

// A window command by its name ("live-reset", "live-step", ...) and its
// reply; a name no command has fails the test and sends nothing.
inline Snapshot command(ostvar::windows::LiveWindow& window, const std::string& text) {
  const std::optional<ostvar::session::Command> named = ostvar::session::parse_command(text);
  EXPECT_TRUE(named.has_value()) << "no command is named " << text;
  if (!named) return Snapshot{};
  std::optional<Snapshot> reply;
  window.perform(*named, [&](const ostvar::session::LiveSnapshot& s) { reply = ostvar::session::to_json(s); });
  EXPECT_TRUE(run_until([&] { return reply.has_value(); })) << text << " got no reply";
  return reply.value_or(Snapshot{});
}

}  // namespace window_waits
