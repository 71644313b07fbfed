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

#include "Ostvar/windows/live_window.hpp"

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

// A window command ("live-reset", "live-step", ...) and its reply.
inline ostvar::live::Snapshot command(ostvar::windows::LiveWindow& window, const std::string& text) {
  std::optional<ostvar::live::Snapshot> reply;
  window.perform(text, [&](const ostvar::live::Snapshot& s) { reply = s; });
  EXPECT_TRUE(run_until([&] { return reply.has_value(); })) << text << " got no reply";
  return reply.value_or(ostvar::live::Snapshot{});
}

}  // namespace window_waits
