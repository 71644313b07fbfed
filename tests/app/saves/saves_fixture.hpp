// What the saves' tests run with: a main thread, a clock and queues driven by
// the test (the queues lock, so a save queue on a thread of its own may post
// back to them), a save queue on a thread for the waits, and sessions of the
// synthetic CD written once per test binary.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Ostvar/saves/autosaves.hpp"
#include "Ostvar/saves/game_saves.hpp"
#include "Ostvar/session/serial_queue.hpp"
#include "bridge/live_session.hpp"
#include "native_proofs.hpp"
#include "support/temp_dir.hpp"
#include "synthetic_menu.hpp"
#include "testkit/front_end_cd.hpp"
#include "testkit/synthetic_cd.hpp"
#include "tests/app/support/live_fakes.hpp"
#include "tests/app/support/manual_threads.hpp"

namespace saves_fixture {

namespace fs = std::filesystem;
using synthetic_menu::Session;

using manual_threads::FakeMain;
using manual_threads::ManualClock;
using manual_threads::ManualQueue;
using manual_threads::TestHost;

// A save queue on a thread of its own that counts what was posted to it.
class ThreadQueue final : public ostvar::session::LiveQueue {
 public:
  void post(std::function<void()> work) override {
    queue_.post(std::move(work));
    {
      std::lock_guard<std::mutex> hold(lock_);
      ++posted_;
    }
    posted_changed_.notify_all();
  }
  void post_after(double, std::function<void()> work) override { post(std::move(work)); }
  // Blocks until `n` pieces of work have been posted.
  void wait_posted(int n) {
    std::unique_lock<std::mutex> hold(lock_);
    posted_changed_.wait(hold, [&] { return posted_ >= n; });
  }

 private:
  std::mutex lock_;
  std::condition_variable posted_changed_;
  int posted_ = 0;
  ostvar::session::SerialQueue queue_{"saves-test"};
};

// The save folder held as another program holds it while it writes there:
// a lock on the folder through an open folder of its own, until released.
class HeldFolder {
 public:
  explicit HeldFolder(const fs::path& folder) {
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX) == 0;
  }
  ~HeldFolder() { release(); }
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;
  bool held() const { return held_; }
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    held_ = false;
  }

 private:
  int fd_ = -1;
  bool held_ = false;
};

// A bound only work that waits for ever reaches (a save waiting on a folder
// held elsewhere): every wait the tests bound by it ends on an event first.
inline constexpr std::chrono::seconds kHang{60};

// The synthetic CD with its manifests installed, once.
struct Cd {
  ov_test::TempDir dir;
  fs::path path;
  std::string error;
  // With `front_end`, the front end's files too (its pause menu among them).
  explicit Cd(bool front_end = false) : path(dir.path() / "cd") {
    if (ov_test::write_synthetic_cd(path, error) && (!front_end || ov_test::write_front_end_files(path, true, error)))
      native_proofs::install_manifests(path, error);
  }
  static Cd& shared() {
    static Cd cd;
    return cd;
  }
  static Cd& front_end() {
    static Cd cd(true);
    return cd;
  }
};

inline constexpr const char* kStage = "MONDE03.ETA";

// A stage of the CD in play mode; null with the reason in `error`.
inline Session open_stage(std::string& error, const Cd& cd = Cd::shared()) {
  return synthetic_menu::open_stage(cd.path, kStage, error);
}

// The legacy main menu of the CD (a front-end screen open).
inline Session open_menu(std::string& error) {
  const std::string mapping = "C:\\OSTVAR";
  char problem[512] = "";
  Session s(ov_bridge::live_create_menu_host_v1(Cd::shared().path.c_str(), 1,
                                                reinterpret_cast<const ov_bridge::u8*>(mapping.data()),
                                                static_cast<ov_bridge::u32>(mapping.size()), problem, sizeof problem),
            ov_bridge::live_free);
  if (s == nullptr) error = problem;
  return s;
}

// One window's saves over a session, on the manual threads; the save queue
// is manual unless another is given. The frame loop and the host count what
// the saves ask of them.
struct Window {
  ov_test::TempDir dir;
  TestHost main;
  ManualClock clock{500.0};
  ManualQueue queue{clock};
  ManualQueue save_queue{clock};
  ostvar::session::Session live{clock, queue};
  live_fakes::FrameLoop loop;
  ostvar::session::FrontEndRun front_end_run;  // the front end's
  live_fakes::Movies movies;                   // plugged in by the tests that need them
  std::unique_ptr<ostvar::saves::GameSaves> saves;
  int released = 0;
  int& changed = main.saves_changes;
  int& delivered = loop.deliveries;
  int& played = loop.plays;
  std::vector<std::pair<std::uint64_t, ostvar::session::CampaignSelection>>& shown = loop.loaded;

  explicit Window(ostvar::session::LiveQueue* other_save_queue = nullptr,
                  const ostvar::saves::GameSaves::Setup& setup = with_trace()) {
    live.set_save_folder((dir.path() / "Partidas").string());
    main.released = [this](bool) { ++released; };
    saves = std::make_unique<ostvar::saves::GameSaves>(
        live, main, loop, other_save_queue != nullptr ? *other_save_queue : save_queue, setup);
    saves->set_front_end_run(&front_end_run);
  }
  static ostvar::saves::GameSaves::Setup with_trace() {
    ostvar::saves::GameSaves::Setup setup;
    setup.menu_trace = true;
    return setup;
  }

  // Installs a session of the stage and runs `frames` + 1 advances (the
  // load phase first).
  void start_stage(int frames, const Cd& cd = Cd::shared()) {
    ASSERT_EQ(cd.error, "");
    std::string error;
    Session made = open_stage(error, cd);
    ASSERT_NE(made, nullptr) << error;
    live.adopt(made.release());
    advance(frames + 1);
  }
  void advance(int n) {
    for (int i = 0; i < n; ++i) ASSERT_TRUE(live.advance()) << live.status().message;
  }

  // Runs the live queue, the save queue and the main thread until all are idle.
  void settle() {
    while (queue.run() + save_queue.run() + main.run() != 0) {
    }
  }

  std::string path(const std::string& stem) const { return saves->path_of(stem); }

  ov_bridge::LiveStatus status() const {
    ov_bridge::LiveStatus st{};
    ov_bridge::live_status(live.bridge(), &st);
    return st;
  }
};

// Every file of a folder, by name.
inline std::vector<std::string> files_in(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace saves_fixture
