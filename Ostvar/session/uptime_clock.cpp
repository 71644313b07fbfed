/*
 * Forwards the seconds to the presentation layer and takes the nanoseconds from
 * std::chrono::steady_clock, whose epoch is unspecified, so only differences between its readings
 * have a meaning.
 */
#include "Ostvar/session/uptime_clock.hpp"

#include <chrono>

#include "Ostvar/presentation/surface.hpp"

namespace ostvar::session {

double UptimeClock::uptime_seconds() { return presentation::uptime_seconds(); }

std::uint64_t UptimeClock::monotonic_ns() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

}  // namespace ostvar::session
