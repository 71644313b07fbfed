// What the live game's tests run it with: the manual threads and clock
// (manual_threads.hpp), and the synthetic CD imported once into a data folder the way a player's
// CD is, with its import manifest (imported_cd.hpp).
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Ostvar/game/live_game.hpp"
#include "bridge/events_mapping.hpp"
#include "support/temp_dir.hpp"
#include "tests/app/support/imported_cd.hpp"
#include "tests/app/support/manual_threads.hpp"

namespace live_fixture {

namespace fs = std::filesystem;
using ostvar::live::LiveGame;

using manual_threads::FakeMain;
using manual_threads::ManualClock;
using manual_threads::ManualQueue;

// A copy of the imported folder a test may change.
inline std::string copy_installed(const ov_test::TempDir& into) {
  const fs::path to = into.path() / "Dados";
  fs::copy(ImportedCd::shared().installed, to, fs::copy_options::recursive);
  return to.string();
}

// The imported CD's folder and manifest, the application's events mapping
// and a known commit; no sound.
inline LiveGame::Setup setup_for(std::string data_folder) {
  LiveGame::Setup s;
  s.data_folder = std::move(data_folder);
  s.manifest_path = ImportedCd::shared().manifest;
  s.events_mapping = ov_bridge::kEventsMapping;
  s.source_commit = "abc123";
  return s;
}

// One live game on the manual threads, with every delivery kept.
struct Game {
  FakeMain main;
  ManualClock clock;
  ManualQueue queue{clock};
  std::vector<ostvar::live::Delivery> deliveries;
  std::vector<ostvar::live::Snapshot> replies;
  std::unique_ptr<LiveGame> game;

  explicit Game(LiveGame::Setup setup = defaults()) {
    setup.main = &main;
    setup.clock = &clock;
    setup.queue = &queue;
    game = std::make_unique<LiveGame>(std::move(setup));
    game->on_delivery = [this](const ostvar::live::Delivery& d) { deliveries.push_back(d); };
  }

  static LiveGame::Setup defaults(std::string data_folder) { return setup_for(std::move(data_folder)); }
  static LiveGame::Setup defaults() { return setup_for(ImportedCd::shared().installed); }

  // Runs the live queue, then the main thread, until both are idle.
  void settle() {
    for (;;) {
      const int n = queue.run() + main.run();
      if (n == 0) return;
    }
  }

  // A command and its reply.
  ostvar::live::Snapshot command(const std::string& text) {
    std::optional<ostvar::live::Snapshot> reply;
    game->perform(text, [&reply](const ostvar::live::Snapshot& s) { reply = s; });
    for (int i = 0; i < 100 && !reply; ++i) {
      queue.run(1);
      main.run();
    }
    EXPECT_TRUE(reply.has_value()) << text << " got no reply";
    return reply.value_or(ostvar::live::Snapshot{});
  }

  ov_bridge::LiveStatus status() {
    ov_bridge::LiveStatus st{};
    ov_bridge::live_status(game->context().session, &st);
    return st;
  }
};

}  // namespace live_fixture
