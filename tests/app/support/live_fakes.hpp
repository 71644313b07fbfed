// The surroundings of the live game's parts in tests: the manual threads and
// clock with a movie queue run by hand, a front end and a CD music that count what they are told.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Ostvar/movies/movie_player.hpp"
#include "Ostvar/session/parts.hpp"
#include "tests/app/support/manual_threads.hpp"

namespace live_fakes {

// The main thread, the clock and the live queue (manual_threads.hpp) with the
// movie queue and the movie timer of a movie host.
struct Loop : ostvar::movies::MovieHost {
  manual_threads::FakeMain main;
  manual_threads::ManualClock clock{100};
  manual_threads::ManualQueue live{clock};
  std::deque<std::function<void()>> movie;
  std::function<void()> tick;

  // MovieHost.
  void post_movie(std::function<void()> work) override { movie.push_back(std::move(work)); }
  void post_main(std::function<void()> work) override { main.post(std::move(work)); }
  void start_ticks(std::function<void()> t) override { tick = std::move(t); }
  void stop_ticks() override { tick = nullptr; }
  double media_time() override { return clock.now; }

  // Runs every queue until all are idle.
  void run_all() {
    for (;;) {
      int n = 0;
      while (!movie.empty()) {
        auto work = std::move(movie.front());
        movie.pop_front();
        work();
        ++n;
      }
      n += main.run() + live.run();
      if (n == 0) return;
    }
  }
  // One tick of the movie timer at `t`, and all it brings.
  void tick_at(double t) {
    clock.now = t;
    if (tick) post_movie(tick);
    run_all();
  }
};

struct FrontEnd : ostvar::live::FrontEndScreens {
  int starts = 0, pictures = 0, cancels = 0;
  void start_shell() override { ++starts; }
  void show_shell_picture() override { ++pictures; }
  void shell_event(const ostvar::input::LiveInputEvent&) override {}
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
