// The modern path search's fast path: what modern_path_search.cpp's plain
// search does, on a scratch area kept between searches, whose nodes (one
// word each, in rows with a closed border round the map) are put back fresh
// when a search ends; an open list of buckets, one per key; the map layers
// read in views; and the cells expanded in a loop that makes no call while
// their neighbours are free in view.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

#include "movement/modern_path.hpp"
#include "movement/modern_path_internal.hpp"
#include "state/codes.hpp"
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
static_assert((kMaxRise + 1) * 256 <= OpenList::kBuckets - 64);
// A cost grows by a step, the allied extra and a turn at most per cell of its
// route, and a route holds no more cells than the search expands: every cost
// fits the node's 24 bits.
static_assert(u64{kExpansionCap + 1} * (kStepCost + kAlliedExtra + kTurnCost) < Node::kUnreached);
// So does every key of a search in 32 bits: f, that cost with the allied
// extra and ten times a distance of at most 255, times 256, and the distance.
static_assert(((u64{kExpansionCap + 1} * (kStepCost + kAlliedExtra + kTurnCost) + kAlliedExtra + kStepCost * 255)
               << 8) +
                  255 <
              (u64{1} << 32));
// A search puts the start in, then at most the eight neighbours of each cell
// it expands short of its cap.
constexpr u32 kMostPushes = kExpansionCap * 8 + 1;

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
    // a store only. The last put in first: their nodes are the likeliest to
    // be still at hand.
#pragma GCC unroll 4
    for (u32 i = count; i != 0; --i) nodes[s_.open.node_put_in(i - 1)].state = Node::kFresh;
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
      : m_(m), mover_(mover), s_(s), layers_(m), width_(width), height_(height), collision_(mover.collision) {}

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
  // The mover's collision bits.
  u32 collision_bits() const noexcept { return collision_; }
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
  Result<Passability> test(u16 c) const { return passability<kFour>(m_, mover_, layers_, c); }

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

// The direction a cell's neighbours are all seen by: none left.
constexpr u32 kAllSeen = 8;

// The key parts of the distance to the goal by column and by row, each
// with the border's column or row either side of the map's (see search_as),
// the rows' from this entry on.
constexpr u32 kRowParts = 258;

// What the loop of a search reads, and what it carries from cell to cell.
struct Walk {
  Node* nodes = nullptr;
  const u8* collision_bytes = nullptr;  // used with every map cell in view only
  const u8* class_bytes = nullptr;
  // The key parts of the distance to the goal by column, then by row from
  // kRowParts on (see search_as): one pointer for both.
  const u32* to_goal = nullptr;
  u16 goal = 0;
  u32 goal_node = 0;  // none when the goal is off the map
  bool goal_blocked = false;
  // The cells expanded, and the closest cell reached so far.
  u32 processed = 0;
  u16 best = 0;
  u32 best_h = 0;
  u32 best_cost = 0;
  // The cell being expanded, and by direction the lowest node state that
  // lets the way in: one more than the way's cost in the cost bits, so that
  // a node holding a cost as low or lower is below it whatever its flags.
  // The last entry stands for the start's straight way, which no direction
  // is.
  u32 node = 0;
  u16 cell = 0;
  std::array<u32, 9> bar{};

  // Next to a blocked goal nothing better can come: the search stops at the
  // first cell taken out whose f is more than a step above the closest
  // cell's cost, that is whose key is above this one (none while the closest
  // cell is not next to a blocked goal).
  u64 stop_key() const noexcept {
    return goal_blocked && best_h == 1 ? (static_cast<u64>(best_cost + kStepCost) << 8) | 0xFFu : ~u64{0};
  }
};

// The limits of the ways into a cell's neighbours, for a step from the cell
// of `step` and one less along `straight`, the way the cell was entered (8
// for the start: none).
inline void set_bars(std::array<u32, 9>& bar, u32 step, u32 straight) noexcept {
  bar.fill((step + 1) << Node::kCostShift);
  bar[straight] -= kTurnCost << Node::kCostShift;
}

// The neighbours of the walk's cell from direction `from` on, in the order
// of kDirections, with every check: a fresh cell not free in view has its
// passability tested in full, which may fail. The closed border stands for
// the edges of the map.
template <bool kFour>
Status visit_from(const Search<kFour>& run, Scratch& s, const Walk& w, u32 from) {
  const u32* const column = &w.to_goal[cell_x(w.cell) + 1];
  const u32* const row = &w.to_goal[kRowParts + cell_y(w.cell) + 1];
  for (u32 d = from; d < kDirections.size(); ++d) {
    const Direction dir = kDirections[d];
    const u32 ni = w.node + static_cast<u32>(dir.dx + static_cast<i32>(kStride) * dir.dy);
    Node& nn = w.nodes[ni];
    u32 flags = nn.state;
    if (flags < w.bar[d]) continue;
    const u32 cost_bits = w.bar[d] - (1u << Node::kCostShift);
    const auto nc = static_cast<u16>(w.cell + kCellSteps[d]);
    const u32 way = cost_bits | (d << Node::kArrivalShift) | Node::kReached;
    const u32 way_key = cost_bits + std::max(column[dir.dx], row[dir.dy]);
    if ((flags & Node::kTested) == 0) {
      if (run.free_in_view(nc)) {
        flags = Node::kTested | Node::kPassable;
      } else {
        OV_ASSIGN(flags, run.tested_flags(nc));
        if ((flags & Node::kPassable) == 0) {
          nn.state = flags;
          s.touched.push_back(ni);
          continue;
        }
      }
    }
    nn.state = way | (flags & Node::kFlags);
    s.open.push_near(way_key + (extra_of(flags) << 8), ni);
  }
  return {};
}

// Expands cells, best first, as long as every fresh neighbour met is free in
// view: the loop makes no call, and holds the open list and what it carries
// in its own variables. Returns kAllSeen when the search is over, else the
// direction of the first neighbour of the walk's cell that needs the full
// test (those before it seen). With `kWhole`, every map cell's collision
// byte and terrain class are in view: a neighbour that is no border is a
// map cell in view, whose bytes lie a fixed offset from the cell's own and
// need no bounds check. The mover's collision bits are known here when they
// are the usual 1 or 2 (`kBits`, 0 when not).
template <bool kFour, bool kWhole, u32 kBits>
__attribute__((noinline)) Result<u32> expand_free(const Search<kFour>& run, OpenList& list, Walk& w) {
  [[maybe_unused]] const u32 collision = kBits != 0 ? kBits : run.collision_bits();
  OpenList::Held open(list);
  Node* const nodes = w.nodes;
  const u8* const collision_bytes = w.collision_bytes;
  const u8* const class_bytes = w.class_bytes;
  const u32* const to_goal = w.to_goal;
  const u32 goal_node = w.goal_node;
  u32 processed = w.processed;
  u16 best = w.best;
  u32 best_h = w.best_h;
  u32 best_cost = w.best_cost;
  u64 stop = w.stop_key();
  std::array<u32, 9> bar;
  // Hands back what the loop carries, and the cell left with `rest` to see.
  const auto leave = [&](u32 rest, u32 ci, u16 c) __attribute__((always_inline)) {
    w.processed = processed;
    w.best = best;
    w.best_h = best_h;
    w.best_cost = best_cost;
    if (rest != kAllSeen) {
      w.node = ci;
      w.cell = c;
      w.bar = bar;
    }
    return rest;
  };

  for (;;) {
    if (open.empty()) return leave(kAllSeen, 0, 0);
    const OpenList::Item e = open.pop();
    // A cell is put in with an f at least that of the cell expanded, and
    // with its own f, at a distance one less at most: no key below this one's
    // less one.
    open.none_below(e.key - 1);
    if (e.key > stop) return leave(kAllSeen, 0, 0);
    // Skip a cell already closed.
    const u32 ci = e.node;
    Node& cn = nodes[ci];  // touched when the cell was put in the open list
    const u32 state = cn.state;
    if ((state & Node::kClosed) != 0) continue;
    // Close it, its cost dropped to 0 so that no neighbour tries it again
    // (its arrival stays for the route); its cost so far.
    cn.state = (state & ~(Node::kUnreached << Node::kCostShift)) | Node::kClosed;
    const u32 extra = extra_of(state);
    const u32 g = (state >> Node::kCostShift) + extra;  // every cell put in was reached
    // Reaching the goal at no extra cost ends the search.
    if (ci == goal_node && extra == 0) {
      ++processed;
      best = w.goal;
      return leave(kAllSeen, 0, 0);
    }
    // The cell, from its node's row (y + 1); the key parts of its column
    // and row, its neighbours' one off.
    const u32 row_of = ci / kStride;
    const u32 c = ci - row_of - kStride;  // a cell: below 65536
    const u32* const column = &to_goal[cell_x(static_cast<u16>(c)) + 1];
    const u32* const row = &to_goal[kRowParts + row_of];
    // Closest cell so far, by its distance to the goal: the low byte of its
    // key; cells with an extra cost are not candidates. The terrain class is
    // read last, only for a cell closer than the best or as close; a cell
    // out of view reads it still, so that a failing read fails the search.
    const auto d = static_cast<u32>(e.key & 0xFFu);
    if (extra == 0 && (d <= best_h || (!kWhole && !run.in_view(static_cast<u16>(c))))) [[unlikely]] {
      u8 kind = 0;
      if constexpr (kWhole) {
        kind = class_bytes[c];
      } else {
        OV_ASSIGN(kind, run.terrain(static_cast<u16>(c)));
      }
      if (kind != kSpecialClass) {
        if (d < best_h || (d == best_h && g < best_cost) || (d == best_h && g == best_cost && c < best)) {
          best = static_cast<u16>(c);
          best_h = d;
          best_cost = g;
          w.best_h = best_h;
          w.best_cost = best_cost;
          stop = w.stop_key();
        }
      }
    }
    // Expansion cap.
    if (processed == kExpansionCap) {
      processed = kExpansionCap + 1;
      return leave(kAllSeen, 0, 0);
    }
    // A step costs one more when it turns from the way the cell was entered.
    set_bars(bar, g + kStepCost + kTurnCost, cn.arrival());
    // The neighbours, in the order of kDirections, while they need no full
    // test. Entered only more cheaply than before: a closed, border or
    // impassable node holds cost 0 and an unreached one a cost above any, so
    // one compare turns most neighbours away on their node alone.
    [[maybe_unused]] const u8* const collision_at = kWhole ? collision_bytes + c : nullptr;
    [[maybe_unused]] const u8* const class_at = kWhole ? class_bytes + c : nullptr;
    u32 rest = kAllSeen;
    const auto visit = [&]<std::size_t D>() __attribute__((always_inline))->bool {
      constexpr Direction dir = kDirections[D];
      constexpr std::ptrdiff_t cell_offset = dir.dx + 256 * dir.dy;
      constexpr std::ptrdiff_t node_offset = dir.dx + static_cast<std::ptrdiff_t>(kStride) * dir.dy;
      Node& nn = (&cn)[node_offset];
      const u32 flags = nn.state;
      if (flags < bar[D]) return true;
      // The node entered by this way: its cost, its arrival, reached; and
      // the way's key less the cell's allied extra.
      const u32 cost_bits = bar[D] - (1u << Node::kCostShift);
      constexpr u32 kWay = (u32{D} << Node::kArrivalShift) | Node::kReached;
      const u32 way_key = cost_bits + std::max(column[dir.dx], row[dir.dy]);
      const auto node = static_cast<u32>(static_cast<std::ptrdiff_t>(ci) + node_offset);
      if ((flags & Node::kTested) == 0) {
        // Fresh: most cells are free in view, passable at no extra cost; the
        // others are left to the full test.
        bool free = false;
        if constexpr (kWhole && !kFour) {
          free = !Search<kFour>::taken_at(collision_at + cell_offset, class_at + cell_offset, collision);
        } else {
          free = run.free_in_view(static_cast<u16>(c + cell_offset));
        }
        if (!free) [[unlikely]] {
          rest = D;
          return false;
        }
        nn.state = cost_bits + (kWay | Node::kTested | Node::kPassable);
        open.push_near(way_key, node);
        return true;
      }
      // The fields are apart: adding them sets them.
      nn.state = cost_bits + kWay + (flags & (Node::kFlags & ~Node::kReached));
      open.push_near(way_key + (extra_of(flags) << 8), node);
      return true;
    };
    const bool seen = [&]<std::size_t... D>(std::index_sequence<D...>) __attribute__((always_inline)) {
      return (visit.template operator()<D>() && ...);
    }
    (std::make_index_sequence<kDirections.size()>{});
    if (!seen) return leave(rest, ci, static_cast<u16>(c));
    // One more cell expanded.
    ++processed;
  }
}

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
  // never read). The rows' follow the columns' in one array.
  std::array<u32, 2 * kRowParts> to_goal{};
  u32* const to_goal_x = to_goal.data();
  u32* const to_goal_y = to_goal.data() + kRowParts;
  const auto key_part = [](i32 d) {
    return static_cast<u32>(((kStepCost * static_cast<u32>(d)) << 8) | static_cast<u32>(d));
  };
  for (i32 i = 0; i < 256; ++i) {
    to_goal_x[i + 1] = key_part(std::abs(i - goal_x));
    to_goal_y[i + 1] = key_part(std::abs(i - goal_y));
  }
  const auto key = [](u32 f, u32 h) { return (static_cast<u64>(f) << 8) | h; };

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

  Walk w;
  w.nodes = s.nodes.data();
  w.collision_bytes = run.collision_data();
  w.class_bytes = run.class_data();
  w.to_goal = to_goal.data();
  w.goal = goal;
  w.goal_node = run.on_map(goal) ? run.index(goal) : ~u32{0};
  w.goal_blocked = goal_blocked;
  // The closest cell reached so far, the start to begin with.
  w.best = start;
  w.best_h = start_h;

  // The start, taken out first and alone: a start that is the goal leaves
  // nothing to search; its terrain class is read as any cell's (a cell out of
  // view reads it still, so that a failing read fails the search), but the
  // start, the closest cell to begin with, stays the closest. No step from
  // the start turns.
  {
    const OpenList::Item e = s.open.pop();
    Node& n = w.nodes[e.node];
    n.state = (n.state & ~(Node::kUnreached << Node::kCostShift)) | Node::kClosed;
    if (start == goal) {
      plan.expanded = 1;
      return plan;
    }
    if (!run.in_view(start)) OV_TRY(run.terrain(start));
    w.node = e.node;
    w.cell = start;
    set_bars(w.bar, kStepCost, 8);
    OV_TRY(visit_from(run, s, w, 0));
    w.processed = 1;
  }

  // Best first: cells are expanded without a call while their fresh
  // neighbours are free in view; a cell with one that is not has the rest of
  // its neighbours seen with every check.
  const auto expand_all = [&](auto whole, auto bits) -> Status {
    constexpr bool kWhole = decltype(whole)::value;
    constexpr u32 kBits = decltype(bits)::value;
    for (;;) {
      OV_ASSIGN(const u32 rest, (expand_free<kFour, kWhole, kBits>(run, s.open, w)));
      if (rest == kAllSeen) return {};
      OV_TRY(visit_from(run, s, w, rest));
      ++w.processed;
    }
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
  plan.end = w.best;
  plan.expanded = w.processed;
  for (u16 c = w.best; c != start;) {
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

}  // namespace ov_core::modern_path
