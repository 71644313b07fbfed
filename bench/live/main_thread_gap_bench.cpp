// The window's main thread never waits on the session: the live game plays
// MONDE01.ETA at quadruple speed (120 frames per second) on its own serial
// live queue and real clock, while this thread stands for the main thread,
// running what the game posts to it in a loop. The longest interval between
// two turns of that loop, and its 99th percentile, are reported, beside the
// longest single piece of work the game posted to it (what the game itself
// costs the main thread; the rest of a gap is the system's scheduling) and
// how often the live queue waited for it. Nothing is asserted on time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Ostvar/game/live_game.hpp"
#include "Ostvar/session/host.hpp"
#include "Ostvar/session/serial_live_queue.hpp"
#include "Ostvar/session/uptime_clock.hpp"
#include "Ostvar/settings/user_settings.hpp"
#include "bridge/events_mapping.hpp"
#include "tests/app/support/imported_cd.hpp"

namespace {

using Steady = std::chrono::steady_clock;

// The benchmark's thread as the main thread of a host that presents
// nothing: work posted from any thread runs when the loop turns (turn()); a
// wait from the live queue blocks that queue until the loop ran its work.
// Once closed, nothing more runs and waiting calls return. It keeps the
// first stop a delivery reports.
class LoopMain final : public ostvar::session::Host {
 public:
  void post(std::function<void()> work) override {
    const std::lock_guard<std::mutex> hold(lock_);
    if (closed_) return;
    posts_.push_back(std::move(work));
  }
  void run_and_wait(std::function<void()> work) override {
    waits.fetch_add(1);
    auto finished = std::make_shared<bool>(false);
    std::unique_lock<std::mutex> hold(lock_);
    if (closed_) return;
    posts_.push_back([this, finished, work = std::move(work)] {
      work();
      const std::lock_guard<std::mutex> mark(lock_);
      *finished = true;
      done_.notify_all();
    });
    done_.wait(hold, [&] { return *finished || closed_; });
  }
  // One turn of the loop: what is posted now runs, in order.
  void turn() {
    std::deque<std::function<void()>> ready;
    {
      const std::lock_guard<std::mutex> hold(lock_);
      if (closed_) return;
      ready.swap(posts_);
    }
    for (auto& work : ready) {
      const auto start = Steady::now();
      work();
      longest_work = std::max(longest_work, Steady::now() - start);
    }
  }
  // The longest single piece of posted work so far, and how many times the
  // live queue waited for the loop.
  Steady::duration longest_work{};
  std::atomic<int> waits{0};
  std::optional<std::string> stopped;
  void delivered(const ostvar::session::Delivery& d) override {
    if (d.status.stop_reason && !stopped) stopped = d.status.stop_reason;
  }

  void close() {
    const std::lock_guard<std::mutex> hold(lock_);
    closed_ = true;
    posts_.clear();
    done_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable done_;
  std::deque<std::function<void()>> posts_;
  bool closed_ = false;
};

double millis(Steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Turns the main loop until `done` holds or `limit` passes; every interval
// between two turns goes to `gaps` when given. Whether `done` held.
bool run_loop(LoopMain& main, const std::function<bool()>& done, Steady::duration limit,
              std::vector<double>* gaps = nullptr) {
  const auto end = Steady::now() + limit;
  auto last = Steady::now();
  for (;;) {
    main.turn();
    const auto now = Steady::now();
    if (gaps != nullptr) gaps->push_back(millis(now - last));
    last = now;
    if (done()) return true;
    if (now > end) return false;
    std::this_thread::yield();
  }
}

void BM_MainThreadGap(benchmark::State& state) {
  const auto& cd = live_fixture::ImportedCd::shared();
  if (!cd.error.empty() || cd.installed.empty()) {
    state.SkipWithError(("the synthetic CD was not imported: " + cd.error).c_str());
    return;
  }
  const std::uint64_t target_frames = static_cast<std::uint64_t>(state.range(0));
  std::vector<double> gaps;
  std::uint64_t frames_run = 0;
  double longest_work_ms = 0;
  int waits = 0;
  for (auto _ : state) {
    LoopMain main;
    ostvar::session::UptimeClock clock;
    ostvar::session::SerialLiveQueue queue;
    ostvar::game::LiveGame::Setup setup;
    setup.data_folder = cd.installed;
    setup.manifest_path = cd.manifest;
    setup.events_mapping = ov_bridge::kEventsMapping;
    setup.source_commit = "bench";
    setup.selection.mission = "MONDE01.ETA";
    setup.host = &main;
    setup.clock = &clock;
    setup.queue = &queue;
    auto game = std::make_unique<ostvar::game::LiveGame>(std::move(setup));

    struct Frames final : ostvar::game::FrameObserver {
      std::atomic<std::uint64_t> count{0};
      void frame_done(const ostvar::session::Answer<>&, const ostvar::session::Status&) override { count.fetch_add(1); }
    } frames;
    game->set_frame_observer(&frames);
    const std::optional<std::string>& stopped = main.stopped;
    game->set_frame_rate(ostvar::settings::frame_rate(ostvar::settings::GameSpeed::quadruple));

    const auto command = [&](ostvar::session::Command which) {
      bool answered = false;
      game->perform(which, [&answered](const ostvar::session::LiveSnapshot&) { answered = true; });
      return run_loop(
          main, [&answered] { return answered; }, std::chrono::seconds(30));
    };

    std::string error;
    if (!command(ostvar::session::Command::reset)) {
      error = "live-reset got no answer";
    } else if (!command(ostvar::session::Command::play)) {
      error = "live-play got no answer";
    } else {
      gaps.clear();
      main.longest_work = {};
      main.waits = 0;
      const bool reached = run_loop(
          main, [&] { return frames.count.load() >= target_frames || stopped.has_value(); }, std::chrono::seconds(60),
          &gaps);
      frames_run = frames.count.load();
      longest_work_ms = millis(main.longest_work);
      waits = main.waits.load();
      if (!reached) error = "the frames did not come within a minute";
      if (stopped) error = "the session stopped: " + *stopped;
      command(ostvar::session::Command::pause);
    }
    main.close();
    game.reset();
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  if (gaps.empty()) return;
  std::sort(gaps.begin(), gaps.end());
  const std::size_t p99 = std::min(gaps.size() - 1, gaps.size() * 99 / 100);
  state.counters["longest_gap_ms"] = gaps.back();
  state.counters["p99_gap_ms"] = gaps[p99];
  state.counters["frames"] = static_cast<double>(frames_run);
  state.counters["longest_work_ms"] = longest_work_ms;
  state.counters["queue_waits"] = waits;
  state.counters["loop_turns"] = static_cast<double>(gaps.size());
}

BENCHMARK(BM_MainThreadGap)->Arg(240)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same loop for two seconds with no game: the gaps the machine's
// scheduling alone makes, to read the figures above against.
void BM_MainThreadGapWithoutGame(benchmark::State& state) {
  std::vector<double> gaps;
  for (auto _ : state) {
    LoopMain main;
    gaps.clear();
    run_loop(
        main, [] { return false; }, std::chrono::seconds(2), &gaps);
  }
  std::sort(gaps.begin(), gaps.end());
  state.counters["longest_gap_ms"] = gaps.back();
  state.counters["p99_gap_ms"] = gaps[std::min(gaps.size() - 1, gaps.size() * 99 / 100)];
  state.counters["loop_turns"] = static_cast<double>(gaps.size());
}

BENCHMARK(BM_MainThreadGapWithoutGame)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
