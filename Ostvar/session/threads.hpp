// The two things a live session runs on besides the main thread: the clock
// it reads and the serial live queue every call into it runs on. The
// application gives the system's (uptime_clock.hpp, serial_live_queue.hpp);
// the tests give their own.
#pragma once

#include <cstdint>
#include <functional>

namespace ostvar::session {

// Time as the live game reads it: the system uptime in seconds and a
// monotonic count of nanoseconds.
class LiveClock {
 public:
  virtual ~LiveClock() = default;
  virtual double uptime_seconds() = 0;
  virtual std::uint64_t monotonic_ns() = 0;
};

// A serial queue: the live queue, where every call into the session runs,
// and the save queue, where saved games are written.
class LiveQueue {
 public:
  virtual ~LiveQueue() = default;
  virtual void post(std::function<void()> work) = 0;
  // Runs `work` once `seconds` have passed on the queue's clock.
  virtual void post_after(double seconds, std::function<void()> work) = 0;
};

}  // namespace ostvar::session
