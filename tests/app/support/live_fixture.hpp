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
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Ostvar/game/live_game.hpp"
#include "Ostvar/session/commands.hpp"
#include "bridge/events_mapping.hpp"
#include "support/temp_dir.hpp"
#include "tests/app/support/imported_cd.hpp"
#include "tests/app/support/manual_threads.hpp"

namespace live_fixture {

namespace fs = std::filesystem;
using ostvar::game::LiveGame;

using manual_threads::FakeMain;
using manual_threads::ManualClock;
using manual_threads::ManualQueue;
using manual_threads::TestHost;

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

// A command's reply as the window's edge writes it.
using Snapshot = nlohmann::json;

// A delivery's snapshot as the edge writes it (empty without one).
inline Snapshot snapshot_of(const ostvar::session::Delivery& d) {
  return d.snapshot ? ostvar::session::to_json(*d.snapshot) : Snapshot::object();
}
// Whether a delivery found the paced play running.
inline bool running(const ostvar::session::Delivery& d) {
  return d.status.standing == ostvar::session::Standing::running;
}

// One live game on the manual threads, with every delivery kept.
struct Game {
  TestHost main;
  ManualClock clock;
  ManualQueue queue{clock};
  std::vector<ostvar::session::Delivery>& deliveries = main.deliveries;
  std::unique_ptr<LiveGame> game;

  explicit Game(LiveGame::Setup setup = defaults()) {
    setup.host = &main;
    setup.clock = &clock;
    setup.queue = &queue;
    game = std::make_unique<LiveGame>(std::move(setup));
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

  // A command by its name and its reply, as the self-checks read them.
  Snapshot command(const std::string& text) {
    const std::optional<ostvar::session::Command> named = ostvar::session::parse_command(text);
    EXPECT_TRUE(named.has_value()) << "no command is named " << text;
    if (!named) return Snapshot{};
    std::optional<Snapshot> reply;
    game->perform(*named, [&reply](const ostvar::session::LiveSnapshot& s) { reply = ostvar::session::to_json(s); });
    for (int i = 0; i < 100 && !reply; ++i) {
      queue.run(1);
      main.run();
    }
    EXPECT_TRUE(reply.has_value()) << text << " got no reply";
    return reply.value_or(Snapshot{});
  }

  ov_bridge::LiveStatus status() {
    ov_bridge::LiveStatus st{};
    ov_bridge::live_status(game->session().bridge(), &st);
    return st;
  }
};

}  // namespace live_fixture
