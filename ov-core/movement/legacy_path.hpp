// The game's own path finder. A unit claims it, and the search goes round the
// first obstacle towards the goal once each way, keeps the better route, cuts
// its loops, straightens it into lines and stores it backwards in the unit's
// route buffer. All of its state lives in the memory image, where the movement,
// order and AI routines read it; it also holds the grid helpers they share.
#pragma once

#include <initializer_list>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "frame/routine_registry.hpp"
#include "state/memory.hpp"
#include "state/player_records.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::legacy_path {

using memory::MemoriaJogo;

constexpr u16 kNoCell = 0xFFFF;

// A mask with bit t set for each unit type t listed.
constexpr u32 type_mask(std::initializer_list<u32> types) {
  u32 mask = 0;
  for (const u32 t : types) mask |= 1u << t;
  return mask;
}

// Bit t set: a unit of type t can be crushed by a unit of type 12 or 15 (the
// path finders) or by any other owner's moving unit (the movement step).
constexpr u32 kCrushableTypes = type_mask({0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 18, 19, 22});

// --- Request block of the path finder ------------------------------------------
namespace addr {

// Elsewhere in the image.
constexpr u32 kRouteSlots = 800;  // entries of that table
constexpr u32 kAllianceMask = 6;  // u8 in a player entry
}  // namespace addr

// Status codes of an answer.
namespace status {
constexpr u8 kKept = 1;         // the goal is passable
constexpr u8 kReplaced = 2;     // the goal was replaced, or equals the start
constexpr u8 kMarked = 3;       // the chosen route carries the failure mark
constexpr u8 kToUnit = 4;       // both passes failed: the route leads to a blocking unit
constexpr u8 kToStructure = 5;  // both passes failed: the route leads to a blocking structure
constexpr u8 kNoGoal = 6;       // no goal round a blocked goal, or both passes stuck with a route
constexpr u8 kApart = 7;        // start and goal in different regions, or off the map
constexpr u8 kEnclosed = 8;     // the start is enclosed, or both passes stuck with no route
}  // namespace status

// --- Records ----------------------------------------------------------------------

// The unit asking for a path, as every test sees it.
struct Context {
  u16 unit = 0;
  u8 footprint = 1;  // 1: one cell; 2 and 3: the anchor and its W, NW and N neighbours
  u8 collision = 1;  // 1 ground, 2 air
  u8 owner = 0;
  friend bool operator==(const Context&, const Context&) = default;
};

// What blocked a pass: the 10-byte blocker record of the image.
struct Blocker {
  u16 unit = 0;
  u16 structure = 0;
  u8 has_unit = 0;
  u8 has_structure = 0;
  u8 unit_hostile = 0;
  u8 structure_hostile = 0;
  u8 unit_step = 0;
  u8 structure_step = 0;

  std::array<u8, 10> bytes() const noexcept;
  static Blocker from(ByteView ten) noexcept;
  friend bool operator==(const Blocker&, const Blocker&) = default;
};

// A 512-byte route buffer in walking order: u16 count, then the cells 1 to count.
struct Route {
  static constexpr std::size_t kBytes = 512;
  static constexpr u16 kMaxCells = 255;
  std::array<u8, kBytes> bytes{};

  u16 count() const noexcept { return le::u16_at(bytes.data()); }
  void set_count(u16 n) noexcept { le::put_u16(bytes.data(), n); }
  // Cell i, 1 ≤ i ≤ 255.
  u16 cell(std::size_t i) const noexcept { return le::u16_at(bytes.data() + 2 * i); }
  void set_cell(std::size_t i, u16 c) noexcept { le::put_u16(bytes.data() + 2 * i, c); }
  std::vector<u16> cells() const;  // cells 1 to min(count, 255)
  static Route of(std::span<const u16> cells);
};

// Obstacle words met so far (at most 255).
struct Obstacles {
  static constexpr std::size_t kMax = 255;
  std::array<u16, kMax> words{};
  std::size_t size = 0;

  bool contains(u16 w) const noexcept;
  void push(u16 w) noexcept { words[size++] = w; }
  std::span<const u16> view() const noexcept { return {words.data(), size}; }
};

// Up to four footprint offsets.
struct Offsets {
  std::array<u16, 4> values{};
  std::size_t size = 0;
  const u16* begin() const noexcept { return values.data(); }
  const u16* end() const noexcept { return values.data() + size; }
};

struct Preparation {
  u16 start = kNoCell;
  u16 goal = kNoCell;
  u16 alternative = kNoCell;
  u8 status = 0;
  u8 done = 0;
  u8 found = 0;
  friend bool operator==(const Preparation&, const Preparation&) = default;
};

struct Candidates {
  Obstacles obstacles;
  Blocker record;  // record A
  u16 start = kNoCell;
  u16 goal = kNoCell;
  u16 home = 0;
  u16 first_obstacle = kNoCell;
  u8 enclosed = 1;
};

struct Contours {
  Route route1;
  Route route2;
  std::array<u8, 510> obstacle_buffer{};
  u64 total_steps = 0;
  Blocker a;
  Blocker b;
  u16 counter1 = 0;  // 0xFFFF when pass 1 got stuck
  u16 counter2 = 0;
  u8 both_failed = 0;
  u8 status = 0;  // 6 or 8 when both failed
  u8 obstacle_count = 0;
  u8 last_length = 0;  // length of pass 2's route
};

// A straight walk from one cell towards another.
struct Line {
  bool free = false;
  std::array<u16, 255> cells{};
  std::size_t size = 0;
  std::span<const u16> view() const noexcept { return {cells.data(), size}; }
};

// --- Calls by name ------------------------------------------------------------------

// The path finder's routines by name ("CheminCalcul", "OptimiseChemin" and
// "Chemin_Verouille") and the refusal of other names, for the routine registry.
frame::ProviderTable routines();

// --- The request ------------------------------------------------------------------------

// Claims the path finder for `unit` from the movement step and answers at once.
Status begin(MemoriaJogo& memory, u16 unit);
// "Chemin_Verouille": claims the path finder for a search from `start` to
// `goal`; 1 while a search is pending, else whether the preparation found a route.
Result<u32> lock(MemoriaJogo& memory, u16 unit, u16 start, u16 goal, u8 collision, u32 buffer, u8 unit_blocker,
                 u8 structure_blocker);
// "CheminCalcul": answers a claimed, unanswered request; nothing otherwise.
Status calculate(MemoriaJogo& memory);

// --- Steps of the search -------------------------------------------------------------------

Result<Context> context(const MemoriaJogo& memory, u16 unit);
// Keeps, replaces or gives up the goal; decides whether a search is needed.
Result<Preparation> prepare(const MemoriaJogo& memory, const Context& c, u16 start, u16 goal);
// The square ring of `radius` round `centre`, as the game lists it (cells may repeat).
std::vector<u16> rings(u16 centre, u32 radius, u32 width, u32 height);
// The blocked cells round the start, their obstacle words and the first obstacle.
Result<Candidates> candidates(const MemoriaJogo& memory, const Context& c, u16 start, u16 goal);
// The two passes round the first obstacle, counter-clockwise then clockwise.
Result<Contours> contours(const MemoriaJogo& memory, const Context& c, const Candidates& k);
// Chooses route 0 (pass 1) or 1 (pass 2); may mark counts and change the status.
Result<u32> select(MemoriaJogo& memory, Contours& record, u8& status);

// --- Tests -----------------------------------------------------------------------------------

// Whether the unit of `c` may stand with its anchor on `cell`, entering in direction `d`.
Result<bool> passage(const MemoriaJogo& memory, const Context& c, u16 cell, u32 d);
// Whether the cell is taken for the collision class.
Result<bool> mask_cell(const MemoriaJogo& memory, u16 cell, u8 collision);
Offsets subcells(const Context& c, u16 cell);
// Whether player `a` counts player `b` as an ally.
Result<bool> allied(const MemoriaJogo& memory, u32 a, u32 b);
// The obstacle word of a structure cell; records a type-9 structure as blocker.
Result<u16> observe(const MemoriaJogo& memory, const Context& c, u16 marker, u16 cell, Blocker& r, u32 step);
// Adds what the unit-map word `w` stands for to the obstacle list.
Status add_region(const MemoriaJogo& memory, const Context& c, u16 w, u16 cell, Blocker& r, u32 step, bool dedupe,
                  u16 home, Obstacles& list);

// --- Grid helpers ------------------------------------------------------------------------------

// The address of unit `unit`'s route buffer.
Result<u32> route(const MemoriaJogo& memory, u32 unit);
// "CalculDirCase": the neighbour of `cell` in direction `d`, 0xFFFF off the map.
Result<u16> neighbor(const MemoriaJogo& memory, u16 cell, u32 d);
// The direction from `a` towards `b`; equal cells give 5 with `flag`, else 0.
u8 direction(u16 a, u16 b, bool flag) noexcept;
// The form used outside the path finder: equal cells give 0.
inline u8 direction(u16 a, u16 b) noexcept { return direction(a, b, false); }
struct Step {
  i32 dx = 0;
  i32 dy = 0;
  friend bool operator==(const Step&, const Step&) = default;
};
Step vector(u32 d) noexcept;
u16 get16(ByteView bytes, std::size_t position) noexcept;

// --- Route optimisation and lines -------------------------------------------------------------

// Cuts the loops of a contour route and replaces runs of cells by free lines.
Result<Route> optimize(MemoriaJogo& memory, const Context& c, const Route& input);
// Walks from `from` towards `to`; clears the standing-allies flag first.
Result<Line> line(MemoriaJogo& memory, const Context& c, u16 from, u16 to);
// "TestLigneOptimise": writes the line's cells from `output`; 1 when free.
Result<u32> test_line(MemoriaJogo& memory, u16 unit, u16 from, u16 to, u32 output);

}  // namespace ov_core::legacy_path
