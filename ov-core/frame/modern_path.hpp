// The modern path finder, used for units of types 0 to 25 when bit 0 of the
// rules word is set: a best-first search over the map's cells with the game's
// passability rules, run under a per-step work budget, whose route is stored in
// the unit's legacy route buffer; and the spread of a group move order's
// destinations over free cells around the target.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "state/memory.hpp"
#include "util/bytes.hpp"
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

struct OpenEntry {
  u32 f = 0;
  u32 h = 0;
  u32 sequence = 0;
  u16 cell = 0;
};

struct Passability {
  bool passable = false;
  u32 extra = 0;  // 40 when the cell holds an allied standing unit
};

// The reusable work area of the search, indexed by y × width + x. Every entry is
// valid only when its stamp equals the current generation, so nothing has to
// be cleared between searches.
struct Scratch {
  std::vector<u32> cost_stamp;
  std::vector<u32> closed_stamp;
  std::vector<u32> cost;
  std::vector<u16> parent;
  std::vector<u8> arrival;
  std::vector<u32> passability_stamp;
  std::vector<Passability> passability;
  std::vector<OpenEntry> open;  // binary min-heap on (f, h, sequence, cell)
  u32 generation = 0;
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
// of this thread holds it.
Result<Plan> search(const MemoriaJogo& memory, const Mover& mover, u16 start, u16 goal);
// The generation of the calling thread's scratch area (searches run on it).
u32 thread_generation() noexcept;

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
