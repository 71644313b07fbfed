#include "movement/modern_path.hpp"
#include "movement/modern_path_internal.hpp"
#include "state/codes.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

#include "movement/legacy_path.hpp"
#include "movement/unit_movement.hpp"
#include "services/core_routines.hpp"
#include "state/memory_map.hpp"
#include "state/unit_record.hpp"

namespace ov_core::modern_path {

using namespace detail;

namespace {

// Map and table addresses read by the search.
namespace addr {
using memory_map::kClassMap;
using memory_map::kCollisionMap;
using memory_map::kMapHeight;
using memory_map::kMapWidth;
using memory_map::kUnitMap;
}  // namespace addr

// The legacy movement step ("DeplaceEngin") hands units to this path finder;
// the refusals here report it.
constexpr u32 kMovementStep = memory_map::kDisplaceContinuation;
constexpr std::array<u8, 26> kFootprintClass = {1, 1, 1, 3, 1, 1, 1, 1, 1, 1, 1, 2, 2,
                                                2, 2, 2, 3, 1, 1, 1, 1, 1, 1, 1, 3, 3};
// Unit types a type-12 or type-15 unit drives over: 0, 1, 2, 4 to 10, 18, 19, 22.
constexpr u8 kSpecialClass = 0xFD;
constexpr u32 kAlliedExtra = 40;
constexpr u32 kStepCost = 10;
constexpr u32 kTurnCost = 1;
using memory_map::kLastUnitAddress;

// Directions in the order the neighbours are walked (W, NW, N, NE, E, SE, S,
// SW), with their steps; a node records the one it was entered by as its place
// in this walk.
struct Direction {
  i32 dx;
  i32 dy;
};
constexpr std::array<Direction, 8> kDirections = {
    {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}}};

constexpr bool four_cells(u8 footprint) noexcept { return footprint == 2 || footprint == 3; }

// The map layers the search reads: whole spans when the image holds each layer
// in one piece, else cell by cell.
class Layers {
 public:
  explicit Layers(const MemoriaJogo& m) : m_(m) {}

  Status load(u32 width, u32 height) {
    OV_ASSIGN(collision_base_, m_.u32(memory_map::kCollisionMap));
    OV_ASSIGN(class_base_, m_.u32(memory_map::kClassMap));
    OV_ASSIGN(unit_base_, m_.u32(memory_map::kUnitMap));
    if (width == 0 || height == 0) return {};
    const std::size_t cells = (height - 1) * 256u + width;
    if (auto v = m_.read(collision_base_, cells)) collision_ = *v;
    if (auto v = m_.read(class_base_, cells)) classes_ = *v;
    if (auto v = m_.read(unit_base_, 2 * cells)) units_ = *v;
    in_view_ = std::min(collision_.size(), classes_.size());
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
  // The cells whose collision byte and terrain class are both in view: those
  // below this count.
  std::size_t in_view() const noexcept { return in_view_; }
  const u8* collision_data() const noexcept { return collision_.data(); }
  const u8* classes_data() const noexcept { return classes_.data(); }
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
  std::size_t in_view_ = 0;  // cells below this have both bytes in view
};

// The extra cost of entering a cell holding an allied standing unit, by node flags.
constexpr u32 extra_of(u32 flags) noexcept { return (flags & Node::kAllied) != 0 ? kAlliedExtra : 0; }

// The largest rise of f from a cell to a neighbour: a step, the allied extra,
// a turn and one more cell of distance to the goal. The open list's ring must
// hold that many f values (of 256 keys each) and one more.
constexpr u32 kMaxRise = kStepCost + kAlliedExtra + kTurnCost + kStepCost;
static_assert((kMaxRise + 1) * 256 <= OpenList::kBuckets);
// A cost grows by a step, the allied extra and a turn at most per cell of its
// route, and a route holds no more cells than the search expands: every cost
// fits the node's 24 bits.
static_assert(u64{kExpansionCap + 1} * (kStepCost + kAlliedExtra + kTurnCost) < Node::kUnreached);
// A search puts the start in, then at most the eight neighbours of each cell
// it expands short of its cap.
constexpr u32 kMostPushes = kExpansionCap * 8 + 1;

// The cell step of each direction of the walk of the neighbours: a cell's
// parent is its own cell less the step of its arrival.
constexpr std::array<u16, 8> kCellSteps = [] {
  std::array<u16, 8> out{};
  for (std::size_t d = 0; d < kDirections.size(); ++d)
    out[d] = static_cast<u16>(kDirections[d].dx + 256 * kDirections[d].dy);
  return out;
}();

// Nodes are laid out in rows of 257: column 0 is the border on both sides
// of the map (the left of a row and, one node on, the right of the row above),
// so that a node's index follows from its cell with an add, and the eight
// neighbours of any map cell are fixed offsets away.
constexpr u32 kStride = 257;

// The node index of an on-map cell: (y + 1) × 257 + x + 1.
constexpr u32 node_index(u16 c) noexcept { return u32{c} + cell_y(c) + kStride + 1; }
// The on-map cell of a node index: the index less its row (y + 1) and 257.
constexpr u16 node_cell(u32 i) noexcept { return static_cast<u16>(i - i / kStride - kStride); }
static_assert(node_cell(node_index(0)) == 0 && node_cell(node_index(0x1234)) == 0x1234 &&
              node_cell(node_index(0xFF00)) == 0xFF00 && node_cell(node_index(0xFFFF)) == 0xFFFF);

// Puts back fresh, when a search ends however it ends, every node it touched:
// those of the cells it put in the open list and those it noted aside.
class FreshAgain {
 public:
  explicit FreshAgain(Scratch& s) noexcept : s_(s) {}
  FreshAgain(const FreshAgain&) = delete;
  FreshAgain& operator=(const FreshAgain&) = delete;
  ~FreshAgain() {
    Node* const nodes = s_.nodes.data();
    const u32 count = s_.open.put_in();
    // Unrolled: a search puts in thousands of cells, and each takes a load and
    // a store only.
#pragma GCC unroll 4
    for (u32 i = 0; i < count; ++i) nodes[s_.open.node_put_in(i)].state = Node::kFresh;
    for (const u32 i : s_.touched) nodes[i].state = Node::kFresh;
    s_.touched.clear();
  }

 private:
  Scratch& s_;
};

// One search on a scratch area, for a mover standing on one cell or, with
// `kFour`, on four: the hot passability check is compiled for each.
template <bool kFour>
class Search {
 public:
  Search(const MemoriaJogo& m, const Mover& mover, Scratch& s, u32 width, u32 height)
      : m_(m),
        mover_(mover),
        s_(s),
        layers_(m),
        width_(width),
        height_(height),
        collision_(mover.collision) {}

  Status load() {
    OV_TRY(layers_.load(width_, height_));
    in_view_ = layers_.in_view();
    collision_bytes_ = layers_.collision_data();
    class_bytes_ = layers_.classes_data();
    return {};
  }

  bool on_map(u16 c) const noexcept { return c != kNoCell && cell_x(c) < width_ && cell_y(c) < height_; }
  static constexpr u32 index(u16 c) noexcept { return node_index(c); }

  // Closes the border round the map (the rows above and below it, every
  // row's column 0 and the columns past the map's width), and the cell 0xFFFF,
  // which is no cell, when it lies on the map: no search enters them. Laid
  // once for a map size: nodes laid for another size are cleared first.
  void close_border() noexcept {
    if (s_.border_width == width_ && s_.border_height == height_) return;
    for (Node& n : s_.nodes) n = Node{};
    const auto close = [this](u32 i) { s_.nodes[i] = Node{Node::kBorder}; };
    const u32 columns = std::min<u32>(width_, 256);
    const u32 rows = std::min<u32>(height_, 256);
    for (u32 y = 0; y < rows + 2; ++y) {
      const bool inside = y >= 1 && y <= rows;
      for (u32 x = 0; x < kStride; ++x) {
        if (!inside || x == 0 || x > columns) close(y * kStride + x);
      }
    }
    close((rows + 2) * kStride);  // the SE neighbour of the last row's column 255
    if (cell_x(kNoCell) < width_ && cell_y(kNoCell) < height_) close(index(kNoCell));
    s_.border_width = width_;
    s_.border_height = height_;
  }

  // Tests the passability of the cell of `n` once per search. A cell found
  // impassable keeps cost 0, below any way in (see Node).
  Status test_once(Node& n, u16 c) {
    if ((n.state & Node::kTested) != 0) return {};
    if (free_in_view(c)) {
      n.state |= Node::kTested | Node::kPassable;
      return {};
    }
    OV_ASSIGN(const u32 flags, tested_flags(c));
    n.state = (flags & Node::kPassable) != 0 ? n.state | flags : flags;
    return {};
  }

  // The node flags of the cell's passability, units looked up: the slow part
  // of a test, for a cell not free in view.
  __attribute__((noinline)) Result<u32> tested_flags(u16 c) const {
    OV_ASSIGN(const Passability p, test(c));
    return Node::kTested | (p.passable ? Node::kPassable : 0) | (p.extra != 0 ? Node::kAllied : 0);
  }

  // Whether the cell's collision byte and terrain class are in view.
  bool in_view(u16 c) const noexcept { return c < in_view_; }
  // Whether every map cell's are.
  bool whole_in_view() const noexcept {
    const u32 columns = std::min<u32>(width_, 256);
    const u32 rows = std::min<u32>(height_, 256);
    return rows != 0 && columns != 0 && in_view_ >= (rows - 1) * 256u + columns;
  }
  const u8* collision_data() const noexcept { return collision_bytes_; }
  const u8* class_data() const noexcept { return class_bytes_; }
  // Whether a cell of these collision byte and terrain class is taken for a
  // mover testing these collision bits: terrain class 0xFD tests collision
  // bit 0 only, so that the class matters only when a bit above it is set.
  // The class is read only when it matters.
  __attribute__((always_inline)) static bool taken_at(const u8* collision, const u8* kind, u32 bits) noexcept {
    const u32 both = *collision & bits;
    if (both == 0) return false;
    return (both & 1u) != 0 || *kind != kSpecialClass;
  }

  // The cell's terrain class, read straight from the view when it holds it.
  __attribute__((always_inline)) Result<u8> terrain(u16 c) const {
    if (c < in_view_) return class_bytes_[c];
    return layers_.terrain(c);
  }

  // Whether the mover's cells standing on `c` are all in view and none is
  // taken: passable at no extra cost without a look at the units.
  __attribute__((always_inline)) bool free_in_view(u16 c) const noexcept {
    if (c >= in_view_) return false;  // the other cells of a footprint lie below c
    if (taken_in_view(c)) return false;
    if constexpr (!kFour) {
      return true;
    } else {
      if (cell_x(c) == 0 || cell_y(c) == 0) return false;
      return !taken_in_view(static_cast<u16>(c - 1)) && !taken_in_view(static_cast<u16>(c - 257)) &&
             !taken_in_view(static_cast<u16>(c - 256));
    }
  }

 private:
  struct Passability {
    bool passable = false;
    u32 extra = 0;  // 40 when the cell holds an allied standing unit
  };

  Result<Passability> test(u16 c) const {
    constexpr bool big = kFour;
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
      if (!shows_unit(w)) return Passability{false, 0};
      const u32 other = unit_of(w);
      if (other == mover_.unit) continue;
      OV_ASSIGN(const u32 record, core_routines::unit(m_, other));
      OV_ASSIGN(const bool still, stationary(m_, record));
      if (!still) continue;
      OV_ASSIGN(const u8 owner, m_.get(record, unit::kOwner));
      OV_ASSIGN(const bool friendly, legacy_path::allied(m_, mover_.owner, owner));
      if (friendly) {
        extra = kAlliedExtra;
        continue;
      }
      if (mover_.type == 12 || mover_.type == 15) {
        OV_ASSIGN(const u8 type, m_.get(record, unit::kType));
        if (type < 32 && ((legacy_path::kCrushableTypes >> type) & 1u) != 0) continue;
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
  // The cell is taken for the mover: terrain class 0xFD tests collision bit 0
  // only, so that the class matters only when a bit above it is set. For a
  // cell in view.
  __attribute__((always_inline)) bool taken_in_view(u16 c) const noexcept {
    return taken_at(collision_bytes_ + c, class_bytes_ + c, collision_);
  }

  // The mover's collision bits and the layers' views, held here so that the
  // hot checks need not read them again through the references.
  u32 collision_;
  std::size_t in_view_ = 0;
  const u8* collision_bytes_ = nullptr;
  const u8* class_bytes_ = nullptr;
};

// The thread's scratch area and whether a search holds it.
struct Slot {
  Scratch scratch;
  bool busy = false;
};
thread_local Slot SCRATCH;

}  // namespace

// --- Scratch lease ---------------------------------------------------------------------------

ScratchLease::ScratchLease() noexcept {
  if (SCRATCH.busy) return;
  SCRATCH.busy = true;
  held_ = true;
}

ScratchLease::~ScratchLease() {
  if (held_) SCRATCH.busy = false;
}

Scratch& ScratchLease::scratch() noexcept { return SCRATCH.scratch; }

// --- Open list -------------------------------------------------------------------------------

void OpenList::grow() {
  // Room for a whole search's cells at first (each expansion puts in eight
  // neighbours at most), kept for the next searches.
  constexpr std::size_t kFirst = kMostPushes;
  links_.resize(std::max(kFirst, 2 * links_.size()));
  room_ = static_cast<u32>(links_.size());
}

// --- Search ----------------------------------------------------------------------------------

namespace {

template <bool kFour>
Result<Plan> search_as(const MemoriaJogo& memory, const Mover& mover, u16 start, u16 goal, Scratch& s, u16 width,
                       u16 height) {
  const std::size_t node_count = (std::min<std::size_t>(height, 256) + 2) * kStride + 1;
  if (s.nodes.size() < node_count) s.nodes.resize(node_count);

  // Every node is fresh but the border's: the last search put back those it
  // touched, and the cells it put in are forgotten only now.
  s.open.clear();
  const FreshAgain fresh_again(s);

  Search<kFour> run(memory, mover, s, width, height);
  Plan plan;
  plan.end = start;
  // A start off the map has no entry in the lists: nothing to search.
  if (!run.on_map(start)) return plan;
  OV_TRY(run.load());
  run.close_border();
  const i32 goal_x = static_cast<i32>(cell_x(goal));
  const i32 goal_y = static_cast<i32>(cell_y(goal));
  // The distance to the goal along each axis, by column and by row, with its
  // part of an open list key: (10 × d) × 256 + d. The distance h is the
  // larger of the two, and so is its part of the key, the key of a cell
  // reached at cost g being g × 256 plus that part. Entry i + 1 is column or
  // row i, so that the neighbours of any cell have one (the border's are
  // never read).
  std::array<u32, 258> to_goal_x{};
  std::array<u32, 258> to_goal_y{};
  const auto key_part = [](i32 d) { return static_cast<u32>(((kStepCost * static_cast<u32>(d)) << 8) | static_cast<u32>(d)); };
  for (i32 i = 0; i < 256; ++i) {
    to_goal_x[static_cast<std::size_t>(i + 1)] = key_part(std::abs(i - goal_x));
    to_goal_y[static_cast<std::size_t>(i + 1)] = key_part(std::abs(i - goal_y));
  }
  const auto key = [](u32 f, u32 h) { return (static_cast<u64>(f) << 8) | h; };
  Status failure;  // of a passability test among the neighbours

  // The start cell.
  const u32 start_h = chebyshev(start, goal);
  {
    Node& n = s.nodes[run.index(start)];
    n.state = Node::kReached;  // cost 0, arrival 0, untested
  }
  s.open.push(key(kStepCost * start_h, start_h), run.index(start));
  s.open.reserve(kMostPushes);

  // A goal that cannot be entered at no extra cost is blocked; a goal off
  // the map can never be entered.
  bool goal_blocked = false;
  if (start != goal) {
    if (!run.on_map(goal)) {
      goal_blocked = true;
    } else {
      s.touched.push_back(run.index(goal));
      Node& g = s.nodes[run.index(goal)];
      OV_TRY(run.test_once(g, goal));
      goal_blocked = (g.state & Node::kPassable) == 0 || (g.state & Node::kAllied) != 0;
    }
  }

  // The closest cell reached so far, the start to begin with.
  u16 best = start;
  u32 best_h = start_h;
  u32 best_cost = 0;
  u32 processed = 0;

  // Best first. The open list is worked on through its held view until the
  // loop ends, however it ends.
  Node* const nodes = s.nodes.data();
  OpenList::Held open(s.open);
  const u8* const collision_bytes = run.collision_data();
  const u8* const class_bytes = run.class_data();
  // With every map cell's collision byte and terrain class in view (the usual
  // case), a neighbour that is no border is a map cell in view: its bytes lie
  // a fixed offset from the cell's own and need no bounds check.
  // The mover's collision bits are known to the loop when it is the usual 1
  // or 2 (`bits`, 0 when not).
  const auto expand_all = [&](auto whole, auto bits) __attribute__((always_inline)) -> Status {
    constexpr bool kWhole = decltype(whole)::value;
    constexpr u32 kBits = decltype(bits)::value;
    [[maybe_unused]] const u32 collision = kBits != 0 ? kBits : mover.collision;
    while (!open.empty()) {
      const OpenList::Item e = open.pop();
      const u64 e_f = e.key >> 8;
      // Next to a blocked goal nothing better can come.
      if (goal_blocked && best_h == 1 && e_f > static_cast<u64>(best_cost) + kStepCost) return {};
      // Skip a cell already closed.
      const u32 ci = e.node;
      const u16 c = node_cell(ci);
      Node& cn = nodes[ci];  // touched when the cell was put in the open list
      const u32 state = cn.state;
      if ((state & Node::kClosed) != 0) continue;
      // Close it, its cost dropped to 0 so that no neighbour tries it again
      // (its arrival stays for the route); its cost so far.
      cn.state = (state & ~(Node::kUnreached << Node::kCostShift)) | Node::kClosed;
      const u32 g = (state >> Node::kCostShift) + extra_of(state);  // every cell put in was reached
      const u32 n = processed + 1;
      bool update = true;
      if (c == start) {
        // A start that is the goal: nothing to search.
        if (start == goal) {
          processed = n;
          return {};
        }
      } else {
        // Reaching the goal at no extra cost ends the search; cells with an extra
        // cost are not candidates for the closest.
        const u32 extra = extra_of(state);
        if (c == goal && extra == 0) {
          processed = n;
          best = goal;
          return {};
        }
        update = extra == 0;
      }
      // The key parts of the cell's column and row, its neighbours' one off.
      const u32* const column = &to_goal_x[cell_x(c) + 1];
      const u32* const row = &to_goal_y[cell_y(c) + 1];
      // Closest cell so far, by its distance to the goal: the low byte of its
      // key. The terrain class is read last, only for a cell closer than the
      // best or as close; a cell out of view reads it still, so that a failing
      // read fails the search as before.
      const auto d = static_cast<u32>(e.key & 0xFFu);
      if (update && (d <= best_h || (!kWhole && !run.in_view(c)))) {
        u8 kind = 0;
        if constexpr (kWhole) {
          kind = class_bytes[c];
        } else {
          OV_ASSIGN(kind, run.terrain(c));
        }
        if (kind != kSpecialClass) {
          if (d < best_h || (d == best_h && g < best_cost) || (d == best_h && g == best_cost && c < best)) {
            best = c;
            best_h = d;
            best_cost = g;
          }
        }
      }
      // Expansion cap.
      if (processed == kExpansionCap) {
        processed = kExpansionCap + 1;
        return {};
      }
      // Neighbours, in the order of kDirections; the closed border stands
      // for the edges of the map. Every node touched in this search and not
      // closed has had its passability tested (the start is closed before any
      // neighbour is seen). A step costs one more when it turns from the way
      // the cell was entered, but none from the start: `straight` is the
      // direction without the turn, none (8) from the start.
      const bool turns = c != start;
      const u32 straight = turns ? cn.arrival() : 8;
      const u32 step = g + kStepCost + (turns ? kTurnCost : 0);
      // By direction, the highest node state that turns the way in away: the
      // way's cost in the cost bits, every bit below set, so that a node holding
      // a cost as low or lower is at or below it whatever its flags. The last
      // entry stands for the start's `straight`, which no direction is.
      std::array<u32, 9> bar;
      bar.fill((step << Node::kCostShift) | ((1u << Node::kCostShift) - 1));
      bar[straight] -= kTurnCost << Node::kCostShift;
      // The nodes of the row above, the cell's own and the row below, centred on
      // the cell's column.
      Node* const rows[3] = {&cn - kStride, &cn, &cn + kStride};
      // The cell's collision byte and terrain class, its neighbours' a fixed
      // offset away (used with every cell in view only).
      const u8* const collision_at = kWhole ? collision_bytes + c : nullptr;
      const u8* const class_at = kWhole ? class_bytes + c : nullptr;
      const auto visit = [&]<std::size_t D>() __attribute__((always_inline))->bool {
        constexpr Direction dir = kDirections[D];
        constexpr u16 cell_step = static_cast<u16>(dir.dx + 256 * dir.dy);
        constexpr std::ptrdiff_t cell_offset = dir.dx + 256 * dir.dy;
        constexpr u32 node_step = static_cast<u32>(dir.dx + static_cast<i32>(kStride) * dir.dy);
        Node& nn = rows[dir.dy + 1][dir.dx];
        // Entered only more cheaply than before: a closed, border or impassable
        // node holds cost 0 and an unreached one a cost above any, so one
        // compare turns most neighbours away on their node alone. The cell is
        // worked out where it is needed only.
        u32 flags = nn.state;
        const u32 limit = bar[D];
        if (flags <= limit) return true;
        // The node entered by this way: its cost (the limit's cost bits), its
        // arrival, reached; and the way's key less the cell's allied extra.
        constexpr u32 kBelowCost = (1u << Node::kCostShift) - 1;
        const u32 way = (limit & ~kBelowCost) | (u32{D} << Node::kArrivalShift) | Node::kReached;
        const u64 way_key = u64{limit & ~kBelowCost} + std::max(column[dir.dx], row[dir.dy]);
        if ((flags & Node::kTested) == 0) {
          // Fresh: its passability is tested now, once in the search. Most
          // cells are free in view: passable at no extra cost.
          bool free = false;
          if constexpr (kWhole && !kFour) {
            free = !Search<kFour>::taken_at(collision_at + cell_offset, class_at + cell_offset, collision);
          } else {
            free = run.free_in_view(static_cast<u16>(c + cell_step));
          }
          if (free) [[likely]] {
            nn.state = way | Node::kTested | Node::kPassable;
            open.push_near(way_key, ci + node_step);
            return true;
          } else {
            Result<u32> tested = run.tested_flags(static_cast<u16>(c + cell_step));
            if (!tested) {
              failure = Unexpected(std::move(tested).error());
              return false;
            }
            flags = *tested;
            if ((flags & Node::kPassable) == 0) {
              nn.state = flags;
              s.touched.push_back(run.index(static_cast<u16>(c + cell_step)));
              return true;
            }
          }
        }
        nn.state = way | (flags & Node::kFlags);
        open.push_near(way_key + (u64{extra_of(flags)} << 8), ci + node_step);
        return true;
      };
      const bool visited = [&]<std::size_t... D>(std::index_sequence<D...>) __attribute__((always_inline)) {
        return (visit.template operator()<D>() && ...);
      }
      (std::make_index_sequence<kDirections.size()>{});
      if (!visited) return Unexpected(std::move(failure).error());
      // One more cell expanded.
      processed = n;
    }
    return {};
  };
  if (!run.whole_in_view()) {
    OV_TRY(expand_all(std::false_type{}, std::integral_constant<u32, 0>{}));
  } else if (mover.collision == 1) {
    OV_TRY(expand_all(std::true_type{}, std::integral_constant<u32, 1>{}));
  } else if (mover.collision == 2) {
    OV_TRY(expand_all(std::true_type{}, std::integral_constant<u32, 2>{}));
  } else {
    OV_TRY(expand_all(std::true_type{}, std::integral_constant<u32, 0>{}));
  }

  // The route back from the end cell.
  plan.end = best;
  plan.expanded = processed;
  for (u16 c = best; c != start;) {
    plan.route.push_back(c);
    c = static_cast<u16>(c - kCellSteps[s.nodes[run.index(c)].arrival()]);
  }
  std::reverse(plan.route.begin(), plan.route.end());
  return plan;
}

}  // namespace

Result<Plan> search_with(const MemoriaJogo& memory, const Mover& mover, u16 start, u16 goal, Scratch& s) {
  OV_ASSIGN(const u16 width, memory.u16(memory_map::kMapWidth));
  OV_ASSIGN(const u16 height, memory.u16(memory_map::kMapHeight));
  if (four_cells(mover.footprint)) return search_as<true>(memory, mover, start, goal, s, width, height);
  return search_as<false>(memory, mover, start, goal, s, width, height);
}

Result<Plan> search(const MemoriaJogo& memory, const Mover& mover, u16 start, u16 goal) {
  ScratchLease lease;
  if (!lease.held()) return unported("modern path search while another holds the thread's scratch", kMovementStep);
  return search_with(memory, mover, start, goal, lease.scratch());
}

// --- One unit ----------------------------------------------------------------------------------

Result<bool> stationary(const MemoriaJogo& memory, u32 record) {
  if (record > kLastUnitAddress) return fail(EngineError::address_overflow());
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
