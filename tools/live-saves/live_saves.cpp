// ostvar-live-saves: plays a stage of an imported data folder through the
// application's live game (its live queue, its save queue, its saved games
// and autosaves) without a window, taking a periodic autosave every few
// frames and a quick save at a steady pace, and prints a line for each save
// written. It is the process scripts/check-save-kills --app kills at random
// moments; with --saves it ends on its own once that many saves of each kind
// are written.
//
// usage: ostvar-live-saves DATA MANIFEST SAVES [--stage MONDExx.ETA] [--autosave-frames N]
//                          [--quick-every-ms M] [--saves K]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Ostvar/game/live_game.hpp"
#include "Ostvar/presentation/surface.hpp"
#include "Ostvar/session/serial_live_queue.hpp"
#include "Ostvar/session/uptime_clock.hpp"
#include "Ostvar/settings/user_settings.hpp"
#include "bridge/events_mapping.hpp"

namespace {

using Steady = std::chrono::steady_clock;

// This program's thread as the main thread: posted work runs when the loop
// turns; a wait from another thread blocks until the loop ran its work.
class LoopMain final : public ostvar::live::MainThread {
 public:
  void post(std::function<void()> work) override {
    const std::lock_guard<std::mutex> hold(lock_);
    if (closed_) return;
    posts_.push_back(std::move(work));
    ready_.notify_all();
  }
  void run_and_wait(std::function<void()> work) override {
    auto finished = std::make_shared<bool>(false);
    std::unique_lock<std::mutex> hold(lock_);
    if (closed_) return;
    posts_.push_back([this, finished, work = std::move(work)] {
      work();
      const std::lock_guard<std::mutex> mark(lock_);
      *finished = true;
      done_.notify_all();
    });
    ready_.notify_all();
    done_.wait(hold, [&] { return *finished || closed_; });
  }
  // Runs what is posted, waiting up to `wait` for something to come.
  void turn(std::chrono::milliseconds wait) {
    std::deque<std::function<void()>> ready;
    {
      std::unique_lock<std::mutex> hold(lock_);
      ready_.wait_for(hold, wait, [this] { return !posts_.empty() || closed_; });
      if (closed_) return;
      ready.swap(posts_);
    }
    for (auto& work : ready) work();
  }
  void close() {
    const std::lock_guard<std::mutex> hold(lock_);
    closed_ = true;
    posts_.clear();
    done_.notify_all();
    ready_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable ready_;
  std::condition_variable done_;
  std::deque<std::function<void()>> posts_;
  bool closed_ = false;
};

int usage(const char* why) {
  std::fprintf(stderr,
               "ostvar-live-saves: %s\nusage: ostvar-live-saves DATA MANIFEST SAVES [--stage MONDExx.ETA] "
               "[--autosave-frames N] [--quick-every-ms M] [--saves K]\n",
               why);
  return 2;
}

std::optional<std::uint64_t> number(const std::string& text) {
  if (text.empty() || text.size() > 9 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  const auto value = std::stoull(text);
  if (value == 0) return std::nullopt;
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return usage("DATA, MANIFEST and SAVES are needed");
  std::string stage = "MONDE02.ETA";
  std::uint64_t autosave_frames = 6;
  std::uint64_t quick_every_ms = 150;
  std::uint64_t saves_wanted = 0;  // 0: until killed
  for (int i = 4; i < argc; ++i) {
    const std::string word = argv[i];
    if (i + 1 >= argc) return usage(("a value is missing after " + word).c_str());
    const std::string value = argv[++i];
    if (word == "--stage") {
      stage = value;
      continue;
    }
    const auto n = number(value);
    if (!n) return usage((word + " needs a whole number from 1, not '" + value + "'").c_str());
    if (word == "--autosave-frames") {
      autosave_frames = *n;
    } else if (word == "--quick-every-ms") {
      quick_every_ms = *n;
    } else if (word == "--saves") {
      saves_wanted = *n;
    } else {
      return usage(("unknown option " + word).c_str());
    }
  }

  LoopMain main_thread;
  ostvar::live::UptimeClock clock;
  ostvar::live::SerialLiveQueue queue;
  ostvar::live::LiveGame::Setup setup;
  setup.data_folder = argv[1];
  setup.manifest_path = argv[2];
  setup.save_folder = argv[3];
  setup.events_mapping = ov_bridge::kEventsMapping;
  setup.source_commit = "live-saves";
  setup.selection.mission = stage;
  setup.main = &main_thread;
  setup.clock = &clock;
  setup.queue = &queue;
  setup.with_parts = true;
  // A self-check run: the autosave comes every `autosave_frames` frames.
  setup.arguments = {"ostvar", "--autosave-smoke", "--autosave-test-frames", std::to_string(autosave_frames)};
  auto game = std::make_unique<ostvar::live::LiveGame>(std::move(setup));
  game->set_frame_rate(ostvar::settings::frame_rate(ostvar::settings::GameSpeed::quadruple));

  std::optional<std::string> stopped;
  game->on_delivery = [&stopped](const ostvar::live::Delivery& d) {
    if (d.stop_reason && !stopped) stopped = d.stop_reason;
  };
  std::uint64_t autosaves_seen = 0;
  std::uint64_t quick_saves = 0;
  std::uint64_t quick_refusals = 0;
  bool quick_pending = false;
  bool playing = false;
  game->perform("live-reset", [&](const ostvar::live::Snapshot&) {
    game->perform("live-play", [&](const ostvar::live::Snapshot&) {
      playing = true;
      std::printf("playing %s\n", game->saves() != nullptr ? "with saves" : "without saves");
      std::fflush(stdout);
    });
  });

  auto next_quick = Steady::now() + std::chrono::milliseconds(quick_every_ms);
  int status = 0;
  for (;;) {
    main_thread.turn(std::chrono::milliseconds(5));
    if (stopped) {
      std::fprintf(stderr, "ostvar-live-saves: the game stopped: %s\n", stopped->c_str());
      status = 1;
      break;
    }
    if (!playing) continue;
    if (auto* autosaves = game->autosaves(); autosaves != nullptr && autosaves->count() > autosaves_seen) {
      autosaves_seen = autosaves->count();
      std::printf("autosave %llu\n", static_cast<unsigned long long>(autosaves_seen));
      std::fflush(stdout);
    }
    if (!quick_pending && Steady::now() >= next_quick && game->saves() != nullptr) {
      quick_pending = true;
      game->saves()->quick_save([&](const std::optional<ostvar::live::SaveFailure>& failure) {
        quick_pending = false;
        next_quick = Steady::now() + std::chrono::milliseconds(quick_every_ms);
        if (failure) {
          ++quick_refusals;
          std::printf("quick save refused: %s\n", failure->description.c_str());
        } else {
          ++quick_saves;
          std::printf("quick save %llu\n", static_cast<unsigned long long>(quick_saves));
        }
        std::fflush(stdout);
      });
    }
    if (saves_wanted != 0 && autosaves_seen >= saves_wanted && quick_saves >= saves_wanted) break;
  }
  // The saves asked for are written before the program ends.
  game->close();
  if (game->saves() != nullptr) game->saves()->flush_saves();
  main_thread.close();
  game.reset();
  std::printf("done: %llu autosaves, %llu quick saves, %llu quick saves refused\n",
              static_cast<unsigned long long>(autosaves_seen), static_cast<unsigned long long>(quick_saves),
              static_cast<unsigned long long>(quick_refusals));
  return status;
}
