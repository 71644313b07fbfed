// The panel's digit sprites, shared by the resource counters, the cost row
// and the action icons' counts.
#pragma once

#include "util/bytes.hpp"

namespace ov_core::render::panel {

inline constexpr u32 kBlankDigit = 10785;
// Digit d (0 to 9); its rolling form is the next sprite.
constexpr u32 digit(u32 d) { return 10786 + 2 * d; }

}  // namespace ov_core::render::panel
