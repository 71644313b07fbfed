/*
 * Joins a check run's window commands, timer, end and waits, and turns its recorded checks into
 * the final report. When run_ ends it calls the derived class's end, which can use write_common to
 * write the report and quit.
 */
#include "Ostvar/windows/preview/campaign_checks/check_run.hpp"

#include <utility>

namespace ostvar::windows::campaign_checks {

// place.window must not be null, as it is dereferenced here. The base reads it before place is
// moved from, later members read place_, and waits_ comes last because it uses run_, commands_ and
// scheduler_.
CheckRun::CheckRun(self_checks::Mode mode, CheckPlace place)
    : QObject(place.window),
      mode_(mode),
      place_(std::move(place)),
      window_(place_.window),
      commands_(*place_.window),
      run_(mode, commands_, [this](const auto& error, const auto& state) { end(error, state); }),
      waits_(self_checks::wait_rules(mode).value_or(self_checks::WaitRules{}), run_, commands_, scheduler_) {}

bool CheckRun::window_visible() const { return !window_.isNull() && window_->isVisible(); }

bool CheckRun::capture(std::string_view tag) {
  return !window_.isNull() && capture_window(*window_, self_checks::capture_path(place_.report, tag));
}

void CheckRun::write_common(const std::optional<std::string>& error, const std::optional<Json>& state, Json extra,
                            bool main_capture) {
  self_checks::RunRecord record;
  record.checks = checks_;
  if (state) record.state = *state;
  record.window_visible = window_visible();
  record.error = error;
  record.extra = std::move(extra);
  Json report = self_checks::common_report(mode_, record, place_.commit);
  if (main_capture) {
    const std::string path = self_checks::main_capture_path(mode_, place_.report, place_.screenshot);
    const bool captured = !window_.isNull() && capture_window(*window_, path);
    // Comes before the write, so that the capture's outcome is in the written report.
    self_checks::apply_main_capture(mode_, report, captured);
  }
  write_and_quit(mode_, place_.report, report, place_.quit);
}

}  // namespace ostvar::windows::campaign_checks
