// Contact sheets: pictures made of equal cells, each a window of the 800 x 600
// game surface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace ovtool {

// Copies the cell_width x cell_height window of the surface whose top-left
// pixel is (left, top) into cell (row, column) of a sheet `width` pixels wide.
// The cell's top row and left column are left 0 as grid lines; a cell whose
// drawing failed is filled with `fill` instead.
inline void copy_sheet_cell(std::span<std::uint8_t> sheet, int width, std::size_t row, std::size_t column,
                            int cell_width, int cell_height, std::span<const std::uint8_t> surface, int left, int top,
                            bool drawn, std::uint8_t fill) {
  const auto w = static_cast<std::size_t>(width);
  for (int y = 0; y < cell_height; ++y) {
    for (int x = 0; x < cell_width; ++x) {
      const std::size_t at = (row * static_cast<std::size_t>(cell_height) + static_cast<std::size_t>(y)) * w +
                             column * static_cast<std::size_t>(cell_width) + static_cast<std::size_t>(x);
      const bool edge = x == 0 || y == 0;
      sheet[at] = edge ? 0 : (drawn ? surface[static_cast<std::size_t>((top + y) * 800 + left + x)] : fill);
    }
  }
}

}  // namespace ovtool
