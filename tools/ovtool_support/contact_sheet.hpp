// Contact sheets: pictures made of equal cells, each a window of the 800 x 600
// game surface, and sheets of cells of their own sizes laid out in rows.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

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
      const std::size_t from = static_cast<std::size_t>(top + y) * 800 + static_cast<std::size_t>(left + x);
      sheet[at] = edge ? 0 : (drawn ? surface[from] : fill);
    }
  }
}

// A cell of a sheet laid out in rows: its top-left pixel and the size drawn.
struct SheetCell {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Lays cells of the given sizes out left to right, in rows of a sheet `width`
// pixels wide with `gap` pixels around each cell. A cell is drawn at most
// `width` - 2 x `gap` wide and `max_cell_height` tall; the cells that would
// take the sheet past `max_height` pixels are left out. The sheet's height is
// returned in `height`.
struct SheetSize {
  int width = 0;
  int height = 0;
};
inline std::vector<SheetCell> lay_out_sheet(std::span<const SheetSize> sizes, int width, int gap, int max_cell_height,
                                            int max_height, int& height) {
  std::vector<SheetCell> cells;
  int x = gap;
  int y = gap;
  int row_height = 0;
  for (const SheetSize& size : sizes) {
    const int w = std::clamp(size.width, 0, width - 2 * gap);
    const int h = std::clamp(size.height, 0, max_cell_height);
    int cx = x;
    int cy = y;
    int next_row = row_height;
    if (cx + w + gap > width) {
      cx = gap;
      cy = y + row_height + gap;
      next_row = 0;
    }
    next_row = std::max(next_row, h);
    if (cy + next_row + gap > max_height) break;
    cells.push_back({cx, cy, w, h});
    x = cx + w + gap;
    y = cy;
    row_height = next_row;
  }
  height = y + row_height + gap;
  return cells;
}

}  // namespace ovtool
