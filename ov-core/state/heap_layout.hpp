// The start-up heap of the memory image: the blocks ProgInit makes lie one
// after another from its start, each on a boundary of its granule.
#pragma once

#include <cstdint>

namespace ov_core::heap_layout {

inline constexpr std::uint32_t kStart = 0x40000000;
inline constexpr std::uint32_t kGranule = 0x1000;

}  // namespace ov_core::heap_layout
