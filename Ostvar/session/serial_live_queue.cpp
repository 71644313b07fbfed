/*
 * Hands immediate and delayed work on to the SerialQueue it owns, moving each callable in.
 */
#include "Ostvar/session/serial_live_queue.hpp"

#include <utility>

namespace ostvar::session {

void SerialLiveQueue::post(std::function<void()> work) { queue_.post(std::move(work)); }

void SerialLiveQueue::post_after(double seconds, std::function<void()> work) {
  queue_.post_after(seconds, std::move(work));
}

}  // namespace ostvar::session
