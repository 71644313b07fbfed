// "--save-load-smoke GAME.ovs REPORT": a given saved game (with its view
// companion) loaded through the game window's slot "entrada-smoke", the
// options opened over the pause screen, play resumed and played with
// reproducible input for a while, and the players' alliances, the rules
// word and the mission compared with what the load gave.
#include <QWidget>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "Ostvar/import/import_error.hpp"
#include "Ostvar/saves/game_saves.hpp"
#include "Ostvar/self_checks/check_names.hpp"
#include "Ostvar/self_checks/json_values.hpp"
#include "Ostvar/self_checks/report.hpp"
#include "Ostvar/self_checks/save_rules.hpp"
#include "Ostvar/self_checks/seeded_input.hpp"
#include "Ostvar/self_checks/status_reading.hpp"
#include "Ostvar/self_checks/waits.hpp"
#include "Ostvar/session/commands.hpp"
#include "Ostvar/windows/live_window.hpp"
#include "Ostvar/windows/self_checks/save_checks/pause_screen.hpp"
#include "Ostvar/windows/self_checks/save_checks/runs.hpp"
#include "Ostvar/windows/self_checks/save_checks/save_check_run.hpp"
#include "Ostvar/windows/self_checks/window_capture.hpp"
#include "common/file_io.hpp"
#include "common/front_end_screens.hpp"
#include "common/sha256.hpp"

namespace ostvar::windows::save_checks {

namespace {

namespace names = sc::check_names;
namespace window_checks = ostvar::windows::self_checks;
namespace fs = std::filesystem;

// The slot that takes the copy of the given game, so that the load goes through the ordinary slot
// path and the given file is only read.
constexpr const char* kSlot = "entrada-smoke";
using sc::kTries;
constexpr int kStartTries = 150;
constexpr int kPlayStepMs = 500;

// Seconds on a steady clock with no meaningful zero; only the difference of two readings is of
// use, as for loadSeconds.
double uptime() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Copies a regular file durably; the error naming the file, or none.
std::optional<std::string> copy_file(const std::string& from, const std::string& to) {
  namespace io = ov_common::file_io;
  const io::ReadOutcome read = io::read_regular(from, kSaveLimit);
  if (!read.ok()) return io::read_error(from, read, kSaveLimit, "a saved game");
  // A write answers 0 on success, and any other value is the failure that is put into words.
  if (const int failure = io::write(to, read.bytes); failure != 0) return io::write_error(to, failure);
  return std::nullopt;
}

// Copies the game into a slot, loads it, resumes it and plays it, with the state read right after
// the load as the reference for later comparisons. Callbacks given to the window or the saves hold
// a shared pointer to this object; the waits and timers use a plain `this` and rely on the run
// keeping it.
struct SaveLoadSmoke : std::enable_shared_from_this<SaveLoadSmoke> {
  SaveLoadSmoke(ApplicationShell& s, Run& r, std::string save, std::int64_t seconds)
      : shell(s), run(r), save_path(std::move(save)), play_seconds(seconds) {}

  ApplicationShell& shell;
  Run& run;
  std::string save_path;
  std::int64_t play_seconds;
  // Files written so far by this run, and so the ones to remove at its end; a path is added once
  // its write has succeeded.
  std::vector<std::string> copied;
  sc::SeededInput input;
  std::int64_t inputs_sent = 0;
  double load_asked = 0;
  // Set by a timer and read at the start of each play step, which is how the play loop learns that
  // its time is over.
  bool played = false;

  Json& info() { return run.info(); }
  LiveWindow* window() const { return run.game_window(); }
  void poll(int tries, std::function<bool(const LiveSnapshot&)> condition,
            std::function<void(const LiveSnapshot&)> then) {
    run.waits().until(tries, "", std::move(condition), std::move(then));
  }
  // Hands on the alliance state, unless the window is gone or the run has finished, before the
  // request or by the time the answer comes; then nothing follows.
  void alliances(std::function<void(const Json&)> then) {
    LiveWindow* w = window();
    if (w == nullptr || run.finished()) return;
    w->alliance_state([self = shared_from_this(), then = std::move(then)](const Json& state) {
      if (!self->run.finished()) then(state);
    });
  }

  // The copies made for the run are gone once it ends.
  void remove_copies() {
    for (const std::string& file : copied) {
      std::error_code ignored;
      fs::remove(file, ignored);
    }
    // Emptied so that a second call has nothing left to remove.
    copied.clear();
  }

  void start() {
    info()["save"] = fs::path(save_path).filename().string();
    info()["playSeconds"] = play_seconds;
    poll(kStartTries, play_started, [this](const LiveSnapshot&) { copy_and_load(); });
  }

  void copy_and_load() {
    namespace io = ov_common::file_io;
    // The bytes are read once, then hashed and written from memory, so the digest in the
    // companion's name belongs to exactly what lands in the slot.
    const io::ReadOutcome read = io::read_regular(save_path, kSaveLimit);
    if (!read.ok()) {
      run.finish("Copy into the smoke slots: " + io::read_error(save_path, read, kSaveLimit, "a saved game"));
      return;
    }
    const std::string digest = ov_common::sha256::hex_of(read.bytes);
    info()["saveSHA256"] = digest;
    // The companion's name is the save's path, the digest of its content and an ending: a save
    // "a.ovs" with digest "12ef" needs "a.ovs.12ef.view" beside it.
    const std::string companion = save_path + "." + digest + ".view";
    // Missing, it is named; anything but a file (a folder, a pipe) is never
    // opened, and said in words.
    struct stat at_name {};
    if (::stat(companion.c_str(), &at_name) != 0) {
      // Kept at once, since the calls that build the message could change errno.
      const int failed = errno;
      run.finish(failed == ENOENT ? "Presentation companion missing: " + fs::path(companion).filename().string()
                                  : "Copy into the smoke slots: " + companion + ": não pode ser examinado (" +
                                        std::strerror(failed) + ")");
      return;
    }
    if (!S_ISREG(at_name.st_mode)) {
      run.finish("Copy into the smoke slots: " + companion + ": é " + ostvar::import::kind_in_words(at_name.st_mode) +
                 ", não o arquivo de apresentação da partida; não foi aberto");
      return;
    }
    std::error_code error;
    // Qualified because the member save_path, the game given to the run, hides the function of the
    // same name.
    const std::string destination = save_checks::save_path(window(), kSlot);
    const std::string destination_companion = destination + "." + digest + ".view";
    fs::create_directories(fs::path(destination).parent_path(), error);
    if (error) {
      run.finish("Copy into the smoke slots: " + fs::path(destination).parent_path().string() + ": " + error.message());
      return;
    }
    // Leftovers of an earlier run go first. The error is not looked at: an absent file is the
    // usual case, and the writes below report their own failures.
    fs::remove(destination, error);
    fs::remove(destination_companion, error);
    if (const int failure = io::write(destination, read.bytes); failure != 0) {
      run.finish("Copy into the smoke slots: " + io::write_error(destination, failure));
      return;
    }
    // Listed before the companion is copied, so that this file is still removed if that copy
    // fails.
    copied.push_back(destination);
    if (const auto failed = copy_file(companion, destination_companion)) {
      run.finish("Copy into the smoke slots: " + *failed);
      return;
    }
    copied.push_back(destination_companion);
    // Taken after the copying, so loadSeconds covers the load and not the file work.
    load_asked = uptime();
    LiveWindow* w = window();
    if (w == nullptr || w->game().saves() == nullptr) return;
    w->release_keys();
    w->game().saves()->load_slot(kSlot, [self = shared_from_this()](const std::optional<saves::SaveFailure>& failure) {
      self->loaded(failure);
    });
  }

  void loaded(const std::optional<saves::SaveFailure>& failure) {
    if (run.finished()) return;
    run.check(names::kSaveLoad[0], !failure.has_value());
    if (failure) {
      run.finish("Load: " + failure->description);
      return;
    }
    info()["loadSeconds"] = uptime() - load_asked;
    alliances([this](const Json& state) {
      info()["afterLoad"] = state;
      // The entry must be present and 0; a missing one gives an empty optional, which does not
      // equal 0.
      run.check(names::kSaveLoad[1], sc::u32_at(state, "playersRead") == std::optional<std::uint32_t>(0));
      // The loaded game may come up in the pause screen or already in play, so either ends the
      // wait.
      poll(
          kTries, [](const LiveSnapshot& s) { return sc::at_screen(s, FrontEndScreen::PauseMenu) || play_started(s); },
          [this](const LiveSnapshot& status) { after_load(status); });
    });
  }

  void after_load(const LiveSnapshot& status) {
    run.check(names::kSaveLoad[2], play_resumed(status));
    // Noted as information and not as a check. It runs on the live queue beside the capture below,
    // which does not wait for it.
    on_live_queue(
        run, [](LiveWindow& w) { return w.game().saves() != nullptr ? w.game().saves()->loaded_from_pause() : 0; },
        [this](int loads) { info()["savedInPause"] = loads > 0; });
    window_checks::capture_own_window(
        window(), sc::capture_path(run.report_path(), "loaded.png"), [this](bool written) {
          if (run.finished()) return;
          run.check(names::kSaveLoad[3], written);
          run.check(names::kSaveLoad[4], show_options(shell));
          poll(kTries, at_screen(FrontEndScreen::PauseMenu), [this](const LiveSnapshot&) { options_then_resume(); });
        });
  }

  void options_then_resume() {
    options_then_escape(run, names::kSaveLoad[5], names::kSaveLoad[6], [this] {
      // The options were opened over the pause screen, so once they are closed a second Escape is
      // needed to get back into play.
      run.check(names::kSaveLoad[7], escape(window(), {true, false}));
      poll(kTries, playing, [this](const LiveSnapshot& status) { resumed_play(status); });
    });
  }

  void resumed_play(const LiveSnapshot& status) {
    run.check(names::kSaveLoad[8], !sc::engine_stopped(status));
    alliances([this](const Json& state) {
      info()["afterResume"] = state;
      run.check(names::kSaveLoad[9], sc::alliances_unchanged(info()["afterLoad"], state));
      // The play lasts its seconds on the run's clock: the frames they stand
      // for, however long the machine takes to play them.
      const std::int64_t seconds = std::clamp<std::int64_t>(play_seconds, 0, std::numeric_limits<int>::max() / 1000);
      // The timer just sets the flag. The loop sees it at its next step, so play can run on for
      // about one step of 500 ms.
      run.after(static_cast<int>(seconds * 1000), [this] { played = true; });
      play();
    });
  }

  void play() {
    if (played) {
      // A gesture may have left an arrow down with its release still pending, so all four are
      // released before the final status is read.
      for (const KeyCode arrow : {KeyCode::left, KeyCode::right, KeyCode::down, KeyCode::up}) {
        send_key_states(window(), arrow, {false});
      }
      run.live().perform(session::Command::status, [this](const Reply& status) {
        if (!run.finished()) end_of_play(status);
      });
      return;
    }
    // Each step begins with a fresh status, so the next input is chosen by the screen the game
    // shows now.
    run.live().perform(session::Command::status, [this](const Reply& status) { play_step(status); });
  }

  void play_step(const Reply& status) {
    if (run.finished()) return;
    // A stopped engine ends the run with its stop record as the reason; without a reply this test
    // is passed over.
    if (status && sc::engine_stopped(*status)) {
      run.finish("Native stop during play: " + sc::stop_record_text(*status));
      return;
    }
    // No reply counts as mode 0, the same as play with no screen open, so the step still sends a
    // gesture.
    const std::uint32_t mode = status ? status->front_end_screen : 0;
    if (mode == 0) {
      gesture();
    } else if (mode == FrontEndScreen::PauseMenu) {
      // The random input can open the pause screen; Escape closes it and play goes on at the next
      // step.
      escape(window(), {true, false});
    } else {
      // Any other screen means the game has left play, for which no input is prepared. The run
      // notes the screen and ends here, without the comparisons of end_of_play.
      info()["shellDuringPlay"] = mode;
      run.check(names::kSaveLoad[10], true);
      run.finish();
      return;
    }
    // The next step is set up after this one has acted, so steps follow one another and never
    // overlap.
    run.after(kPlayStepMs, [this] { play(); });
  }

  void gesture() {
    // Drawn before the window is tested, so the sequence moves on by one gesture even when there
    // is no window to take it.
    const sc::Gesture g = input.next();
    LiveWindow* w = window();
    if (w == nullptr) return;
    using Kind = sc::Gesture::Kind;
    switch (g.kind) {
      case Kind::left_click:
      case Kind::right_click:
        w->benchmark_click(g.x, g.y, g.kind == Kind::right_click, 1);
        break;
      case Kind::arrow_key: {
        const auto arrow = static_cast<KeyCode>(g.key_code);
        send_key_states(w, arrow, {true});
        // The release comes later from a timer, so the game sees the arrow held for a while. The
        // window is asked for again then, as it may have gone by that time.
        run.after(sc::kArrowHoldMs, [this, arrow] { send_key_states(window(), arrow, {false}); });
        break;
      }
      case Kind::pointer_move:
        w->benchmark_pointer(g.x, g.y);
        break;
    }
    // The gesture itself says whether it counts as an input; the result of sending it is not
    // considered.
    if (g.counted()) ++inputs_sent;
  }

  void end_of_play(const Reply& status) {
    // Without a status the metrics are an empty object, so the loop below adds nothing and both
    // records stay empty.
    const Json metrics = status ? sc::status_record(status)["native_metrics"] : Json::object();
    info()["playFrames"] = sc::frames(status);
    Json frame_time = Json::object();
    Json presentation = Json::object();
    for (const auto& [key, value] : metrics.items()) {
      // True only when the key begins with "frame": a search from position 0 backwards can match
      // nowhere else, so "gameFPS" is passed over here.
      if (key.rfind("frame", 0) == 0) frame_time[key] = value;
      for (const char* shown : {"presented", "displayFPS", "minOneSecondFPS", "gameFPS", "gameSpeed", "humanEvents"}) {
        if (key == shown) presentation[key] = value;
      }
    }
    info()["frameTime"] = frame_time;
    info()["presentation"] = presentation;
    info()["inputsSent"] = inputs_sent;
    LiveWindow* w = window();
    // The stop must be absent in the status and in the window alike: an empty report, and a panel
    // that is hidden or was never made.
    run.check(names::kSaveLoad[10], sc::stop_is_null(status) && w != nullptr && w->stop_report().empty() &&
                                        (w->stop_panel() == nullptr || w->stop_panel()->isHidden()));
    // The game itself must have counted input events; inputsSent tells only what this run sent.
    run.check(names::kSaveLoad[11], status && status->metrics.human_events != 0);
    alliances([this](const Json& state) {
      info()["afterPlay"] = state;
      const Json& reference = info()["afterLoad"];
      // The same check as after the load, made again on the state read at the end of play.
      run.check(names::kSaveLoad[1], sc::u32_at(state, "playersRead") == std::optional<std::uint32_t>(0));
      // The final state is compared with the one read right after the load, not with the one after
      // the resume, so a change at any point between them counts.
      run.check(names::kSaveLoad[12], sc::alliances_kept(reference, state));
      run.check(names::kSaveLoad[13], sc::same_entry(reference, state, "rules"));
      run.check(names::kSaveLoad[14], sc::same_entry(reference, state, "mission"));
      run.finish();
    });
  }
};

}  // namespace

void run_save_load_smoke(ApplicationShell& shell, std::string report, std::string save_path, std::int64_t play_seconds,
                         std::optional<std::string> screenshot) {
  Run* run = begin_run(sc::Mode::save_load, shell, std::move(report), window_checks::FinalCapture::game_window,
                       std::move(screenshot));
  auto smoke = std::make_shared<SaveLoadSmoke>(shell, *run, std::move(save_path), play_seconds);
  // Set before the first step, so that a run which ends early, even during the copying, also
  // removes its files. The callback shares ownership of the steps.
  run->complete_record = [smoke](sc::RunRecord&) { smoke->remove_copies(); };
  hold(*run, smoke);
  smoke->start();
}

}  // namespace ostvar::windows::save_checks
