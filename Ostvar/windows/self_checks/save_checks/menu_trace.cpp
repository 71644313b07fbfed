// "--ux-menu-trace": how the game window feels on the legacy pause screen:
// how regularly frames are presented while it sits idle and while the
// pointer sweeps over it (with the pointer moves sent, received and
// applied), and how long the save list takes from Return to play resumed
// and to the first frame presented after it. Measurements only.
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Ostvar/presentation/surface.hpp"
#include "Ostvar/saves/game_saves.hpp"
#include "Ostvar/self_checks/presentation_gaps.hpp"
#include "Ostvar/self_checks/report.hpp"
#include "Ostvar/session/live_snapshot.hpp"
#include "Ostvar/windows/live_window.hpp"
#include "Ostvar/windows/self_checks/save_checks/pause_screen.hpp"
#include "Ostvar/windows/self_checks/save_checks/runs.hpp"
#include "Ostvar/windows/self_checks/save_checks/save_check_run.hpp"
#include "common/front_end_screens.hpp"

namespace ostvar::windows::save_checks {

namespace {

namespace window_checks = ostvar::windows::self_checks;

constexpr int kIdleMs = 10500;
constexpr double kIdleSkip = 0.5;
constexpr double kSweepSeconds = 10;
constexpr int kSweepReadMs = 10300;
constexpr double kSweepSkip = 0.2;
constexpr int kTickMs = 1000 / 60;
constexpr int kAfterResumeMs = 1500;
constexpr int kPointerTries = 200;
constexpr int kPointerPollMs = 50;
// A point of the pause screen beside all of its items.
constexpr PicturePoint kBesideItems{40, 560};

double now() { return presentation::uptime_seconds(); }

// The front end's pointer moves and the saves' times, as read on the live queue.
struct Counters {
  std::optional<session::FrontEndCounters> front_end;  // none: no legacy front end
  std::vector<saves::SaveTimes> saves;

  std::uint64_t moves_received() const { return front_end ? front_end->moves_received : 0; }
  std::uint64_t moves_applied() const { return front_end ? front_end->moves_applied : 0; }
  // A move waits for the front end (as it may, for all one knows, without one).
  bool move_waiting() const { return !front_end || front_end->move_waiting; }
  // The report's "saveTrace".
  Json save_trace() const {
    Json trace = Json::array();
    for (const saves::SaveTimes& t : saves)
      trace.push_back({{"captured", t.captured}, {"writeStarted", t.write_started}, {"written", t.written}});
    return trace;
  }
};

struct MenuTrace : std::enable_shared_from_this<MenuTrace> {
  explicit MenuTrace(Run& r) : run(r) {}

  Run& run;
  Json trace = Json::object();
  double sweep_start = 0;
  std::int64_t moves_sent = 0;
  Counters counters_before;
  double clicked_at = 0;
  double resumed_at = 0;

  LiveWindow* window() const { return run.game_window(); }
  void poll(int tries, std::function<bool(const LiveSnapshot&)> condition,
            std::function<void(const LiveSnapshot&)> then) {
    run.waits().until(tries, "", std::move(condition), std::move(then));
  }
  // The presentation times from `since` up to now.
  std::vector<double> times_since(double since) const {
    LiveWindow* w = window();
    if (w == nullptr) return {};
    const double until = now();
    std::vector<double> times = w->presented_times(since);
    std::erase_if(times, [until](double t) { return t > until; });
    return times;
  }
  // The front end's pointer moves and the save trace, read on the live queue.
  void counters(std::function<void(const Counters&)> then) {
    on_live_queue(
        run,
        [](LiveWindow& w) {
          Counters out;
          if (front_end::FrontEndDriver* f = w.game().front_end(); f != nullptr) out.front_end = f->counters();
          if (saves::GameSaves* s = w.game().saves(); s != nullptr) out.saves = s->save_trace();
          return out;
        },
        std::move(then));
  }

  void start() {
    poll(400, play_started, [this](const LiveSnapshot&) {
      escape(window(), {true});
      poll(200, at_screen(FrontEndScreen::PauseMenu), [this](const LiveSnapshot&) { idle(); });
    });
  }

  void idle() {
    escape(window(), {false});
    const double t0 = now();
    run.after(kIdleMs, [this, t0] {
      trace["pauseIdle"] = sc::gap_statistics(times_since(t0 + kIdleSkip)).to_json();
      counters([this](const Counters& c) { sweep(c); });
    });
  }

  void sweep(const Counters& before) {
    counters_before = before;
    sweep_start = now();
    auto* timer = new QTimer(&run);
    timer->setInterval(kTickMs);
    QObject::connect(timer, &QTimer::timeout, &run, [this, timer] {
      const double e = now() - sweep_start;
      LiveWindow* w = window();
      if (e > kSweepSeconds || w == nullptr || run.finished()) {
        timer->stop();
        timer->deleteLater();
        return;
      }
      w->benchmark_pointer(400 + 250 * std::cos(2 * e), 300 + 200 * std::sin(3 * e));
      ++moves_sent;
    });
    timer->start();
    run.after(kSweepReadMs, [this] {
      const double s1 = now();
      counters([this, s1](const Counters& after) { swept(after, s1); });
    });
  }

  void swept(const Counters& after, double s1) {
    Json moving = sc::gap_statistics(times_since(sweep_start + kSweepSkip)).to_json();
    const auto received =
        static_cast<std::int64_t>(after.moves_received()) - static_cast<std::int64_t>(counters_before.moves_received());
    const auto applied =
        static_cast<std::int64_t>(after.moves_applied()) - static_cast<std::int64_t>(counters_before.moves_applied());
    moving["movesSent"] = moves_sent;
    moving["movesReceived"] = received;
    moving["movesApplied"] = applied;
    moving["movesAppliedPerRefresh"] = static_cast<double>(applied) / std::max((s1 - sweep_start) * 60, 1.0);
    trace["pauseMoving"] = moving;
    // The pause screen highlights the item under the pointer on every frame,
    // after any key, so where the sweep left the pointer would decide what
    // Down and Return choose. The pointer rests on the first item, then
    // beside them all: the first item stays highlighted and Down goes to the
    // second, the save entry.
    park_pointer(kLoadEntry, [this] { park_pointer(kBesideItems, [this] { open_save_list(); }); });
  }

  // The pointer moved to `at`, then `then` once the front end has had a
  // frame with it.
  void park_pointer(PicturePoint at, std::function<void()> then) {
    counters([this, at, then = std::move(then)](const Counters& before) mutable {
      const std::uint64_t received = before.moves_received();
      LiveWindow* w = window();
      if (w == nullptr || !w->benchmark_pointer(at.x, at.y)) {
        run.finish("Trace condition timed out");
        return;
      }
      settle(received, kPointerTries, std::move(then));
    });
  }

  // Waits until more than `received` moves have come and none waits.
  void settle(std::uint64_t received, int tries, std::function<void()> then) {
    counters([this, received, tries, then = std::move(then)](const Counters& c) mutable {
      if (c.moves_received() > received && !c.move_waiting()) {
        then();
      } else if (tries > 0) {
        run.after(kPointerPollMs, [this, received, tries, then = std::move(then)]() mutable {
          settle(received, tries - 1, std::move(then));
        });
      } else {
        run.finish("Trace condition timed out");
      }
    });
  }

  void open_save_list() {
    run.steps({
        run.press(KeyCode::down),
        run.press(KeyCode::return_key),
        run.wait(200, "", at_screen(FrontEndScreen::SaveList), [this](const LiveSnapshot&) { clicked_at = now(); }),
        run.press(KeyCode::return_key),
        run.wait(400, "", play_resumed, [this](const LiveSnapshot&) { resumed_at = now(); }),
        [this](const sc::Next&) { run.after(kAfterResumeMs, [this] { saved(); }); },
    });
  }

  void saved() {
    const std::vector<double> after = times_since(clicked_at);
    const double first = after.empty() ? 0 : after.front();
    counters([this, first](const Counters& c) {
      Json save = {{"clickedAt", clicked_at},
                   {"clickToResumedMs", (resumed_at - clicked_at) * 1000},
                   {"saveTrace", c.save_trace()},
                   {"saveNotice", c.front_end ? c.front_end->save_notice : std::string()}};
      if (first > 0) {
        save["clickToFirstPresentedMs"] = (first - clicked_at) * 1000;
      } else {
        save["clickToFirstPresentedMs"] = -1;
      }
      trace["save"] = save;
      run.finish();
    });
  }
};

}  // namespace

void run_menu_trace(ApplicationShell& shell, std::string report) {
  Run* run = begin_run(sc::Mode::menu_trace, shell, std::move(report));
  auto trace = std::make_shared<MenuTrace>(*run);
  run->complete_record = [trace](sc::RunRecord& record) { record.extra = trace->trace; };
  hold(*run, trace);
  trace->start();
}

}  // namespace ostvar::windows::save_checks
