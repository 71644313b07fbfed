// Small readers shared by the path finder's source files.
#pragma once

#include "movement/legacy_path.hpp"

namespace ov_core::legacy_path::detail {

constexpr u32 cell_x(u16 cell) noexcept { return cell & 0xFFu; }
constexpr u32 cell_y(u16 cell) noexcept { return static_cast<u32>(cell) >> 8; }

struct MapSize {
  u32 width = 0;
  u32 height = 0;
};
Result<MapSize> map_size(const MemoriaJogo& memory);

// The unit-map word of a cell.
Result<u16> unit_word(const MemoriaJogo& memory, u16 cell);
// The address of unit record `unit`.
Result<u32> unit_record(const MemoriaJogo& memory, u32 unit);

constexpr bool is_unit_marker(u16 w) noexcept { return (w & 0xC000u) == 0x4000u; }

}  // namespace ov_core::legacy_path::detail
