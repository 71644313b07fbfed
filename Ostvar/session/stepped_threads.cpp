/*
 * Runs posted work only when the caller asks, in place of system threads. Each run loop takes one
 * piece under the lock and calls it with the lock released, so the work may itself post to the
 * same object. Delayed work waits in a map sorted by due time and joins the end of the ready queue
 * when a run finds that the clock has reached it.
 */
#include "Ostvar/session/stepped_threads.hpp"

#include <algorithm>
#include <utility>

namespace ostvar::session {

void SteppedMain::post(std::function<void()> work) {
  const std::lock_guard<std::mutex> hold(lock_);
  posts_.push_back(std::move(work));
}

void SteppedMain::run_and_wait(std::function<void()> work) {
  ++waits_;
  work();
}

int SteppedMain::run() {
  int n = 0;
  for (;;) {
    std::function<void()> work;
    {
      const std::lock_guard<std::mutex> hold(lock_);
      if (posts_.empty()) return n;
      work = std::move(posts_.front());
      posts_.pop_front();
    }
    work();
    ++n;
  }
}

std::size_t SteppedMain::pending() {
  const std::lock_guard<std::mutex> hold(lock_);
  return posts_.size();
}

void SteppedQueue::post(std::function<void()> work) {
  const std::lock_guard<std::mutex> hold(lock_);
  now_.push_back(std::move(work));
}

void SteppedQueue::post_after(double seconds, std::function<void()> work) {
  const std::lock_guard<std::mutex> hold(lock_);
  later_.emplace(clock_.now + seconds, std::move(work));
}

int SteppedQueue::run(int limit) {
  int n = 0;
  for (; n < limit; ++n) {
    std::function<void()> work;
    {
      const std::lock_guard<std::mutex> hold(lock_);
      // Pieces due at the same time keep their posting order, since a multimap adds an equal key
      // behind those it holds.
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

void SteppedQueue::pass(double seconds) {
  const double end = clock_.now + seconds;
  while (clock_.now < end) {
    // The clock moves before the run, and min keeps the last step from overshooting: pass(0.025)
    // runs after 0.01, 0.02 and 0.025 seconds.
    clock_.now = std::min(end, clock_.now + 0.01);
    run();
  }
}

std::size_t SteppedQueue::ready() {
  const std::lock_guard<std::mutex> hold(lock_);
  return now_.size();
}

std::size_t SteppedQueue::delayed() {
  const std::lock_guard<std::mutex> hold(lock_);
  return later_.size();
}

double SteppedQueue::next_due() {
  const std::lock_guard<std::mutex> hold(lock_);
  return later_.empty() ? 0 : later_.begin()->first;
}

}  // namespace ostvar::session
