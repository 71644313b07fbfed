/*
 * Plays the first stage unattended until the game reports a live stop or the watchdog runs out,
 * then writes a report with the window's picture and quits. start() opens the game and chains
 * reset, step and play, while a tap hands each status to heard(). Both heard() and watchdog() end
 * in finish(), where `finished_` lets only the first through. Callbacks from the window hold the
 * object through a QPointer, since it may be gone when they run.
 */
#include "Ostvar/windows/preview_checks/native_horizon.hpp"

#include <QTimer>

#include <iostream>
#include <utility>

#include "Ostvar/self_checks/report.hpp"
#include "Ostvar/windows/application_shell.hpp"
#include "Ostvar/windows/live_window.hpp"

namespace ostvar::windows::preview_checks {

namespace sc = ostvar::self_checks;

namespace {

constexpr const char* kFirstStage = "MONDE01.ETA";
constexpr std::uint32_t kNormal = 1;

}  // namespace

NativeHorizon::NativeHorizon(NativePlace place, QObject* parent) : QObject(parent), place_(std::move(place)) {}

NativeHorizon::~NativeHorizon() = default;

bool NativeHorizon::start() {
  const auto opened = place_.shell->open_game({kFirstStage, kNormal}, true);
  if (!opened) {
    sc::write_short_report(sc::Mode::horizon, place_.report_path, opened.error(), std::cerr);
    quit(place_);
    return false;
  }
  window_ = *opened;
  // The tap is in place before the first command is sent, so that no status of the run is missed.
  tap_ = std::make_unique<StatusTap>(*window_, [this](const Json& status) { heard(status); });
  QPointer<NativeHorizon> self(this);
  window_->perform(session::Command::reset, [self](const session::LiveSnapshot& reset) {
    if (!self || !self->window_) return;
    // The session is made at the reset: one that cannot be is the short report.
    if (reset.live_stop) {
      self->finished_ = true;
      sc::write_short_report(sc::Mode::horizon, self->place_.report_path, reset.live_stop->detail, std::cerr);
      quit(self->place_);
      return;
    }
    // Queued on the live queue ahead of the step and the play.
    game::LiveGame* game = &self->window_->game();
    self->window_->on_live_queue([game] { game->session().limit_state_proofs(sc::kHorizonAuditPhases); });
    // Play is sent from the step's answer, not beside it, so the single step is done before the
    // game runs on.
    self->window_->perform(session::Command::step, [self](const session::LiveSnapshot&) {
      if (self && self->window_) self->window_->perform(session::Command::play);
    });
  });
  QTimer::singleShot(watchdog_ms, this, [self] {
    if (self) self->watchdog();
  });
  return true;
}

// The time limit is not a stop of the game itself: the run is paused for a last snapshot, and
// `horizon_pending` marks the report as ended this way.
void NativeHorizon::watchdog() {
  if (finished_ || !window_) return;
  QPointer<NativeHorizon> self(this);
  window_->perform(session::Command::pause, [self](const session::LiveSnapshot& paused) {
    if (!self) return;
    Json status = session::to_json(paused);
    status["horizon_pending"] = true;
    self->finish(std::move(status));
  });
}

// A live stop ends the run at once, ahead of the rate limit. Other statuses only refresh the
// progress file, and only when `progress_` says a write is due.
void NativeHorizon::heard(const Json& status) {
  if (finished_) return;
  if (status.contains("live_stop") && status["live_stop"].is_object()) {
    finish(status);
    return;
  }
  const double now = now_seconds(place_);
  if (!progress_.due(now)) return;
  progress_.written(now);
  (void)sc::write_text(sc::progress_path(place_.report_path), status.dump());
}

void NativeHorizon::finish(Json final_status) {
  if (finished_ || !window_) return;
  // Set before the readback is asked for, since statuses can still arrive while the picture is
  // being made.
  finished_ = true;
  QPointer<NativeHorizon> self(this);
  read_back(window_.data(), sc::capture_path(place_.report_path, "metal.png"),
            [self, status = std::move(final_status)](const Json& result) mutable {
              if (!self) return;
              LiveWindow* window = self->window_.data();
              Json report = std::move(status);
              // The run's keys go in before the verdict, because horizon_passed() is given the
              // report as well as the readback.
              set_run_keys(report, sc::Mode::horizon, self->place_, window);
              report["metal_readback"] = result;
              report["passed"] = sc::horizon_passed(report, result, window != nullptr && window->isVisible());
              (void)sc::write_report(sc::Mode::horizon, self->place_.report_path, report, std::cerr);
              self->report_ = report;
              self->tap_.reset();
              quit(self->place_);
            });
}

}  // namespace ostvar::windows::preview_checks
