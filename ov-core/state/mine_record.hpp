// The mine table: 4 bytes per mine 0..19 from memory_map::kMines: where a mine is and how much it holds.
#pragma once

#include <cstdint>

#include "state/record_field.hpp"

namespace ov_core::mine {

using record::Field;

inline constexpr std::uint32_t kSize = 4;

inline constexpr Field<u16> kCell{0};      // top-left cell of its 2 × 2 cells; 0 no mine
inline constexpr Field<u16> kCapacity{2};  // what the mine holds

static_assert(kCapacity.end() == kSize);

}  // namespace ov_core::mine
