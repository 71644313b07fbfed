// "--pause-smoke": the legacy pause screen as a player uses it: Escape
// opens it with the system arrow, Escape resumes, the options action opens
// the options screen over it and Escape closes that, then the pause
// screen's save list saves and its load list loads the game back into play.
#include <QWidget>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "Ostvar/saves/game_saves.hpp"
#include "Ostvar/self_checks/check_names.hpp"
#include "Ostvar/self_checks/report.hpp"
#include "Ostvar/self_checks/status_reading.hpp"
#include "Ostvar/self_checks/waits.hpp"
#include "Ostvar/windows/live_window.hpp"
#include "Ostvar/windows/self_checks/save_checks/pause_screen.hpp"
#include "Ostvar/windows/self_checks/save_checks/runs.hpp"
#include "Ostvar/windows/self_checks/save_checks/save_check_run.hpp"
#include "Ostvar/windows/self_checks/window_capture.hpp"
#include "common/front_end_screens.hpp"

namespace ostvar::windows::save_checks {

namespace {

namespace names = sc::check_names;
namespace window_checks = ostvar::windows::self_checks;

using sc::kTries;
// The slot whose file must exist once the game was saved through the first entry of the pause
// screen's save list.
constexpr const char* kPausedSlot = "posicao-1";

// The steps of the run, each started from the callback of the wait before it: start, at_pause,
// after_resume, options_over_pause, save_through_list, loaded_through_list. The callbacks hold a
// plain `this`, so the object has to live as long as the run.
struct PauseSmoke {
  PauseSmoke(ApplicationShell& s, Run& r) : shell(s), run(r) {}

  ApplicationShell& shell;
  Run& run;

  // Reads back a check already recorded; one that is absent or not a boolean counts as not passed.
  // Steps use it to join a later half of a check to its first half.
  bool passed(std::string_view key) const {
    const auto at = run.checks().find(std::string(key));
    return at != run.checks().end() && at->is_boolean() && at->get<bool>();
  }
  LiveWindow* window() const { return run.game_window(); }
  void poll(int tries, std::function<bool(const LiveSnapshot&)> condition,
            std::function<void(const LiveSnapshot&)> then) {
    run.waits().until(tries, "", std::move(condition), std::move(then));
  }

  void start() {
    poll(kTries, play_started, [this](const LiveSnapshot&) {
      // Escape goes down here and comes up in at_pause, so the pause screen has to open on the
      // key-down alone.
      run.check(names::kPause[0], escape(window(), {true}));
      poll(kTries, at_screen(FrontEndScreen::PauseMenu), [this](const LiveSnapshot& status) { at_pause(status); });
    });
  }

  void at_pause(const LiveSnapshot& status) {
    // The release is joined with the earlier result: if the key-down failed, the check stays false
    // even when the key-up goes through.
    run.check(names::kPause[0], passed(names::kPause[0]) && escape(window(), {false}));
    LiveWindow* w = window();
    // A pause must not look like a stop: the game is not running, yet the view is still shown, no
    // stop panel is visible and the stop report is empty. A panel that was never made counts as
    // hidden.
    run.check(names::kPause[1], !status.running && w != nullptr && w->view().isVisible() &&
                                    (w->stop_panel() == nullptr || w->stop_panel()->isHidden()) &&
                                    w->stop_report().empty());
    run.check(names::kPause[2], w != nullptr && !w->view().hides_system_cursor());
    window_checks::capture_own_window(w, sc::capture_path(run.report_path(), "pause.png"), [this](bool written) {
      if (run.finished()) return;
      run.check(names::kPause[3], written);
      // Down and up go out together this time, and the wait for play shows that the pair resumed
      // the game.
      run.check(names::kPause[4], escape(window(), {true, false}));
      poll(kTries, playing, [this](const LiveSnapshot& resumed) { after_resume(resumed); });
    });
  }

  void after_resume(const LiveSnapshot& status) {
    run.check(names::kPause[5], status.mission == kStage);
    run.check(names::kPause[6], !sc::engine_stopped(status));
    run.check(names::kPause[7], show_options(shell));
    // The pause screen is awaited before the options screen, since the options are expected to
    // open over it.
    poll(kTries, at_screen(FrontEndScreen::PauseMenu), [this](const LiveSnapshot&) { options_over_pause(); });
  }

  void options_over_pause() {
    options_then_escape(run, names::kPause[8], names::kPause[9], [this] { save_through_list(); });
  }

  void save_through_list() {
    // The click's result is not looked at; the wait for the save list that follows depends on it.
    click(window(), kSaveEntry);
    // The steps run in this order: pick a slot to save, return to play, pause again, open the load
    // list, pick the same slot, return to play. Each click waits for its screen, as both lists and
    // the load entry share one picture pixel.
    run.steps({
        run.wait(kTries, "", at_screen(FrontEndScreen::SaveList),
                 [this](const LiveSnapshot&) { click(window(), kFirstSlot); }),
        run.wait(150, "", playing,
                 [this](const LiveSnapshot&) {
                   // Reaching this callback is the proof: play came back after the slot was
                   // clicked, so the check is simply set to true.
                   run.check(names::kPause[10], true);
                   run.check(names::kPause[11], escape(window(), {true}));
                 }),
        run.wait(kTries, "", at_screen(FrontEndScreen::PauseMenu)),
        [this](const sc::Next& next) {
          // The second half of the Escape begun in the step before, joined with its result as in
          // at_pause.
          run.check(names::kPause[11], passed(names::kPause[11]) && escape(window(), {false}));
          click(window(), kLoadEntry);
          next();
        },
        run.wait(kTries, "", at_screen(FrontEndScreen::PauseLoadList),
                 [this](const LiveSnapshot&) { click(window(), kFirstSlot); }),
        run.wait(200, "", playing,
                 [this](const LiveSnapshot& status) {
                   run.check(names::kPause[12], !sc::engine_stopped(status) && status.mission == kStage);
                 }),
        [this](const sc::Next&) { loaded_through_list(); },
    });
  }

  void loaded_through_list() {
    const std::string slot = save_path(window(), kPausedSlot);
    on_live_queue(
        run, [](LiveWindow& w) { return w.game().saves() != nullptr ? w.game().saves()->loaded_from_pause() : 0; },
        [this, slot](int loads) {
          std::error_code error;
          // Exactly one load from a pause must have been counted and the slot's file must exist.
          // Without a saves object the count is 0, which fails the check.
          run.check(names::kPause[13], loads == 1 && std::filesystem::is_regular_file(slot, error));
          run.finish();
        });
  }
};

}  // namespace

void run_pause_smoke(ApplicationShell& shell, std::string report, std::optional<std::string> screenshot) {
  Run* run = begin_run(sc::Mode::pause, shell, std::move(report), window_checks::FinalCapture::game_window,
                       std::move(screenshot));
  auto smoke = std::make_shared<PauseSmoke>(shell, *run);
  // Tied to the run before the first step, because the callbacks do not keep the object alive
  // themselves.
  hold(*run, smoke);
  smoke->start();
}

}  // namespace ostvar::windows::save_checks
