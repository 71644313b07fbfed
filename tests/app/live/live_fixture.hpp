// What the live game's tests run it with: a main thread, a clock and a live
// queue that do nothing until the test says so (all on the test's thread),
// and the synthetic CD imported once into a data folder the way a player's
// CD is, with its import manifest.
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

#include "Ostvar/import/cd_source.hpp"
#include "Ostvar/import/data_folder.hpp"
#include "Ostvar/live/live_game.hpp"
#include "bridge/events_mapping.hpp"
#include "support/temp_dir.hpp"
#include "testkit/front_end_cd.hpp"
#include "testkit/import_cd.hpp"
#include "testkit/synthetic_cd.hpp"

namespace live_fixture {

namespace fs = std::filesystem;
using ostvar::live::LiveGame;

// The main thread: posts wait for run(); a wait runs the work at once (the
// test's thread stands for both threads).
class FakeMain final : public ostvar::live::MainThread {
 public:
  void post(std::function<void()> work) override { posts_.push_back(std::move(work)); }
  void run_and_wait(std::function<void()> work) override {
    ++waits_;
    work();
  }
  // Runs the posts, those they post included; how many ran.
  int run() {
    int n = 0;
    while (!posts_.empty()) {
      auto work = std::move(posts_.front());
      posts_.pop_front();
      work();
      ++n;
    }
    return n;
  }
  std::size_t pending() const { return posts_.size(); }
  int waits() const { return waits_; }

 private:
  std::deque<std::function<void()>> posts_;
  int waits_ = 0;
};

class ManualClock final : public ostvar::live::LiveClock {
 public:
  double uptime_seconds() override { return now; }
  std::uint64_t monotonic_ns() override { return static_cast<std::uint64_t>(now * 1e9); }
  double now = 1000.0;
};

// The live queue: work posted now runs on run(); delayed work joins it once
// the manual clock has reached its time.
class ManualQueue final : public ostvar::live::LiveQueue {
 public:
  explicit ManualQueue(ManualClock& clock) : clock_(clock) {}
  void post(std::function<void()> work) override { now_.push_back(std::move(work)); }
  void post_after(double seconds, std::function<void()> work) override {
    later_.emplace(clock_.now + seconds, std::move(work));
  }
  // Runs what is due, including what that posts, up to `limit` items of work; how many ran.
  int run(int limit = 100000) {
    int n = 0;
    for (;;) {
      while (!later_.empty() && later_.begin()->first <= clock_.now) {
        now_.push_back(std::move(later_.begin()->second));
        later_.erase(later_.begin());
      }
      if (now_.empty() || n >= limit) return n;
      auto work = std::move(now_.front());
      now_.pop_front();
      work();
      ++n;
    }
  }
  std::size_t ready() const { return now_.size(); }
  std::size_t delayed() const { return later_.size(); }
  // When the next delayed work is due (0 without any).
  double next_due() const { return later_.empty() ? 0 : later_.begin()->first; }

 private:
  ManualClock& clock_;
  std::deque<std::function<void()>> now_;
  std::multimap<double, std::function<void()>> later_;
};

// The synthetic CD imported into <dir>/data/Dados with its manifest in
// <dir>/resources; built once per test binary.
struct ImportedCd {
  ov_test::TempDir dir;
  std::string manifest;
  std::string installed;
  std::string error;

  // With `front_end`, the front end's CD: MONDE01 won at once, MONDE02 lost.
  explicit ImportedCd(bool front_end = false) {
    const fs::path cd = dir.path() / "cd";
    const fs::path resources = dir.path() / "resources";
    fs::create_directories(resources);
    if (!ov_test::write_synthetic_cd(cd, error)) return;
    if (front_end && !ov_test::write_front_end_files(cd, true, error)) return;
    if (auto e = ov_test::import_cd::write_import_set(cd, resources); !e.empty()) {
      error = e;
      return;
    }
    manifest = (resources / ov_import::kManifestName).string();
    auto source = ov_import::FolderSource::open(cd.string());
    if (!source.has_value()) {
      error = "the CD folder cannot be opened";
      return;
    }
    auto report = ov_import::install(manifest, resources.string(), **source, (dir.path() / "data").string());
    if (!report.has_value()) {
      error = "the import failed";
      return;
    }
    installed = ov_import::installed_folder((dir.path() / "data").string());
  }

  static ImportedCd& shared() {
    static ImportedCd cd;
    return cd;
  }
  static ImportedCd& front_end() {
    static ImportedCd cd(true);
    return cd;
  }
};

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
