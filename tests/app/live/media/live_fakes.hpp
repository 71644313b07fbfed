// The surroundings of the live game's parts in tests: the main thread, the
// live queue and the movie queue as lists of work run by hand, one clock set
// by hand, a front end and a CD music that count what they are told.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Ostvar/display/movie_player.hpp"
#include "Ostvar/live/live_context.hpp"

namespace live_fakes {

struct Loop : ostvar::live::MainThread, ostvar::live::LiveClock, ostvar::display::MovieHost {
  std::deque<std::function<void()>> main, live, movie;
  std::vector<std::pair<double, std::function<void()>>> delayed;
  std::function<void()> tick;
  double now = 100;

  // MainThread.
  void post(std::function<void()> work) override { main.push_back(std::move(work)); }
  void run_and_wait(std::function<void()> work) override { work(); }
  // LiveClock.
  double uptime_seconds() override { return now; }
  std::uint64_t monotonic_ns() override { return static_cast<std::uint64_t>(now * 1e9); }
  // MovieHost.
  void post_movie(std::function<void()> work) override { movie.push_back(std::move(work)); }
  void post_main(std::function<void()> work) override { main.push_back(std::move(work)); }
  void start_ticks(std::function<void()> t) override { tick = std::move(t); }
  void stop_ticks() override { tick = nullptr; }
  double media_time() override { return now; }

  // Runs every queue until all are empty.
  void run_all() {
    while (!main.empty() || !live.empty() || !movie.empty()) {
      for (auto* q : {&movie, &main, &live}) {
        while (!q->empty()) {
          auto work = std::move(q->front());
          q->pop_front();
          work();
        }
      }
    }
  }
  // One tick of the movie timer at `t`, and all it brings.
  void tick_at(double t) {
    now = t;
    if (tick) post_movie(tick);
    run_all();
  }
};

// The live queue of a Loop.
struct LiveQueueOf : ostvar::live::LiveQueue {
  explicit LiveQueueOf(Loop& of) : loop(of) {}
  Loop& loop;
  void post(std::function<void()> work) override { loop.live.push_back(std::move(work)); }
  void post_after(double seconds, std::function<void()> work) override {
    loop.delayed.emplace_back(loop.now + seconds, std::move(work));
  }
};

struct FrontEnd : ostvar::live::FrontEndScreens {
  int starts = 0, pictures = 0, cancels = 0;
  void start_shell() override { ++starts; }
  void show_shell_picture() override { ++pictures; }
  void shell_event(const ostvar::display::LiveInputEvent&) override {}
  void input_cancelled() override { ++cancels; }
  void continue_campaign() override {}
  nlohmann::json snapshot() const override { return nlohmann::json::object(); }
};

struct Music : ostvar::live::CdMusic {
  std::vector<std::string> calls;
  void pump_requests() override { calls.push_back("pump"); }
  void begin_stage() override { calls.push_back("begin"); }
  void leave_stage() override { calls.push_back("leave"); }
  void result() override { calls.push_back("result"); }
  nlohmann::json metrics() const override { return nlohmann::json::object(); }
};

}  // namespace live_fakes
