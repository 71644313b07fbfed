// The threads and the clock of a live game stepped by its caller instead of
// by the system: a main thread whose posts wait until the caller runs them
// (a wait runs the work at once, the caller's thread standing for both
// threads), a clock that moves only when it is set, and a serial queue whose
// delayed work joins it once the clock has reached its time. The tools run
// the game window's loop on them frame by frame (stepped_game.hpp), the tests
// step it by hand. The main thread and the queue may be posted to from
// another thread (the save queue runs on a thread of its own).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

#include "Ostvar/session/host.hpp"
#include "Ostvar/session/threads.hpp"

namespace ostvar::session {

// A host that presents nothing, on the caller's thread.
class SteppedMain : public Host {
 public:
  void post(std::function<void()> work) override;
  void run_and_wait(std::function<void()> work) override;
  // Runs the posts, those they post included; how many ran.
  int run();
  std::size_t pending();
  // How many waits ran.
  int waits() const { return waits_.load(); }

 private:
  std::mutex lock_;
  std::deque<std::function<void()>> posts_;
  std::atomic<int> waits_{0};
};

class SteppedClock final : public LiveClock {
 public:
  explicit SteppedClock(double start = 1000.0) : now(start) {}
  double uptime_seconds() override { return now; }
  std::uint64_t monotonic_ns() override { return static_cast<std::uint64_t>(now * 1e9); }
  // The time in seconds; it moves only when set. The caller's thread sets it
  // while the save queue's thread may read it.
  std::atomic<double> now;
};

class SteppedQueue final : public LiveQueue {
 public:
  explicit SteppedQueue(SteppedClock& clock) : clock_(clock) {}
  void post(std::function<void()> work) override;
  void post_after(double seconds, std::function<void()> work) override;
  // Runs what is due, what that posts included, up to `limit` pieces; how many ran.
  int run(int limit = 1000000);
  // Lets `seconds` pass on the clock in steps of 10 ms, running what falls due.
  void pass(double seconds);
  std::size_t ready();
  std::size_t delayed();
  // Work waiting, ready or delayed.
  std::size_t waiting() { return ready() + delayed(); }
  // When the next delayed work is due (0 without any).
  double next_due();

 private:
  SteppedClock& clock_;
  std::mutex lock_;
  std::deque<std::function<void()>> now_;
  std::multimap<double, std::function<void()>> later_;
};

}  // namespace ostvar::session
