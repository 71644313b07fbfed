/*
 * Drives a run by polling and ends it through one latch. until() asks for a status and examine()
 * judges the reply: it goes on, ends the run, or schedules until() again with one try less.
 * until_window() does the same with a local condition and no command. Both look at the latch
 * before acting, so a run that has ended lets its pending waits die out.
 */
#include "Ostvar/self_checks/waits.hpp"

#include <utility>

namespace ostvar::self_checks {

// A mode without common wait rules falls back to the defaults and does not pause.
RunEnd::RunEnd(Mode mode, LiveCommands& live, End end)
    : pauses_(wait_rules(mode).value_or(WaitRules{}).pauses_before_finishing), live_(live), end_(std::move(end)) {}

void RunEnd::finish(const std::optional<std::string>& error) {
  // The latch is taken before the pause is sent, so a wait whose reply arrives while the pause is
  // pending finds the run finished.
  if (!latch_.begin()) return;
  if (!pauses_) {
    end_(error, std::nullopt);
    return;
  }
  // `error` is copied because the caller's reference may be gone when the reply comes; this object
  // itself must still exist then.
  live_.perform(session::Command::pause, [this, error](const Reply& status) { end_(error, status_record(status)); });
}

Waits::Waits(WaitRules rules, RunEnd& run, LiveCommands& live, Scheduler& scheduler)
    : rules_(rules), run_(run), live_(live), scheduler_(scheduler) {}

std::string Waits::stop_error(const session::LiveSnapshot& status) const {
  std::string error(rules_.stop_text);
  if (rules_.stop_with_record) error += stop_record_text(status);
  return error;
}

std::string Waits::timeout_error(std::string_view label) const {
  std::string error(rules_.timeout_text);
  if (rules_.timeout_with_label) error += label;
  return error;
}

void Waits::until(int tries, std::string label, Condition condition, Continuation then) {
  if (run_.finished()) return;
  live_.perform(session::Command::status,
                [this, tries, label = std::move(label), condition = std::move(condition),
                 then = std::move(then)](const Reply& status) { examine(tries, label, condition, then, status); });
}

void Waits::examine(int tries, const std::string& label, const Condition& condition, const Continuation& then,
                    const Reply& status) {
  // A reply that comes after the run finished starts nothing.
  if (run_.finished()) return;
  // The condition comes first, so a status that meets it continues the run even if it also shows
  // an engine stop. A missing reply fails both tests and only costs a try.
  if (status && condition(*status)) {
    then(*status);
  } else if (rules_.stops_on_engine_stop && status && engine_stopped(*status)) {
    run_.finish(stop_error(*status));
  } else if (tries < 1) {
    // Started with 2 tries, a wait examines replies at 2, 1 and 0 and ends on the third.
    run_.finish(timeout_error(label));
  } else {
    scheduler_.after(rules_.interval_ms, [this, tries, label, condition, then] {
      if (!run_.finished()) until(tries - 1, label, condition, then);
    });
  }
}

void Waits::until_window(int tries, std::string label, std::function<bool()> condition, std::function<void()> then) {
  if (run_.finished()) return;
  if (condition()) {
    then();
  } else if (tries < 1) {
    // This text is fixed and does not use the mode's `timeout_text`, so the label is always given.
    run_.finish("Timed out: " + label);
  } else {
    // `mutable` lets the captures be moved on to the next try; in a const lambda std::move would
    // copy them.
    scheduler_.after(rules_.interval_ms, [this, tries, label = std::move(label), condition = std::move(condition),
                                          then = std::move(then)]() mutable {
      until_window(tries - 1, std::move(label), std::move(condition), std::move(then));
    });
  }
}

}  // namespace ostvar::self_checks
