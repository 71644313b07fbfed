// "--autosave-smoke": the periodic autosave end to end: its menu and
// default, the stage-start autosave, three autosaves at the test interval
// at quadruple speed with their gaps, one view companion, the player's
// slots untouched, the dated load entry, none while paused, and the
// autosave loaded back near the frame it was taken at.
#include <QAction>
#include <QMenu>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "Ostvar/saves/game_saves.hpp"
#include "Ostvar/saves/save_folder.hpp"
#include "Ostvar/self_checks/check_names.hpp"
#include "Ostvar/self_checks/presentation_gaps.hpp"
#include "Ostvar/self_checks/report.hpp"
#include "Ostvar/self_checks/save_rules.hpp"
#include "Ostvar/self_checks/status_reading.hpp"
#include "Ostvar/session/commands.hpp"
#include "Ostvar/session/session.hpp"
#include "Ostvar/settings/user_settings.hpp"
#include "Ostvar/windows/application_shell.hpp"
#include "Ostvar/windows/live_window.hpp"
#include "Ostvar/windows/save_menus.hpp"
#include "Ostvar/windows/self_checks/player_checks/menu_driving.hpp"
#include "Ostvar/windows/self_checks/save_checks/runs.hpp"
#include "Ostvar/windows/self_checks/save_checks/save_check_run.hpp"
#include "common/file_io.hpp"
#include "common/sha256.hpp"

namespace ostvar::windows::save_checks {

namespace {

namespace names = sc::check_names;
namespace fs = std::filesystem;

constexpr int kAutosavePollMs = 250;
// Counted in polls: 300 of 250 ms give about 75 s for the three autosaves, and the 120 below about
// 30 s for the load.
constexpr int kAutosaveTries = 300;
constexpr int kLoadTries = 120;
constexpr int kSettleMs = 500;
constexpr int kEndMs = 2000;
// Frames per second at quadruple speed, used to turn the interval in frames into a waiting time:
// 600 frames take 5 s.
constexpr double kQuadrupleFps = 120;

// A file's modification time; none when it cannot be read.
std::optional<fs::file_time_type> modified(const std::string& path) {
  std::error_code error;
  const fs::file_time_type at = fs::last_write_time(path, error);
  if (error) return std::nullopt;
  return at;
}

// A folder that cannot be opened gives an empty list, and an error on the way ends the list with
// the names read so far; nothing is thrown.
std::vector<std::string> folder_names(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    out.push_back(it->path().filename().string());
  }
  return out;
}

// The check as a chain of callbacks: start, three_written, paused_long_enough, load_back,
// loaded_back, finish. Each step leaves in the fields what a later one compares against. The
// callbacks keep the object alive through shared_from_this, so it has to be made with make_shared.
struct AutosaveSmoke : std::enable_shared_from_this<AutosaveSmoke> {
  AutosaveSmoke(ApplicationShell& s, Run& r, std::optional<std::uint64_t> frames)
      : shell(s), run(r), interval(frames.value_or(0)) {}

  ApplicationShell& shell;
  Run& run;
  // In frames; 0 when no test interval was given, which fails the third check while the run goes
  // on.
  std::uint64_t interval;
  Json evidence = Json::object();
  // The finish began: the game is being paused for the last check.
  bool finished = false;
  std::string autosave_path;
  std::string stage_path;
  // Read at the start and compared once the periodic autosaves are written: an equal date shows
  // that they left the stage-start file alone.
  std::optional<fs::file_time_type> stage_date;
  QAction* load_item = nullptr;
  std::uint64_t count_paused = 0;
  std::optional<fs::file_time_type> date_paused;
  // The world number just before the load; a different one afterwards shows that the load replaced
  // the world.
  std::uint64_t world_before = 0;

  // The periodic autosaves' count and frames, read on the live queue.
  struct Written {
    std::uint64_t count = 0;
    std::vector<std::uint64_t> frames;
  };
  // Count and frames are copied together on the live queue, so both belong to the same moment. A
  // game without saves answers 0 and no frames, which a waiting caller sees as "not yet".
  void written(std::function<void(std::uint64_t count, const std::vector<std::uint64_t>& frames)> then) {
    on_live_queue(
        run,
        [](LiveWindow& w) {
          saves::GameSaves* s = w.game().saves();
          if (s == nullptr) return Written{};
          return Written{s->autosaves().count(), s->autosaves().frames()};
        },
        [then = std::move(then)](const Written& answer) { then(answer.count, answer.frames); });
  }
  // What the game holds after the autosave was loaded back.
  struct LoadedBack {
    std::uint64_t world = 0;
    std::uint64_t frames = 0;
    std::uint64_t last_autosave = 0;
    std::string mission;
  };

  // The condition (answered through its completion) at once, then every
  // 0.25 s up to `tries` more times; one that never holds fails the check
  // named by the label and ends the run.
  using Condition = std::function<void(std::function<void(bool)>)>;
  void wait_for(Condition condition, int tries, std::string label, std::function<void()> then) {
    if (finished) return;
    auto self = shared_from_this();
    condition([self, condition, tries, label, then](bool holds) {
      // Asked again here because the run may have ended while the answer was on its way.
      if (self->finished) return;
      if (holds) {
        then();
      } else if (tries < 1) {
        // Only the failure is recorded here. When the condition holds, `then` leads to the step
        // that records the check under the same name, so a name is not reported twice.
        self->run.check(label, false);
        self->finish("timeout: " + label);
      } else {
        self->run.after(kAutosavePollMs,
                        [self, condition, tries, label, then] { self->wait_for(condition, tries - 1, label, then); });
      }
    });
  }

  void start() {
    LiveWindow* w = run.game_window();
    autosave_path = save_path(w, saves::kPeriodicStem);
    stage_path = save_path(w, saves::kStageStartStem);
    stage_date = modified(stage_path);

    QMenu* submenu = nullptr;
    if (QAction* item = player_checks::find_item(shell.menus(), QStringLiteral("Salvamento automático"));
        item != nullptr) {
      submenu = item->menu();
    }
    std::vector<QAction*> intervals;
    if (submenu != nullptr) {
      for (QAction* a : submenu->actions()) {
        // The interval choices are the checkable entries; anything else in the submenu is passed
        // over.
        if (a->isCheckable()) intervals.push_back(a);
      }
    }
    std::vector<std::string> titles;
    for (const QAction* a : intervals) titles.push_back(a->text().toStdString());
    // Compares the whole list, so a missing, extra or reordered entry fails, as does a submenu
    // that was not found.
    run.check(names::kAutosave[0], titles == std::vector<std::string>{"Desligado", "A cada 5 minutos",
                                                                      "A cada 10 minutos", "A cada 15 minutos"});
    // Comes before the enabled and checked states of the entries are read.
    shell.save_menus().validate();
    const bool off =
        w->game().saves() != nullptr && w->game().saves()->autosaves().interval() == settings::AutosaveInterval::off;
    run.check(names::kAutosave[1],
              off && !intervals.empty() && intervals.front()->isEnabled() && intervals.front()->isChecked());
    run.check(names::kAutosave[2], interval != 0);
    std::error_code error;
    // Has to run before the first periodic autosave, while the file is still absent and the menu
    // title still says it is empty.
    run.check(names::kAutosave[3], !fs::exists(autosave_path, error) &&
                                       shell.save_menus().autosave_title() == "Salvamento automático · vazio");
    run.check(names::kAutosave[4], stage_date.has_value());
    w->set_speed(settings::GameSpeed::quadruple);

    auto self = shared_from_this();
    wait_for(
        [self](std::function<void(bool)> answer) {
          self->written([answer](std::uint64_t count, const std::vector<std::uint64_t>&) { answer(count > 2); });
        },
        kAutosaveTries, std::string(names::kAutosave[5]),
        [self] {
          // The wait passes on only that its condition held, so the count and frames are read
          // afresh; a fourth autosave may be among them by now.
          self->written([self](std::uint64_t count, const std::vector<std::uint64_t>& frames) {
            self->three_written(count, frames);
          });
        });
  }

  void three_written(std::uint64_t count, const std::vector<std::uint64_t>& frames) {
    run.check(names::kAutosave[5], count > 2);
    const std::vector<std::uint64_t> gaps = sc::frame_gaps(frames);
    evidence["frames"] = frames;
    evidence["gaps"] = gaps;
    evidence["intervalFrames"] = interval;
    run.check(names::kAutosave[6], sc::gaps_are_the_interval(gaps, interval));

    namespace io = ov_common::file_io;
    const io::ReadOutcome read = io::read_regular(autosave_path, kSaveLimit);
    const std::string folder = fs::path(autosave_path).parent_path().string();
    const std::vector<std::string> listed = folder_names(folder);
    const std::vector<std::string> views = sc::companions(listed, saves::kPeriodicStem);
    // The companion's name carries the SHA-256 of the autosave's bytes. Exactly one companion with
    // the hash of the file as it is now must be listed, so one left over from an earlier autosave
    // fails the check, as does an unreadable file.
    run.check(names::kAutosave[7],
              read.ok() && views == std::vector<std::string>{sc::companion_name(
                                        saves::kPeriodicStem, ov_common::sha256::hex_of(read.bytes))});
    // The player's slots are judged by name alone: a single file starting with "posicao-" or
    // "rapido" fails the check, so the run needs a save folder that has none at its start.
    bool untouched = modified(stage_path) == stage_date;
    for (const std::string& name : listed) {
      if (name.rfind("posicao-", 0) == 0 || name.rfind("rapido", 0) == 0) untouched = false;
    }
    run.check(names::kAutosave[8], untouched);

    shell.save_menus().refresh();
    load_item = nullptr;
    if (const QMenu* loading = shell.save_menus().loading_menu(); loading != nullptr) {
      for (QAction* a : loading->actions()) {
        // The last matching entry is kept, for the title check here and for load_back to trigger.
        if (a->text().startsWith(QString::fromUtf8("Salvamento automático"))) load_item = a;
      }
    }
    const std::string title = load_item != nullptr ? load_item->text().toStdString() : std::string();
    run.check(names::kAutosave[9], load_item != nullptr && load_item->isEnabled() && sc::dated_autosave_title(title));
    evidence["loadEntry"] = title;

    auto self = shared_from_this();
    run.live().perform(session::Command::pause, [self](const Reply&) {
      // The half second gives an autosave already under way time to end before the count and date
      // are taken as the baseline.
      self->run.after(kSettleMs, [self] {
        self->written([self](std::uint64_t paused_count, const std::vector<std::uint64_t>&) {
          self->count_paused = paused_count;
          self->date_paused = modified(self->autosave_path);
          // One full interval at quadruple speed plus 2 s: 600 frames give 600 / 120 + 2 = 7 s, or
          // 7,000 ms. An autosave that ignored the pause would fall within it.
          const int wait_ms = static_cast<int>((static_cast<double>(self->interval) / kQuadrupleFps + 2.0) * 1000);
          self->run.after(wait_ms, [self] { self->paused_long_enough(); });
        });
      });
    });
  }

  void paused_long_enough() {
    if (finished) return;
    auto self = shared_from_this();
    written([self](std::uint64_t count, const std::vector<std::uint64_t>&) {
      // The count shows an autosave the game knows of, the date a rewrite of the file; neither may
      // have changed.
      self->run.check(names::kAutosave[10],
                      count == self->count_paused && modified(self->autosave_path) == self->date_paused);
      on_live_queue(
          self->run, [](LiveWindow& w) -> std::uint64_t { return w.game().session().status().world; },
          [self](std::uint64_t world) {
            self->world_before = world;
            self->load_back();
          });
    });
  }

  void load_back() {
    if (finished) return;
    // The entry's own check has failed already; the load check fails too, since there is nothing
    // to trigger.
    if (load_item == nullptr) {
      run.check(names::kAutosave[11], false);
      finish("no load entry");
      return;
    }
    load_item->trigger();
    auto self = shared_from_this();
    wait_for([self](std::function<void(bool)> answer) { answer(!self->shell.save_menus().operation_in_progress()); },
             kLoadTries, std::string(names::kAutosave[11]), [self] { self->loaded_back(); });
  }

  void loaded_back() {
    auto self = shared_from_this();
    on_live_queue(
        run,
        [](LiveWindow& w) {
          const session::Status status = w.game().session().status();
          saves::GameSaves* s = w.game().saves();
          // The newest frame in the list, or 0 without saves or autosaves.
          const std::uint64_t last =
              s != nullptr && !s->autosaves().frames().empty() ? s->autosaves().frames().back() : 0;
          return LoadedBack{status.world, status.frames, last, w.game().session().selection().mission};
        },
        [self](const LoadedBack& read) {
          self->evidence["loadedFrame"] = read.frames;
          self->evidence["lastAutosaveFrame"] = read.last_autosave;
          self->evidence["mission"] = read.mission;
          // Both are needed: a new world number shows that something was loaded, the mission that
          // it is the stage under test.
          self->run.check(names::kAutosave[11], read.world != self->world_before && read.mission == kStage);
          self->run.check(names::kAutosave[12], sc::resumes_at_saved_frame(read.last_autosave, read.frames));
          // Two more seconds after the load, so that a stop coming within them still shows in the
          // last check.
          self->run.after(kEndMs, [self] { self->finish(std::nullopt); });
        });
  }

  void finish(const std::optional<std::string>& error) {
    if (finished) return;
    // Set before the pause is asked for, so polls and steps still pending return early and a
    // second call does nothing.
    finished = true;
    run.live().perform(session::Command::pause, [this, error](const Reply& status) {
      LiveWindow* w = run.game_window();
      run.check(names::kAutosave[13], sc::stop_is_null(status) && w != nullptr && w->game().stop_report().empty());
      // In place before run.finish, and on the error path too, so a timed-out run still reports
      // the evidence gathered up to then.
      run.complete_record = [this, state = sc::status_record(status)](sc::RunRecord& record) {
        record.state = state;
        record.extra["autosave"] = evidence;
      };
      run.finish(error);
    });
  }
};

}  // namespace

void run_autosave_smoke(ApplicationShell& shell, std::string report, std::optional<std::uint64_t> interval_frames) {
  Run* run = begin_run(sc::Mode::autosave, shell, std::move(report));
  auto smoke = std::make_shared<AutosaveSmoke>(shell, *run, interval_frames);
  // The smoke is handed to the run before it starts, because finish's callback captures a plain
  // `this` and does not keep it alive by itself.
  hold(*run, smoke);
  smoke->start();
}

}  // namespace ostvar::windows::save_checks
