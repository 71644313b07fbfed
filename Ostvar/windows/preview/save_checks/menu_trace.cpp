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
#include "Ostvar/self_checks/presentation_gaps.hpp"
#include "Ostvar/self_checks/report.hpp"
#include "Ostvar/self_checks/status_reading.hpp"
#include "Ostvar/self_checks/waits.hpp"
#include "Ostvar/windows/live_window.hpp"
#include "Ostvar/windows/preview/save_checks/pause_screen.hpp"
#include "Ostvar/windows/preview/save_checks/runs.hpp"

namespace ostvar::windows::save_checks {

namespace {

using self_checks::Mode;

// The idle reading waits 10.5 s and leaves out the first 0.5 s, so its statistics cover about 10 s
// without the screen's opening.
constexpr int kIdleMs = 10500;
constexpr double kIdleSkip = 0.5;
constexpr double kSweepSeconds = 10;
// Longer than kSweepSeconds by 0.3 s, so the counters are read after the last pointer move has
// been sent.
constexpr int kSweepReadMs = 10300;
constexpr double kSweepSkip = 0.2;
// Integer division gives 16 ms, so the ticks aim slightly above 60 a second: at most about 625
// moves in 10 s.
constexpr int kTickMs = 1000 / 60;
constexpr int kAfterResumeMs = 1500;

double now() { return presentation::uptime_seconds(); }

// A missing key counts as 0, so a run without a front end reports differences instead of failing.
std::uint64_t counter(const Json& counters, const char* key) { return self_checks::u64_at(counters, key).value_or(0); }

// A chain of steps, from start through idle, sweep and swept to saved, each begun from the
// callback of the one before. The polls capture a plain this, which keep makes valid from start
// until end. The timers and queue reads hold a shared pointer, because they can fire after an
// error has ended the run; that is why they test run.finished() first.
struct MenuTrace : std::enable_shared_from_this<MenuTrace> {
  explicit MenuTrace(ModeWindow& w)
      : window(w),
        run(Mode::menu_trace, w, [this](const auto& error, const auto&) { end(error); }),
        waits(*self_checks::wait_rules(Mode::menu_trace), run, w, w) {}

  ModeWindow& window;
  // Declared before waits, whose constructor takes it: members are initialised in the order of
  // declaration.
  self_checks::RunEnd run;
  self_checks::Waits waits;
  Json trace = Json::object();
  std::shared_ptr<MenuTrace> keep;
  double sweep_start = 0;
  std::int64_t moves_sent = 0;
  Json counters_before;
  double clicked_at = 0;
  double resumed_at = 0;

  void poll(int tries, std::function<bool(const Json&)> condition, std::function<void(const Json&)> then) {
    waits.until(tries, "", std::move(condition), std::move(then));
  }
  // The focus comes first because send_key refuses while the view lacks the keys. The results are
  // dropped, so a lost key shows up as a following poll that does not meet its condition.
  void key(int code) {
    window.focus_game();
    window.send_key(code, true);
    window.send_key(code, false);
  }
  // The presentation times from `since` up to now.
  std::vector<double> times_since(double since) const {
    LiveWindow* w = window.live();
    if (w == nullptr) return {};
    // Read before the list is fetched, so frames stamped later than this moment are cut off and
    // the interval has a fixed end.
    const double until = now();
    std::vector<double> times = w->presented_times(since);
    std::erase_if(times, [until](double t) { return t > until; });
    return times;
  }
  // The front end's pointer moves and the save trace, read on the live queue.
  void counters(std::function<void(const Json&)> then) {
    // Without a front end the three counters are left out of the answer, while saveTrace is
    // present even when it is empty.
    window.on_live_queue(
        [](LiveWindow& w) {
          Json out = Json::object();
          if (front_end::FrontEndHost* f = w.game().front_end(); f != nullptr) {
            const session::FrontEndCounters c = f->counters();
            out["movesReceived"] = c.moves_received;
            out["movesApplied"] = c.moves_applied;
            out["saveNotice"] = c.save_notice;
          }
          Json save_trace = Json::array();
          if (saves::GameSaves* s = w.game().saves(); s != nullptr) {
            for (const saves::SaveTimes& t : s->save_trace()) {
              save_trace.push_back(
                  {{"captured", t.captured}, {"writeStarted", t.write_started}, {"written", t.written}});
            }
          }
          out["saveTrace"] = save_trace;
          return out;
        },
        std::move(then));
  }

  void start() {
    keep = shared_from_this();
    trace["commit"] = window.commit();
    window.focus_game();
    poll(400, started, [this](const Json&) {
      window.focus_game();
      // Escape stays down until the pause screen is seen; idle sends the release.
      window.send_key(kEscapeKeyCode, true);
      poll(200, at_screen(kPauseScreen), [this](const Json&) { idle(); });
    });
  }

  void idle() {
    window.send_key(kEscapeKeyCode, false);
    const double t0 = now();
    window.after(kIdleMs, [self = shared_from_this(), t0] {
      if (self->run.finished()) return;
      self->trace["pauseIdle"] = self_checks::gap_statistics(self->times_since(t0 + kIdleSkip)).to_json();
      self->counters([self](const Json& c) { self->sweep(c); });
    });
  }

  void sweep(const Json& before) {
    counters_before = before;
    sweep_start = now();
    // The timer's callback owns a share of this object, so deleting the timer when the sweep ends
    // also lets that share go.
    auto* timer = new QTimer(&window);
    timer->setInterval(kTickMs);
    QObject::connect(timer, &QTimer::timeout, &window, [self = shared_from_this(), timer] {
      const double e = now() - self->sweep_start;
      LiveWindow* w = self->window.live();
      if (e > kSweepSeconds || w == nullptr || self->run.finished()) {
        timer->stop();
        timer->deleteLater();
        return;
      }
      // The position follows elapsed time, not the tick count, so a late tick jumps ahead instead
      // of slowing the sweep. From (650, 300) it moves within x 150 to 650 and y 100 to 500.
      w->benchmark_pointer(400 + 250 * std::cos(2 * e), 300 + 200 * std::sin(3 * e));
      ++self->moves_sent;
    });
    timer->start();
    window.after(kSweepReadMs, [self = shared_from_this()] {
      if (self->run.finished()) return;
      const double s1 = now();
      self->counters([self, s1](const Json& after) { self->swept(after, s1); });
    });
  }

  void swept(const Json& after, double s1) {
    Json moving = self_checks::gap_statistics(times_since(sweep_start + kSweepSkip)).to_json();
    // Subtracted as signed numbers: 40 before and 0 after gives -40, not a huge unsigned value.
    const auto received = static_cast<std::int64_t>(counter(after, "movesReceived")) -
                          static_cast<std::int64_t>(counter(counters_before, "movesReceived"));
    const auto applied = static_cast<std::int64_t>(counter(after, "movesApplied")) -
                         static_cast<std::int64_t>(counter(counters_before, "movesApplied"));
    moving["movesSent"] = moves_sent;
    moving["movesReceived"] = received;
    moving["movesApplied"] = applied;
    // Refreshes are reckoned at 60 a second: 600 moves applied over 10.3 s give 600 / 618, about
    // 0.97. The floor of 1 keeps the divisor above zero.
    moving["movesAppliedPerRefresh"] = static_cast<double>(applied) / std::max((s1 - sweep_start) * 60, 1.0);
    trace["pauseMoving"] = moving;
    key(kDownArrowKeyCode);
    key(kReturnKeyCode);
    poll(200, at_screen(kSaveListScreen), [this](const Json&) {
      // Taken before the key goes out, so the time spent handling Return counts in both save
      // figures.
      clicked_at = now();
      key(kReturnKeyCode);
      poll(400, resumed, [this](const Json&) {
        // The moment the poll's reply arrives, so the figure also contains the delay of polling.
        resumed_at = now();
        window.after(kAfterResumeMs, [self = shared_from_this()] { self->saved(); });
      });
    });
  }

  void saved() {
    if (run.finished()) return;
    const std::vector<double> after = times_since(clicked_at);
    // Zero stands for no frame presented since the click; the report then gives -1 instead of a
    // time.
    const double first = after.empty() ? 0 : after.front();
    counters([self = shared_from_this(), first](const Json& c) {
      Json save = {{"clickedAt", self->clicked_at},
                   {"clickToResumedMs", (self->resumed_at - self->clicked_at) * 1000},
                   {"saveTrace", c.value("saveTrace", Json::array())},
                   {"saveNotice", c.value("saveNotice", std::string())}};
      if (first > 0) {
        save["clickToFirstPresentedMs"] = (first - self->clicked_at) * 1000;
      } else {
        save["clickToFirstPresentedMs"] = -1;
      }
      self->trace["save"] = save;
      self->run.finish();
    });
  }

  // Reached with or without an error; whatever was measured so far is still written.
  void end(const std::optional<std::string>& error) {
    if (error) trace["error"] = *error;
    window.write_and_quit(trace);
    // keep is handed to a zero-delay callback, so the object is not destroyed while its own
    // members are still running.
    window.after(0, [done = std::move(keep)] {});
  }
};

}  // namespace

// The temporary pointer ends with this statement; start has by then stored its own share in keep.
void run_menu_trace(ModeWindow& window) { std::make_shared<MenuTrace>(window)->start(); }

}  // namespace ostvar::windows::save_checks
