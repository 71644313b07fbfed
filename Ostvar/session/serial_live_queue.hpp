// The live queue of the application: the serial queue "ostvar.native.live"
// on a thread of its own. Delayed work waits on the queue's clock (the
// system uptime, presentation::uptime_seconds) without holding the queue.
#pragma once

#include <functional>

#include "Ostvar/session/serial_queue.hpp"
#include "Ostvar/session/threads.hpp"

namespace ostvar::session {

inline constexpr const char* kLiveQueueLabel = "ostvar.native.live";

class SerialLiveQueue final : public LiveQueue {
 public:
  SerialLiveQueue() : queue_(kLiveQueueLabel) {}
  void post(std::function<void()> work) override;
  void post_after(double seconds, std::function<void()> work) override;
  SerialQueue& queue() { return queue_; }

 private:
  SerialQueue queue_;
};

}  // namespace ostvar::session
