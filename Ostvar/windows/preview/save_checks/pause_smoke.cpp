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
#include "Ostvar/windows/preview/save_checks/pause_screen.hpp"
#include "Ostvar/windows/preview/save_checks/runs.hpp"
#include "Ostvar/windows/preview/save_checks/save_check_run.hpp"
#include "Ostvar/windows/self_checks/window_capture.hpp"
#include "common/front_end_screens.hpp"

namespace ostvar::windows::save_checks {

namespace {

namespace names = sc::check_names;
namespace window_checks = ostvar::windows::self_checks;

using sc::kTries;
// The slot whose file must exist on disk at the end of the run.
constexpr const char* kPausedSlot = "posicao-1";

// Plays the scenario as a chain of polls, each step started by the reply that shows the screen it
// needs. The callbacks capture a plain this, so the object has to outlive them; run_pause_smoke
// passes it to hold before starting.
struct PauseSmoke {
  PauseSmoke(ApplicationShell& s, Run& r) : shell(s), run(r) {}

  ApplicationShell& shell;
  Run& run;

  // A check that is absent or not a boolean counts as failed. Used to join the two halves of a
  // check that is recorded first for a press and again for its release.
  bool passed(std::string_view key) const {
    const auto at = run.checks().find(std::string(key));
    return at != run.checks().end() && at->is_boolean() && at->get<bool>();
  }
  LiveWindow* window() const { return run.game_window(); }
  void poll(int tries, std::function<bool(const Json&)> condition, std::function<void(const Json&)> then) {
    run.waits().until(tries, "", std::move(condition), std::move(then));
  }

  void start() {
    poll(kTries, started, [this](const Json&) {
      // Escape is pressed here and held until the pause screen is up; at_pause sends the release
      // and completes the same check.
      run.check(names::kPause[0], escape(window(), {true}));
      poll(kTries, at_screen(FrontEndScreen::PauseMenu), [this](const Json& status) { at_pause(status); });
    });
  }

  void at_pause(const Json& status) {
    // If the press failed, the && stops before escape is called, so no release is sent and the
    // check stays false.
    run.check(names::kPause[0], passed(names::kPause[0]) && escape(window(), {false}));
    LiveWindow* w = window();
    const auto running = sc::bool_at(status, "native_running");
    // The game must be halted by the pause and not by a stop: native_running has to be present and
    // false, the stop panel absent or hidden, and the stop report empty. A reply without
    // native_running fails.
    run.check(names::kPause[1], running.has_value() && !*running && w != nullptr && w->view().isVisible() &&
                                    (w->stop_panel() == nullptr || w->stop_panel()->isHidden()) &&
                                    w->stop_report().empty());
    run.check(names::kPause[2], w != nullptr && !w->view().hides_system_cursor());
    // The picture is finished before Escape is sent, so it shows the pause screen and not the
    // resumed game. Its callback may come after the run has ended, hence the test inside.
    window_checks::capture_own_window(w, sc::capture_path(run.report_path(), "pause.png"), [this](bool written) {
      if (run.finished()) return;
      run.check(names::kPause[3], written);
      run.check(names::kPause[4], escape(window(), {true, false}));
      poll(kTries, playing, [this](const Json& resumed) { after_resume(resumed); });
    });
  }

  void after_resume(const Json& status) {
    // Resuming must lead back to the same mission, so a reply without a mission fails as well.
    run.check(names::kPause[5], sc::text_at(status, "mission") == std::optional<std::string>(kStage));
    run.check(names::kPause[6], sc::stop_is_null(status));
    run.check(names::kPause[7], show_options(shell));
    poll(kTries, at_screen(FrontEndScreen::PauseMenu), [this](const Json&) { options_over_pause(); });
  }

  void options_over_pause() {
    options_then_escape(run, names::kPause[8], names::kPause[9], [this] { save_through_list(); });
  }

  void save_through_list() {
    // The click's result is not looked at; a click that misses leaves the poll below without its
    // save list.
    click(window(), kSaveEntry);
    poll(kTries, at_screen(FrontEndScreen::SaveList), [this](const Json&) {
      click(window(), kFirstSlot);
      poll(150, playing, [this](const Json&) {
        // Reaching this callback is the proof: the list was up, the slot was clicked and play went
        // on.
        run.check(names::kPause[10], true);
        // Held down again until the pause screen returns; load_through_list releases it and joins
        // both results.
        run.check(names::kPause[11], escape(window(), {true}));
        poll(kTries, at_screen(FrontEndScreen::PauseMenu), [this](const Json&) { load_through_list(); });
      });
    });
  }

  void load_through_list() {
    run.check(names::kPause[11], passed(names::kPause[11]) && escape(window(), {false}));
    click(window(), kLoadEntry);
    poll(kTries, at_screen(FrontEndScreen::PauseLoadList), [this](const Json&) {
      click(window(), kFirstSlot);
      poll(200, playing, [this](const Json& status) {
        run.check(names::kPause[12],
                  sc::stop_is_null(status) && sc::text_at(status, "mission") == std::optional<std::string>(kStage));
        const std::string slot = save_path(window(), kPausedSlot);
        // The count is read on the live queue, where the session may be used. Without a saves
        // object it is 0, which fails the check for exactly one load.
        on_live_queue(
            run,
            [](LiveWindow& w) { return Json(w.game().saves() != nullptr ? w.game().saves()->loaded_from_pause() : 0); },
            [this, slot](const Json& loads) {
              // Passing an error code makes a file system failure read as false instead of
              // throwing.
              std::error_code error;
              run.check(names::kPause[13], loads.get<int>() == 1 && std::filesystem::is_regular_file(slot, error));
              run.finish();
            });
      });
    });
  }
};

}  // namespace

void run_pause_smoke(ApplicationShell& shell, std::string report, std::optional<std::string> screenshot) {
  Run* run = begin_run(sc::Mode::pause, shell, std::move(report), window_checks::FinalCapture::game_window,
                       std::move(screenshot));
  auto smoke = std::make_shared<PauseSmoke>(shell, *run);
  // Must come before start, whose callbacks do not keep the object alive themselves.
  hold(*run, smoke);
  smoke->start();
}

}  // namespace ostvar::windows::save_checks
