#include "movement/legacy_path.hpp"

#include <algorithm>
#include <cstdlib>

#include "movement/legacy_path_internal.hpp"
#include "services/core_routines.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/player_records.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "units/spawn.hpp"

namespace ov_core::legacy_path {

using detail::cell_x;
using detail::cell_y;

namespace {

// Footprint class by unit type: 1 one cell; 2 and 3 the anchor and its W, NW and N neighbours.
constexpr std::array<u8, 26> kFootprintClass = {1, 1, 1, 3, 1, 1, 1, 1, 1, 1, 1, 2, 2,
                                                2, 2, 2, 3, 1, 1, 1, 1, 1, 1, 1, 3, 3};

// Unit types that a type-12 or type-15 unit may crush on its way.

// Offsets of the cells a four-cell unit covers, back from its anchor.
constexpr std::array<u16, 4> kFourCells = {0, 1, 257, 256};

constexpr std::string_view kProvider = "Core path provider";
constexpr u32 kCalculAddress = 0x42F214;

bool is_four_cell(u8 footprint) noexcept { return footprint == 2 || footprint == 3; }

}  // namespace

// --- Records ------------------------------------------------------------------------

std::array<u8, 10> Blocker::bytes() const noexcept {
  std::array<u8, 10> out{};
  le::put_u16(out.data(), unit);
  le::put_u16(out.data() + 2, structure);
  out[4] = has_unit;
  out[5] = has_structure;
  out[6] = unit_hostile;
  out[7] = structure_hostile;
  out[8] = unit_step;
  out[9] = structure_step;
  return out;
}

Blocker Blocker::from(ByteView ten) noexcept {
  Blocker b;
  if (ten.size() < 10) return b;
  b.unit = le::u16_at(ten.data());
  b.structure = le::u16_at(ten.data() + 2);
  b.has_unit = ten[4];
  b.has_structure = ten[5];
  b.unit_hostile = ten[6];
  b.structure_hostile = ten[7];
  b.unit_step = ten[8];
  b.structure_step = ten[9];
  return b;
}

std::vector<u16> Route::cells() const {
  const std::size_t n = std::min<std::size_t>(count(), kMaxCells);
  std::vector<u16> out;
  out.reserve(n);
  for (std::size_t i = 1; i <= n; ++i) out.push_back(cell(i));
  return out;
}

Route Route::of(std::span<const u16> cells) {
  Route r;
  const std::size_t n = std::min<std::size_t>(cells.size(), kMaxCells);
  r.set_count(static_cast<u16>(n));
  for (std::size_t i = 0; i < n; ++i) r.set_cell(i + 1, cells[i]);
  return r;
}

bool Obstacles::contains(u16 w) const noexcept {
  return std::find(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(size), w) !=
         words.begin() + static_cast<std::ptrdiff_t>(size);
}

// --- Shared readers -------------------------------------------------------------------

namespace detail {

Result<MapSize> map_size(const MemoriaJogo& memory) {
  OV_ASSIGN(const u16 w, memory.u16(memory_map::kMapWidth));
  OV_ASSIGN(const u16 h, memory.u16(memory_map::kMapHeight));
  return MapSize{w, h};
}

Result<u16> unit_word(const MemoriaJogo& memory, u16 cell) {
  OV_ASSIGN(const u32 base, memory.u32(memory_map::kUnitMap));
  return memory.u16(base + 2u * cell);
}

Result<u32> unit_record(const MemoriaJogo& memory, u32 unit) { return core_routines::unit(memory, unit); }

}  // namespace detail

// --- Grid helpers ---------------------------------------------------------------------

Step vector(u32 d) noexcept {
  switch (d & 15u) {
    case 1:
      return {-1, 0};
    case 3:
      return {-1, -1};
    case 5:
      return {0, -1};
    case 7:
      return {1, -1};
    case 9:
      return {1, 0};
    case 11:
      return {1, 1};
    case 13:
      return {0, 1};
    case 15:
      return {-1, 1};
    default:
      return {0, 0};
  }
}

Result<u16> neighbor(const MemoriaJogo& memory, u16 cell, u32 d) {
  OV_ASSIGN(const detail::MapSize size, detail::map_size(memory));
  const Step s = vector(d);
  const i32 x = static_cast<i32>(cell_x(cell)) + s.dx;
  if (x < 0 || x >= static_cast<i32>(size.width)) return kNoCell;
  const i32 y = static_cast<i32>(cell_y(cell)) + s.dy;
  if (y < 0 || y >= static_cast<i32>(size.height)) return kNoCell;
  return static_cast<u16>(x + 256 * y);
}

u8 direction(u16 a, u16 b, bool flag) noexcept {
  const i32 dx = static_cast<i32>(cell_x(b)) - static_cast<i32>(cell_x(a));
  const i32 dy = static_cast<i32>(cell_y(b)) - static_cast<i32>(cell_y(a));
  const i32 sy = (dy > 0) - (dy < 0);
  if (dx < 0) return sy < 0 ? 3 : (sy == 0 ? 1 : 15);
  if (dx > 0) return static_cast<u8>(9 + 2 * sy);
  if (sy < 0) return 5;
  if (sy > 0) return 13;
  return flag ? 5 : 0;
}

u16 get16(ByteView bytes, std::size_t position) noexcept {
  if (position + 2 > bytes.size()) return 0;
  return le::u16_at(bytes.data() + position);
}

Result<u32> route(const MemoriaJogo& memory, u32 unit) {
  // The table holds one entry per unit slot; an index past it would take any
  // word of the image as a buffer address and write a route there.
  if (unit >= addr::kRouteSlots) return unported("CheminCalcul route buffer index", kCalculAddress);
  OV_ASSIGN(const u32 table, memory.u32(memory_map::kRouteBufferTable));
  return memory.u32(table + 4u * unit);
}

// --- Tests ------------------------------------------------------------------------------

Result<bool> mask_cell(const MemoriaJogo& memory, u16 cell, u8 collision) {
  OV_ASSIGN(const u32 classes, memory.u32(memory_map::kClassMap));
  OV_ASSIGN(const u8 kind, memory.u8(classes + cell));
  if (kind == 253) return (collision & 1u) != 0;
  OV_ASSIGN(const u32 map, memory.u32(memory_map::kCollisionMap));
  OV_ASSIGN(const u8 bits, memory.u8(map + cell));
  return (bits & collision) != 0;
}

Offsets subcells(const Context& c, u16 cell) {
  Offsets o;
  o.values[o.size++] = 0;
  if (c.footprint == 1) return o;
  if (cell_x(cell) != 0) o.values[o.size++] = 1;
  if (cell_y(cell) != 0) o.values[o.size++] = 256;
  if (cell_x(cell) != 0 && cell_y(cell) != 0) o.values[o.size++] = 257;
  return o;
}

Result<bool> allied(const MemoriaJogo& memory, u32 a, u32 b) {
  if (a == b) return true;
  if (a >= 5 || b >= 5) return false;
  OV_ASSIGN(const u32 players, memory.u32(memory_map::kPlayerRecordsCurrent));
  OV_ASSIGN(const u8 mask, memory.u8(players + alliance::kSize * a + addr::kAllianceMask));
  return ((mask >> b) & 1u) != 0;
}

namespace {

// Whether the other unit `o` faces within one direction step of `d`.
bool similar_facing(u8 other_direction, u32 d) noexcept {
  const i32 q = static_cast<i32>(other_direction) - static_cast<i32>(d);
  i32 h = q / 2;
  if (q < -9) h += 8;
  const i32 t = h > 4 ? h - 7 : h + 1;
  return t >= 0 && t <= 2;
}

// One footprint cell of the passage test.
Result<bool> passage_cell(const MemoriaJogo& m, const Context& c, u16 y, u32 d) {
  // A cell free in the collision layer passes.
  OV_ASSIGN(const bool taken, mask_cell(m, y, c.collision));
  if (!taken) return true;

  // The unit's own cells.
  OV_ASSIGN(const u32 own, detail::unit_record(m, c.unit));
  OV_ASSIGN(const u8 flying, m.get(own, unit::kAltitude));
  OV_ASSIGN(const u8 own_state, m.get(own, unit::kState));
  const bool other_layer = (flying == 0 && c.collision == 2) || (flying == 50 && c.collision == 1);
  if (!other_layer && own_state != 14) {
    OV_ASSIGN(const u16 own_cell, m.get(own, unit::kCell));
    if (y == own_cell) return true;
    if (is_four_cell(c.footprint)) {
      for (const u16 off : {u16{1}, u16{257}, u16{256}}) {
        if (y == static_cast<u16>(own_cell - off)) return true;
      }
    }
  }

  // Only a unit can be passed.
  OV_ASSIGN(const u16 w, detail::unit_word(m, y));
  if (!detail::is_unit_marker(w)) return false;
  const u32 o = (w >> 3) & 0x7FFu;
  OV_ASSIGN(const u32 other, detail::unit_record(m, o));
  OV_ASSIGN(const u8 own_type, m.get(own, unit::kType));
  OV_ASSIGN(const u8 other_type, m.get(other, unit::kType));
  if (own_type >= kUnitTypeCount || other_type >= kUnitTypeCount) {
    return unported("Chemin classify unit type", 0x42ECE0);
  }

  // Facing.
  OV_ASSIGN(const u8 other_direction, m.get(other, unit::kWantedDirection));
  const bool similar = similar_facing(other_direction, d);

  // Moving.
  OV_ASSIGN(const u16 other_cell, m.get(other, unit::kCell));
  OV_ASSIGN(const u16 other_goal, m.get(other, unit::kDestination));
  OV_ASSIGN(const u8 other_state, m.get(other, unit::kState));
  bool moving = other_cell != other_goal;
  if ((other_type == 0 || other_type == 1 || other_type == 20 || other_type == 21) && other_state == 1) {
    OV_ASSIGN(const u8 b138, m.get(other, unit::kAttackPhase));
    if (b138 == 1) moving = false;
  }
  if ((other_type == 6 || other_type == 7) && other_state == 15) {
    OV_ASSIGN(const u8 b137, m.get(other, unit::kWorkStep));
    moving = other_cell != other_goal && b137 != 1;
  }

  // Whose side the other unit is on.
  OV_ASSIGN(const u8 other_owner, m.get(other, unit::kOwner));
  OV_ASSIGN(const bool al, allied(m, c.owner, other_owner));

  // A unit going our way can be passed; a heavy vehicle also drives over small units that move or are hostile.
  if ((own_type == 12 || own_type == 15) && ((kCrushableTypes >> other_type) & 1u) != 0) {
    if (moving || !al) return !al || similar;
  } else if (!al) {
    return similar && moving;
  } else if (moving) {
    return similar;
  }

  // A standing ally.
  OV_ASSIGN(const u8 allow, m.u8(memory_map::kStandingAllies));
  return allow != 0;
}

}  // namespace

Result<bool> passage(const MemoriaJogo& memory, const Context& c, u16 cell, u32 d) {
  if (c.footprint == 1) return passage_cell(memory, c, cell, d);
  if (!is_four_cell(c.footprint)) return true;
  if (cell_x(cell) == 0 || cell_y(cell) == 0) return false;
  for (const u16 off : kFourCells) {
    OV_ASSIGN(const bool pass, passage_cell(memory, c, static_cast<u16>(cell - off), d));
    if (!pass) return false;
  }
  return true;
}

Result<u16> observe(const MemoriaJogo& memory, const Context& c, u16 marker, u16 cell, Blocker& r, u32 step) {
  const u32 j = (marker >> 5) & 0x3FFu;
  if (j > 999) return unported("Chemin structure index", kCalculAddress);
  OV_ASSIGN(const u32 record, memory_map::structure_record(j));
  OV_ASSIGN(const u8 owner, memory.get(record, structure::kOwner));
  OV_ASSIGN(const bool al, allied(memory, owner, c.owner));
  const u8 hostile = al ? 0 : 1;
  OV_ASSIGN(const u8 type, memory.get(record, structure::kType));
  if (type == 9 && (r.has_structure == 0 || (r.structure_hostile == 0 && hostile != 0))) {
    r.structure = static_cast<u16>(j);
    r.has_structure = 1;
    r.structure_hostile = hostile;
    r.structure_step = static_cast<u8>(step);
  }
  OV_ASSIGN(const u32 second, memory.u32(memory_map::kSecondPathBlock));
  OV_ASSIGN(const u8 number, memory.u8(second + cell));
  return static_cast<u16>(0x8000u + number);
}

Status add_region(const MemoriaJogo& memory, const Context& c, u16 w, u16 cell, Blocker& r, u32 step, bool dedupe,
                  u16 home, Obstacles& list) {
  if (w == home || w == 0) return {};
  if (w >= 0x8000) {
    OV_ASSIGN(const u16 word, observe(memory, c, w, cell, r, step));
    if (dedupe && list.contains(word)) return {};
    if (list.size < Obstacles::kMax) list.push(word);
    return {};
  }
  if (w >= 0x4000) {
    if (dedupe && list.contains(w)) return {};
    const u32 i = (w >> 3) & 0x7FFu;
    if (i == c.unit) return {};
    OV_ASSIGN(const u32 other, detail::unit_record(memory, i));
    OV_ASSIGN(const u8 other_owner, memory.get(other, unit::kOwner));
    OV_ASSIGN(const bool al, allied(memory, other_owner, c.owner));
    if (r.has_unit == 0 || (r.unit_hostile == 0 && !al)) {
      r.unit = static_cast<u16>(i);
      r.has_unit = 1;
      r.unit_hostile = al ? 0 : 1;
      r.unit_step = static_cast<u8>(step);
    }
    if ((w & 4u) != 0 && list.size <= 250) {
      const u16 base = static_cast<u16>(w & 0x7FFCu);
      list.push(base);
      list.push(static_cast<u16>(base + 1));
      list.push(static_cast<u16>(base + 2));
      list.push(static_cast<u16>(w | 3u));
    } else if (list.size < Obstacles::kMax) {
      list.push(w);
    }
    return {};
  }
  if (dedupe && list.contains(w)) return {};
  if (list.size < Obstacles::kMax) list.push(w);
  return {};
}

// --- Context and preparation -------------------------------------------------------------

Result<Context> context(const MemoriaJogo& memory, u16 unit) {
  OV_ASSIGN(const u32 u, detail::unit_record(memory, unit));
  OV_ASSIGN(const u8 type, memory.get(u, unit::kType));
  if (type >= kUnitTypeCount) return unported("Chemin unit type", 0x43B30B);
  OV_ASSIGN(const u8 flying, memory.get(u, unit::kAltitude));
  OV_ASSIGN(const u8 owner, memory.get(u, unit::kOwner));
  return Context{unit, kFootprintClass[type], static_cast<u8>(flying != 0 ? 2 : 1), owner};
}

std::vector<u16> rings(u16 centre, u32 radius, u32 width, u32 height) {
  const i32 cx = static_cast<i32>(cell_x(centre));
  const i32 cy = static_cast<i32>(cell_y(centre));
  const i32 r = static_cast<i32>(radius);
  const i32 w = static_cast<i32>(width);
  const i32 h = static_cast<i32>(height);
  const i32 base = static_cast<i32>(centre) - r - 256 * r;
  auto cell = [](i32 v) { return static_cast<u16>(static_cast<u32>(v) & 0xFFFFu); };
  // x = W itself passes, and a negative x compares as a large unsigned number.
  auto x_kept = [width](i32 x) { return static_cast<u32>(x) <= width; };

  std::vector<u16> out;
  out.reserve(8 * std::size_t{radius} + 2);
  // Top row.
  if (cy >= r) {
    for (i32 k = 0; k <= 2 * r; ++k) {
      if (x_kept(cx - r + k)) out.push_back(cell(base + k));
    }
  }
  // Bottom row.
  if (cy + r < h) {
    for (i32 k = 0; k <= 2 * r; ++k) {
      if (x_kept(cx - r + k)) out.push_back(cell(base + 512 * r + k));
    }
  }
  // Left and right columns. They start at the top corners again and stop one row short
  // of the bottom ones; their test compares the next row with 0 and an x-based
  // value with the height.
  auto column_kept = [&](i32 j) { return cy - r + 1 + j >= 0 && cx - r + 1 + j < h; };
  if (cx >= r) {
    for (i32 j = 0; j <= 2 * r - 2; ++j) {
      if (column_kept(j)) out.push_back(cell(base + 256 * j));
    }
  }
  if (cx + r < w) {
    for (i32 j = 0; j <= 2 * r - 2; ++j) {
      if (column_kept(j)) out.push_back(cell(base + 2 * r + 256 * j));
    }
  }
  return out;
}

Result<Preparation> prepare(const MemoriaJogo& memory, const Context& c, u16 start, u16 goal) {
  Preparation p;
  p.start = start;
  p.goal = goal;

  // Keep a free goal.
  const u8 d = direction(start, goal, true);
  OV_ASSIGN(const bool goal_free, passage(memory, c, goal, d));
  if (goal_free) {
    p.status = status::kKept;
  } else {
    // Search a replacement goal.
    p.status = status::kReplaced;
    OV_ASSIGN(const detail::MapSize size, detail::map_size(memory));
    if (goal == start) {
      p.alternative = start;
    } else if (cell_x(goal) >= size.width || cell_y(goal) >= size.height) {
      p.goal = kNoCell;
    } else {
      const i32 dx = std::abs(static_cast<i32>(cell_x(goal)) - static_cast<i32>(cell_x(start)));
      const i32 dy = std::abs(static_cast<i32>(cell_y(goal)) - static_cast<i32>(cell_y(start)));
      const u32 far = static_cast<u32>(std::max(dx, dy));
      const u8 e = direction(start, goal, true);
      p.goal = kNoCell;
      for (u32 r = 1; r <= 29; ++r) {
        if (r == far) {
          p.goal = start;
          p.alternative = start;
          break;
        }
        bool found = false;
        for (const u16 cell : rings(goal, r, size.width, size.height)) {
          OV_ASSIGN(const bool free, passage(memory, c, cell, e));
          if (free) {
            p.goal = cell;
            p.alternative = cell;
            found = true;
            break;
          }
        }
        if (found) break;
      }
    }
  }

  // A goal out of reach, or none at all, ends the request.
  OV_ASSIGN(const bool reachable, spawn::accessible(memory, start, p.goal));
  if (!reachable) {
    p.status = status::kApart;
    p.done = 1;
    p.found = 0;
  } else if (p.goal == kNoCell) {
    p.status = status::kNoGoal;
    p.done = 1;
    p.found = 0;
  } else {
    p.done = p.goal == start ? 1 : 0;
    p.found = p.done;
  }
  return p;
}

// --- The request ---------------------------------------------------------------------------

Result<u32> lock(MemoriaJogo& memory, u16 unit, u16 start, u16 goal, u8 collision, u32 buffer, u8 unit_blocker,
                 u8 structure_blocker) {
  // Prepare the goal in the requested collision layer.
  OV_ASSIGN(Context c, context(memory, unit));
  c.collision = collision;
  OV_ASSIGN(const Preparation p, prepare(memory, c, start, goal));

  // Fill in the request block.
  OV_TRY(memory.set_u8(memory_map::kUnitBlocker, unit_blocker));
  OV_TRY(memory.set_u8(memory_map::kBuildBlocker, structure_blocker));
  OV_TRY(memory.set_u8(memory_map::kPathRequestA, 1));
  OV_TRY(memory.set_u8(memory_map::kPathRequestB, p.found));
  OV_TRY(memory.set_u8(memory_map::kDone, p.done));
  OV_TRY(memory.set_u8(memory_map::kRequestClass, collision));
  OV_TRY(memory.set_u8(memory_map::kFootprint, c.footprint));
  OV_TRY(memory.set_u8(memory_map::kRequestOwner, c.owner));
  OV_TRY(memory.set_u8(memory_map::kPathStatus, p.status));
  OV_TRY(memory.set_u32(memory_map::kPathRequestWord, buffer));
  OV_TRY(memory.set_u16(memory_map::kPathRequestUnit, unit));
  OV_TRY(memory.set_u16(buffer, 0));
  OV_TRY(memory.set_u16(memory_map::kAlternative, p.alternative));

  // A request already answered returns at once; else the search gets its start and goal.
  if (p.done != 0) return u32{p.found};
  OV_TRY(memory.set_u16(memory_map::kStart, p.start));
  OV_TRY(memory.set_u16(memory_map::kGoal, p.goal));
  return 1u;
}

Status begin(MemoriaJogo& memory, u16 unit) {
  OV_TRY(memory.set_u16(memory_map::kPathRequestUnit, unit));
  OV_TRY(memory.set_u8(memory_map::kPathRequestA, 1));
  OV_TRY(memory.set_u8(memory_map::kPathRequestB, 0));
  OV_TRY(memory.set_u8(memory_map::kDone, 0));
  return calculate(memory);
}

namespace {

// The shortened route, last cell first, so that the next cell to enter is at the end.
Status store_route(MemoriaJogo& memory, u32 buffer, const Route& shortened) {
  const u16 n = shortened.count();
  Bytes out(2u + 2u * n);
  le::put_u16(out.data(), n);
  for (u32 i = 1; i <= n; ++i) le::put_u16(out.data() + 2u * (n - i + 1u), shortened.cell(i));
  return memory.write(buffer, out);
}

// What the passes leave in the request block.
Status store_contours(MemoriaJogo& memory, const Contours& k, u16 home) {
  OV_TRY(memory.write(memory_map::kContour1, k.route1.bytes));
  OV_TRY(memory.write(memory_map::kContour2, k.route2.bytes));
  OV_TRY(memory.write(memory_map::kObstacles, k.obstacle_buffer));
  OV_TRY(memory.write(memory_map::kBlockerA, k.a.bytes()));
  OV_TRY(memory.write(memory_map::kBlockerB, k.b.bytes()));
  OV_TRY(memory.set_u16(memory_map::kHomeWord, home));
  OV_TRY(memory.set_u8(memory_map::kLastLength, k.last_length));
  OV_TRY(memory.set_u8(memory_map::kObstacleCount, k.obstacle_count));
  const bool enclosed = k.both_failed != 0 && k.status == status::kEnclosed && k.total_steps == 0;
  return memory.set_u32(memory_map::kBlocker, enclosed ? memory_map::kBlockerA : memory_map::kBlockerB);
}

}  // namespace

Status calculate(MemoriaJogo& memory) {
  // Only a claimed, unanswered request is served.
  OV_ASSIGN(const u8 pending, memory.u8(memory_map::kPathRequestA));
  OV_ASSIGN(const u8 found_before, memory.u8(memory_map::kPathRequestB));
  OV_ASSIGN(const u8 done_before, memory.u8(memory_map::kDone));
  if (pending == 0 || found_before != 0 || done_before != 0) return {};

  // The requesting unit and its footprint.
  OV_ASSIGN(const u16 u, memory.u16(memory_map::kPathRequestUnit));
  OV_ASSIGN(const u32 record, spawn::unit(memory, u));
  OV_ASSIGN(const Context c, context(memory, u));
  if (c.footprint < 1 || c.footprint > 3) return unported("CheminCalcul occupation class", kCalculAddress);

  // From its cell to its destination.
  OV_ASSIGN(const u16 s, memory.get(record, unit::kCell));
  OV_ASSIGN(const u16 g, memory.get(record, unit::kDestination));
  OV_ASSIGN(const Preparation p, prepare(memory, c, s, g));

  // Empty its route buffer.
  OV_ASSIGN(const u32 b, route(memory, u));
  OV_TRY(memory.set_u16(b, 0));
  u8 st = p.status;
  u8 found = 0;

  if (p.done != 0) {
    // Answered while preparing.
    found = p.found;
  } else {
    // Search round the obstacles.
    OV_TRY(memory.set_u16(memory_map::kStart, p.start));
    OV_TRY(memory.set_u16(memory_map::kGoal, p.goal));
    OV_ASSIGN(const Candidates k, candidates(memory, c, p.start, p.goal));
    OV_ASSIGN(Contours passes, contours(memory, c, k));

    // Shorten and store the chosen pass's route, unless both failed.
    if (passes.both_failed != 0) {
      st = passes.status;
      found = 0;
    } else {
      OV_ASSIGN(const u32 chosen, select(memory, passes, st));
      OV_ASSIGN(const Route shortened, optimize(memory, c, chosen == 0 ? passes.route1 : passes.route2));
      OV_TRY(store_route(memory, b, shortened));
      found = 1;
    }

    OV_TRY(store_contours(memory, passes, k.home));
  }

  // The answer.
  OV_ASSIGN(const u8 type, memory.get(record, unit::kType));
  OV_ASSIGN(const u8 type_byte, memory.u8(memory_map::kUnitFootprint + type));
  OV_TRY(memory.set_u8(memory_map::kRequestOwner, c.owner));
  OV_TRY(memory.set_u8(memory_map::kFootprint, type_byte));
  OV_TRY(memory.set_u8(memory_map::kRequestClass, c.collision));
  OV_TRY(memory.set_u8(memory_map::kUnitBlocker, 0));
  OV_TRY(memory.set_u8(memory_map::kBuildBlocker, 0));
  OV_TRY(memory.set_u8(memory_map::kPathStatus, st));
  OV_TRY(memory.set_u16(memory_map::kAlternative, p.alternative));
  OV_TRY(memory.set_u16(memory_map::kPathRequestUnit, u));
  OV_TRY(memory.set_u8(memory_map::kPathRequestA, 1));
  OV_TRY(memory.set_u8(memory_map::kPathRequestB, found));
  OV_TRY(memory.set_u32(memory_map::kPathRequestWord, b));
  OV_TRY(memory.set_u8(memory_map::kDone, 1));
  return {};
}

// --- Calls by name --------------------------------------------------------------------------

namespace {

Result<u32> r_chemin_calcul(MemoriaJogo& memory, std::span<const u32>) {
  OV_TRY(calculate(memory));
  return 0u;
}

Result<u32> r_optimise_chemin(MemoriaJogo& memory, std::span<const u32> args) {
  OV_ASSIGN(const Context c, context(memory, static_cast<u16>(args[0])));
  OV_ASSIGN(const ByteView bytes, memory.read(args[1], Route::kBytes));
  Route input;
  std::copy(bytes.begin(), bytes.end(), input.bytes.begin());
  OV_ASSIGN(const Route shortened, optimize(memory, c, input));
  OV_TRY(memory.write(args[1], shortened.bytes));
  return 0u;
}

Result<u32> r_chemin_verouille(MemoriaJogo& memory, std::span<const u32> args) {
  return lock(memory, static_cast<u16>(args[2]), static_cast<u16>(args[0]), static_cast<u16>(args[1]),
              static_cast<u8>(args[3]), args[4], static_cast<u8>(args[5]), static_cast<u8>(args[6]));
}

constexpr frame::NamedRoutine kRoutines[] = {
    {"CheminCalcul", 0, r_chemin_calcul},
    {"OptimiseChemin", 2, r_optimise_chemin},
    {"Chemin_Verouille", 7, r_chemin_verouille},
};

}  // namespace

frame::ProviderTable routines() { return {kRoutines, kProvider, kCalculAddress}; }

}  // namespace ov_core::legacy_path
