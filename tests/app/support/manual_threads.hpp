// The threads and the clock the live game's tests run it with, all driven by
// the test: a main thread whose posts wait until the test runs them (a wait
// runs the work at once, the test's thread standing for both threads), a
// clock set by hand, and a serial queue whose delayed work joins it once the
// clock has reached its time. The main thread and the queue may be posted to
// from another thread (a save queue on a thread of its own).
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

#include "Ostvar/session/parts.hpp"

namespace manual_threads {

class FakeMain final : public ostvar::live::MainThread {
 public:
  void post(std::function<void()> work) override {
    std::lock_guard<std::mutex> hold(lock_);
    posts_.push_back(std::move(work));
  }
  void run_and_wait(std::function<void()> work) override {
    ++waits_;
    work();
  }
  // Runs the posts, those they post included; how many ran.
  int run() {
    int n = 0;
    for (;;) {
      std::function<void()> work;
      {
        std::lock_guard<std::mutex> hold(lock_);
        if (posts_.empty()) return n;
        work = std::move(posts_.front());
        posts_.pop_front();
      }
      work();
      ++n;
    }
  }
  std::size_t pending() {
    std::lock_guard<std::mutex> hold(lock_);
    return posts_.size();
  }
  int waits() const { return waits_; }

 private:
  std::mutex lock_;
  std::deque<std::function<void()>> posts_;
  int waits_ = 0;
};

class ManualClock final : public ostvar::live::LiveClock {
 public:
  explicit ManualClock(double start = 1000.0) : now(start) {}
  double uptime_seconds() override { return now; }
  std::uint64_t monotonic_ns() override { return static_cast<std::uint64_t>(now * 1e9); }
  double now;
};

class ManualQueue final : public ostvar::live::LiveQueue {
 public:
  explicit ManualQueue(ManualClock& clock) : clock_(clock) {}
  void post(std::function<void()> work) override {
    std::lock_guard<std::mutex> hold(lock_);
    now_.push_back(std::move(work));
  }
  void post_after(double seconds, std::function<void()> work) override {
    std::lock_guard<std::mutex> hold(lock_);
    later_.emplace(clock_.now + seconds, std::move(work));
  }
  // Runs what is due, what that posts included, up to `limit` pieces; how many ran.
  int run(int limit = 1000000) {
    int n = 0;
    for (; n < limit; ++n) {
      std::function<void()> work;
      {
        std::lock_guard<std::mutex> hold(lock_);
        while (!later_.empty() && later_.begin()->first <= clock_.now) {
          now_.push_back(std::move(later_.begin()->second));
          later_.erase(later_.begin());
        }
        if (now_.empty()) return n;
        work = std::move(now_.front());
        now_.pop_front();
      }
      work();
    }
    return n;
  }
  // Lets `seconds` pass on the clock in steps of 10 ms, running what falls due.
  void pass(double seconds) {
    const double end = clock_.now + seconds;
    while (clock_.now < end) {
      clock_.now = std::min(end, clock_.now + 0.01);
      run();
    }
  }
  std::size_t ready() {
    std::lock_guard<std::mutex> hold(lock_);
    return now_.size();
  }
  std::size_t delayed() {
    std::lock_guard<std::mutex> hold(lock_);
    return later_.size();
  }
  // Work waiting, ready or delayed.
  std::size_t waiting() { return ready() + delayed(); }
  // When the next delayed work is due (0 without any).
  double next_due() {
    std::lock_guard<std::mutex> hold(lock_);
    return later_.empty() ? 0 : later_.begin()->first;
  }

 private:
  ManualClock& clock_;
  std::mutex lock_;
  std::deque<std::function<void()>> now_;
  std::multimap<double, std::function<void()>> later_;
};

}  // namespace manual_threads
