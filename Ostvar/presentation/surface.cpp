/*
 * Reads the steady clock as fractional seconds, unaffected by wall-clock changes.
 */
#include "Ostvar/presentation/surface.hpp"

#include <chrono>

namespace ostvar::presentation {

double uptime_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace ostvar::presentation
