/*
 * Carries a self-check from its first step to the written report and the application's quit. Steps
 * reach the game through the window current at that moment, so no window pointer is kept between
 * turns. Delays go through the game's clock and are dropped once the run has finished, while key
 * presses poll on plain Qt timers. Finishing passes through RunEnd to end(), which gathers the
 * shared tables into a report, takes a capture if the setup asks for one, then writes and quits.
 * Callbacks that may outlive the run hold it by QPointer.
 */
#include "Ostvar/windows/self_checks/self_check_run.hpp"

#include <QCoreApplication>
#include <QTimer>

#include <iostream>
#include <utility>

#include "Ostvar/session/commands.hpp"
#include "Ostvar/session/live_snapshot.hpp"
#include "Ostvar/windows/application_shell.hpp"
#include "Ostvar/windows/live_window.hpp"
#include "Ostvar/windows/self_checks/game_progress.hpp"
#include "Ostvar/windows/self_checks/window_capture.hpp"

namespace ostvar::windows::self_checks {

namespace sc = ostvar::self_checks;

void QtScheduler::after(int milliseconds, std::function<void()> work) {
  if (context_.isNull()) return;
  // Passing the context object makes Qt drop the timer if that object is destroyed before the
  // delay is over.
  QTimer::singleShot(milliseconds, context_.data(), std::move(work));
}

void WindowCommands::perform(session::Command command, std::function<void(const Reply& status)> reply) {
  LiveWindow* window = port_ != nullptr ? port_->game_window() : nullptr;
  if (window == nullptr) {
    if (!context_.isNull() && reply) {
      // The empty reply goes through a zero timer so that the caller's code does not run inside
      // its own perform() call.
      QTimer::singleShot(0, context_.data(), [reply = std::move(reply)] { reply(std::nullopt); });
    }
    return;
  }
  // An empty reply must not be wrapped in the lambda below, since calling an empty std::function
  // throws.
  if (!reply) {
    window->perform(command);
    return;
  }
  window->perform(command, [reply = std::move(reply)](const session::LiveSnapshot& snapshot) { reply(snapshot); });
}

// The initialisers depend on the members' declaration order: setup_ comes first because commands_
// takes the raw port pointer from it, and scheduler_ precedes the clock_ built on it. The
// parameter has been moved from by then, so setup_ is what gets read.
SelfCheckRun::SelfCheckRun(Setup setup, QObject* parent)
    : QObject(parent),
      setup_(std::move(setup)),
      scheduler_(this),
      clock_([this] { return game_progress(game_window()); }, scheduler_),
      commands_(setup_.port.get(), this),
      modals_(new ModalAnswers(this)) {
  end_ = std::make_unique<sc::RunEnd>(
      setup_.mode, commands_,
      [this](const std::optional<std::string>& error, const std::optional<Json>& paused) { end(error, paused); });
  // Waits keeps to the RunEnd it is given, so end_ has to exist first. A mode without wait rules
  // gets the default ones.
  waits_ = std::make_unique<sc::Waits>(sc::wait_rules(setup_.mode).value_or(sc::WaitRules{}), *end_, commands_, clock_);
  started_.start();
}

SelfCheckRun::~SelfCheckRun() = default;

LiveWindow* SelfCheckRun::game_window() const { return setup_.port ? setup_.port->game_window() : nullptr; }

void SelfCheckRun::after(int milliseconds, std::function<void()> work) {
  clock_.after(milliseconds, [this, work = std::move(work)] {
    // Tested when the delay is over, not when it is requested, so work queued before the run
    // finished is still dropped.
    if (!finished()) work();
  });
}

void SelfCheckRun::status_across(int milliseconds, std::function<void(const Reply& first, const Reply& later)> then) {
  // The second status is requested from inside the delayed work. If the run finishes during the
  // delay, that request is not made and `then` is not called.
  commands_.perform(session::Command::status, [self = QPointer<SelfCheckRun>(this), milliseconds,
                                               then = std::move(then)](const Reply& first) {
    if (self.isNull()) return;
    self->after(milliseconds, [self, first, then] {
      self->commands_.perform(session::Command::status, [first, then](const Reply& later) { then(first, later); });
    });
  });
}

double SelfCheckRun::seconds() const { return static_cast<double>(started_.nsecsElapsed()) / 1e9; }

void SelfCheckRun::finish(const std::optional<std::string>& error) {
  // Pending modal answers are cancelled before the end begins, so they cannot act on a dialog
  // while the report is being made.
  modals_->cancel();
  end_->finish(error);
}

void SelfCheckRun::steps(std::vector<sc::Step> list) {
  sc::run_steps(std::move(list), [self = QPointer<SelfCheckRun>(this)] { return self && !self->finished(); });
}

sc::Step SelfCheckRun::press(KeyCode code, std::function<void(bool sent)> sent) {
  return [this, code, sent = std::move(sent)](const sc::Next& next) {
    // The chain goes on even when the key was not sent; a step that cares must record the false it
    // gets through `sent`.
    press_key(code, [sent, next](bool went) {
      if (sent) sent(went);
      next();
    });
  };
}

sc::Step SelfCheckRun::wait(int tries, std::string label, sc::Waits::Condition condition,
                            sc::Waits::Continuation then) {
  return [this, tries, label = std::move(label), condition = std::move(condition),
          then = std::move(then)](const sc::Next& next) {
    // `next` is called from the wait's success alone, after `then` has seen the status, so a wait
    // that runs out leaves the remaining steps unstarted.
    waits_->until(tries, label, condition, [then, next](const LiveSnapshot& status) {
      if (then) then(status);
      next();
    });
  };
}

void SelfCheckRun::press_key(KeyCode code, std::function<void(bool sent)> sent) {
  try_press(code, std::move(sent), 50);
}

// One attempt per call, looking the window up afresh. From 50 tries there are at most 51 attempts
// with 50 pauses of 10 ms, about half a second of wall time. An unknown key code is refused before
// the window is touched.
void SelfCheckRun::try_press(KeyCode code, std::function<void(bool)> sent, int tries) {
  LiveWindow* window = game_window();
  if (window == nullptr || !synthetic_key(static_cast<std::uint16_t>(code))) {
    if (sent) sent(false);
    return;
  }
  platform::GameView& view = window->view();
  if (!window->isVisible()) window->show();
  window->raise();
  window->activateWindow();
  view.setFocus(Qt::OtherFocusReason);
  // Asking for activation and focus does not grant them at once, so both are verified before the
  // key goes out.
  if (window->isActiveWindow() && view.hasFocus()) {
    const bool done = send_key_press(view, code);
    if (sent) sent(done);
    return;
  }
  if (tries < 1) {
    if (sent) sent(false);
    return;
  }
  // The window system makes the window active on a later turn.
  QTimer::singleShot(
      10, this, [this, code, sent = std::move(sent), tries]() mutable { try_press(code, std::move(sent), tries - 1); });
}

void SelfCheckRun::end(const std::optional<std::string>& error, const std::optional<Json>& paused) {
  sc::RunRecord record;
  record.checks = checks_;
  record.info = info_;
  if (paused) record.state = *paused;
  LiveWindow* window = game_window();
  record.window_visible = window != nullptr && window->isVisible();
  record.seconds = seconds();
  record.error = error;
  // Called after the common fields are filled, so a mode can override them, and before
  // common_report turns the record into JSON.
  if (complete_record) complete_record(record);
  Json report = sc::common_report(setup_.mode, record, setup_.commit);

  // With game_window the capture is attempted even if there is no window; game_window_if_present
  // skips it in that case.
  const bool capture = setup_.final_capture == FinalCapture::game_window ||
                       (setup_.final_capture == FinalCapture::game_window_if_present && window != nullptr);
  if (!capture) {
    write_and_quit(std::move(report));
    return;
  }
  const std::string path = sc::main_capture_path(setup_.mode, setup_.report_path, setup_.screenshot_path);
  // The report travels inside the callback, so writing and quitting wait until the capture has
  // succeeded or failed and its outcome has been applied.
  capture_window(window, path,
                 [self = QPointer<SelfCheckRun>(this),
                  report = std::move(report)](const std::optional<std::string>& failure) mutable {
                   if (self.isNull()) return;
                   sc::apply_main_capture(self->setup_.mode, report, failure);
                   self->write_and_quit(std::move(report));
                 });
}

void SelfCheckRun::write_and_quit(Json report) {
  if (before_write) before_write(report);
  // Copied after before_write has made its changes and before the file is written, so report() has
  // the final content even if writing fails.
  report_ = report;
  sc::write_report(setup_.mode, setup_.report_path, report,
                   setup_.complaints != nullptr ? *setup_.complaints : std::cerr);
  if (setup_.port) setup_.port->quit();
}

namespace {

class ShellRunPort final : public RunPort {
 public:
  // Holds a plain reference and asks the shell at each call, so a game window replaced during the
  // run is followed.
  explicit ShellRunPort(ApplicationShell& shell) : shell_(shell) {}
  LiveWindow* game_window() override { return shell_.live(); }
  void quit() override { shell_.quit(); }

 private:
  ApplicationShell& shell_;
};

}  // namespace

SelfCheckRun::Setup shell_setup(ApplicationShell& shell, Mode mode, std::string report_path, FinalCapture final_capture,
                                std::optional<std::string> screenshot_path) {
  SelfCheckRun::Setup setup;
  setup.mode = mode;
  setup.report_path = std::move(report_path);
  setup.screenshot_path = std::move(screenshot_path);
  setup.commit = shell.place().source_commit;
  setup.port = std::make_shared<ShellRunPort>(shell);
  setup.final_capture = final_capture;
  return setup;
}

}  // namespace ostvar::windows::self_checks
