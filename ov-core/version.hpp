// The engine's version.
#pragma once

namespace ov_core {
inline constexpr const char* kVersion = "0.1.0";
}
