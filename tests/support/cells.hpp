// The map's cells as the game numbers them: x + 256 × y, in 16 bits.
#pragma once

#include "util/bytes.hpp"

namespace ov_test {

constexpr ov_core::u16 cell(ov_core::u32 x, ov_core::u32 y) { return static_cast<ov_core::u16>(x + 256 * y); }

}  // namespace ov_test
