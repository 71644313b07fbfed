// "--save-load-smoke GAME.ovs REPORT": a given saved game (with its view
// companion) loaded through the game window's slot "entrada-smoke", the
// options opened over the pause screen, play resumed and played with
// reproducible input for a while, and the players' alliances, the rules
// word and the mission compared with what the load gave.
#include <QWidget>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "Ostvar/self_checks/check_names.hpp"
#include "Ostvar/self_checks/report.hpp"
#include "Ostvar/self_checks/save_rules.hpp"
#include "Ostvar/self_checks/seeded_input.hpp"
#include "Ostvar/self_checks/status_reading.hpp"
#include "Ostvar/self_checks/waits.hpp"
#include "Ostvar/windows/live_window.hpp"
#include "Ostvar/windows/preview/save_checks/pause_screen.hpp"
#include "Ostvar/windows/preview/save_checks/runs.hpp"
#include "common/file_io.hpp"
#include "common/sha256.hpp"

namespace ostvar::windows::save_checks {

namespace {

namespace names = self_checks::check_names;
namespace fs = std::filesystem;
using self_checks::Mode;

constexpr const char* kSlot = "entrada-smoke";
constexpr int kTries = 100;
constexpr int kStartTries = 150;
constexpr int kPlayStepMs = 500;
// 256 MiB, that is 268,435,456 bytes; the most that is read from either the save or its companion.
constexpr std::uint64_t kSaveLimit = 256ull << 20;

// A steady clock, so a change of the system time cannot shorten or stretch the play period or the
// load time.
double uptime() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Copies a regular file durably; the error naming the file, or none.
std::optional<std::string> copy_file(const std::string& from, const std::string& to) {
  namespace io = ov_common::file_io;
  const io::ReadOutcome read = io::read_regular(from, kSaveLimit);
  if (!read.ok()) return io::read_error(from, read, kSaveLimit, "a saved game");
  // write reports success as 0; another value is turned into a message that names the target.
  if (const int failure = io::write(to, read.bytes); failure != 0) return io::write_error(to, failure);
  return std::nullopt;
}

// Copies the save into its own slot, loads it, passes through the options and pause screens, plays
// until the deadline and compares the game's state with the one read after the load. Steps follow
// one another through callbacks; keep holds the object from start until end, which runs once the
// run finishes with or without an error.
struct SaveLoadSmoke : std::enable_shared_from_this<SaveLoadSmoke> {
  SaveLoadSmoke(ModeWindow& w, std::string save, std::int64_t seconds, std::optional<std::string> shot)
      : window(w),
        save_path(std::move(save)),
        play_seconds(seconds),
        screenshot(std::move(shot)),
        run(Mode::save_load, w, [this](const auto& error, const auto& paused) { end(error, paused); }),
        waits(*self_checks::wait_rules(Mode::save_load), run, w, w) {}

  ModeWindow& window;
  std::string save_path;
  std::int64_t play_seconds;
  std::optional<std::string> screenshot;
  // Must stand before waits, which is built from it; members are initialised in declaration order.
  self_checks::RunEnd run;
  self_checks::Waits waits;
  Json checks = Json::object();
  Json info = Json::object();
  // Files this run has put into the save folder; end deletes them whatever the outcome.
  std::vector<std::string> copied;
  self_checks::SeededInput input;
  std::int64_t inputs_sent = 0;
  double load_asked = 0;
  double deadline = 0;
  std::shared_ptr<SaveLoadSmoke> keep;

  void record(std::string_view key, bool value) { checks[std::string(key)] = value; }
  bool check(std::string_view key) const {
    const auto at = checks.find(std::string(key));
    return at != checks.end() && at->is_boolean() && at->get<bool>();
  }
  void poll(int tries, std::function<bool(const Json&)> condition, std::function<void(const Json&)> then) {
    waits.until(tries, "", std::move(condition), std::move(then));
  }
  // The request holds a shared pointer, so a then that captures a plain this stays valid when the
  // answer comes. Answers arriving after the run has finished are dropped, and without a window
  // nothing is asked.
  void alliances(std::function<void(const Json&)> then) {
    LiveWindow* w = window.live();
    if (w == nullptr || run.finished()) return;
    w->alliance_state([self = shared_from_this(), then = std::move(then)](const Json& state) {
      if (!self->run.finished()) then(state);
    });
  }

  void start() {
    keep = shared_from_this();
    info["save"] = fs::path(save_path).filename().string();
    info["playSeconds"] = play_seconds;
    window.focus_game();
    poll(kStartTries, started, [this](const Json&) { copy_and_load(); });
  }

  void copy_and_load() {
    namespace io = ov_common::file_io;
    // The bytes are read once and used for both the digest and the copy, so the slot's file
    // matches the digest even if the source changes meanwhile.
    const io::ReadOutcome read = io::read_regular(save_path, kSaveLimit);
    if (!read.ok()) {
      run.finish("Copy into the smoke slots: " + io::read_error(save_path, read, kSaveLimit, "a saved game"));
      return;
    }
    const std::string digest = ov_common::sha256::hex_of(read.bytes);
    info["saveSHA256"] = digest;
    // The companion's name contains the digest of the save: entry.ovs with digest D needs
    // entry.ovs.D.view beside it. A missing companion ends the run before anything is written.
    const std::string companion = save_path + "." + digest + ".view";
    std::error_code error;
    if (!fs::is_regular_file(companion, error)) {
      run.finish("Presentation companion missing: " + fs::path(companion).filename().string());
      return;
    }
    const std::string destination = window.save_path(kSlot);
    // The same digest serves the copy because its bytes are the same; only the path in front of it
    // changes.
    const std::string destination_companion = destination + "." + digest + ".view";
    // A folder that already exists is not an error here.
    fs::create_directories(fs::path(destination).parent_path(), error);
    if (error) {
      run.finish("Copy into the smoke slots: " + fs::path(destination).parent_path().string() + ": " + error.message());
      return;
    }
    // Leftovers of an earlier run go first. A file that is not there is no error, and the results
    // are not examined.
    fs::remove(destination, error);
    fs::remove(destination_companion, error);
    if (const int failure = io::write(destination, read.bytes); failure != 0) {
      run.finish("Copy into the smoke slots: " + io::write_error(destination, failure));
      return;
    }
    copied.push_back(destination);
    if (const auto failed = copy_file(companion, destination_companion)) {
      run.finish("Copy into the smoke slots: " + *failed);
      return;
    }
    copied.push_back(destination_companion);
    // Taken after the copying, so loadSeconds covers the load and not the file work.
    load_asked = uptime();
    LiveWindow* w = window.live();
    if (w == nullptr || w->game().saves() == nullptr) return;
    w->release_keys();
    w->game().saves()->load_slot(kSlot, [self = shared_from_this()](const std::optional<saves::SaveFailure>& failure) {
      self->loaded(failure);
    });
  }

  void loaded(const std::optional<saves::SaveFailure>& failure) {
    if (run.finished()) return;
    // Recorded before the early return, so the report of a failed load still has this check as
    // false.
    record(names::kSaveLoad[0], !failure.has_value());
    if (failure) {
      run.finish("Load: " + failure->description);
      return;
    }
    info["loadSeconds"] = uptime() - load_asked;
    alliances([this](const Json& state) {
      // The reference state: the comparisons after resuming and after play are made against it.
      info["afterLoad"] = state;
      record(names::kSaveLoad[1], self_checks::u32_at(state, "playersRead") == std::optional<std::uint32_t>(0));
      // The loaded game may come back on the pause screen or directly in play, so either one ends
      // the wait.
      poll(
          kTries, [](const Json& s) { return at_screen(kPauseScreen)(s) || started(s); },
          [this](const Json& status) { after_load(status); });
    });
  }

  void after_load(const Json& status) {
    // True when the load led straight into running play, false when it came back on the pause
    // screen.
    record(names::kSaveLoad[2],
           self_checks::no_legacy_screen(status) && self_checks::bool_at(status, "native_running") == true);
    // Not waited for: the steps below go on, and savedInPause is filled in when the answer
    // arrives.
    window.on_live_queue(
        [](LiveWindow& w) { return Json(w.game().saves() != nullptr ? w.game().saves()->loaded_from_pause() : 0); },
        [self = shared_from_this()](const Json& loads) { self->info["savedInPause"] = loads.get<int>() > 0; });
    record(names::kSaveLoad[3], window.capture_window(self_checks::capture_path(window.report_path(), "loaded.png")));
    record(names::kSaveLoad[4], window.show_options());
    poll(kTries, at_screen(kPauseScreen), [this](const Json&) { options_then_resume(); });
  }

  void options_then_resume() {
    // Two Escapes with different targets: the first closes the options screen, the second leaves
    // the pause screen. The wait for the options to close lies between them, so the second cannot
    // reach the options screen.
    wait_for_options(window, true, [self = shared_from_this()](bool opened) {
      if (self->run.finished()) return;
      self->record(names::kSaveLoad[5], opened);
      self->record(names::kSaveLoad[6], self->window.escape({true, false}));
      wait_for_options(self->window, false, [self](bool closed) {
        if (self->run.finished()) return;
        // Completes the check begun above: Escape must have reached the view and the options
        // screen must have closed.
        self->record(names::kSaveLoad[6], self->check(names::kSaveLoad[6]) && closed);
        self->record(names::kSaveLoad[7], self->window.escape({true, false}));
        self->poll(kTries, playing, [self](const Json& status) { self->resumed_play(status); });
      });
    });
  }

  void resumed_play(const Json& status) {
    record(names::kSaveLoad[8], self_checks::stop_is_null(status));
    alliances([this](const Json& state) {
      info["afterResume"] = state;
      record(names::kSaveLoad[9], self_checks::alliances_unchanged(info["afterLoad"], state));
      // Set once the state has been read, so the time spent on screens and readings is not taken
      // from the play time.
      deadline = uptime() + static_cast<double>(play_seconds);
      play();
    });
  }

  // One turn of the play loop: ask for the status, act on it in play_step, come back after 500 ms.
  // With play_seconds at 60 that makes at most about 120 turns, fewer as replies take time; 0 or
  // less goes straight to the end.
  void play() {
    if (run.finished()) return;
    if (uptime() >= deadline) {
      window.focus_game();
      // An arrow pressed by the last gesture may still be down, its release waiting on a timer, so
      // the four arrow codes are released before the final status is asked for.
      for (int code = 123; code <= 126; ++code) window.send_key(code, false);
      window.perform("live-status", [self = shared_from_this()](const Json& status) {
        if (!self->run.finished()) self->end_of_play(status);
      });
      return;
    }
    window.perform("live-status", [self = shared_from_this()](const Json& status) { self->play_step(status); });
  }

  void play_step(const Json& status) {
    if (run.finished()) return;
    if (self_checks::engine_stopped(status)) {
      run.finish("Native stop during play: " + self_checks::stop_record_text(status));
      return;
    }
    // A reply without a mode is treated as play.
    const std::uint32_t mode = self_checks::shell_mode(status).value_or(0);
    if (mode == 0) {
      gesture();
    } else if (mode == kPauseScreen) {
      // Play has fallen into the pause screen: this turn goes to leaving it, sends no gesture, and
      // the loop carries on.
      window.escape({true, false});
    } else {
      // Another legacy screen has come up, so play ends early without an error. end_of_play is
      // then not reached, and checks 11 to 14 stay out of the record.
      info["shellDuringPlay"] = mode;
      record(names::kSaveLoad[10], true);
      run.finish();
      return;
    }
    window.after(kPlayStepMs, [self = shared_from_this()] { self->play(); });
  }

  void gesture() {
    const self_checks::Gesture g = input.next();
    LiveWindow* w = window.live();
    if (w == nullptr) return;
    using Kind = self_checks::Gesture::Kind;
    switch (g.kind) {
      case Kind::left_click:
      case Kind::right_click:
        w->benchmark_click(g.x, g.y, g.kind == Kind::right_click, 1);
        break;
      case Kind::arrow_key:
        window.focus_game();
        window.send_key(g.key_code, true);
        // The key stays down for kArrowHoldMs. Focus is asked for again before the release, since
        // send_key refuses when the view has lost the keys meanwhile. The code is copied because
        // the gesture is a local.
        window.after(self_checks::kArrowHoldMs, [self = shared_from_this(), code = g.key_code] {
          self->window.focus_game();
          self->window.send_key(code, false);
        });
        break;
      case Kind::pointer_move:
        w->benchmark_pointer(g.x, g.y);
        break;
    }
    // Not reached when the window is gone, so inputsSent leaves those gestures out.
    if (g.counted()) ++inputs_sent;
  }

  void end_of_play(const Json& status) {
    // Without a metrics object an empty one is used: the two groups below stay empty and the
    // humanEvents check fails.
    const Json metrics = status.contains("native_metrics") && status["native_metrics"].is_object()
                             ? status["native_metrics"]
                             : Json::object();
    info["playFrames"] = self_checks::frames(status);
    Json frame_time = Json::object();
    Json presentation = Json::object();
    for (const auto& [key, value] : metrics.items()) {
      // Finding the text at position 0 makes this a prefix test: a key such as frameX is taken,
      // lastframe is not.
      if (key.rfind("frame", 0) == 0) frame_time[key] = value;
      for (const char* shown : {"presented", "displayFPS", "minOneSecondFPS", "gameFPS", "gameSpeed", "humanEvents"}) {
        if (key == shown) presentation[key] = value;
      }
    }
    info["frameTime"] = frame_time;
    info["presentation"] = presentation;
    info["inputsSent"] = inputs_sent;
    LiveWindow* w = window.live();
    record(names::kSaveLoad[10], self_checks::stop_is_null(status) && w != nullptr && w->stop_report().empty() &&
                                     (w->stop_panel() == nullptr || w->stop_panel()->isHidden()));
    const auto human = self_checks::u64_at(metrics, "humanEvents");
    // At least one input must have been counted by the game itself, which inputsSent alone would
    // not show.
    record(names::kSaveLoad[11], human.has_value() && *human != 0);
    alliances([this](const Json& state) {
      info["afterPlay"] = state;
      // The state after the load, not the one after resuming, so changes from the whole session
      // are seen.
      const Json& reference = info["afterLoad"];
      record(names::kSaveLoad[1], self_checks::u32_at(state, "playersRead") == std::optional<std::uint32_t>(0));
      record(names::kSaveLoad[12], self_checks::alliances_kept(reference, state));
      record(names::kSaveLoad[13], self_checks::same_entry(reference, state, "rules"));
      record(names::kSaveLoad[14], self_checks::same_entry(reference, state, "mission"));
      run.finish();
    });
  }

  // Runs for success and failure alike. The copies are removed first, then the report is built
  // from what was recorded, the picture is taken while the window still exists, and its result is
  // entered before the report is written.
  void end(const std::optional<std::string>& error, const std::optional<Json>& paused) {
    for (const std::string& file : copied) {
      // Failure to delete is ignored, so it cannot replace the run's own result.
      std::error_code ignored;
      fs::remove(file, ignored);
    }
    self_checks::RunRecord record;
    record.checks = checks;
    record.info = info;
    // Null when the run ended without a paused state.
    record.state = paused.value_or(Json());
    record.window_visible = window.window_visible();
    record.error = error;
    Json report = self_checks::common_report(Mode::save_load, record, window.commit());
    const bool captured =
        window.capture_window(self_checks::main_capture_path(Mode::save_load, window.report_path(), screenshot));
    self_checks::apply_main_capture(Mode::save_load, report, captured);
    window.write_and_quit(report);
    // Moves the last own reference into a callback that runs later, so the object outlives this
    // call.
    window.after(0, [done = std::move(keep)] {});
  }
};

}  // namespace

void run_save_load_smoke(ModeWindow& window, std::string save_path, std::int64_t play_seconds,
                         std::optional<std::string> screenshot) {
  // shared_from_this needs an object already owned by a shared pointer, hence make_shared; start
  // takes over the ownership before this temporary goes.
  std::make_shared<SaveLoadSmoke>(window, std::move(save_path), play_seconds, std::move(screenshot))->start();
}

}  // namespace ostvar::windows::save_checks
