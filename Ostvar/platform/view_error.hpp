// A failure of the game view, named after what failed ("OpenGLUnavailable",
// "OpenGLReadbackPixelMismatch" ...) with a code (1 unless stated) and a text
// for the player or the log.
#pragma once

#include <cstdint>
#include <string>

namespace ostvar::platform {

struct ViewError {
  std::string domain;
  std::int64_t code = 1;
  std::string description;
};

}  // namespace ostvar::platform
