// The modern path finder's rule: the search read top to bottom (a best-first
// search over the map's cells, the open list ordered by key and, among equal
// keys, by the order cells were put in), then for one unit the mover, whether
// a unit stands still, its route stored, and the plan that searches, stores
// and follows. The search's fast path is modern_path_search_fast.cpp; a
// change to the rule is made here first.
#include "movement/modern_path.hpp"

#include <algorithm>
#include <queue>
#include <tuple>
#include <vector>

#include "movement/legacy_path.hpp"
#include "movement/modern_path_internal.hpp"
#include "services/core_routines.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/unit_record.hpp"

namespace ov_core::modern_path {

using namespace detail;

// --- Search ----------------------------------------------------------------------------------

namespace {

// The map layers as the search reads them: each cell's byte or word through
// the image, at the addresses the layers' pointers held when it began.
struct MapReads {
  const MemoriaJogo& m;
  u32 collision_base = 0;
  u32 class_base = 0;
  u32 unit_base = 0;
  Result<u8> collision(u16 c) const { return m.u8(collision_base + c); }
  Result<u8> terrain(u16 c) const { return m.u8(class_base + c); }
  Result<u16> unit(u16 c) const { return m.u16(unit_base + 2u * c); }
};

// What the search knows of a cell.
struct CellState {
  bool reached = false;                    // cost and arrival hold
  bool closed = false;                     // expanded
  u32 cost = 0;                            // of the way in, without the cell's own allied extra
  u8 arrival = 0;                          // the direction the cell was entered by (kDirections)
  std::optional<Passability> passability;  // tested once, when first needed
};

// An open list entry: taken out by lowest key, f × 256 + h (f the way's cost
// with the cell's allied extra and ten times h, h the cell's distance to the
// goal), and among equal keys in the order put in.
using Entry = std::tuple<u64, u64, u16>;  // key, order put in, cell

template <bool kFour>
Result<Plan> search_plain_as(const MemoriaJogo& memory, const Mover& mover, u16 start, u16 goal, u16 width,
                             u16 height) {
  Plan plan;
  plan.end = start;
  const auto on_map = [width, height](u16 c) { return c != kNoCell && cell_x(c) < width && cell_y(c) < height; };
  // A start off the map has nothing to search.
  if (!on_map(start)) return plan;
  MapReads reads{memory};
  OV_ASSIGN(reads.collision_base, memory.u32(memory_map::kCollisionMap));
  OV_ASSIGN(reads.class_base, memory.u32(memory_map::kClassMap));
  OV_ASSIGN(reads.unit_base, memory.u32(memory_map::kUnitMap));
  // The cells a search may enter: the map's, up to 256 columns and rows.
  const u32 columns = std::min<u32>(width, 256);
  const u32 rows = std::min<u32>(height, 256);

  std::vector<CellState> cells(0x10000);
  const auto tested = [&](u16 c) -> Result<Passability> {
    CellState& cs = cells[c];
    if (!cs.passability) {
      OV_ASSIGN(cs.passability, passability<kFour>(memory, mover, reads, c));
    }
    return *cs.passability;
  };
  const auto key = [goal](u32 f, u16 c) {
    const u32 h = chebyshev(c, goal);
    return (static_cast<u64>(f + kStepCost * h) << 8) | h;
  };
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
  u64 put_in = 0;

  // The start, at cost 0.
  cells[start].reached = true;
  open.emplace(key(0, start), put_in++, start);
  // A goal that cannot be entered at no extra cost is blocked; a goal off
  // the map can never be entered.
  bool goal_blocked = false;
  if (start != goal) {
    if (!on_map(goal)) {
      goal_blocked = true;
    } else {
      OV_ASSIGN(const Passability g, tested(goal));
      goal_blocked = !g.passable || g.extra != 0;
    }
  }

  // The closest cell reached so far: the nearest to the goal, then the
  // cheapest, then the lowest cell; the start to begin with.
  u16 best = start;
  u32 best_h = chebyshev(start, goal);
  u32 best_cost = 0;
  u32 processed = 0;
  while (!open.empty()) {
    const auto [k, order, c] = open.top();
    open.pop();
    // Next to a blocked goal nothing better can come once f passes the
    // closest cell's cost and a step.
    if (goal_blocked && best_h == 1 && (k >> 8) > u64{best_cost} + kStepCost) break;
    CellState& cs = cells[c];
    if (cs.closed) continue;
    cs.closed = true;
    const u32 extra = c == start ? 0 : cs.passability->extra;
    const u32 g = cs.cost + extra;
    if (c == start && start == goal) {
      ++processed;
      break;
    }
    // Reaching the goal at no extra cost ends the search.
    if (c == goal && extra == 0) {
      ++processed;
      best = goal;
      break;
    }
    // Closest cell so far; cells with an extra cost, and of terrain class
    // 0xFD, are not candidates.
    if (extra == 0) {
      OV_ASSIGN(const u8 kind, reads.terrain(c));
      const u32 d = chebyshev(c, goal);
      if (kind != kSpecialClass &&
          (d < best_h || (d == best_h && g < best_cost) || (d == best_h && g == best_cost && c < best))) {
        best = c;
        best_h = d;
        best_cost = g;
      }
    }
    // Expansion cap.
    if (processed == kExpansionCap) {
      processed = kExpansionCap + 1;
      break;
    }
    // The neighbours, W, NW, N, NE, E, SE, S, SW: a step costs ten, one more
    // when it turns from the way the cell was entered (no step from the
    // start turns); a cell is entered only more cheaply than before.
    for (std::size_t d = 0; d < kDirections.size(); ++d) {
      const i32 nx = static_cast<i32>(cell_x(c)) + kDirections[d].dx;
      const i32 ny = static_cast<i32>(cell_y(c)) + kDirections[d].dy;
      if (nx < 0 || ny < 0 || static_cast<u32>(nx) >= columns || static_cast<u32>(ny) >= rows) continue;
      const auto next = static_cast<u16>(nx + 256 * ny);
      if (next == kNoCell) continue;
      CellState& ns = cells[next];
      if (ns.closed) continue;
      const u32 turn = c != start && d != cs.arrival ? kTurnCost : 0;
      const u32 cost = g + kStepCost + turn;
      if (ns.reached && ns.cost <= cost) continue;
      OV_ASSIGN(const Passability p, tested(next));
      if (!p.passable) continue;
      ns.reached = true;
      ns.cost = cost;
      ns.arrival = static_cast<u8>(d);
      open.emplace(key(cost + p.extra, next), put_in++, next);
    }
    ++processed;
  }

  // The route back from the end cell.
  plan.end = best;
  plan.expanded = processed;
  for (u16 c = best; c != start;) {
    plan.route.push_back(c);
    c = static_cast<u16>(c - kCellSteps[cells[c].arrival]);
  }
  std::reverse(plan.route.begin(), plan.route.end());
  return plan;
}

}  // namespace

Result<Plan> search_plain(const MemoriaJogo& memory, const Mover& mover, u16 start, u16 goal) {
  OV_ASSIGN(const u16 width, memory.u16(memory_map::kMapWidth));
  OV_ASSIGN(const u16 height, memory.u16(memory_map::kMapHeight));
  if (four_cells(mover.footprint)) return search_plain_as<true>(memory, mover, start, goal, width, height);
  return search_plain_as<false>(memory, mover, start, goal, width, height);
}

Result<Plan> search(const MemoriaJogo& memory, const Mover& mover, u16 start, u16 goal) {
  if (memory.plain_rules()) return search_plain(memory, mover, start, goal);
  ScratchLease lease;
  if (!lease.held()) return unported("modern path search while another holds the thread's scratch", kMovementStep);
  return search_with(memory, mover, start, goal, lease.scratch());
}

// --- One unit ----------------------------------------------------------------------------------

Result<bool> stationary(const MemoriaJogo& memory, u32 record) {
  if (record > memory_map::kLastUnitAddress) return fail(EngineError::address_overflow());
  OV_ASSIGN(const u8 a, memory.get(record, unit::kOffsetX));
  if (a != 0) return false;
  OV_ASSIGN(const u8 b, memory.get(record, unit::kOffsetY));
  if (b != 0) return false;
  OV_ASSIGN(const u16 next, memory.get(record, unit::kNextCell));
  OV_ASSIGN(const u16 cell, memory.get(record, unit::kCell));
  return next == cell;
}

Result<Mover> mover(const MemoriaJogo& memory, u32 unit) {
  OV_ASSIGN(const u32 r, core_routines::unit(memory, unit));
  Mover out;
  out.unit = unit;
  OV_ASSIGN(out.type, memory.get(r, unit::kType));
  OV_ASSIGN(out.owner, memory.get(r, unit::kOwner));
  // The footprint table covers the unit types only.
  if (out.type >= kUnitTypeCount) return unported("modern path unit type outside the footprint table", kMovementStep);
  out.footprint = kFootprintClass[out.type];
  OV_ASSIGN(const u8 flying, memory.get(r, unit::kAltitude));
  out.collision = flying != 0 ? 2 : 1;
  return out;
}

Status write_route(MemoriaJogo& memory, u32 unit, std::span<const u16> route) {
  OV_ASSIGN(const u32 buffer, legacy_path::route(memory, unit));
  const std::size_t n = std::min<std::size_t>(route.size(), kRouteMax);
  Bytes bytes(2 * (n + 1));
  le::put_u16(bytes.data(), static_cast<u16>(n));
  for (std::size_t i = 0; i < n; ++i) le::put_u16(bytes.data() + 2 * (i + 1), route[n - 1 - i]);
  return memory.write(buffer, bytes);
}

Status plan(MemoriaJogo& memory, u16 unit) {
  OV_ASSIGN(const u32 r, core_routines::unit(memory, unit));
  // The step's budget is spent: ask again in a later step.
  if (memory.path_work() >= kWorkLimit) return memory.put(r, unit::kPathState, kPathRefused);
  // Search from the unit's cell to its destination.
  OV_ASSIGN(const Mover m, mover(memory, unit));
  OV_ASSIGN(const u16 start, memory.get(r, unit::kCell));
  OV_ASSIGN(const u16 goal, memory.get(r, unit::kDestination));
  OV_ASSIGN(const Plan p, search(memory, m, start, goal));
  // Every search costs at least the minimum charge.
  memory.set_path_work(memory.path_work() + std::max(p.expanded, kMinimumCharge));
  // No route: the unit settles where it is.
  if (p.route.empty()) return settle(memory, unit);
  // Head for the route's end and follow it.
  OV_TRY(memory.put(r, unit::kDestination, p.end));
  OV_TRY(write_route(memory, unit, p.route));
  OV_TRY(memory.put(r, unit::kPathState, kPathFollowing));
  return follow(memory, unit);
}

}  // namespace ov_core::modern_path
