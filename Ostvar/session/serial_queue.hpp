// A serial work queue on a thread of its own: work runs in the order it was
// posted, one piece at a time. Delayed work waits on the queue's own timed
// wait, never inside the work it runs, so it holds nothing up: once due it runs
// after what was posted before it became due. Destroying the queue runs what
// was already posted for now, drops delayed work not yet due, then ends the
// thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace ostvar::session {

class SerialQueue {
 public:
  explicit SerialQueue(std::string label);
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  void post(std::function<void()> work);
  // Runs `work` once `seconds` have passed on the steady clock (the clock of
  // uptime_seconds); 0, negative or not a number: as post.
  void post_after(double seconds, std::function<void()> work);
  const std::string& label() const { return label_; }
  // Delayed work not yet run.
  std::size_t delayed() const;

 private:
  using Due = std::pair<std::chrono::steady_clock::time_point, std::uint64_t>;
  void run();

  std::string label_;
  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> work_;
  std::map<Due, std::function<void()>> later_;  // by due time, then posting order
  std::uint64_t posted_ = 0;
  bool ending_ = false;
  std::thread thread_;
};

}  // namespace ostvar::session
