// How a self-check waits: for a state of the game, by asking the live game
// for its status and examining each reply (the condition first, then the
// engine stop, then the tries left), or for a state of the application's
// windows, by testing a condition on the main thread; each try after the
// previous reply by the mode's interval, bounded by a number of tries. And
// the end of a run: finished once, the game paused first in the modes that
// say so. The live game, the clock and the run's end are given to these
// parts, so that a test drives them step by step.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Ostvar/self_checks/report.hpp"
#include "Ostvar/self_checks/self_check_modes.hpp"
#include "Ostvar/self_checks/status_reading.hpp"
#include "Ostvar/session/commands.hpp"

namespace ostvar::self_checks {

// Runs work later on the main thread: "run this after so many milliseconds".
class Scheduler {
 public:
  virtual ~Scheduler() = default;
  virtual void after(int milliseconds, std::function<void()> work) = 0;
};

// The live game's commands: each reply is the game's status after the
// command, delivered later on the main thread; none when no game window was
// there to answer.
class LiveCommands {
 public:
  virtual ~LiveCommands() = default;
  virtual void perform(session::Command command, std::function<void(const Reply& status)> reply) = 0;
};

// A run's end: finished once. finish() sets the latch and, in the modes that
// pause before finishing, pauses the game and hands on its status as the
// report's "state"; the others hand on at once, with no state. Later calls
// do nothing.
class RunEnd {
 public:
  // `end` builds and writes the report: the error the run ended with, and
  // the "state" of the pause where one was asked for (an empty record when
  // no game answered it).
  using End = std::function<void(const std::optional<std::string>& error, const std::optional<Json>& paused)>;
  RunEnd(Mode mode, LiveCommands& live, End end);

  bool finished() const { return latch_.finished(); }
  void finish(const std::optional<std::string>& error = std::nullopt);

 private:
  bool pauses_;
  LiveCommands& live_;
  End end_;
  FinishLatch latch_;
};

// The tries a wait is given when nothing asks for more.
inline constexpr int kTries = 100;

// The waits of one run; the run, the live game and the scheduler outlive
// every wait started.
class Waits {
 public:
  using Condition = std::function<bool(const session::LiveSnapshot& status)>;
  using Continuation = std::function<void(const session::LiveSnapshot& status)>;

  Waits(WaitRules rules, RunEnd& run, LiveCommands& live, Scheduler& scheduler);

  // The status wait: with N tries it examines at most N + 1 replies; 0 tries
  // examine one. `label` names the wait in the modes whose time-out says it.
  // A reply without a game meets no condition and no stop.
  void until(int tries, std::string label, Condition condition, Continuation then);

  // The window-state wait: the condition is tested at once, then after each
  // interval; the run ends with "Timed out: " and the label when the tries
  // are spent.
  void until_window(int tries, std::string label, std::function<bool()> condition, std::function<void()> then);

  // The errors a status wait ends a run with.
  std::string stop_error(const session::LiveSnapshot& status) const;
  std::string timeout_error(std::string_view label) const;

 private:
  void examine(int tries, const std::string& label, const Condition& condition, const Continuation& then,
               const Reply& status);

  WaitRules rules_;
  RunEnd& run_;
  LiveCommands& live_;
  Scheduler& scheduler_;
};

}  // namespace ostvar::self_checks
