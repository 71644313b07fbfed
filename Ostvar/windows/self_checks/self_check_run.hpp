// The window side of a self-check mode: what every mode of either edition
// runs on. A mode is a chain of steps on the main thread; a SelfCheckRun
// gives the chain its shared state and its tools:
//
//   // The mode's row of self_check_modes, the application shell's game
//   // window, normal quit and build commit, what is captured at the end.
//   auto setup = shell_setup(shell, Mode::player, *report_path_of(shell.line(), Mode::player),
//                            FinalCapture::game_window);
//   auto* run = new SelfCheckRun(std::move(setup), &shell);
//
//   run->check("researchChromeAbsent", ...);        // the shared "checks" ("info" likewise)
//   run->waits().until(150, "main menu", is_main_menu, [run](const LiveSnapshot& status) { ... });
//   run->press_key(KeyCode::return_key, [run](bool sent) { run->check("enterSingle", sent); ... });
//   run->steps({run->press(KeyCode::return_key), run->wait(100, "briefing", at_briefing), ...});
//   run->modals().answer_next([](QWidget& m) { return press_button(m, "Importar"); }, 50);
//   run->after(500, [run] { ... });                 // later, unless the run finished by then
//   run->finish();                                  // or finish("why it ended early")
//
// Waits poll the live game every 0.1 s (the mode's interval) for a bounded
// number of tries and end the run with the mode's time-out or engine-stop
// text. The run's delays and the waits' intervals pass on the game's clock
// (self_checks/game_clock.hpp): as the wall clock on a machine that keeps the
// game's pace, as the game's frames on one that cannot. finish() acts once: in the modes that pause first it
// pauses the game and takes its status as "state"; it then builds the report of
// the common form (self_checks/report.hpp) from checks, info, the window's
// visibility, the seconds since the run began, the error and the mode's
// own keys (`complete_record`), takes the final capture the mode has (a
// failed one fails the run in the modes that say so), calls `before_write`,
// writes the report durably (the mode's message on standard error when it
// cannot) and quits through the port, whatever happened. Nothing started by
// the run runs after it finished.
//
// Starting a mode as the shell does (report_path_of, start_later) is in
// mode_start.hpp.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ostvar/self_checks/game_clock.hpp"
#include "Ostvar/self_checks/report.hpp"
#include "Ostvar/self_checks/self_check_modes.hpp"
#include "Ostvar/self_checks/steps.hpp"
#include "Ostvar/self_checks/waits.hpp"
#include "Ostvar/windows/self_checks/modal_answers.hpp"
#include "Ostvar/windows/self_checks/synthetic_keys.hpp"

namespace ostvar::windows {
class ApplicationShell;
class LiveWindow;
}  // namespace ostvar::windows

namespace ostvar::windows::self_checks {

using ostvar::self_checks::Json;
using ostvar::self_checks::Mode;
using ostvar::self_checks::Reply;
using ostvar::session::LiveSnapshot;

// The self-checks' scheduler on Qt's timers: the work runs on the main
// thread after the delay, unless the context object is gone by then.
class QtScheduler final : public ostvar::self_checks::Scheduler {
 public:
  explicit QtScheduler(QObject* context) : context_(context) {}
  void after(int milliseconds, std::function<void()> work) override;

 private:
  QPointer<QObject> context_;
};

// Where a run plays: the current game window and the application's normal
// quit (the application shell's, or a test's).
class RunPort {
 public:
  virtual ~RunPort() = default;
  // The current game window (none: no game).
  virtual LiveWindow* game_window() = 0;
  virtual void quit() = 0;
};

// The live game's commands through the game window current at each call.
// Without a window the reply is none at once (later, on the main thread), so
// that a wait runs out instead of waiting for ever.
class WindowCommands final : public ostvar::self_checks::LiveCommands {
 public:
  // `port` (none: no window) outlives the commands.
  WindowCommands(RunPort* port, QObject* context) : port_(port), context_(context) {}
  void perform(session::Command command, std::function<void(const ostvar::self_checks::Reply& status)> reply) override;

 private:
  RunPort* port_;
  QPointer<QObject> context_;
};

// What the run captures once its report is built.
enum class FinalCapture {
  none,
  game_window,             // the game window to the main capture's path
  game_window_if_present,  // the same, only when a game window exists
};

class SelfCheckRun : public QObject {
  Q_OBJECT

 public:
  struct Setup {
    Mode mode = Mode::player;
    std::string report_path;
    // "--screenshot"'s path, for the modes that take one.
    std::optional<std::string> screenshot_path;
    // The build's source commit (empty: the build has none).
    std::string commit;
    // The current game window and the normal quit (none: no game, no quit).
    std::shared_ptr<RunPort> port;
    FinalCapture final_capture = FinalCapture::none;
    // Where the message of a report that cannot be written goes (none: std::cerr).
    std::ostream* complaints = nullptr;
  };

  explicit SelfCheckRun(Setup setup, QObject* parent = nullptr);
  ~SelfCheckRun() override;

  Mode mode() const { return setup_.mode; }
  const std::string& report_path() const { return setup_.report_path; }
  LiveWindow* game_window() const;

  // The shared tables, filled in place by the steps.
  Json& checks() { return checks_; }
  Json& info() { return info_; }
  void check(std::string_view key, bool value) { checks_[std::string(key)] = value; }

  // The mode's waits (status and window-state), its commands and its clock
  // (the game's).
  ostvar::self_checks::Waits& waits() { return *waits_; }
  ostvar::self_checks::LiveCommands& live() { return commands_; }
  ostvar::self_checks::Scheduler& scheduler() { return clock_; }
  // `work` on the main thread after `milliseconds` of the game's clock,
  // unless the run finished by then.
  void after(int milliseconds, std::function<void()> work);
  // The game's status now and again `milliseconds` later (as after()), both
  // handed to `then` (the frames a stage ran meanwhile, say).
  void status_across(int milliseconds, std::function<void(const Reply& first, const Reply& later)> then);
  // Answers to modal alerts and sheets.
  ModalAnswers& modals() { return *modals_; }

  // Presses a key in the game window: the window is brought to the front
  // and made active, its game view given the focus (polled every 10 ms, at
  // most 50 times), then the key-down and key-up are sent. `sent` (may be
  // empty) gets whether they were; false without a game window, when the
  // window never became active, or for a code the key table lacks.
  void press_key(KeyCode code, std::function<void(bool sent)> sent);

  // A check's steps in turn (self_checks/steps.hpp), none once the run finished.
  void steps(std::vector<ostvar::self_checks::Step> list);
  // The step that presses a key; `sent` (may be empty) is told whether it went.
  ostvar::self_checks::Step press(KeyCode code, std::function<void(bool sent)> sent = {});
  // The step that waits for a status; `then` (may be empty) gets it.
  ostvar::self_checks::Step wait(int tries, std::string label, ostvar::self_checks::Waits::Condition condition,
                                 ostvar::self_checks::Waits::Continuation then = {});

  bool finished() const { return end_->finished(); }
  void finish(const std::optional<std::string>& error = std::nullopt);
  // Seconds since the run began.
  double seconds() const;

  // The mode's additions to the report's record (its "state", its own keys) ...
  std::function<void(ostvar::self_checks::RunRecord& record)> complete_record;
  // ... and the last step before the report is written.
  std::function<void(Json& report)> before_write;
  // The report as written (or as it would have been), once the run ended.
  const std::optional<Json>& report() const { return report_; }

 private:
  void end(const std::optional<std::string>& error, const std::optional<Json>& paused);
  void write_and_quit(Json report);
  void try_press(KeyCode code, std::function<void(bool)> sent, int tries);

  Setup setup_;
  QtScheduler scheduler_;
  ostvar::self_checks::GameClock clock_;
  WindowCommands commands_;
  std::unique_ptr<ostvar::self_checks::RunEnd> end_;
  std::unique_ptr<ostvar::self_checks::Waits> waits_;
  ModalAnswers* modals_;
  Json checks_ = Json::object();
  Json info_ = Json::object();
  QElapsedTimer started_;
  std::optional<Json> report_;
};

// The setup of a run over the application shell: the shell as the run's
// port (its current game window, its normal quit) and its build's source
// commit. The run must not outlive the shell.
SelfCheckRun::Setup shell_setup(ApplicationShell& shell, Mode mode, std::string report_path,
                                FinalCapture final_capture = FinalCapture::none,
                                std::optional<std::string> screenshot_path = std::nullopt);

}  // namespace ostvar::windows::self_checks
