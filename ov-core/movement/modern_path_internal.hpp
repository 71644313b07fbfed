// What the modern path finder's files share: the cell and unit-map word
// helpers, the costs and the walk of a search, and the passability of a
// cell for a mover, which the plain search (modern_path_search.cpp) and its
// fast path (modern_path_search_fast.cpp) both ask.
#pragma once

#include <algorithm>
#include <array>

#include "movement/legacy_path.hpp"
#include "movement/modern_path.hpp"
#include "services/core_routines.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/unit_record.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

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

// --- The search's costs and walk ----------------------------------------------------------

// The legacy movement step ("DeplaceEngin") hands units to this path finder;
// the refusals here report it.
inline constexpr u32 kMovementStep = memory_map::kDisplaceContinuation;
inline constexpr std::array<u8, 26> kFootprintClass = {1, 1, 1, 3, 1, 1, 1, 1, 1, 1, 1, 2, 2,
                                                       2, 2, 2, 3, 1, 1, 1, 1, 1, 1, 1, 3, 3};
// The terrain class whose cells test collision bit 0 only.
inline constexpr u8 kSpecialClass = 0xFD;
inline constexpr u32 kAlliedExtra = 40;
inline constexpr u32 kStepCost = 10;
inline constexpr u32 kTurnCost = 1;
using memory_map::kLastUnitAddress;

// Directions in the order the neighbours are walked (W, NW, N, NE, E, SE, S,
// SW), with their steps; a node records the one it was entered by as its place
// in this walk.
struct Direction {
  i32 dx;
  i32 dy;
};
inline constexpr std::array<Direction, 8> kDirections = {
    {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}}};

constexpr bool four_cells(u8 footprint) noexcept { return footprint == 2 || footprint == 3; }

// The cell step of each direction of the walk of the neighbours: a cell's
// parent is its own cell less the step of its arrival.
inline constexpr std::array<u16, 8> kCellSteps = [] {
  std::array<u16, 8> out{};
  for (std::size_t d = 0; d < kDirections.size(); ++d)
    out[d] = static_cast<u16>(kDirections[d].dx + 256 * kDirections[d].dy);
  return out;
}();

// --- Passability ---------------------------------------------------------------------------

// Whether a mover may enter a cell, and at what extra cost.
struct Passability {
  bool passable = false;
  u32 extra = 0;  // kAlliedExtra when the cell holds an allied standing unit
};

// The passability of cell `c` for `mover`, standing on one cell or, with
// `kFour`, on the cell and its W, NW and N neighbours (none of which may lie
// off the map's first row or column). A footprint cell is taken when its
// collision byte shares a bit with the mover's (terrain class 0xFD tests bit
// 0 only); a taken cell is passed when the unit the unit map shows there is
// the mover, or moves, or stands allied (at an extra cost), or is one a
// carrier or a type-15 vehicle drives over. `cells` reads the layers:
// collision(c), terrain(c) and unit(c).
template <bool kFour, class Cells>
Result<Passability> passability(const MemoriaJogo& m, const Mover& mover, const Cells& cells, u16 c) {
  if (kFour && (cell_x(c) == 0 || cell_y(c) == 0)) return Passability{false, 0};
  const std::array<u16, 4> footprint = {c, static_cast<u16>(c - 1), static_cast<u16>(c - 257),
                                        static_cast<u16>(c - 256)};
  const std::size_t n = kFour ? 4 : 1;
  u32 extra = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const u16 f = footprint[k];
    OV_ASSIGN(const u8 o, cells.collision(f));
    OV_ASSIGN(const u8 t, cells.terrain(f));
    const u32 both = static_cast<u32>(o) & mover.collision;
    const bool taken = t == kSpecialClass ? (both & 1u) != 0 : both != 0;
    if (!taken) continue;
    OV_ASSIGN(const u16 w, cells.unit(f));
    if (!shows_unit(w)) return Passability{false, 0};
    const u32 other = unit_of(w);
    if (other == mover.unit) continue;
    OV_ASSIGN(const u32 record, core_routines::unit(m, other));
    OV_ASSIGN(const bool still, stationary(m, record));
    if (!still) continue;
    OV_ASSIGN(const u8 owner, m.get(record, unit::kOwner));
    OV_ASSIGN(const bool friendly, legacy_path::allied(m, mover.owner, owner));
    if (friendly) {
      extra = kAlliedExtra;
      continue;
    }
    // Unit types a carrier or a type-15 vehicle drives over: 0, 1, 2, 4 to
    // 10, 18, 19, 22.
    if (has_turret(mover.type)) {
      OV_ASSIGN(const u8 type, m.get(record, unit::kType));
      if (type < 32 && ((legacy_path::kCrushableTypes >> type) & 1u) != 0) continue;
    }
    return Passability{false, 0};
  }
  return Passability{true, extra};
}

}  // namespace ov_core::modern_path::detail
