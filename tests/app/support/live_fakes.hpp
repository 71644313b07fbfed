// The surroundings of the live game's parts in tests: the manual threads and
// clock with a movie queue run by hand, a session over them, a frame loop,
// a front end, the movies and a CD music that count what they are told.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Ostvar/movies/movie_player.hpp"
#include "Ostvar/session/parts.hpp"
#include "Ostvar/session/session.hpp"
#include "bridge/front_end_screens.hpp"
#include "tests/app/support/manual_threads.hpp"

namespace live_fakes {

// The main thread, the clock and the live queue (manual_threads.hpp) with the
// movie queue and the movie timer of the movie player's threads.
struct Loop : ostvar::movies::MovieThreads {
  manual_threads::TestHost main;
  manual_threads::ManualClock clock{100};
  manual_threads::ManualQueue live{clock};
  ostvar::session::Session session{clock, live};
  std::deque<std::function<void()>> movie;
  std::function<void()> tick;

  // MovieThreads.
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

// The frame loop as the parts see it, counting what they ask of it.
struct FrameLoop : ostvar::session::GameLoop {
  int deliveries = 0, stages = 0, restarts = 0, measurements = 0, plays = 0, menus = 0, pumps = 0, quits = 0;
  std::vector<std::uint32_t> ticks;
  std::vector<std::pair<std::uint64_t, ostvar::session::CampaignSelection>> loaded;
  int shown = 0;
  bool recording_input = false;  // the window records input
  std::string notice;            // the last save notice
  int notices = 0;
  ostvar::session::OptionsSettings options;
  // What the loop does besides counting (each may stay unset).
  std::function<void()> on_play;
  std::function<void()> on_stage_begins;
  std::function<void()> on_reopen_menu;
  // The game's input door for the program's events (unset: nothing taken).
  std::function<std::optional<std::uint64_t>(const ostvar::input::LiveInputEvent&)> on_program_input;

  void deliver_now() override { ++deliveries; }
  void stage_begins() override {
    ++stages;
    if (on_stage_begins) on_stage_begins();
  }
  void restart() override { ++restarts; }
  void reset_measurements() override { ++measurements; }
  bool recording() const override { return recording_input; }
  void give_save_notice(std::string text) override {
    notice = std::move(text);
    ++notices;
  }
  const std::string& save_notice() const override { return notice; }
  void play() override {
    ++plays;
    if (on_play) on_play();
  }
  void reopen_menu() override {
    ++menus;
    if (on_reopen_menu) on_reopen_menu();
  }
  void pump_music() override { ++pumps; }
  // The player's input reaches the game through the live game, not the parts.
  void input_event(const ostvar::input::LiveInputEvent&) override {}
  std::optional<std::uint64_t> program_input(const ostvar::input::LiveInputEvent& event) override {
    return on_program_input ? on_program_input(event) : std::nullopt;
  }
  ostvar::session::OptionsSettings options_settings() override { return options; }
  void event_movie_tick(std::uint32_t frame) override { ticks.push_back(frame); }
  void stage_shown() override { ++shown; }
  void loaded_shown(std::uint64_t next_frame, const ostvar::session::CampaignSelection& selection) override {
    loaded.emplace_back(next_frame, selection);
  }
  void quit() override { ++quits; }
};

struct FrontEnd : ostvar::session::FrontEndScreens {
  int starts = 0, pictures = 0, cancels = 0;
  void start() override { ++starts; }
  void show_picture() override { ++pictures; }
  void input_event(const ostvar::input::LiveInputEvent&) override {}
  void input_cancelled() override { ++cancels; }
  void continue_campaign() override {}
  ostvar::session::FrontEndCounters counters() const override { return {}; }
};

// Movies and credits as their part would take them: `playing` is whether a
// legacy movie plays, `event_movie` whether an event movie takes each frame's
// place.
struct Movies : ostvar::session::MoviesAndCredits {
  bool playing = false;
  bool event_movie = false;
  ostvar::session::Answer<> credits;  // what begin_credits answers
  int cancelled = 0, skipped = 0, ended = 0, interrupted = 0;
  std::vector<OvShellEvent> begun;
  std::vector<std::uint64_t> frames;  // the frames offered to the event movie
  bool active() const override { return playing; }
  void end_movie() override {
    ++ended;
    playing = false;
  }
  bool interrupt_movie() override {
    if (!playing) return false;
    ++interrupted;
    playing = false;
    return true;
  }
  void cancel_defeat_movie() override { ++cancelled; }
  void skip_movie() override { ++skipped; }
  bool publish_event_movie(std::uint64_t frame) override {
    frames.push_back(frame);
    return event_movie;
  }
  void begin_movie(const OvShellEvent& event) override { begun.push_back(event); }
  ostvar::session::Answer<> begin_credits() override { return credits; }
  ostvar::session::Answer<bool> credits_frame() override { return false; }
};

struct Music : ostvar::session::CdMusic {
  std::vector<std::string> calls;
  void pump_requests() override { calls.push_back("pump"); }
  void begin_stage() override { calls.push_back("begin"); }
  void leave_stage() override { calls.push_back("leave"); }
  void result() override { calls.push_back("result"); }
  nlohmann::json metrics() const override { return nlohmann::json::object(); }
};

}  // namespace live_fakes
