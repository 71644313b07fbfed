// The modern path finder, used for units of types 0 to 25 when bit 0 of the
// rules word is set: a best-first search over the map's cells with the game's
// passability rules, run under a per-step work budget, whose route is stored in
// the unit's legacy route buffer; and the spread of a group move order's
// destinations over free cells around the target.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <vector>

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/fatal.hpp"
#include "util/result.hpp"

namespace ov_core::modern_path {

using memory::MemoriaJogo;

constexpr u16 kNoCell = 0xFFFF;

// Limits of the work of one step.
constexpr u32 kExpansionCap = 0x3FFF;  // cells expanded by one search at most
constexpr u32 kWorkLimit = 0x6000;     // no search starts once the step's work reaches this
constexpr u32 kMinimumCharge = 3072;   // work charged for every search, however short

// Path state byte values written by the planner.
constexpr u8 kPathRefused = 3;    // the step's work budget is spent: plan again later
constexpr u8 kPathFollowing = 5;  // a route is stored and being followed

// The unit being moved.
struct Mover {
  u32 unit = 0;
  u8 type = 0;
  u8 owner = 0;
  u8 footprint = 1;  // 1: one cell; 2 and 3: the cell and its W, NW and N neighbours
  u8 collision = 1;  // collision bits tested: 2 for a unit off the ground, else 1
  friend bool operator==(const Mover&, const Mover&) = default;
};

// The result of one search.
struct Plan {
  std::vector<u16> route;  // first step to end cell, start excluded
  u32 expanded = 0;        // cells taken from the open list and processed
  u16 end = kNoCell;       // the goal when reached, else the closest cell found
};

// The open list of a search: cells waiting to be expanded, taken out by
// lowest (f, h), and among equal (f, h) in the order they were put in. Keys are
// f × 256 + h; a cell is put in with an f at least that of the cell being
// expanded and at most 61 above it, so every waiting key lies in a window of
// fewer than kBuckets keys from the lowest waiting f and a ring of buckets, one
// FIFO per key, holds them all. A cell is put in as the index of its search
// node, which both the expansion and the clean-up at the end of a search work
// with.
class OpenList {
 public:
  static constexpr u32 kBuckets = 1u << 14;

  struct Item {
    u64 key = 0;
    u32 node = 0;  // the node index of the cell
  };

  void clear();
  bool empty() const noexcept { return taken_ == used_; }
  void push(u64 key, u32 node);
  // Room for `count` more cells without growing.
  void reserve(u32 count);
  // Puts a cell in without the checks of push: room was reserved, and the
  // key's f is at least that of the key last taken out, or of the first put
  // in, and the key lies less than kBuckets − 64 above that f's first key (a
  // search's keys rise at most kMaxRise f steps from the cell expanded).
  void push_near(u64 key, u32 node) noexcept;
  // The waiting cell of lowest key, put in first among equal keys. Not empty.
  Item pop() noexcept;
  // The cells put in since the last clear, taken out or waiting, in the order
  // they were put in (a cell put in twice is there twice).
  u32 put_in() const noexcept { return used_; }
  u32 node_put_in(u32 i) const noexcept { return links_[i].node; }

  class Held;

 private:
  static constexpr u32 kNone = 0xFFFFFFFF;
  static constexpr u32 kWords = kBuckets / 64;
  // A cell put in, and the link put in after it in its bucket; `next` holds
  // only while the link is not its bucket's last.
  struct Link {
    u32 next = kNone;
    u32 node = 0;
  };
  // The first and last link of a bucket's FIFO, side by side; the last is
  // kNone while the bucket is empty, so that a push need not look at the
  // bucket's occupied bit.
  struct Bucket {
    u32 head = kNone;
    u32 tail = kNone;
  };

  // Makes room for more links (the cold part of push).
  void grow();

  std::vector<Link> links_;  // every cell put in during the search: the first `used_`
  u32 used_ = 0;
  u32 room_ = 0;  // links_.size()
  std::vector<Bucket> buckets_;
  std::array<u64, kWords> occupied_{};  // bit per non-empty bucket
  u64 low_ = 0;                         // f × 256 for an f no waiting key is below
  u32 taken_ = 0;                       // links taken out: the waiting ones follow
};

// The open list worked on by a search's loop: its counters and the places
// of its links and buckets held here, in the loop's own variables, rather
// than read and written back in the list at every cell, and put back in the
// list when this ends. The list is not used otherwise while this lives.
class OpenList::Held {
 public:
  explicit Held(OpenList& list) noexcept
      : list_(list),
        links_(list.links_.data()),
        buckets_(list.buckets_.data()),
        used_(list.used_),
        taken_(list.taken_),
        low_(list.low_) {}
  ~Held() {
    list_.used_ = used_;
    list_.taken_ = taken_;
    list_.low_ = low_;
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

  bool empty() const noexcept { return taken_ == used_; }
  // As OpenList::push_near.
  __attribute__((always_inline)) void push_near(u64 key, u32 node) noexcept {
    const u32 link = used_++;
    links_[link].node = node;
    const std::size_t b = key & (kBuckets - 1);  // the width of an index: no widening
    Bucket& bucket = buckets_[b];
    if (bucket.tail != kNone) {
      links_[bucket.tail].next = link;
    } else {
      list_.occupied_[b / 64] |= u64{1} << (b % 64);
      bucket.head = link;
    }
    bucket.tail = link;
  }
  // Tells that no cell will be put in below `key`, which is no waiting key
  // is, until the next pop: that pop looks from there.
  void none_below(u64 key) noexcept { low_ = key; }
  // As OpenList::pop.
  __attribute__((always_inline)) Item pop() noexcept {
    // The first occupied bucket at or after the lowest waiting f, round the
    // ring. The word of that f's bucket holds no bucket below it: those would
    // hold keys at least kBuckets − 63 above it, beyond any waiting key (see
    // push_near), so the word's lowest bit is the bucket looked for.
    const auto from = static_cast<u32>(low_ & (kBuckets - 1));
    u64* const occupied = list_.occupied_.data();
    u32 w = from / 64;
    u64 bits = occupied[w];
    while (bits == 0) {
      w = (w + 1) % kWords;
      bits = occupied[w];
    }
    const u32 b = w * 64 + static_cast<u32>(std::countr_zero(bits));
    const u64 key = low_ + ((b - from) & (kBuckets - 1));
    low_ = key & ~u64{0xFF};
    Bucket& bucket = buckets_[b];
    const u32 link = bucket.head;
    if (link == bucket.tail) {
      occupied[w] = bits & (bits - 1);  // the bucket's bit is the word's lowest
      bucket.tail = kNone;
    } else {
      bucket.head = links_[link].next;
    }
    ++taken_;
    return {key, links_[link].node};
  }

 private:
  OpenList& list_;
  Link* links_;
  Bucket* buckets_;
  u32 used_;
  u32 taken_;
  u64 low_;
};

inline void OpenList::clear() {
  if (buckets_.empty()) buckets_.resize(kBuckets);
  // Empties the buckets cells were left in.
  for (u32 w = 0; w < kWords; ++w) {
    for (u64 bits = occupied_[w]; bits != 0; bits &= bits - 1)
      buckets_[w * 64 + static_cast<u32>(std::countr_zero(bits))].tail = kNone;
    occupied_[w] = 0;
  }
  used_ = 0;
  low_ = 0;
  taken_ = 0;
}

inline void OpenList::push(u64 key, u32 node) {
  // The first key since the clear sets the f the ring starts at; so does one
  // put in an empty list that lies outside the ring from there. Otherwise a
  // key's f is at least that of the key last taken out.
  if (used_ == 0 || (empty() && (key < low_ || key - low_ >= kBuckets))) low_ = key & ~u64{0xFF};
  if (key < low_) fatal("modern path open list: key below the lowest waiting f");
  // A key beyond the ring would be taken for a lower one (see kMaxRise).
  if (key - low_ >= kBuckets) fatal("modern path open list: key beyond the ring of buckets");
  if (used_ == room_) [[unlikely]]
    grow();
  push_near(key, node);
}

inline void OpenList::reserve(u32 count) {
  while (room_ - used_ < count) grow();
}

__attribute__((always_inline)) inline void OpenList::push_near(u64 key, u32 node) noexcept {
  Held(*this).push_near(key, node);
}

inline OpenList::Item OpenList::pop() noexcept { return Held(*this).pop(); }

// The search state of one cell: one word holding the flags in the low bits,
// then the direction the cell was entered by (its place in the walk of the
// neighbours: the parent is the neighbour the other way), then the cost of
// the way in without the cell's own allied extra: two ways into a cell compare
// alike with or without it, so the neighbour check need not look at the flags.
// Every node of a scratch area is fresh between searches (a search puts back
// every node it touched before it returns, whatever it returns), so nothing
// has to be cleared or stamped when a search begins. A closed node and a node
// found impassable hold cost 0 and a node not reached yet kUnreached, so that
// "a way in cheaper than the node's cost" alone tells whether a seen node is
// entered; a node that passes has been tested unless it is fresh.
struct Node {
  static constexpr u32 kReached = 1;       // cost and arrival hold
  static constexpr u32 kClosed = 2;        // expanded, or off the map
  static constexpr u32 kTested = 4;        // passability known
  static constexpr u32 kPassable = 8;      // passable when tested
  static constexpr u32 kAllied = 16;       // holds an allied standing unit: extra cost
  static constexpr u32 kFlags = 31;        // the flag bits
  static constexpr u32 kArrivalShift = 5;  // three bits of arrival direction above the flags
  static constexpr u32 kCostShift = 8;     // the cost above them, 24 bits
  // The cost of a cell not reached yet: above every cost a search reaches, so
  // that any way in is cheaper.
  static constexpr u32 kUnreached = 0xFFFFFF;
  // The state of a node no search has touched: unreached, untested.
  static constexpr u32 kFresh = kUnreached << kCostShift;
  // The state of the nodes round the map (and of the cell 0xFFFF when it lies
  // on the map): closed in every search, kept from one search to the next.
  static constexpr u32 kBorder = kClosed;
  u32 state = kFresh;
  u32 cost() const noexcept { return state >> kCostShift; }
  u32 arrival() const noexcept { return (state >> kArrivalShift) & 7u; }
  friend bool operator==(const Node&, const Node&) = default;
};

// The reusable work area of the search. Nodes are laid out in rows of 257
// with a closed border round the map, (y + 1) × 257 + x + 1: column 0 borders
// a row on the left and the row above on the right, so the index is the cell
// plus its row and the eight neighbours of any map cell are fixed offsets
// away. Columns past a narrower map's width are closed too. The border is closed once
// for a map size and kept while the searches' maps have that size, so that a
// search need not walk every row of the nodes to close it again.
struct Scratch {
  std::vector<Node> nodes;
  OpenList open;
  // The nodes a search touched without putting their cells in the open list
  // (cells found impassable, the goal): put back fresh with the others'.
  std::vector<u32> touched;
  u32 border_width = 0;  // the map size the border was laid for; 0: none laid
  u32 border_height = 0;
};

// Exclusive hold of the calling thread's scratch area for the length of one
// search. A second hold on the same thread while the first lives is not
// granted (`held()` is false), so a nested search cannot disturb the first.
class ScratchLease {
 public:
  ScratchLease() noexcept;
  ~ScratchLease();
  ScratchLease(const ScratchLease&) = delete;
  ScratchLease& operator=(const ScratchLease&) = delete;

  bool held() const noexcept { return held_; }
  Scratch& scratch() noexcept;

 private:
  bool held_ = false;
};

// --- Search ---------------------------------------------------------------------------

// One search from `start` to `goal` for `mover` on the given scratch area.
Result<Plan> search_with(const MemoriaJogo& memory, const Mover& mover, u16 start, u16 goal, Scratch& scratch);
// The same on the calling thread's scratch area; refused while another search
// of this thread holds it. search_with is the fast path play runs
// (modern_path_search_fast.cpp); with the plain rules (MemoriaJogo::plain_rules)
// this runs search_plain.
Result<Plan> search(const MemoriaJogo& memory, const Mover& mover, u16 start, u16 goal);
// The same search read top to bottom (modern_path.cpp): the same plan.
Result<Plan> search_plain(const MemoriaJogo& memory, const Mover& mover, u16 start, u16 goal);

// --- One unit -----------------------------------------------------------------------------

// Plans a route for `unit` to its destination under the step's work budget,
// stores it and starts to follow it; a unit with nowhere to go settles.
Status plan(MemoriaJogo& memory, u16 unit);
// Stores `route` backwards in the unit's route buffer (first step last), at most 255 cells.
Status write_route(MemoriaJogo& memory, u32 unit, std::span<const u16> route);
Result<Mover> mover(const MemoriaJogo& memory, u32 unit);
// Whether the unit whose record starts at `record` stands still on its cell.
Result<bool> stationary(const MemoriaJogo& memory, u32 record);

// --- Movement ---------------------------------------------------------------------------------

// Whether the modern path finder moves this unit (types 0 to 25).
Result<bool> handles(const MemoriaJogo& memory, u16 unit);
// One movement step of the unit: plan, follow, wait or stop.
Status displace(MemoriaJogo& memory, u16 unit);
// Tries to enter the next cell of the stored route.
Status follow(MemoriaJogo& memory, u16 unit);
// What a unit whose next cell `next` is taken does: wait, back off or stop.
Status blocked(MemoriaJogo& memory, u16 unit, u16 next);
// The unit standing in the way on `cell`, 0xFFFF when none.
Result<u16> blocker(const MemoriaJogo& memory, u16 unit, u16 cell);
// Asks an idle friendly blocker to step to a free neighbouring cell.
Status shove(MemoriaJogo& memory, u16 unit, u16 blocker);
// Whether `blocker`, directly or through a chain of standing units, waits for `unit`.
Result<bool> waits_for(const MemoriaJogo& memory, u16 blocker, u16 unit);
// Stops the unit where it stands: its cell becomes its destination, its route is emptied.
Status settle(MemoriaJogo& memory, u16 unit);

// --- Group destination spread ------------------------------------------------------------------

// Gives player `player`'s selected units that were just sent to `target`
// distinct free destinations around it: 2 × 2 units first, then one-cell units
// nearest first.
Status spread(MemoriaJogo& memory, u8 player, u16 target);
// Whether a unit of `group` may take `cell` as its destination.
Result<bool> goal_free(const MemoriaJogo& memory, u16 cell, std::span<const u32> group);
// Whether the cell is taken for ground units: terrain class 0xFD or collision bit 0.
Result<bool> mask_cell(const MemoriaJogo& memory, u16 cell);
// The cell's unit map entry.
Result<u16> grid16(const MemoriaJogo& memory, u16 cell);

}  // namespace ov_core::modern_path
