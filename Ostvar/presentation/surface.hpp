// The game's picture as the engine hands it over: 800 x 600 palette indices,
// rows top first, and a palette of 256 RGB triples with components 0 to 255.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace ostvar::presentation {

inline constexpr int kSurfaceWidth = 800;
inline constexpr int kSurfaceHeight = 600;
inline constexpr std::size_t kSurfaceBytes = 800 * 600;
inline constexpr std::size_t kPaletteBytes = 768;

using SurfaceView = std::span<const std::uint8_t, kSurfaceBytes>;
using PaletteView = std::span<const std::uint8_t, kPaletteBytes>;

// A monotonic clock in seconds (the system uptime in the application; tests
// pass their own).
using Clock = std::function<double()>;
// The application's monotonic clock.
double uptime_seconds();

}  // namespace ostvar::presentation
