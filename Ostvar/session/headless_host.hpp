// A host that presents nothing: the live game without a window, for the
// tools (ostvar-live-saves, `ovtool live`) and the benchmarks. The calling program's own
// thread stands for the main thread: work posted to it runs when the
// program turns the loop, and a wait from another thread blocks until the
// loop ran its work.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "Ostvar/session/host.hpp"
#include "Ostvar/session/threads.hpp"

namespace ostvar::session {

// The live queue of a tool that calls its session from its own thread and
// steps the frames itself (`ovtool live`): work posted runs at once, and
// delayed work too, as no time passes between the tool's frames but its own.
class CallingThreadQueue final : public LiveQueue {
 public:
  void post(std::function<void()> work) override { work(); }
  void post_after(double seconds, std::function<void()> work) override {
    (void)seconds;
    work();
  }
};

class HeadlessHost : public Host {
 public:
  void post(std::function<void()> work) override;
  void run_and_wait(std::function<void()> work) override;
  // Runs what is posted, waiting up to `wait` for something to come.
  void turn(std::chrono::milliseconds wait);
  // Drops what is posted and lets every wait go; nothing runs afterwards.
  void close();

  // The last stop reason delivered (none while the game goes on).
  const std::optional<std::string>& stopped() const { return stopped_; }
  void delivered(const Delivery& delivery) override;

 private:
  std::mutex lock_;
  std::condition_variable ready_;
  std::condition_variable done_;
  std::deque<std::function<void()>> posts_;
  bool closed_ = false;
  std::optional<std::string> stopped_;
};

}  // namespace ostvar::session
