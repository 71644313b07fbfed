// The search itself: the blocked cells round the start, the two passes along
// the obstacle's contour and the choice between their routes.
#include <algorithm>
#include <cstdlib>
#include <optional>

#include "movement/legacy_path.hpp"
#include "movement/legacy_path_internal.hpp"
#include "services/core_routines.hpp"
#include "state/memory_map.hpp"
#include "state/unit_record.hpp"

namespace ov_core::legacy_path {

using detail::cell_x;
using detail::cell_y;

namespace {

struct Around {
  i32 dx;
  i32 dy;
};

// The twelve cells round a four-cell footprint, tagged 0 to 11 in this order.
constexpr std::array<Around, 12> kAroundFour = {
    {{-2, 1}, {-2, 0}, {-2, -1}, {-2, -2}, {-1, -2}, {0, -2}, {1, -2}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}}};
// The tag of the twelve that lies in direction 1, 3, ..., 15.
constexpr std::array<i32, 8> kFourTagOf = {1, 3, 5, 7, 8, 9, 10, 11};

constexpr u8 kTurnCounterClockwise = 14;
constexpr u8 kTurnClockwise = 2;
constexpr u32 kMaxProbes = 10;
constexpr u16 kStuck = 0xFFFF;

void copy_front(std::array<u8, 510>& buffer, const Obstacles& list) {
  for (std::size_t i = 0; i < list.size; ++i) le::put_u16(buffer.data() + 2 * i, list.words[i]);
}

// One pass's state.
struct Pass {
  u8 turn;
  Blocker& record;
  Route& route;
  u16& counter;
};

// For a four-cell unit: the cell that stopped the turn, or a taken
// neighbour of it outside the new footprint.
struct Obstacle {
  u16 cell;
  u16 word;
};

Result<Obstacle> four_cell_obstacle(const MemoriaJogo& m, const Context& c, u16 v, u16 open) {
  for (u32 k = 0; k < 4; ++k) {
    u16 cell = v;
    if (k > 0) {
      OV_ASSIGN(const u16 next, neighbor(m, v, 2 * k - 1));  // W, NW, N
      cell = next;
    }
    OV_ASSIGN(const bool taken, mask_cell(m, cell, c.collision));
    const u16 diff = static_cast<u16>(open - cell);
    if (taken && diff != 0 && diff != 1 && diff != 256 && diff != 257) {
      OV_ASSIGN(const u16 word, detail::unit_word(m, cell));
      return Obstacle{cell, word};
    }
  }
  return Obstacle{v, 0};
}

// Whether the goal is in sight from `w`, with nothing of the list in the way.
Result<bool> in_sight(const MemoriaJogo& m, const Context& c, u16 w, u16 g, Blocker& record, u32 n, u16 home,
                      Obstacles& list) {
  u8 e = direction(w, g, true);
  OV_ASSIGN(const u16 f, neighbor(m, w, e));
  OV_ASSIGN(const bool f_free, passage(m, c, f, e));
  if (!f_free) {
    bool met_unit = false;
    for (const u16 off : subcells(c, f)) {
      OV_ASSIGN(const u16 word, detail::unit_word(m, static_cast<u16>(f - off)));
      if (!detail::is_unit_marker(word)) continue;
      OV_TRY(add_region(m, c, word, 0, record, n, false, home, list));
      met_unit = true;
    }
    if (met_unit) return false;
  }

  u16 a = w;
  for (u32 k = 0;;) {
    if (a == g) return true;
    OV_ASSIGN(const bool open, passage(m, c, a, e));
    if (!open) {
      for (const u16 off : subcells(c, a)) {
        const u16 cell = static_cast<u16>(a - off);
        OV_ASSIGN(u16 word, detail::unit_word(m, cell));
        if (word == home) continue;
        if (word >= 0x8000) {
          OV_ASSIGN(const u16 obstacle, observe(m, c, word, cell, record, n));
          word = obstacle;
        }
        if (list.contains(word)) return false;
      }
    }
    e = direction(a, g, true);
    OV_ASSIGN(const u16 next, neighbor(m, a, e));
    if (next == kNoCell) return false;
    a = next;
    if (++k == 255) return true;
  }
}

// One pass round the obstacle; returns its step number n.
Result<u32> follow(const MemoriaJogo& m, const Context& c, const Candidates& k, Pass pass, Obstacles& list,
                   std::array<u8, 510>& buffer, u64& total) {
  const u16 s = k.start;
  const u16 g = k.goal;
  u16 w = s;
  u16 x = k.first_obstacle;
  list = k.obstacles;
  u32 j = 0;
  u32 n = 0;

  for (;;) {
    // Probe toward the obstacle.
    u8 u = direction(w, x, true);
    OV_ASSIGN(u16 probe, neighbor(m, w, u));
    u16 v = probe;

    // Turn until a probe is open, at most ten probes.
    bool stuck = false;
    u16 open = kNoCell;
    for (u32 tries = 1;; ++tries) {
      OV_ASSIGN(const bool pass_free, passage(m, c, probe, u));
      if (pass_free) {
        open = probe;
        break;
      }
      u = static_cast<u8>((u + pass.turn) & 15u);
      OV_ASSIGN(const u16 turned, neighbor(m, w, u));
      if (turned == x || tries == kMaxProbes) {
        stuck = true;
        break;
      }
      v = probe;
      probe = turned;
    }

    // Count every step of both passes.
    total += 1;

    if (stuck || v == kNoCell) {
      // No open probe: the pass is stuck.
      pass.counter = kStuck;
    } else {
      // What blocked the step.
      Obstacle o{v, 0};
      if (c.footprint == 1) {
        OV_ASSIGN(const u16 word, detail::unit_word(m, v));
        o.word = word;
      } else {
        OV_ASSIGN(const Obstacle found, four_cell_obstacle(m, c, v, open));
        o = found;
      }
      OV_TRY(add_region(m, c, o.word, o.cell, pass.record, n, true, k.home, list));

      // Step to the open cell, the blocking one becoming the next obstacle.
      pass.counter = static_cast<u16>(pass.counter + 1);
      j += 1;
      n += 1;
      pass.route.set_cell(j, open);
      x = v;
      w = open;
    }

    // Look for the goal from the new cell.
    OV_ASSIGN(const bool sight, in_sight(m, c, w, g, pass.record, n, k.home, list));
    copy_front(buffer, list);

    // Stop on sight of the goal, when stuck, with a full route or at the goal.
    if (sight || pass.counter == kStuck || j > 254 || (!stuck && w == g)) break;
  }

  // One more step towards the goal when it is open.
  if (w != g) {
    const u8 e = direction(w, g, true);
    OV_ASSIGN(const u16 last, neighbor(m, w, e));
    OV_ASSIGN(const bool last_free, passage(m, c, last, e));
    if (last_free && j <= 254 && last != g && pass.counter != kStuck) {
      j += 1;
      pass.route.set_cell(j, last);
      n += 1;
    }
  }
  pass.route.set_count(static_cast<u16>(j));
  return n;
}

}  // namespace

Result<Candidates> candidates(const MemoriaJogo& memory, const Context& c, u16 start, u16 goal) {
  // The preferred direction: a direction, or a four-cell unit's tag.
  const bool four = c.footprint == 2 || c.footprint == 3;
  const u8 d = direction(start, goal, true);
  const i32 preferred = four ? kFourTagOf[d / 2] : static_cast<i32>(d);
  const i32 ring = four ? 12 : 16;

  // The search starts from the unit's cell and home.
  Candidates k;
  k.start = start;
  k.goal = goal;
  u32 best = 1;
  OV_ASSIGN(const u32 record, detail::unit_record(memory, c.unit));
  OV_ASSIGN(const u16 home, memory.get(record, unit::kSavedLabels.entry<0>()));
  k.home = home;
  OV_ASSIGN(const detail::MapSize size, detail::map_size(memory));

  // Test the cells around the start; the closest blocked one to the preferred direction is the first obstacle.
  const std::size_t count = four ? kAroundFour.size() : 8;
  for (std::size_t i = 0; i < count; ++i) {
    Around off{};
    i32 tag = 0;
    if (four) {
      off = kAroundFour[i];
      tag = static_cast<i32>(i);
    } else {
      tag = static_cast<i32>(2 * i + 1);
      const Step s = vector(static_cast<u32>(tag));
      off = {s.dx, s.dy};
    }
    const i32 x = static_cast<i32>(cell_x(start)) + off.dx;
    const i32 y = static_cast<i32>(cell_y(start)) + off.dy;
    if (x < 0 || x >= static_cast<i32>(size.width) || y < 0 || y >= static_cast<i32>(size.height)) continue;
    const u16 cell = static_cast<u16>(x + 256 * y);
    if (cell == kNoCell) continue;
    // A four-cell unit's candidates pass their tag 0 to 11 where the test expects a direction.
    OV_ASSIGN(const bool open, passage(memory, c, cell, static_cast<u32>(tag)));
    if (open) {
      k.enclosed = 0;
      continue;
    }
    i32 q = tag - preferred;
    if (q < -ring / 2) {
      q += ring;
    } else if (q > ring / 2) {
      q -= ring;
    }
    const u32 distance = static_cast<u32>(std::abs(q));
    if (k.first_obstacle == kNoCell || distance < best) {
      k.first_obstacle = cell;
      best = distance;
    }
    OV_ASSIGN(const u16 word, detail::unit_word(memory, cell));
    OV_TRY(add_region(memory, c, word, cell, k.record, 0, true, home, k.obstacles));
  }
  return k;
}

Result<Contours> contours(const MemoriaJogo& memory, const Context& c, const Candidates& k) {
  Contours out;
  // The passes write over the routes and lists of the last search.
  OV_ASSIGN(const ByteView r1, memory.read(memory_map::kContour1, Route::kBytes));
  OV_ASSIGN(const ByteView r2, memory.read(memory_map::kContour2, Route::kBytes));
  std::copy(r1.begin(), r1.end(), out.route1.bytes.begin());
  std::copy(r2.begin(), r2.end(), out.route2.bytes.begin());
  out.route1.set_count(0);
  out.route2.set_count(0);
  OV_ASSIGN(const ByteView obstacles, memory.read(memory_map::kObstacles, out.obstacle_buffer.size()));
  std::copy(obstacles.begin(), obstacles.end(), out.obstacle_buffer.begin());
  OV_ASSIGN(const ByteView b, memory.read(memory_map::kBlockerB, 10));
  out.b = Blocker::from(b);
  out.a = k.record;
  copy_front(out.obstacle_buffer, k.obstacles);
  out.obstacle_count = static_cast<u8>(k.obstacles.size);

  // Hemmed in on every side.
  if (k.enclosed != 0) {
    out.both_failed = 1;
    out.status = status::kEnclosed;
    return out;
  }

  // Counter-clockwise with record A, then clockwise with a cleared record B.
  Obstacles list;
  OV_ASSIGN(const u32 n1, follow(memory, c, k, Pass{kTurnCounterClockwise, out.a, out.route1, out.counter1}, list,
                                 out.obstacle_buffer, out.total_steps));
  static_cast<void>(n1);
  out.b = Blocker{};
  OV_ASSIGN(const u32 n2, follow(memory, c, k, Pass{kTurnClockwise, out.b, out.route2, out.counter2}, list,
                                 out.obstacle_buffer, out.total_steps));
  out.obstacle_count = static_cast<u8>(list.size);
  out.last_length = static_cast<u8>(n2);

  // Both passes stuck.
  out.both_failed = out.counter1 == kStuck && out.counter2 == kStuck ? 1 : 0;
  if (out.both_failed != 0) {
    out.status = out.route1.count() == 0 && out.route2.count() == 0 ? status::kEnclosed : status::kNoGoal;
  }
  return out;
}

Result<u32> select(MemoriaJogo& memory, Contours& record, u8& st) {
  // The failure mark.
  const bool stuck1 = record.counter1 == kStuck;
  const bool stuck2 = record.counter2 == kStuck;
  if (stuck1) record.route1.set_count(Route::kMaxCells);
  if (stuck2) record.route2.set_count(Route::kMaxCells);

  // Both routes full or failed: head for a recorded blocker.
  if (record.route1.count() == Route::kMaxCells && record.route2.count() == Route::kMaxCells) {
    OV_ASSIGN(const u8 f1, memory.u8(memory_map::kUnitBlocker));
    OV_ASSIGN(const u8 f2, memory.u8(memory_map::kBuildBlocker));
    struct Choice {
      u32 index;
      u8 step;
      u8 status;
    };
    const Blocker& a = record.a;
    const Blocker& b = record.b;
    std::optional<Choice> choice;
    auto by_unit = [&](u32 index, const Blocker& r) {
      if (!choice && f1 == 0 && r.has_unit != 0) choice = Choice{index, r.unit_step, status::kToUnit};
    };
    auto by_structure = [&](u32 index, const Blocker& r) {
      if (!choice && f2 == 0 && r.has_structure != 0) choice = Choice{index, r.structure_step, status::kToStructure};
    };
    if (stuck1 && stuck2) {
      // no blocker
    } else if (stuck1) {
      by_unit(1, b);
      by_structure(1, b);
    } else if (stuck2) {
      by_unit(0, a);
      by_structure(0, a);
    } else {
      by_unit(0, a);
      by_unit(1, b);
      by_structure(0, a);
      by_structure(1, b);
    }
    if (choice) {
      // The step count always lands in route 2, whichever route was chosen.
      record.route2.set_count(choice->step);
      st = choice->status;
      return choice->index;
    }
  }

  // By the pass counters; a tie is drawn.
  u32 chosen = 0;
  if (record.counter1 == record.counter2) {
    OV_ASSIGN(const u32 r, core_routines::random(memory));
    chosen = (r & 3u) != 0 ? 1 : 0;
  } else {
    chosen = record.counter2 < record.counter1 ? 1 : 0;
  }
  if ((chosen == 0 ? record.route1 : record.route2).count() == Route::kMaxCells) st = status::kMarked;
  return chosen;
}

}  // namespace ov_core::legacy_path
