#include "Ostvar/session/serial_queue.hpp"

#include <pthread.h>

#include <algorithm>
#include <utility>

namespace ostvar::session {

namespace {

// Delays beyond a day are held as a day: the time point must not overflow.
constexpr double kLongestDelay = 86400.0;

}  // namespace

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)), thread_([this] { run(); }) {}

SerialQueue::~SerialQueue() {
  {
    std::lock_guard guard(lock_);
    ending_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void SerialQueue::post(std::function<void()> work) {
  {
    std::lock_guard guard(lock_);
    work_.push_back(std::move(work));
  }
  wake_.notify_one();
}

void SerialQueue::post_after(double seconds, std::function<void()> work) {
  if (!(seconds > 0)) {
    post(std::move(work));
    return;
  }
  const auto delay = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(std::min(seconds, kLongestDelay)));
  {
    std::lock_guard guard(lock_);
    later_.emplace(Due{std::chrono::steady_clock::now() + delay, posted_++}, std::move(work));
  }
  wake_.notify_one();
}

std::size_t SerialQueue::delayed() const {
  std::lock_guard guard(lock_);
  return later_.size();
}

void SerialQueue::run() {
  // The thread is named for the label's last part ("ostvar.native.live":
  // "live"), as a profiler or /proc/PID/task/TID/comm shows it.
  const std::string name = label_.substr(label_.find_last_of('.') + 1).substr(0, 15);
  pthread_setname_np(pthread_self(), name.c_str());
  for (;;) {
    std::function<void()> work;
    {
      std::unique_lock guard(lock_);
      for (;;) {
        // Delayed work that has come due joins the end of the line.
        const auto now = std::chrono::steady_clock::now();
        while (!later_.empty() && later_.begin()->first.first <= now) {
          work_.push_back(std::move(later_.begin()->second));
          later_.erase(later_.begin());
        }
        if (!work_.empty() || ending_) break;
        if (later_.empty()) {
          wake_.wait(guard);
        } else {
          wake_.wait_until(guard, later_.begin()->first.first);
        }
      }
      if (work_.empty()) return;
      work = std::move(work_.front());
      work_.pop_front();
    }
    work();
  }
}

}  // namespace ostvar::session
