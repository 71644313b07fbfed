// Movement of a unit along the routes of the modern path finder: planning,
// stepping into the next cell, waiting for and shoving units in the way,
// backing off and settling.
#include <algorithm>
#include <array>
#include <vector>

#include "movement/legacy_path.hpp"
#include "movement/modern_path.hpp"
#include "movement/modern_path_internal.hpp"
#include "movement/unit_movement.hpp"
#include "services/core_routines.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/record_reader.hpp"
#include "state/unit_record.hpp"
#include "units/spawn.hpp"

namespace ov_core::modern_path {

using namespace detail;

namespace {

namespace addr {
using memory_map::kUnitMap;
}  // namespace addr

constexpr u8 kPathWaiting = 6;
constexpr u8 kAttempts = 0xC0;
constexpr u8 kReplan = 0x20;
constexpr u8 kCountdown = 0x1E;  // tested: a countdown of 1 has run down
constexpr u8 kShortWait = 2;
constexpr u32 kMaxBackOffs = 3;
constexpr u32 kChainLimit = 32;  // units a waiting chain walk visits at most

std::array<u16, 4> footprint_cells(u16 c) noexcept {
  return {c, static_cast<u16>(c - 1), static_cast<u16>(c - 257), static_cast<u16>(c - 256)};
}

// --- The movement code this module hands over to -----------------------------------------

// "CalculNextCase": the legacy per-step advance between and into cells.
Status next_case(MemoriaJogo& memory, u16 unit) {
  OV_TRY(unit_movement::next_case(memory, unit));
  return {};
}
// "EnginPeutPasser": whether the unit may enter the cell.
Result<bool> may_enter(MemoriaJogo& memory, u16 unit, u16 cell) {
  OV_ASSIGN(const unit_movement::Passage p, unit_movement::passage(memory, unit, cell));
  return p.passable;
}
// "ChercheIndiceEngin": the unit standing on the cell, 0xFFFF when none.
Result<u16> occupant(const MemoriaJogo& memory, u16 cell) { return unit_movement::occupant(memory, cell); }

// The route buffer's count and next cell (0xFFFF when the count is 0).
struct RouteHead {
  u32 buffer = 0;
  u16 count = 0;
  u16 next = kNoCell;
};

Result<RouteHead> route_head(const MemoriaJogo& memory, u16 unit) {
  RouteHead h;
  OV_ASSIGN(h.buffer, legacy_path::route(memory, unit));
  OV_ASSIGN(h.count, memory.u16(h.buffer));
  if (h.count != 0) {
    OV_ASSIGN(h.next, memory.u16(h.buffer + 2u * h.count));
  }
  return h;
}

// The wait that only lets the blocker pass: two calls, attempts kept.
Status short_wait(MemoriaJogo& memory, u32 r, u8 w) {
  OV_TRY(memory.put(r, unit::kTimer, static_cast<u8>((w & kAttempts) | kShortWait)));
  return memory.put(r, unit::kPathState, kPathWaiting);
}

// Follows the route when its next cell is adjacent, else plans afresh.
Status follow_or_plan(MemoriaJogo& memory, u16 unit, u16 cell, const RouteHead& h) {
  if (h.count != 0 && chebyshev(h.next, cell) == 1) return follow(memory, unit);
  return plan(memory, unit);
}

}  // namespace

Result<bool> handles(const MemoriaJogo& memory, u16 unit) {
  OV_ASSIGN(const u32 r, core_routines::unit(memory, unit));
  OV_ASSIGN(const u8 type, memory.get(r, unit::kType));
  return type < 26;
}

Status displace(MemoriaJogo& memory, u16 unit) {
  OV_ASSIGN(const u32 r, core_routines::unit(memory, unit));
  // The record's fields, read through one view before anything is written.
  u16 c = 0;
  u16 d = 0;
  u8 p = 0;
  u16 next = 0;
  {
    const record::Reader<unit::kSize> fields(memory, r);
    // Between cells: the legacy advance carries on.
    OV_ASSIGN(const u8 bx, fields.get(unit::kOffsetX));
    OV_ASSIGN(const u8 by, fields.get(unit::kOffsetY));
    if (bx != 0 || by != 0) return next_case(memory, unit);
    OV_ASSIGN(c, fields.get(unit::kCell));
    OV_ASSIGN(d, fields.get(unit::kDestination));
    OV_ASSIGN(p, fields.get(unit::kPathState));
    if (p == kPathFollowing) {
      OV_ASSIGN(next, fields.get(unit::kNextCell));
    }
  }
  // A step already chosen is taken first.
  if (p == kPathFollowing && next != c) OV_TRY(next_case(memory, unit));
  // Arrived.
  OV_ASSIGN(const RouteHead h, route_head(memory, unit));
  if (c == d) {
    OV_TRY(memory.set_u16(h.buffer, 0));
    return memory.put(r, unit::kPathState, 0);
  }
  // A refused plan is asked again. While the step's work is spent the plan
  // is refused once more, as plan() answers at once: nothing was written
  // since `r` was read, so the record is the one plan() would find.
  if (p == kPathRefused) {
    if (memory.path_work() >= kWorkLimit) return memory.put(r, unit::kPathState, kPathRefused);
    return plan(memory, unit);
  }
  // Follow the route, or plan afresh.
  if (p == kPathFollowing) return follow_or_plan(memory, unit, c, h);
  // Waiting.
  if (p == kPathWaiting) {
    OV_ASSIGN(const u8 w, memory.get(r, unit::kTimer));
    if ((w & kCountdown) != 0) return memory.put(r, unit::kTimer, static_cast<u8>(w - 1));
    OV_TRY(memory.put(r, unit::kTimer, static_cast<u8>(w & kAttempts)));
    if ((w & kReplan) != 0) return plan(memory, unit);
    return follow_or_plan(memory, unit, c, h);
  }
  // Idle away from the destination, or a state of the legacy path finder.
  OV_TRY(memory.put(r, unit::kTimer, 0));
  return plan(memory, unit);
}

Status follow(MemoriaJogo& memory, u16 unit) {
  OV_ASSIGN(const u32 r, core_routines::unit(memory, unit));
  OV_ASSIGN(const RouteHead h, route_head(memory, unit));
  OV_ASSIGN(const bool free, may_enter(memory, unit, h.next));
  // A free next cell: step into it.
  if (free) {
    OV_TRY(memory.put(r, unit::kTimer, 0));
    OV_TRY(memory.put(r, unit::kPathState, kPathFollowing));
    return next_case(memory, unit);
  }
  // Otherwise deal with what is in the way.
  return blocked(memory, unit, h.next);
}

Result<u16> blocker(const MemoriaJogo& memory, u16 unit, u16 cell) {
  OV_ASSIGN(const Mover m, mover(memory, unit));
  if (m.footprint == 1) return occupant(memory, cell);
  OV_ASSIGN(const u32 map, memory.u32(memory_map::kUnitMap));
  for (const u16 f : footprint_cells(cell)) {
    OV_ASSIGN(const u16 w, memory.u16(map + 2u * f));
    if (shows_unit(w) && unit_of(w) != unit) return unit_of(w);
  }
  return kNoCell;
}

Status blocked(MemoriaJogo& memory, u16 unit, u16 next) {
  OV_ASSIGN(const u32 r, core_routines::unit(memory, unit));
  OV_ASSIGN(const u16 c, memory.get(r, unit::kCell));
  OV_ASSIGN(const u16 d, memory.get(r, unit::kDestination));
  OV_ASSIGN(const u8 w, memory.get(r, unit::kTimer));
  const bool near = chebyshev(c, d) < 2;
  // Who stands in the next cell.
  OV_ASSIGN(const u16 b, blocker(memory, unit, next));
  if (b != kNoCell) {
    OV_ASSIGN(const u32 rb, core_routines::unit(memory, b));
    OV_ASSIGN(const bool still, stationary(memory, rb));
    // A moving blocker will be gone soon.
    if (!still) return short_wait(memory, r, w);
    OV_ASSIGN(const u16 b_cell, memory.get(rb, unit::kCell));
    OV_ASSIGN(const u16 b_destination, memory.get(rb, unit::kDestination));
    if (b_destination == b_cell) {
      // A parked blocker.
      if (near) return settle(memory, unit);
      OV_ASSIGN(const u8 owner, memory.get(r, unit::kOwner));
      OV_ASSIGN(const u8 b_owner, memory.get(rb, unit::kOwner));
      if (b_owner == owner) {
        OV_ASSIGN(const u8 b_state, memory.get(rb, unit::kState));
        if (b_state == to_u8(UnitState::Idle)) OV_TRY(shove(memory, unit, b));
      }
    } else {
      // A blocker that stands still but has somewhere to go.
      OV_ASSIGN(const bool mutual, waits_for(memory, b, unit));
      if (!mutual) return short_wait(memory, r, w);
      if (near) return settle(memory, unit);
    }
  }
  // Back off, longer each time; the fourth time the unit stops.
  const u32 k = static_cast<u32>(w) >> 6;
  if (k == kMaxBackOffs) return settle(memory, unit);
  const u32 wait = (((w & kAttempts) + 0x60u) | (4u << k)) & 0xFFu;
  OV_TRY(memory.put(r, unit::kTimer, static_cast<u8>(wait)));
  return memory.put(r, unit::kPathState, kPathWaiting);
}

Status shove(MemoriaJogo& memory, u16 unit, u16 b) {
  // The blocker's cell, ours, and the two next cells of our route.
  OV_ASSIGN(const u32 rb, core_routines::unit(memory, b));
  OV_ASSIGN(const u32 r, core_routines::unit(memory, unit));
  OV_ASSIGN(const u16 cb, memory.get(rb, unit::kCell));
  OV_ASSIGN(const u16 cu, memory.get(r, unit::kCell));
  OV_ASSIGN(const RouteHead h, route_head(memory, unit));
  u16 s2 = kNoCell;
  if (h.count >= 2) {
    OV_ASSIGN(s2, memory.u16(h.buffer + 2u * h.count - 2u));
  }
  // Send the blocker to the first free diagonal neighbour off our way.
  for (u32 code = 1; code <= 15; code += 2) {
    OV_ASSIGN(const u16 e, legacy_path::neighbor(memory, cb, code));
    if (e == kNoCell || e == cu || e == cb || e == h.next || e == s2) continue;
    OV_ASSIGN(const bool free, may_enter(memory, b, e));
    if (!free) continue;
    OV_TRY(spawn::order(memory, b, e));
    return {};
  }
  // None free: it stays.
  return {};
}

Result<bool> waits_for(const MemoriaJogo& memory, u16 b, u16 unit) {
  std::vector<u16> visited = {b};
  std::vector<u16> stack = {b};
  OV_ASSIGN(const u32 map, memory.u32(memory_map::kUnitMap));
  while (!stack.empty()) {
    const u16 o = stack.back();
    stack.pop_back();
    // Only a unit standing still on its way somewhere waits for anyone.
    OV_ASSIGN(const u32 ro, core_routines::unit(memory, o));
    OV_ASSIGN(const bool still, stationary(memory, ro));
    if (!still) continue;
    OV_ASSIGN(const u16 cell, memory.get(ro, unit::kCell));
    OV_ASSIGN(const u16 destination, memory.get(ro, unit::kDestination));
    if (destination == cell) continue;
    OV_ASSIGN(const RouteHead h, route_head(memory, o));
    if (h.count < 1 || h.count > kRouteMax || h.next == kNoCell) continue;
    OV_ASSIGN(const Mover m, mover(memory, o));
    const std::array<u16, 4> cells = footprint_cells(h.next);
    const std::size_t n = m.footprint == 1 ? 1 : 4;
    std::array<u16, 4> edges{};
    std::size_t edge_count = 0;
    for (std::size_t i = 0; i < n; ++i) {
      OV_ASSIGN(const u16 w, memory.u16(map + 2u * cells[i]));
      if (!shows_unit(w)) continue;
      const u16 k = unit_of(w);
      if (k == o || std::find(edges.begin(), edges.begin() + static_cast<std::ptrdiff_t>(edge_count), k) !=
                        edges.begin() + static_cast<std::ptrdiff_t>(edge_count)) {
        continue;
      }
      edges[edge_count++] = k;
    }
    // Follow whoever it waits for; the chain ends at `unit`.
    for (std::size_t i = 0; i < edge_count; ++i) {
      const u16 k = edges[i];
      if (k == unit) return true;
      if (std::find(visited.begin(), visited.end(), k) != visited.end()) continue;
      if (visited.size() >= kChainLimit) continue;
      visited.push_back(k);
      stack.push_back(k);
    }
  }
  return false;
}

Status settle(MemoriaJogo& memory, u16 unit) {
  OV_ASSIGN(const u32 r, core_routines::unit(memory, unit));
  OV_ASSIGN(const u16 cell, memory.get(r, unit::kCell));
  OV_TRY(memory.put(r, unit::kDestination, cell));
  OV_ASSIGN(const u32 buffer, legacy_path::route(memory, unit));
  OV_TRY(memory.set_u16(buffer, 0));
  OV_TRY(memory.put(r, unit::kPathState, 0));
  OV_TRY(memory.put(r, unit::kTimer, 0));
  return spawn::release(memory, unit);
}

}  // namespace ov_core::modern_path
