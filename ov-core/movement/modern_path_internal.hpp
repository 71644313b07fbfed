// What the modern path finder's files share: the cell and unit-map word
// helpers.
#pragma once

#include <algorithm>

#include "util/bytes.hpp"

namespace ov_core::modern_path::detail {

inline constexpr u32 kRouteMax = 255;

constexpr u32 cell_x(u16 c) noexcept { return c & 0xFFu; }
constexpr u32 cell_y(u16 c) noexcept { return static_cast<u32>(c) >> 8; }
// A unit-map word that shows a unit, and the unit it shows.
constexpr bool shows_unit(u16 w) noexcept { return (w & 0xC000u) == 0x4000u; }
constexpr u16 unit_of(u16 w) noexcept { return static_cast<u16>((w >> 3) & 0x7FFu); }

inline u32 chebyshev(u16 a, u16 b) noexcept {
  const u32 dx = cell_x(a) > cell_x(b) ? cell_x(a) - cell_x(b) : cell_x(b) - cell_x(a);
  const u32 dy = cell_y(a) > cell_y(b) ? cell_y(a) - cell_y(b) : cell_y(b) - cell_y(a);
  return std::max(dx, dy);
}

}  // namespace ov_core::modern_path::detail
