/*
 * Runs posted work on one thread, with the deque and the ending flag guarded by one lock.
 */
#include "Ostvar/display/serial_queue.hpp"

#include <utility>

namespace ostvar::display {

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

void SerialQueue::run() {
  for (;;) {
    std::function<void()> work;
    {
      std::unique_lock guard(lock_);
      wake_.wait(guard, [this] { return ending_ || !work_.empty(); });
      // Tests the work, not ending_, so that pieces still queued at destruction run first.
      if (work_.empty()) return;
      work = std::move(work_.front());
      work_.pop_front();
    }
    // Runs outside the lock, so work may itself post.
    work();
  }
}

}  // namespace ostvar::display
