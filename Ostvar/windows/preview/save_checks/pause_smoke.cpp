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

#include "Ostvar/self_checks/check_names.hpp"
#include "Ostvar/self_checks/report.hpp"
#include "Ostvar/self_checks/status_reading.hpp"
#include "Ostvar/self_checks/waits.hpp"
#include "Ostvar/windows/live_window.hpp"
#include "Ostvar/windows/preview/save_checks/pause_screen.hpp"
#include "Ostvar/windows/preview/save_checks/runs.hpp"

namespace ostvar::windows::save_checks {

namespace {

namespace names = self_checks::check_names;
using self_checks::Mode;

constexpr int kTries = 100;
constexpr const char* kStage = "MONDE01.ETA";
constexpr const char* kPausedSlot = "posicao-1";

struct PauseSmoke : std::enable_shared_from_this<PauseSmoke> {
  PauseSmoke(ModeWindow& w, std::optional<std::string> shot)
      : window(w),
        screenshot(std::move(shot)),
        run(Mode::pause, w, [this](const auto& error, const auto& paused) { end(error, paused); }),
        waits(*self_checks::wait_rules(Mode::pause), run, w, w) {}

  ModeWindow& window;
  std::optional<std::string> screenshot;
  self_checks::RunEnd run;
  self_checks::Waits waits;
  Json checks = Json::object();
  // Held by every step still to come; let go once the report is written.
  std::shared_ptr<PauseSmoke> keep;

  void record(std::string_view key, bool value) { checks[std::string(key)] = value; }
  bool check(std::string_view key) const {
    const auto at = checks.find(std::string(key));
    return at != checks.end() && at->is_boolean() && at->get<bool>();
  }
  void poll(int tries, std::function<bool(const Json&)> condition, std::function<void(const Json&)> then) {
    waits.until(tries, "", std::move(condition), std::move(then));
  }

  void start() {
    keep = shared_from_this();
    window.focus_game();
    poll(kTries, started, [this](const Json&) {
      record(names::kPause[0], window.escape({true}));
      poll(kTries, at_screen(kPauseScreen), [this](const Json& status) { at_pause(status); });
    });
  }

  void at_pause(const Json& status) {
    record(names::kPause[0], check(names::kPause[0]) && window.escape({false}));
    LiveWindow* w = window.live();
    const auto running = self_checks::bool_at(status, "native_running");
    record(names::kPause[1], running.has_value() && !*running && w != nullptr && w->view().isVisible() &&
                                 (w->stop_panel() == nullptr || w->stop_panel()->isHidden()) &&
                                 w->stop_report().empty());
    record(names::kPause[2], w != nullptr && !w->view().hides_system_cursor());
    record(names::kPause[3], window.capture_window(self_checks::capture_path(window.report_path(), "pause.png")));
    record(names::kPause[4], window.escape({true, false}));
    poll(kTries, playing, [this](const Json& resumed) { after_resume(resumed); });
  }

  void after_resume(const Json& status) {
    record(names::kPause[5], self_checks::text_at(status, "mission") == std::optional<std::string>(kStage));
    record(names::kPause[6], self_checks::stop_is_null(status));
    record(names::kPause[7], window.show_options());
    poll(kTries, at_screen(kPauseScreen), [this](const Json&) { options_over_pause(); });
  }

  void options_over_pause() {
    wait_for_options(window, true, [this](bool opened) {
      record(names::kPause[8], opened);
      record(names::kPause[9], window.escape({true, false}));
      wait_for_options(window, false, [this](bool closed) {
        record(names::kPause[9], check(names::kPause[9]) && closed);
        save_through_list();
      });
    });
  }

  void save_through_list() {
    click(window, kSaveEntry);
    poll(kTries, at_screen(kSaveListScreen), [this](const Json&) {
      click(window, kFirstSlot);
      poll(150, playing, [this](const Json&) {
        record(names::kPause[10], true);
        record(names::kPause[11], window.escape({true}));
        poll(kTries, at_screen(kPauseScreen), [this](const Json&) { load_through_list(); });
      });
    });
  }

  void load_through_list() {
    record(names::kPause[11], check(names::kPause[11]) && window.escape({false}));
    click(window, kLoadEntry);
    poll(kTries, at_screen(kLoadListScreen), [this](const Json&) {
      click(window, kFirstSlot);
      poll(200, playing, [this](const Json& status) {
        record(names::kPause[12], self_checks::stop_is_null(status) &&
                                      self_checks::text_at(status, "mission") == std::optional<std::string>(kStage));
        const std::string slot = window.save_path(kPausedSlot);
        window.on_live_queue(
            [](LiveWindow& w) { return Json(w.game().saves() != nullptr ? w.game().saves()->loaded_from_pause() : 0); },
            [this, slot](const Json& loads) {
              std::error_code error;
              record(names::kPause[13], loads.get<int>() == 1 && std::filesystem::is_regular_file(slot, error));
              run.finish();
            });
      });
    });
  }

  void end(const std::optional<std::string>& error, const std::optional<Json>& paused) {
    self_checks::RunRecord record;
    record.checks = checks;
    record.state = paused.value_or(Json());
    record.window_visible = window.window_visible();
    record.error = error;
    Json report = self_checks::common_report(Mode::pause, record, window.commit());
    const bool captured =
        window.capture_window(self_checks::main_capture_path(Mode::pause, window.report_path(), screenshot));
    self_checks::apply_main_capture(Mode::pause, report, captured);
    window.write_and_quit(report);
    // Let go once this step has returned.
    window.after(0, [done = std::move(keep)] {});
  }
};

}  // namespace

void run_pause_smoke(ModeWindow& window, std::optional<std::string> screenshot) {
  std::make_shared<PauseSmoke>(window, std::move(screenshot))->start();
}

}  // namespace ostvar::windows::save_checks
