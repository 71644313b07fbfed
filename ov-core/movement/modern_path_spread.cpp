// The spread of a group move order's destinations over free cells round the target.
#include <algorithm>
#include <array>
#include <deque>
#include <tuple>

#include "movement/legacy_path.hpp"
#include "movement/modern_path.hpp"
#include "movement/modern_path_internal.hpp"
#include "services/core_routines.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/selection_list_record.hpp"
#include "state/unit_record.hpp"

namespace ov_core::modern_path {

using namespace detail;

namespace {

namespace addr {
using memory_map::kMapHeight;
using memory_map::kMapWidth;
using memory_map::kSelectionLists;
using memory_map::kUnitMap;
constexpr u32 kSelectionMax = 255;  // entries the 512-byte list can hold
}  // namespace addr

constexpr u32 kWideFactor = 16;  // cells gathered per unit when a 2 × 2 unit is in the group

struct Candidate {
  u8 single = 1;  // 0 for a 2 × 2 unit, which goes first
  u32 distance = 0;
  u32 unit = 0;
  bool operator<(const Candidate& o) const noexcept {
    return std::tie(single, distance, unit) < std::tie(o.single, o.distance, o.unit);
  }
};

}  // namespace

Result<u16> grid16(const MemoriaJogo& memory, u16 cell) {
  OV_ASSIGN(const u32 base, memory.u32(memory_map::kUnitMap));
  return memory.u16(base + 2u * cell);
}

Result<bool> mask_cell(const MemoriaJogo& memory, u16 cell) { return legacy_path::mask_cell(memory, cell, 1); }

Result<bool> goal_free(const MemoriaJogo& memory, u16 cell, std::span<const u32> group) {
  OV_ASSIGN(const u16 e, grid16(memory, cell));
  // A unit stands there: a group member or a moving unit makes way.
  if (shows_unit(e)) {
    const u32 k = unit_of(e);
    if (std::find(group.begin(), group.end(), k) != group.end()) return true;
    OV_ASSIGN(const u32 record, core_routines::unit(memory, k));
    OV_ASSIGN(const bool still, stationary(memory, record));
    return !still;
  }
  // Otherwise the cell must be free on the ground.
  OV_ASSIGN(const bool taken, mask_cell(memory, cell));
  return !taken;
}

Status spread(MemoriaJogo& memory, u8 player, u16 target) {
  // The player's selection.
  const u32 list = memory_map::kSelectionLists + selection_list::kSize * player;
  OV_ASSIGN(const u16 raw_count, memory.get(list, selection_list::kCount));
  if (raw_count == 0) return {};
  // The list holds at most 255 entries; a larger count would read the next player's list.
  const u32 count = std::min<u32>(raw_count, addr::kSelectionMax);

  // Candidates: the units of this order still heading for the target on the ground.
  std::vector<Candidate> candidates;
  for (u32 i = 0; i < count; ++i) {
    OV_ASSIGN(const u16 unit, memory.get(list, selection_list::kUnits, i));
    OV_ASSIGN(const u32 r, core_routines::unit(memory, unit));
    OV_ASSIGN(const u8 state, memory.get(r, unit::kState));
    if (state != to_u8(UnitState::Moving)) continue;
    OV_ASSIGN(const u8 on_map, memory.get(r, unit::kPlaced));
    if (on_map == 0) continue;
    OV_ASSIGN(const u8 owner, memory.get(r, unit::kOwner));
    if (owner != player) continue;
    OV_ASSIGN(const u16 destination, memory.get(r, unit::kDestination));
    if (destination != target) continue;
    OV_ASSIGN(const Mover m, mover(memory, unit));
    if (m.collision != 1) continue;
    if (std::any_of(candidates.begin(), candidates.end(), [unit](const Candidate& c) { return c.unit == unit; })) {
      continue;
    }
    OV_ASSIGN(const u16 cell, memory.get(r, unit::kCell));
    candidates.push_back({static_cast<u8>(m.footprint == 1 ? 1 : 0), chebyshev(cell, target), unit});
  }

  // A lone unit needs no spreading; large units go first, then the nearest.
  if (candidates.size() < 2) return {};
  std::sort(candidates.begin(), candidates.end());

  // A target off the map spreads no one.
  OV_ASSIGN(const u16 width, memory.u16(memory_map::kMapWidth));
  OV_ASSIGN(const u16 height, memory.u16(memory_map::kMapHeight));
  if (cell_x(target) >= width || cell_y(target) >= height) return {};
  const auto dense = [width](u16 c) { return cell_y(c) * width + cell_x(c); };

  // How many free cells to look for: more when a large unit is among them.
  std::vector<u32> group;
  group.reserve(candidates.size());
  for (const Candidate& c : candidates) group.push_back(c.unit);
  const u32 n = static_cast<u32>(candidates.size());
  const bool any_wide =
      std::any_of(candidates.begin(), candidates.end(), [](const Candidate& c) { return c.single == 0; });
  const u32 limit = any_wide ? kWideFactor * n : n;

  // Breadth-first walk from the target.
  const std::size_t cells = static_cast<std::size_t>(width) * height;
  std::vector<bool> visited(cells, false);
  visited[dense(target)] = true;
  std::deque<u16> queue = {target};
  std::vector<u16> found;
  while (!queue.empty()) {
    if (found.size() >= limit) break;
    const u16 s = queue.front();
    queue.pop_front();
    OV_ASSIGN(const bool taken, mask_cell(memory, s));
    bool open = !taken || s == target;
    if (!open) {
      OV_ASSIGN(const u16 e, grid16(memory, s));
      open = shows_unit(e);
    }
    if (!open) continue;
    OV_ASSIGN(const bool free, goal_free(memory, s, group));
    if (free) found.push_back(s);
    for (u32 code = 1; code <= 15; code += 2) {
      OV_ASSIGN(const u16 next, legacy_path::neighbor(memory, s, code));
      if (next == kNoCell || visited[dense(next)]) continue;
      visited[dense(next)] = true;
      queue.push_back(next);
    }
  }

  // Assignment in candidate order.
  std::vector<bool> given(cells, false);
  for (const Candidate& c : candidates) {
    u16 chosen = kNoCell;
    for (const u16 v : found) {
      if (c.single == 1) {
        if (given[dense(v)]) continue;
        chosen = v;
        break;
      }
      if (cell_x(v) == 0 || cell_y(v) == 0) continue;
      const std::array<u16, 4> four = {v, static_cast<u16>(v - 1), static_cast<u16>(v - 257),
                                       static_cast<u16>(v - 256)};
      bool fits = true;
      for (const u16 f : four) {
        if (given[dense(f)]) {
          fits = false;
          break;
        }
        OV_ASSIGN(const bool free, goal_free(memory, f, group));
        if (!free) {
          fits = false;
          break;
        }
      }
      if (!fits) continue;
      for (const u16 f : four) given[dense(f)] = true;
      chosen = v;
      break;
    }
    if (chosen == kNoCell) continue;  // no cell fits: the unit keeps the target
    if (c.single == 1) given[dense(chosen)] = true;
    OV_ASSIGN(const u32 r, core_routines::unit(memory, c.unit));
    OV_TRY(memory.put(r, unit::kDestination, chosen));
  }
  return {};
}

}  // namespace ov_core::modern_path
