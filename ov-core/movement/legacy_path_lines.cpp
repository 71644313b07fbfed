// Shortening of a contour route before a unit walks it: loops are cut where
// the route comes back next to a cell it already visited, and runs of cells
// become straight lines wherever the line is free for the unit.
#include <algorithm>

#include "movement/legacy_path.hpp"
#include "movement/legacy_path_internal.hpp"
#include "state/memory_map.hpp"

namespace ov_core::legacy_path {

using detail::cell_x;
using detail::cell_y;

namespace {

constexpr u32 kOptimiseAddress = 0x42E890;

// Neighbours or the same cell; each difference is taken modulo 256, so the
// first and the last column (and row) count as neighbours.
bool adjacent(u16 a, u16 b) noexcept {
  const u8 dx = static_cast<u8>(cell_x(b) - cell_x(a));
  const u8 dy = static_cast<u8>(cell_y(b) - cell_y(a));
  return (dx <= 1 || dx == 255) && (dy <= 1 || dy == 255);
}

// Loop cutting: from each cell, jump to the farthest later cell beside it.
std::size_t cut_loops(std::span<const u16> in, std::array<u16, Route::kMaxCells>& out) {
  const std::size_t k = in.size();
  std::size_t n = 0;
  std::size_t i = 0;
  while (i < k) {
    std::size_t back = 0;
    if (i + 2 < k) {
      for (std::size_t j = k - 1; j >= i + 2; --j) {
        if (adjacent(in[i], in[j])) {
          back = j;
          break;
        }
      }
    }
    out[n++] = in[i];
    if (back != 0) {
      out[n++] = in[back];
      i = back + 1;
    } else {
      i += 1;
    }
  }
  return n;
}

}  // namespace

Result<Line> line(MemoriaJogo& memory, const Context& c, u16 from, u16 to) {
  // Standing allies block every line, and keep blocking afterwards.
  OV_TRY(memory.set_u8(memory_map::kStandingAllies, 0));

  // The first cell toward the goal must be free.
  Line out;
  u8 e = direction(from, to, true);
  OV_ASSIGN(const u16 first, neighbor(memory, from, e));
  OV_ASSIGN(const bool first_free, passage(memory, c, first, e));
  if (!first_free) return out;

  // Each cell is tested with the direction by which the walk enters it.
  u16 cur = from;
  for (;;) {
    if (cur == to) {
      out.free = true;
      return out;
    }
    OV_ASSIGN(const bool cur_free, passage(memory, c, cur, e));
    if (!cur_free) return out;
    out.cells[out.size++] = cur;
    e = direction(cur, to, true);
    OV_ASSIGN(const u16 next, neighbor(memory, cur, e));
    if (next == kNoCell) return out;
    cur = next;
    if (out.size == out.cells.size()) {
      out.free = true;
      return out;
    }
  }
}

Result<Route> optimize(MemoriaJogo& memory, const Context& c, const Route& input) {
  // A route longer than the buffer is not handled.
  if (input.count() > Route::kMaxCells) return unported("OptimiseChemin count", kOptimiseAddress);
  const std::vector<u16> original = input.cells();

  std::array<u16, Route::kMaxCells> cut{};
  const std::size_t n = cut_loops(original, cut);

  // Line shortening. Cells of lines tried and not taken stay in the buffer
  // behind the count, as do the input's own cells.
  Route out = input;
  out.set_count(0);
  std::size_t d = 0;
  std::size_t e = 0;
  while (d < n) {
    bool taken = false;
    if (n > 1 && d + 1 < n - 1) {
      for (std::size_t j = n - 2; j >= d + 1; --j) {
        OV_ASSIGN(const Line l, line(memory, c, cut[d], cut[j]));
        if (e + l.size > Route::kMaxCells) return unported("OptimiseChemin buffer capacity", kOptimiseAddress);
        for (std::size_t i = 0; i < l.size; ++i) out.set_cell(e + 1 + i, l.cells[i]);
        if (l.free) {
          e += l.size;
          out.set_count(static_cast<u16>(e));
          d = j;
          taken = true;
          break;
        }
      }
    }
    if (taken) continue;
    if (e + 1 > Route::kMaxCells) return unported("OptimiseChemin buffer capacity", kOptimiseAddress);
    out.set_cell(e + 1, cut[d]);
    e += 1;
    out.set_count(static_cast<u16>(e));
    d += 1;
  }
  return out;
}

Result<u32> test_line(MemoriaJogo& memory, u16 unit, u16 from, u16 to, u32 output) {
  OV_ASSIGN(const Context c, context(memory, unit));
  OV_ASSIGN(const Line l, line(memory, c, from, to));
  if (l.size > 0) {
    Bytes cells(2 * l.size);
    for (std::size_t i = 0; i < l.size; ++i) le::put_u16(cells.data() + 2 * i, l.cells[i]);
    OV_TRY(memory.write(output, cells));
  }
  return l.free ? 1u : 0u;
}

}  // namespace ov_core::legacy_path
