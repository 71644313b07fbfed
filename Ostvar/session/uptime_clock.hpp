// The live game's clock as the application reads it: the system's uptime in
// seconds (presentation::uptime_seconds) and the steady clock in nanoseconds.
#pragma once

#include <cstdint>

#include "Ostvar/session/threads.hpp"

namespace ostvar::session {

class UptimeClock final : public LiveClock {
 public:
  double uptime_seconds() override;
  std::uint64_t monotonic_ns() override;
};

}  // namespace ostvar::session
