/*
 * Finds a unit's way over the cell map and turns it into a stored route. plan() checks the step's
 * work budget, reads the unit into a Mover and runs search(), which leases the thread's scratch
 * area and hands it to search_with(). There a Search object answers passability questions through
 * Layers while a heap picks the next cell, and the parent list gives the route back. plan() then
 * charges the work, moves the destination to the cell really reached, stores the route and calls
 * follow(). Scratch entries count only when their stamp equals the current generation, so the
 * generation must advance before a search touches them.
 */
#include "frame/modern_path.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "frame/frame_core.hpp"
#include "frame/frame_path.hpp"

namespace ov_core::modern_path {

namespace {

// Map and table addresses read by the search.
namespace addr {
constexpr u32 kMapWidth = 0x497168;      // u16, cells
constexpr u32 kMapHeight = 0x49716A;     // u16, cells
// The three layer words hold base addresses, not the layers themselves: a cell's byte lies at base
// + cell, its unit map entry at base + 2 × cell.
constexpr u32 kCollisionMap = 0x507DA8;  // u32: collision byte per cell
constexpr u32 kClassMap = 0x507D74;      // u32: terrain class byte per cell
constexpr u32 kUnitMap = 0x4E0F38;       // u32: u16 per cell
}  // namespace addr

// Unit record fields.
namespace field {
constexpr u32 kOwner = 0;          // u8
constexpr u32 kType = 1;           // u8
constexpr u32 kCell = 8;           // u16
constexpr u32 kNextCell = 124;     // u16
constexpr u32 kDestination = 126;  // u16
constexpr u32 kBetweenX = 134;     // u8: 0 when square on a cell
constexpr u32 kBetweenY = 135;     // u8
constexpr u32 kPathState = 136;    // u8
constexpr u32 kFlying = 171;       // u8: non-zero selects collision class 2
}  // namespace field

constexpr u8 kLastUnitType = 25;
// Indexed by unit type: 11 to 15 give class 2, types 3, 16, 24 and 25 give class 3, the rest 1.
// The search treats 2 and 3 alike, as four cells.
constexpr std::array<u8, 26> kFootprintClass = {1, 1, 1, 3, 1, 1, 1, 1, 1, 1, 1, 2, 2,
                                                2, 2, 2, 3, 1, 1, 1, 1, 1, 1, 1, 3, 3};
// Unit types a type-12 or type-15 unit drives over: 0, 1, 2, 4 to 10, 18, 19, 22.
constexpr u32 kCrushable = 0x4C07F7;
// On this terrain class only collision bit 0 blocks, so a mover tested with bit 2 passes freely.
// Such a cell may be crossed but is not kept as the closest cell so far.
constexpr u8 kSpecialClass = 0xFD;
constexpr u32 kAlliedExtra = 40;
// Straight and diagonal steps cost the same, which is why the Chebyshev distance times this value
// never overestimates the remaining cost.
constexpr u32 kStepCost = 10;
// Small against a step, so it mainly picks the straighter of routes with equal step counts.
constexpr u32 kTurnCost = 1;
constexpr u32 kRouteMax = 255;
// The highest record address for which offsets up to 275 still fit in 32 bits.
constexpr u32 kUnitAddressLimit = 0xFFFFFEEC;

// Directions in the order the neighbours are walked, with their steps.
struct Direction {
  // Stored as the arrival direction of a cell and compared to detect a turn. No code is 0, the
  // value given to the start cell.
  u8 code;
  i32 dx;
  i32 dy;
};
// The order matters: neighbours pushed earlier get a lower sequence number and win ties on f and
// h.
constexpr std::array<Direction, 8> kDirections = {
    {{1, -1, 0}, {3, -1, -1}, {5, 0, -1}, {7, 1, -1}, {9, 1, 0}, {11, 1, 1}, {13, 0, 1}, {15, -1, 1}}};

// A cell number packs y in the high byte and x in the low one: 0x0503 is x 3, y 5.
constexpr u32 cell_x(u16 c) noexcept { return c & 0xFFu; }
constexpr u32 cell_y(u16 c) noexcept { return static_cast<u32>(c) >> 8; }
// The top two bits must be 01 for the entry to name a unit; its number is then in bits 3 to 13, so
// 0x4028 names unit 5.
constexpr bool shows_unit(u16 w) noexcept { return (w & 0xC000u) == 0x4000u; }
constexpr u32 unit_of(u16 w) noexcept { return (static_cast<u32>(w) >> 3) & 0x7FFu; }
constexpr bool four_cells(u8 footprint) noexcept { return footprint == 2 || footprint == 3; }

// Subtracts the smaller coordinate from the larger because u32 would wrap. From 0x0503 to 0x0207
// the differences are 4 and 3, giving 4.
u32 chebyshev(u16 a, u16 b) noexcept {
  const u32 dx = cell_x(a) > cell_x(b) ? cell_x(a) - cell_x(b) : cell_x(b) - cell_x(a);
  const u32 dy = cell_y(a) > cell_y(b) ? cell_y(a) - cell_y(b) : cell_y(b) - cell_y(a);
  return std::max(dx, dy);
}

// Heap order: true when `a` leaves the open list after `b`.
bool later(const OpenEntry& a, const OpenEntry& b) noexcept {
  // The standard heap functions keep the greatest element on top, so this reversed order brings
  // out the lowest f first, then the lowest h, then the oldest entry.
  if (a.f != b.f) return a.f > b.f;
  if (a.h != b.h) return a.h > b.h;
  if (a.sequence != b.sequence) return a.sequence > b.sequence;
  return a.cell > b.cell;
}

// The map layers the search reads: whole spans when the image holds each layer
// in one piece, else cell by cell.
class Layers {
 public:
  explicit Layers(const MemoriaJogo& m) : m_(m) {}

  Status load(u32 width, u32 height) {
    OV_ASSIGN(collision_base_, m_.u32(addr::kCollisionMap));
    OV_ASSIGN(class_base_, m_.u32(addr::kClassMap));
    OV_ASSIGN(unit_base_, m_.u32(addr::kUnitMap));
    // With height 0 the subtraction below would wrap to a huge cell count.
    if (width == 0 || height == 0) return {};
    // Rows are 256 cells apart whatever the map width, and the last row needs only its width: 100
    // × 50 gives 49 × 256 + 100 = 12644.
    const std::size_t cells = (height - 1) * 256u + width;
    // A failed read is not an error here: the span stays empty and the accessors below fall back
    // to single reads, which report their own failures.
    if (auto v = m_.read(collision_base_, cells)) collision_ = *v;
    if (auto v = m_.read(class_base_, cells)) classes_ = *v;
    if (auto v = m_.read(unit_base_, 2 * cells)) units_ = *v;
    return {};
  }

  Result<u8> collision(u16 c) const {
    if (c < collision_.size()) return collision_[c];
    return m_.u8(collision_base_ + c);
  }
  Result<u8> terrain(u16 c) const {
    if (c < classes_.size()) return classes_[c];
    return m_.u8(class_base_ + c);
  }
  Result<u16> unit(u16 c) const {
    if (2u * c + 2u <= units_.size()) return le::u16_at(units_.data() + 2u * c);
    return m_.u16(unit_base_ + 2u * c);
  }

 private:
  const MemoriaJogo& m_;
  u32 collision_base_ = 0;
  u32 class_base_ = 0;
  u32 unit_base_ = 0;
  ByteView collision_;
  ByteView classes_;
  ByteView units_;
};

// One search on a scratch area.
class Search {
 public:
  Search(const MemoriaJogo& m, const Mover& mover, Scratch& s, u32 width, u32 height)
      : m_(m), mover_(mover), s_(s), layers_(m), width_(width), height_(height) {}

  Status load() { return layers_.load(width_, height_); }

  // 0xFFFF is refused even on a 256 × 256 map, where it would be the last cell, because it serves
  // as the "no cell" mark.
  bool on_map(u16 c) const noexcept { return c != kNoCell && cell_x(c) < width_ && cell_y(c) < height_; }
  // Packs rows by the map width for the scratch lists, unlike the 256-cell rows of the map layers:
  // at width 100, cell 0x0203 becomes 203. Valid for on-map cells only.
  u32 dense(u16 c) const noexcept { return cell_y(c) * width_ + cell_x(c); }

  // The passability of an on-map cell, computed once per search.
  Result<Passability> passability(u16 c) {
    const u32 i = dense(c);
    // The stamp is written after the value, and a failed test returns before both, so an error is
    // never remembered as a result.
    if (s_.passability_stamp[i] == s_.generation) return s_.passability[i];
    OV_ASSIGN(const Passability p, test(c));
    s_.passability[i] = p;
    s_.passability_stamp[i] = s_.generation;
    return p;
  }

  Result<u8> terrain(u16 c) const { return layers_.terrain(c); }

 private:
  Result<Passability> test(u16 c) const {
    const bool big = four_cells(mover_.footprint);
    // A four-cell unit also covers the west, north-west and north cells. At x 0, c - 1 would land
    // in the row above; at y 0 the subtraction would wrap.
    if (big && (cell_x(c) == 0 || cell_y(c) == 0)) return Passability{false, 0};
    const std::array<u16, 4> cells = {c, static_cast<u16>(c - 1), static_cast<u16>(c - 257), static_cast<u16>(c - 256)};
    const std::size_t n = big ? 4 : 1;
    u32 extra = 0;
    for (std::size_t k = 0; k < n; ++k) {
      const u16 f = cells[k];
      OV_ASSIGN(const u8 o, layers_.collision(f));
      OV_ASSIGN(const u8 t, layers_.terrain(f));
      const u32 both = static_cast<u32>(o) & mover_.collision;
      const bool taken = t == kSpecialClass ? (both & 1u) != 0 : both != 0;
      if (!taken) continue;
      OV_ASSIGN(const u16 w, layers_.unit(f));
      // A taken cell that names no unit is a fixed obstacle for this search.
      if (!shows_unit(w)) return Passability{false, 0};
      const u32 other = unit_of(w);
      // The mover's own cells must not block it, which matters for a four-cell unit whose new
      // position overlaps the old one.
      if (other == mover_.unit) continue;
      OV_ASSIGN(const u32 record, frame_core::unit(m_, other));
      OV_ASSIGN(const bool still, stationary(m_, record));
      // A unit on the move does not count as an obstacle; only standing ones are weighed below.
      if (!still) continue;
      OV_ASSIGN(const u8 owner, m_.u8(record + field::kOwner));
      OV_ASSIGN(const bool friendly, frame_path::allied(m_, mover_.owner, owner));
      if (friendly) {
        // Set, not added: a four-cell position over two allied units still costs 40 extra. The
        // loop goes on, since a later cell may still block.
        extra = kAlliedExtra;
        continue;
      }
      if (mover_.type == 12 || mover_.type == 15) {
        OV_ASSIGN(const u8 type, m_.u8(record + field::kType));
        if (type < 32 && ((kCrushable >> type) & 1u) != 0) continue;
      }
      return Passability{false, 0};
    }
    return Passability{true, extra};
  }

  const MemoriaJogo& m_;
  const Mover& mover_;
  Scratch& s_;
  Layers layers_;
  u32 width_;
  u32 height_;
};

// The thread's scratch area and whether a search holds it.
struct Slot {
  Scratch scratch;
  bool busy = false;
};
// One per thread, so the lists keep their storage from search to search and threads do not share
// them.
thread_local Slot SCRATCH;

}  // namespace

// --- Scratch lease ---------------------------------------------------------------------------

ScratchLease::ScratchLease() noexcept {
  if (SCRATCH.busy) return;
  SCRATCH.busy = true;
  held_ = true;
}

ScratchLease::~ScratchLease() {
  // Only the lease that was granted clears the flag; a refused one must leave the first holder's
  // claim in place.
  if (held_) SCRATCH.busy = false;
}

// Returns the area whether or not the lease was granted, so check held() first.
Scratch& ScratchLease::scratch() noexcept { return SCRATCH.scratch; }

u32 thread_generation() noexcept { return SCRATCH.scratch.generation; }

// --- Search ----------------------------------------------------------------------------------

Result<Plan> search_with(const MemoriaJogo& memory, const Mover& mover, u16 start, u16 goal, Scratch& s) {
  // 1. Map size and list sizes.
  OV_ASSIGN(const u16 width, memory.u16(addr::kMapWidth));
  OV_ASSIGN(const u16 height, memory.u16(addr::kMapHeight));
  const std::size_t cells = static_cast<std::size_t>(width) * height;
  // The lists grow together, so one size stands for all, and they never shrink. New stamps are 0,
  // which never equals a running generation.
  if (s.cost_stamp.size() < cells) {
    s.cost_stamp.resize(cells, 0);
    s.closed_stamp.resize(cells, 0);
    s.cost.resize(cells, 0);
    s.parent.resize(cells, 0);
    s.arrival.resize(cells, 0);
    s.passability_stamp.resize(cells, 0);
    s.passability.resize(cells, Passability{});
  }

  // 2. A new generation; on wrap the stamps are cleared.
  if (++s.generation == 0) {
    // After the wrap, old stamps could match a reused generation and revive stale entries.
    // Counting restarts at 1 because 0 means "never stamped".
    std::fill(s.cost_stamp.begin(), s.cost_stamp.end(), 0u);
    std::fill(s.closed_stamp.begin(), s.closed_stamp.end(), 0u);
    std::fill(s.passability_stamp.begin(), s.passability_stamp.end(), 0u);
    s.generation = 1;
  }
  const u32 gen = s.generation;

  // 3.
  s.open.clear();

  Search run(memory, mover, s, width, height);
  Plan plan;
  plan.end = start;
  // A start off the map has no entry in the lists: nothing to search.
  if (!run.on_map(start)) return plan;
  OV_TRY(run.load());
  const auto h = [goal](u16 c) { return chebyshev(c, goal); };
  const auto push = [&s](const OpenEntry& e) {
    s.open.push_back(e);
    std::push_heap(s.open.begin(), s.open.end(), later);
  };

  // 4. The start cell.
  const u32 si = run.dense(start);
  s.cost_stamp[si] = gen;
  s.cost[si] = 0;
  s.parent[si] = kNoCell;
  s.arrival[si] = 0;
  push({kStepCost * h(start), h(start), 0, start});

  // 5. A goal that cannot be entered at no extra cost is blocked; a goal off
  // the map can never be entered.
  bool goal_blocked = false;
  // A blocked goal lets the loop stop early once a cell beside it has been found and the remaining
  // entries cost too much to improve on it.
  if (start != goal) {
    if (!run.on_map(goal)) {
      goal_blocked = true;
    } else {
      OV_ASSIGN(const Passability g, run.passability(goal));
      goal_blocked = !g.passable || g.extra != 0;
    }
  }

  // 6.
  u16 best = start;
  u32 best_h = h(start);
  u32 best_cost = 0;
  u32 processed = 0;
  u32 sequence = 0;

  // 7. Best first.
  while (!s.open.empty()) {
    std::pop_heap(s.open.begin(), s.open.end(), later);
    const OpenEntry e = s.open.back();
    s.open.pop_back();
    // 7.2 Next to a blocked goal nothing better can come.
    if (goal_blocked && best_h == 1 && static_cast<u64>(e.f) > static_cast<u64>(best_cost) + kStepCost) break;
    // 7.3
    const u16 c = e.cell;
    const u32 ci = run.dense(c);
    // A cell is pushed again whenever a cheaper way to it is found, so outdated entries remain in
    // the heap and are dropped here.
    if (s.closed_stamp[ci] == gen) continue;
    // 7.4
    s.closed_stamp[ci] = gen;
    const u32 g = s.cost_stamp[ci] == gen ? s.cost[ci] : std::numeric_limits<u32>::max();
    const u32 n = processed + 1;
    bool update = true;
    if (c == start) {
      // 7.5
      if (start == goal) {
        processed = n;
        break;
      }
    } else {
      // 7.6
      const u32 extra = s.passability_stamp[ci] == gen ? s.passability[ci].extra : 0;
      // An allied standing unit on the goal gives it extra cost, so it can be crossed but not
      // chosen as the end.
      if (c == goal && extra == 0) {
        processed = n;
        best = goal;
        break;
      }
      update = extra == 0;
    }
    // 7.7 Closest cell so far.
    if (update) {
      OV_ASSIGN(const u8 kind, run.terrain(c));
      if (kind != kSpecialClass) {
        const u32 d = h(c);
        // Nearest to the goal wins, then the cheaper cost, then the lower cell number. The start
        // has cost 0, so a cell no nearer than it never replaces it.
        if (d < best_h || (d == best_h && g < best_cost) || (d == best_h && g == best_cost && c < best)) {
          best = c;
          best_h = d;
          best_cost = g;
        }
      }
    }
    // 7.8 Expansion cap.
    if (processed == kExpansionCap) {
      // The cell taken after 16383 expansions may still become the closest, but its neighbours are
      // not opened. The count ends at 16384, which is what plan() charges.
      processed = kExpansionCap + 1;
      break;
    }
    // 7.9 Neighbours.
    const i32 x = static_cast<i32>(cell_x(c));
    const i32 y = static_cast<i32>(cell_y(c));
    for (const Direction& dir : kDirections) {
      const i32 nx = x + dir.dx;
      const i32 ny = y + dir.dy;
      if (nx < 0 || ny < 0 || ny >= static_cast<i32>(height) || nx >= static_cast<i32>(width)) continue;
      const u16 next = static_cast<u16>(nx + 256 * ny);
      if (next == kNoCell) continue;
      const u32 ni = run.dense(next);
      if (s.closed_stamp[ni] == gen) continue;
      OV_ASSIGN(const Passability p, run.passability(next));
      if (!p.passable) continue;
      // The first step has no earlier direction, so leaving the start is free of turn cost.
      const u32 turn = (c != start && dir.code != s.arrival[ci]) ? kTurnCost : 0;
      const u32 cost = g + kStepCost + p.extra + turn;
      const u32 known = s.cost_stamp[ni] == gen ? s.cost[ni] : std::numeric_limits<u32>::max();
      // Equal cost keeps the earlier parent, which makes the result depend on the walking order of
      // the directions.
      if (cost >= known) continue;
      s.cost_stamp[ni] = gen;
      s.cost[ni] = cost;
      s.parent[ni] = c;
      s.arrival[ni] = dir.code;
      ++sequence;
      push({cost + kStepCost * h(next), h(next), sequence, next});
    }
    // 7.10
    processed = n;
  }

  // 9. The route back from the end cell.
  plan.end = best;
  plan.expanded = processed;
  // Follows parents until the start, whose own parent is never read. If the start itself is best,
  // the route stays empty.
  for (u16 c = best; c != start;) {
    plan.route.push_back(c);
    c = s.parent[run.dense(c)];
  }
  std::reverse(plan.route.begin(), plan.route.end());
  return plan;
}

Result<Plan> search(const MemoriaJogo& memory, const Mover& mover, u16 start, u16 goal) {
  ScratchLease lease;
  // Sharing the lists would overwrite the running search, so a nested one gets an error instead.
  if (!lease.held()) return unported("modern path search while another holds the thread's scratch", 0);
  return search_with(memory, mover, start, goal, lease.scratch());
}

// --- One unit ----------------------------------------------------------------------------------

Result<bool> stationary(const MemoriaJogo& memory, u32 record) {
  // Keeps the field offsets added below from wrapping around the 32-bit address space.
  if (record > kUnitAddressLimit) return fail(EngineError::address_overflow());
  OV_ASSIGN(const u8 a, memory.u8(record + field::kBetweenX));
  if (a != 0) return false;
  OV_ASSIGN(const u8 b, memory.u8(record + field::kBetweenY));
  if (b != 0) return false;
  OV_ASSIGN(const u16 next, memory.u16(record + field::kNextCell));
  OV_ASSIGN(const u16 cell, memory.u16(record + field::kCell));
  // Square on a cell is not enough: a unit that already has another next cell counts as moving.
  return next == cell;
}

Result<Mover> mover(const MemoriaJogo& memory, u32 unit) {
  OV_ASSIGN(const u32 r, frame_core::unit(memory, unit));
  Mover out;
  out.unit = unit;
  OV_ASSIGN(out.type, memory.u8(r + field::kType));
  OV_ASSIGN(out.owner, memory.u8(r + field::kOwner));
  // The footprint table covers the unit types only.
  if (out.type > kLastUnitType) return unported("modern path unit type outside the footprint table", 0);
  out.footprint = kFootprintClass[out.type];
  OV_ASSIGN(const u8 flying, memory.u8(r + field::kFlying));
  out.collision = flying != 0 ? 2 : 1;
  return out;
}

Status write_route(MemoriaJogo& memory, u32 unit, std::span<const u16> route) {
  OV_ASSIGN(const u32 buffer, frame_path::route(memory, unit));
  // Beyond 255 cells the far end is cut, keeping the part nearest the unit.
  const std::size_t n = std::min<std::size_t>(route.size(), kRouteMax);
  Bytes bytes(2 * (n + 1));
  le::put_u16(bytes.data(), static_cast<u16>(n));
  // The buffer holds the count, then the cells backwards: route A, B, C is stored as 3, C, B, A,
  // so the count is also the index of the first step.
  for (std::size_t i = 0; i < n; ++i) le::put_u16(bytes.data() + 2 * (i + 1), route[n - 1 - i]);
  return memory.write(buffer, bytes);
}

// The budget is tested before a search, not during it, so the last one may overrun the limit.
// Eight short searches at 3072 each reach 24576 (0x6000), and a ninth is refused.
Status plan(MemoriaJogo& memory, u16 unit) {
  // 1.
  OV_ASSIGN(const u32 r, frame_core::unit(memory, unit));
  // 2. The step's budget is spent: ask again in a later step.
  if (memory.path_work() >= kWorkLimit) return memory.set_u8(r + field::kPathState, kPathRefused);
  // 3.
  OV_ASSIGN(const Mover m, mover(memory, unit));
  OV_ASSIGN(const u16 start, memory.u16(r + field::kCell));
  OV_ASSIGN(const u16 goal, memory.u16(r + field::kDestination));
  OV_ASSIGN(const Plan p, search(memory, m, start, goal));
  // 4. Every search costs at least the minimum charge.
  memory.set_path_work(memory.path_work() + std::max(p.expanded, kMinimumCharge));
  // 5.
  if (p.route.empty()) return settle(memory, unit);
  // 6.
  OV_TRY(memory.set_u16(r + field::kDestination, p.end));
  OV_TRY(write_route(memory, unit, p.route));
  // Set only after the route is stored, so a failed write never leaves the unit marked as
  // following it.
  OV_TRY(memory.set_u8(r + field::kPathState, kPathFollowing));
  return follow(memory, unit);
}

}  // namespace ov_core::modern_path
