// Waiting in the window tests: the event loop runs until a condition holds
// (checked every few milliseconds), and a live window's command is sent and
// its reply awaited. The guard only ends a wait for a game that never
// answers; every wait ends on an event first.
#pragma once

#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Ostvar/session/commands.hpp"
#include "Ostvar/session/live_snapshot.hpp"
#include "Ostvar/windows/live_window.hpp"
#include "Ostvar/windows/live_window_observer.hpp"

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
