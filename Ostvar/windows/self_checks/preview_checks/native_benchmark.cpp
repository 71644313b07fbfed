/*
 * Measures a game window for a set time while scripted gestures are played into it, then writes a
 * report with the timer gaps and a picture reading. `start` opens the game and chains reset, step
 * and play, each sent from the reply to the one before; `measure` then starts the timers. The time
 * limit or a frame target leads to `end_measure`, which pauses the game and passes the paused
 * status to `write`. The callbacks hold guarded pointers, since the benchmark or the window may go
 * before a reply arrives.
 */
#include "Ostvar/windows/self_checks/preview_checks/native_benchmark.hpp"

#include <QComboBox>
#include <QScreen>
#include <QWindow>
#include <QtMath>

#include <iostream>
#include <utility>

#include "Ostvar/self_checks/command_line.hpp"
#include "Ostvar/self_checks/report.hpp"
#include "Ostvar/windows/application_shell.hpp"
#include "Ostvar/windows/live_window.hpp"

namespace ostvar::windows::preview_checks {

namespace sc = ostvar::self_checks;

namespace {

constexpr int kPulseMs = 50;     // the measured main-thread timer
constexpr int kGatePollMs = 10;  // the frame-gated script asks for the next frame this often

}  // namespace

NativeBenchmark::NativeBenchmark(NativePlace place, sc::CommandLine line, QObject* parent)
    : QObject(parent), place_(std::move(place)), line_(std::move(line)) {
  pulse_.setInterval(kPulseMs);
  connect(&pulse_, &QTimer::timeout, this, [this] {
    if (gaps_) gaps_->tick(now_seconds(place_));
    // With a frame target set, the measurement can end before its time is up, but not while the
    // frame-gated script still polls, so its remaining gestures are not cut off.
    if (measured_frames && window_ && window_->delivered_status() &&
        window_->delivered_status()->frames >= *measured_frames && !gate_.isActive()) {
      end_measure();
    }
  });
  gate_.setInterval(kGatePollMs);
  connect(&gate_, &QTimer::timeout, this, [this] {
    if (!window_) return;
    window_->input_barrier([self = QPointer<NativeBenchmark>(this)](std::uint64_t frame) {
      if (self) self->gesture_at_frame(frame);
    });
  });
}

NativeBenchmark::~NativeBenchmark() = default;

// The way out for a run that cannot be measured: a short report with the reason, then the quit.
void NativeBenchmark::refuse(const std::string& error) {
  sc::write_short_report(sc::Mode::benchmark, place_.report_path, error, std::cerr);
  quit(place_);
}

bool NativeBenchmark::start() {
  // The settings as the command line's reader took them.
  if (!line_.benchmark) {
    refuse(line_.short_report ? line_.short_report->error
                              : sc::BenchmarkRefusal{line_.refusal, line_.refusal}.description());
    return false;
  }
  args_ = *line_.benchmark;
  const auto opened = place_.shell->open_game({args_.mission, args_.difficulty}, args_.validation());
  if (!opened) {
    refuse(opened.error());
    return false;
  }
  window_ = *opened;
  // In front of every other window, even while the application is not the active one.
  window_->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  window_->show();
  window_->raise();
  window_->set_game_fps(static_cast<double>(args_.game_fps));
  // Keeps only the first status that carries a stop; later ones do not replace it, so the report
  // shows where the trouble began.
  tap_ = std::make_unique<StatusTap>(*window_, [this](const session::LiveSnapshot& status) {
    if (!first_stop_ && status.live_stop) first_stop_ = status;
  });
  window_->game().set_benchmark_input(args_.orders);
  // Without a matching speed item the index is -1, which leaves the combo box with no current
  // item.
  window_->rate_control()->setCurrentIndex(args_.speed_item().value_or(-1));

  QPointer<NativeBenchmark> self(this);
  window_->perform(session::Command::reset, [self](const session::LiveSnapshot& reset) {
    if (!self || !self->window_) return;
    // The session is made at the reset: one that cannot be is the short report.
    if (reset.live_stop) {
      self->refuse(reset.live_stop->detail);
      return;
    }
    self->window_->perform(session::Command::step, [self](const session::LiveSnapshot&) {
      if (!self || !self->window_) return;
      self->window_->perform(session::Command::play, [self](const session::LiveSnapshot&) {
        if (self) self->measure();
      });
    });
  });
  return true;
}

void NativeBenchmark::measure() {
  QPointer<NativeBenchmark> self(this);
  if (args_.orders) {
    if (args_.orders_selected) {
      // These gestures are timed from the start of the measurement. Each still passes through the
      // input barrier, which supplies the frame to record, and is dropped if measuring ended while
      // it waited.
      for (const sc::TimedGesture& timed : sc::timed_script()) {
        QTimer::singleShot(timed.after_ms, this, [self, gesture = timed.gesture] {
          if (!self || !self->measuring_ || !self->window_) return;
          self->window_->input_barrier([self, gesture](std::uint64_t frame) {
            if (self && self->measuring_) self->act(gesture, frame);
          });
        });
      }
    } else {
      gate_.start();
    }
  }
  // Timers fire from the event loop, after this function has returned, so even a gesture with no
  // delay finds the flag set.
  measuring_ = true;
  gaps_.emplace(now_seconds(place_));
  pulse_.start();
  // Seconds become whole milliseconds: 2.5 gives 2500.
  QTimer::singleShot(static_cast<int>(args_.seconds * 1000), this, [self] {
    if (self) self->end_measure();
  });
}

// Both the time limit and the frame target can call this; the flag lets the first one through and
// turns the other into a no-op, so one report is written.
void NativeBenchmark::end_measure() {
  if (!measuring_) return;
  stop_measuring();
  if (!window_) return;
  QPointer<NativeBenchmark> self(this);
  window_->perform(session::Command::pause, [self](const session::LiveSnapshot& paused) {
    if (self) self->write(paused);
  });
}

// A reply to the barrier may come after the measurement ended, hence the test. The gate stops as
// soon as the script has no gesture left, which also frees the frame target to end the run.
void NativeBenchmark::gesture_at_frame(std::uint64_t next_frame) {
  if (!measuring_) return;
  if (const auto gesture = script_.at_frame(next_frame)) act(*gesture, next_frame);
  if (script_.done()) gate_.stop();
}

void NativeBenchmark::act(const sc::ScriptedGesture& scripted, std::uint64_t next_frame) {
  // Recorded before the window is tested, with the frame that was next at the time, so the report
  // shows when each gesture came.
  gestures_.push_back({{"gesture", scripted.index}, {"observedNextFrame", next_frame}});
  if (!window_) return;
  const sc::Gesture& g = scripted.gesture;
  switch (g.kind) {
    case sc::Gesture::Kind::left_click:
    case sc::Gesture::Kind::right_click:
      window_->benchmark_click(g.x, g.y, g.kind == sc::Gesture::Kind::right_click, 1);
      break;
    case sc::Gesture::Kind::pointer_move:
      window_->benchmark_pointer(g.x, g.y);
      break;
    case sc::Gesture::Kind::arrow_key:
      break;  // no script of the benchmark presses keys
  }
}

void NativeBenchmark::stop_measuring() {
  measuring_ = false;
  pulse_.stop();
  gate_.stop();
}

// Builds the report from the paused status and completes it when the picture has been read back. A
// window that has gone is tolerated and makes the run fail.
void NativeBenchmark::write(const session::LiveSnapshot& paused) {
  LiveWindow* window = window_.data();
  Json report = session::to_json(paused);
  const sc::TimerGaps gaps = gaps_.value_or(sc::TimerGaps(now_seconds(place_)));
  report["mainTimerMaxGapMS"] = gaps.max_gap_ms();
  report["mainTimerPulses"] = gaps.pulses();
  report["mainTimerMaxDelayMS"] = gaps.max_delay_ms();
  set_run_keys(report, sc::Mode::benchmark, place_, window);
  report["requestedSeconds"] = args_.seconds;
  report["benchmark_mission"] = args_.mission;
  report["benchmark_difficulty"] = args_.difficulty;
  report["benchmark_gestures"] = gestures_;
  report["benchmark_workload"] = std::string(args_.workload());
  report["first_stop_snapshot"] = first_stop_ ? session::to_json(*first_stop_) : Json(nullptr);
  const QScreen* screen = window != nullptr ? window->screen() : nullptr;
  report["screenMaximumFPS"] = screen != nullptr ? qRound(screen->refreshRate()) : 0;
  report["native_window_unoccluded"] =
      window != nullptr && window->windowHandle() != nullptr && window->windowHandle()->isExposed();
  report["passed"] = window != nullptr && window->isVisible() && !paused.live_stop;
  QPointer<NativeBenchmark> self(this);
  read_back(window, sc::capture_path(place_.report_path), [self, report](const Json& result) mutable {
    if (!self) return;
    report["metal_readback"] = result;
    // The reading can only turn a pass into a failure, never the reverse.
    if (!sc::readback_succeeded(result)) report["passed"] = false;
    sc::write_report(sc::Mode::benchmark, self->place_.report_path, report, std::cerr);
    self->report_ = report;
    // The tap is released and the hook called once the report is written; quitting comes last.
    self->tap_.reset();
    if (self->end_interpreter) self->end_interpreter();
    quit(self->place_);
  });
}

}  // namespace ostvar::windows::preview_checks
