// The panel's digit sprites, shared by the resource counters, the cost row
// and the action icons' counts, and the plain paste they are drawn with.
#pragma once

#include "render/render.hpp"
#include "util/bytes.hpp"

namespace ov_core::render::panel {

inline constexpr u32 kBlankDigit = 10785;
// Digit d (0 to 9); its rolling form is the next sprite.
constexpr u32 digit(u32 d) { return 10786 + 2 * d; }

// A panel sprite pasted as it is: not clipped, in no player's colours.
inline Status paste(Context& c, i32 x, i32 y, u32 sprite) { return c.bob(x, y, sprite, 0, 0, 0); }

}  // namespace ov_core::render::panel
