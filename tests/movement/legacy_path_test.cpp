#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frame/call_by_name.hpp"
#include "frame/routine_registry.hpp"
#include "movement/legacy_path.hpp"
#include "state/memory_map.hpp"
#include "state/unit_record.hpp"
#include "support/ascii_map.hpp"
#include "support/cells.hpp"
#include "util/fatal.hpp"

namespace legacy_path_test {

namespace {

using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
namespace fp = ov_core::legacy_path;
namespace ascii = ov_test::ascii;
namespace map = ov_test::map;

// The path finder's routines by name, as the routine registry answers a call
// that comes in at the path provider.
ov_core::Result<u32> by_name(MemoriaJogo& m, std::string_view name, std::span<const u32> args) {
  return ov_core::frame::call_at(ov_core::frame::Provider::Path, m, name, args);
}

using ov_test::cell;

struct Answer {
  u8 status;
  u8 found;
  u8 done;
};

Answer answer(const MemoriaJogo& m) {
  return {map::get8(m, ov_core::memory_map::kPathStatus), map::get8(m, ov_core::memory_map::kPathRequestB),
          map::get8(m, ov_core::memory_map::kDone)};
}

fp::Route contour(const MemoriaJogo& m, u32 address) {
  fp::Route r;
  auto bytes = m.read(address, fp::Route::kBytes);
  EXPECT_TRUE(bytes.has_value());
  if (bytes) std::copy(bytes->begin(), bytes->end(), r.bytes.begin());
  return r;
}

// Runs the movement step's request for `unit` and checks it succeeded.
void search(ascii::Scene& s, u16 unit) {
  const ov_core::Status r = fp::begin(s.memory, unit);
  ASSERT_TRUE(r.has_value()) << r.error().display();
}

// A long wall along row `base` with one-cell teeth rising from it every other
// column; the start's gap is five cells wide. Going round it either way takes
// far more than 255 steps.
std::vector<std::string> comb(std::size_t width, std::size_t height, std::size_t base, std::size_t start_x) {
  std::vector<std::string> rows(height, std::string(width, '.'));
  for (std::size_t x = 2; x < width - 2; ++x) rows[base][x] = '#';
  for (std::size_t x = 3; x < width - 3; x += 2) {
    if (x + 1 == start_x || x == start_x + 1) continue;
    for (std::size_t y = 2; y < base; ++y) rows[y][x] = '#';
  }
  return rows;
}

// --- Grid helpers ----------------------------------------------------------------------

TEST(PathGrid, NeighbourInEachDirectionAndOffTheMap) {
  ascii::Scene s = ascii::draw({"....", "....", "...."});
  struct Case {
    u16 from;
    u32 d;
    u16 expected;
  };
  const Case cases[] = {
      {cell(1, 1), 1, cell(0, 1)},   {cell(1, 1), 3, cell(0, 0)},  {cell(1, 1), 5, cell(1, 0)},
      {cell(1, 1), 7, cell(2, 0)},   {cell(1, 1), 9, cell(2, 1)},  {cell(1, 1), 11, cell(2, 2)},
      {cell(1, 1), 13, cell(1, 2)},  {cell(1, 1), 15, cell(0, 2)}, {cell(1, 1), 0, cell(1, 1)},
      {cell(1, 1), 4, cell(1, 1)},   {cell(1, 1), 17, cell(0, 1)},  // only the low four bits count
      {cell(0, 1), 1, fp::kNoCell},  {cell(3, 1), 9, fp::kNoCell}, {cell(1, 0), 5, fp::kNoCell},
      {cell(1, 2), 13, fp::kNoCell},
  };
  for (const Case& c : cases) {
    const auto r = fp::neighbor(s.memory, c.from, c.d);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, c.expected) << std::hex << c.from << " d=" << std::dec << c.d;
  }
}

TEST(PathGrid, DirectionBetweenCells) {
  struct Case {
    u16 a, b;
    u8 with_flag, without;
  };
  const Case cases[] = {
      {cell(5, 5), cell(1, 1), 3, 3},     {cell(5, 5), cell(1, 5), 1, 1},   {cell(5, 5), cell(1, 9), 15, 15},
      {cell(5, 5), cell(5, 1), 5, 5},     {cell(5, 5), cell(5, 9), 13, 13}, {cell(5, 5), cell(9, 1), 7, 7},
      {cell(5, 5), cell(9, 5), 9, 9},     {cell(5, 5), cell(9, 9), 11, 11}, {cell(5, 5), cell(5, 5), 5, 0},
      {cell(0, 0), cell(255, 1), 11, 11},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fp::direction(c.a, c.b, true), c.with_flag) << std::hex << c.a << "->" << c.b;
    EXPECT_EQ(fp::direction(c.a, c.b), c.without) << std::hex << c.a << "->" << c.b;
  }
  EXPECT_EQ(fp::vector(11), (fp::Step{1, 1}));
  EXPECT_EQ(fp::vector(6), (fp::Step{0, 0}));
  const std::vector<u8> bytes = {0x34, 0x12, 0x78};
  EXPECT_EQ(fp::get16(bytes, 0), 0x1234);
  EXPECT_EQ(fp::get16(bytes, 2), 0);  // would read past the end
}

TEST(PathGrid, LegacyRingListsTopCornersTwiceAndSkipsTheRowAboveTheBottom) {
  // Legacy behaviour: the two column runs start at the top corners again and
  // stop one row short of the bottom corners, so a ring of radius 1 repeats
  // two cells and misses the west and east neighbours of the centre.
  EXPECT_EQ(fp::rings(cell(5, 5), 1, 10, 10), (std::vector<u16>{cell(4, 4), cell(5, 4), cell(6, 4), cell(4, 6),
                                                                cell(5, 6), cell(6, 6), cell(4, 4), cell(6, 4)}));
  // x = W itself is kept on the rows.
  EXPECT_EQ(fp::rings(cell(9, 5), 1, 10, 10),
            (std::vector<u16>{cell(8, 4), cell(9, 4), cell(10, 4), cell(8, 6), cell(9, 6), cell(10, 6), cell(8, 4)}));
  // The column test compares an x-based value with the height: on a map five
  // rows high the columns round x = 8 are dropped.
  EXPECT_EQ(fp::rings(cell(8, 2), 1, 10, 5),
            (std::vector<u16>{cell(7, 1), cell(8, 1), cell(9, 1), cell(7, 3), cell(8, 3), cell(9, 3)}));
  // Radius 2 round a cell in row 1: no top row, and the columns begin one row
  // above the map, which wraps to row 255.
  EXPECT_EQ(fp::rings(cell(4, 1), 2, 10, 10),
            (std::vector<u16>{cell(2, 3), cell(3, 3), cell(4, 3), cell(5, 3), cell(6, 3), cell(2, 255), cell(2, 0),
                              cell(2, 1), cell(6, 255), cell(6, 0), cell(6, 1)}));
}

// --- Status codes, drawn ---------------------------------------------------------------------

TEST(LegacyPath, GoalKeptRouteGoesRoundTheWall) {
  ascii::Scene s = ascii::draw(
      {
          "..........",
          "....#.....",
          "...A#...*.",
          "....#.....",
          "..........",
      },
      {{.mark = 'A', .index = 3, .destination = '*'}});
  map::put32(s.memory, ov_core::memory_map::kRandomSeed, 4);  // the tie between the passes picks pass 1 (north)
  search(s, 3);
  const Answer a = answer(s.memory);
  EXPECT_EQ(a.status, 1);
  EXPECT_EQ(a.found, 1);
  EXPECT_EQ(a.done, 1);
  EXPECT_EQ(s.with(ascii::walk(s.memory, 3)), ascii::lines({
                                                  "....o.....",
                                                  "...o#o....",
                                                  "...A#...*.",
                                                  "....#.....",
                                                  "..........",
                                              }));
  // Both contour routes stay in the request block.
  EXPECT_EQ(contour(s.memory, ov_core::memory_map::kContour1).cells(),
            (std::vector<u16>{cell(3, 1), cell(4, 0), cell(5, 1)}));
  EXPECT_EQ(contour(s.memory, ov_core::memory_map::kContour2).cells(),
            (std::vector<u16>{cell(3, 3), cell(4, 4), cell(5, 3)}));
  EXPECT_EQ(map::get16(s.memory, ov_core::memory_map::kHomeWord),
            map::get16(s.memory, map::unit_record(3) + ov_core::unit::kSavedLabels.entry<0>().offset));
}

TEST(LegacyPath, RouteIsStoredBackwardsNextCellLast) {
  ascii::Scene s = ascii::draw(
      {
          "..........",
          "....#.....",
          "...A#...*.",
          "....#.....",
          "..........",
      },
      {{.mark = 'A', .index = 3, .destination = '*'}});
  map::put32(s.memory, ov_core::memory_map::kRandomSeed, 4);
  search(s, 3);
  const u32 b = ascii::route_buffer(3);
  EXPECT_EQ(map::get16(s.memory, b), 3);
  EXPECT_EQ(map::get16(s.memory, b + 2), cell(5, 1));  // the last cell of the route
  EXPECT_EQ(map::get16(s.memory, b + 6), cell(3, 1));  // the next cell to enter
  EXPECT_EQ(map::get32(s.memory, ov_core::memory_map::kPathRequestWord), b);
}

TEST(LegacyPath, EqualPassCountersDrawOneRandomNumber) {
  // Both passes take two steps; r & 3 = 0 picks pass 1 (north), anything else pass 2.
  struct Case {
    u32 seed;
    u32 next_seed;
    u16 first_cell;
  };
  const Case cases[] = {{4, 67228, cell(3, 1)}, {1, 16807, cell(3, 3)}};
  for (const Case& c : cases) {
    ascii::Scene s = ascii::draw({"..........", "....#.....", "...A#...*.", "....#.....", ".........."},
                                 {{.mark = 'A', .index = 3, .destination = '*'}});
    map::put32(s.memory, ov_core::memory_map::kRandomSeed, c.seed);
    search(s, 3);
    EXPECT_EQ(map::get32(s.memory, ov_core::memory_map::kRandomSeed), c.next_seed);
    EXPECT_EQ(ascii::walk(s.memory, 3).front(), c.first_cell) << c.seed;
  }
}

TEST(LegacyPath, BlockedGoalIsReplacedFromTheRings) {
  ascii::Scene s = ascii::draw(
      {
          "..........",
          "...A..###.",
          "......#@#.",
          "......###.",
          "..........",
      },
      {{.mark = 'A', .index = 3, .destination = '@'}});
  search(s, 3);
  const Answer a = answer(s.memory);
  EXPECT_EQ(a.status, 2);
  EXPECT_EQ(a.found, 1);
  // Radius 1 is all wall; the first open cell of radius 2 is its top-left corner.
  EXPECT_EQ(map::get16(s.memory, ov_core::memory_map::kAlternative), cell(5, 0));
  EXPECT_EQ(map::get16(s.memory, ov_core::memory_map::kGoal), cell(5, 0));
}

TEST(LegacyPath, PreparationSettlesWithoutASearch) {
  // A goal next to the start and blocked: radius 1 reaches the distance, so the
  // start becomes the goal (status 2, done and found).
  {
    ascii::Scene s = ascii::draw({"......", "..A@..", "......"}, {{.mark = 'A', .index = 0}});
    const auto c = fp::context(s.memory, 0);
    ASSERT_TRUE(c.has_value());
    const auto p = fp::prepare(s.memory, *c, s.cell('A'), s.cell('@'));
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(*p, (fp::Preparation{s.cell('A'), s.cell('A'), s.cell('A'), 2, 1, 1}));
  }
  // The unit's own cell passes: status 1, done and found, no search.
  {
    ascii::Scene s = ascii::draw({"......", "..A...", "......"}, {{.mark = 'A', .index = 0}});
    const std::vector<u32> args = {s.cell('A'), s.cell('A'), 0, 1, ascii::route_buffer(0), 0, 0};
    map::put16(s.memory, ascii::route_buffer(0), 7);
    const auto r = by_name(s.memory, "Chemin_Verouille", args);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, 1u);
    const Answer a = answer(s.memory);
    EXPECT_EQ(a.status, 1);
    EXPECT_EQ(a.found, 1);
    EXPECT_EQ(a.done, 1);
    EXPECT_EQ(map::get16(s.memory, ascii::route_buffer(0)), 0);  // emptied
  }
}

TEST(LegacyPath, GoalInAnotherRegionOrOffTheMap) {
  ascii::Scene s = ascii::draw(
      {
          "...#.....",
          ".A.#..*..",
          "...#.....",
      },
      {{.mark = 'A', .index = 2, .destination = '*'}});
  search(s, 2);
  const Answer a = answer(s.memory);
  EXPECT_EQ(a.status, 7);
  EXPECT_EQ(a.found, 0);
  EXPECT_EQ(a.done, 1);
  EXPECT_EQ(ascii::walk(s.memory, 2).size(), 0u);

  // Off the map: the ring search gives up the goal, and 0xFFFF lies off a
  // map narrower than 256 cells.
  const std::vector<u32> args = {s.cell('A'), cell(20, 1), 2, 1, ascii::route_buffer(2), 0, 0};
  const auto r = by_name(s.memory, "Chemin_Verouille", args);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, 0u);
  EXPECT_EQ(answer(s.memory).status, 7);
}

TEST(LegacyPath, EnclosedStartAnswersStatusEightWithRecordA) {
  // Standing allies block while the standing-allies flag is clear.
  ascii::Scene s = ascii::draw(
      {
          "BCD...",
          "EAF..*",
          "GHI...",
      },
      {{.mark = 'A', .index = 3, .destination = '*'},
       {.mark = 'B', .index = 4},
       {.mark = 'C', .index = 5},
       {.mark = 'D', .index = 6},
       {.mark = 'E', .index = 7},
       {.mark = 'F', .index = 8},
       {.mark = 'G', .index = 9},
       {.mark = 'H', .index = 10},
       {.mark = 'I', .index = 11}});
  search(s, 3);
  const Answer a = answer(s.memory);
  EXPECT_EQ(a.status, 8);
  EXPECT_EQ(a.found, 0);
  EXPECT_EQ(map::get32(s.memory, ov_core::memory_map::kBlocker), ov_core::memory_map::kBlockerA);
  // The first blocked candidate (west, tag 1) is the first ally recorded.
  EXPECT_EQ(map::get8(s.memory, ov_core::memory_map::kBlockerA + 4), 1);
  EXPECT_EQ(map::get16(s.memory, ov_core::memory_map::kBlockerA), 7);
  EXPECT_EQ(map::get8(s.memory, ov_core::memory_map::kObstacleCount), 8);
}

TEST(LegacyPath, BothPassesStuckAtTheMapEdgeAnswerStatusSix) {
  // A line of standing units from the top row to the bottom row: both passes
  // walk along it and stop where the next probe leaves the map.
  ascii::Scene s = ascii::draw(
      {
          "....B.....",
          "....C.....",
          "...AD...*.",
          "....E.....",
          "....F.....",
      },
      {{.mark = 'A', .index = 3, .destination = '*'},
       {.mark = 'B', .index = 4},
       {.mark = 'C', .index = 5},
       {.mark = 'D', .index = 6},
       {.mark = 'E', .index = 7},
       {.mark = 'F', .index = 8}});
  search(s, 3);
  const Answer a = answer(s.memory);
  EXPECT_EQ(a.status, 6);
  EXPECT_EQ(a.found, 0);
  EXPECT_EQ(ascii::walk(s.memory, 3).size(), 0u);
  EXPECT_EQ(contour(s.memory, ov_core::memory_map::kContour1).cells(), (std::vector<u16>{cell(3, 1), cell(3, 0)}));
  EXPECT_EQ(contour(s.memory, ov_core::memory_map::kContour2).cells(), (std::vector<u16>{cell(3, 3), cell(3, 4)}));
  EXPECT_EQ(map::get32(s.memory, ov_core::memory_map::kBlocker), ov_core::memory_map::kBlockerB);
}

TEST(LegacyPath, NoGoalRoundABlockedGoalOnAFullSizeMap) {
  // On a 256 × 256 map the given-up goal 0xFFFF is a real cell of the start's
  // region, so the region test passes and the answer is status 6.
  std::vector<std::string> rows(256, std::string(256, '.'));
  for (std::size_t y = 70; y <= 130; ++y) {
    for (std::size_t x = 70; x <= 130; ++x) rows[y][x] = '#';
  }
  rows[100][100] = '@';
  rows[10][10] = 'A';
  ascii::Scene s = ascii::draw(rows, {{.mark = 'A', .index = 1}});
  const std::vector<u32> args = {s.cell('A'), s.cell('@'), 1, 1, ascii::route_buffer(1), 0, 0};
  const auto r = by_name(s.memory, "Chemin_Verouille", args);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, 0u);
  EXPECT_EQ(answer(s.memory).status, 6);
  EXPECT_EQ(answer(s.memory).done, 1);
  EXPECT_EQ(map::get16(s.memory, ov_core::memory_map::kAlternative), fp::kNoCell);
}

TEST(LegacyPath, FullRoutesBothWaysAnswerStatusThreeAndStayInTheirBuffers) {
  std::vector<std::string> rows = comb(64, 30, 20, 32);
  rows[19][32] = 'A';
  rows[26][32] = '*';
  ascii::Scene s = ascii::draw(rows, {{.mark = 'A', .index = 3, .destination = '*'}});
  search(s, 3);
  const Answer a = answer(s.memory);
  EXPECT_EQ(a.status, 3);
  EXPECT_EQ(a.found, 1);
  EXPECT_EQ(contour(s.memory, ov_core::memory_map::kContour1).count(), 255);
  EXPECT_EQ(contour(s.memory, ov_core::memory_map::kContour2).count(), 255);
  const std::vector<u16> route = ascii::walk(s.memory, 3);
  EXPECT_LE(route.size(), 255u);
  EXPECT_FALSE(route.empty());
  // Nothing past the 512-byte buffer: the next unit's buffer is untouched.
  for (u32 i = 0; i < 512; i += 2) ASSERT_EQ(map::get16(s.memory, ascii::route_buffer(4) + i), 0) << i;
  EXPECT_EQ(map::get8(s.memory, ov_core::memory_map::kLastLength), 255);
}

TEST(LegacyPath, FullRoutesHeadForARecordedBlocker) {
  struct Case {
    const char* name;
    bool unit;  // a hostile unit beside the start, else a type-9 structure
    u8 status;
  };
  const Case cases[] = {{"unit", true, 4}, {"structure", false, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> rows = comb(64, 30, 20, 32);
    rows[19][32] = 'A';
    rows[19][31] = 'B';
    rows[26][32] = '*';
    std::vector<ascii::UnitSpec> units = {{.mark = 'A', .index = 3, .destination = '*'}};
    std::vector<ascii::StructureSpec> structures;
    if (c.unit) {
      units.push_back({.mark = 'B', .index = 9, .owner = 1});
    } else {
      structures.push_back({.mark = 'B', .index = 12, .type = 9, .owner = 1, .obstacle = 5});
    }
    ascii::Scene s = ascii::draw(rows, units, structures);
    search(s, 3);
    const Answer a = answer(s.memory);
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.found, 1);
    const fp::Blocker rec = fp::Blocker::from(*s.memory.read(ov_core::memory_map::kBlockerA, 10));
    if (c.unit) {
      EXPECT_EQ(rec.has_unit, 1);
      EXPECT_EQ(rec.unit, 9);
      EXPECT_EQ(rec.unit_hostile, 1);
    } else {
      EXPECT_EQ(rec.has_structure, 1);
      EXPECT_EQ(rec.structure, 12);
      EXPECT_EQ(rec.structure_hostile, 1);
    }
  }
}

TEST(LegacyPath, LegacyBlockerStepLandsInRouteTwoWhicheverRouteIsChosen) {
  // Legacy behaviour: with a blocker recorded by pass 1 (record A, met at step
  // 0 round the start), route 1 is chosen, yet it is route 2's count that
  // takes the step value; route 1 keeps its 255 cells and is the one stored.
  std::vector<std::string> rows = comb(64, 30, 20, 32);
  rows[19][32] = 'A';
  rows[19][31] = 'B';
  rows[26][32] = '*';
  ascii::Scene s =
      ascii::draw(rows, {{.mark = 'A', .index = 3, .destination = '*'}, {.mark = 'B', .index = 9, .owner = 1}});
  search(s, 3);
  ASSERT_EQ(answer(s.memory).status, 4);
  const fp::Route r1 = contour(s.memory, ov_core::memory_map::kContour1);
  EXPECT_EQ(r1.count(), 255);
  EXPECT_EQ(contour(s.memory, ov_core::memory_map::kContour2).count(), 0);
  // The stored route is route 1 shortened: it starts on route 1's first cell.
  EXPECT_EQ(ascii::walk(s.memory, 3).front(), r1.cell(1));
}

// --- Claiming and answering ---------------------------------------------------------------------

TEST(LegacyPath, LockThenCalculateThenNothingMore) {
  ascii::Scene s = ascii::draw({"..........", "....#.....", "...A#...*.", "....#.....", ".........."},
                               {{.mark = 'A', .index = 3, .owner = 2}});
  MemoriaJogo& m = s.memory;
  const std::vector<u32> args = {s.cell('A'), s.cell('*'), 3, 1, ascii::route_buffer(3), 1, 1};
  map::put16(m, ascii::route_buffer(3), 9);
  const auto r = by_name(m, "Chemin_Verouille", args);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, 1u);
  EXPECT_EQ(map::get8(m, ov_core::memory_map::kPathRequestA), 1);
  EXPECT_EQ(map::get8(m, ov_core::memory_map::kDone), 0);
  EXPECT_EQ(map::get8(m, ov_core::memory_map::kUnitBlocker), 1);
  EXPECT_EQ(map::get8(m, ov_core::memory_map::kBuildBlocker), 1);
  EXPECT_EQ(map::get8(m, ov_core::memory_map::kRequestOwner), 2);
  EXPECT_EQ(map::get16(m, ov_core::memory_map::kPathRequestUnit), 3);
  EXPECT_EQ(map::get16(m, ov_core::memory_map::kStart), s.cell('A'));
  EXPECT_EQ(map::get16(m, ov_core::memory_map::kGoal), s.cell('*'));
  EXPECT_EQ(map::get16(m, ascii::route_buffer(3)), 0);

  // "CheminCalcul" searches from the unit's own cell to its destination.
  map::put16(m, map::unit_record(3) + ov_core::unit::kDestination.offset, s.cell('*'));
  ASSERT_TRUE(by_name(m, "CheminCalcul", {}).has_value());
  EXPECT_EQ(answer(m).done, 1);
  EXPECT_EQ(answer(m).found, 1);
  EXPECT_EQ(map::get8(m, ov_core::memory_map::kUnitBlocker), 0);
  EXPECT_EQ(map::get8(m, ov_core::memory_map::kFootprint), 1);  // the image's per-type byte

  // Answered: a second call changes nothing.
  const MemoriaJogo before = m;
  ASSERT_TRUE(by_name(m, "CheminCalcul", {}).has_value());
  EXPECT_TRUE(m == before);
}

TEST(LegacyPath, Refusals) {
  ascii::Scene s = ascii::draw({"....", ".AB.", "...."}, {{.mark = 'A', .index = 0}, {.mark = 'B', .index = 1}});
  MemoriaJogo& m = s.memory;
  EXPECT_EQ(by_name(m, "Chemin", {}).error(), EngineError::unported_callee("Core path provider", 0x42F214));

  map::put8(m, map::unit_record(0) + ov_core::unit::kType.offset, 26);
  EXPECT_EQ(fp::context(m, 0).error(), EngineError::unported_callee("Chemin unit type", 0x43B30B));
  map::put8(m, map::unit_record(0) + ov_core::unit::kType.offset, 0);

  // The passage test meets a unit of a type the game does not have.
  map::put8(m, map::unit_record(1) + ov_core::unit::kType.offset, 30);
  const fp::Context c{0, 1, 1, 0};
  EXPECT_EQ(fp::passage(m, c, s.cell('B'), 9).error(),
            EngineError::unported_callee("Chemin classify unit type", 0x42ECE0));

  // A structure marker naming structure 1000.
  fp::Blocker r;
  EXPECT_EQ(fp::observe(m, c, static_cast<u16>(0x8000 + 32 * 1000), s.cell('B'), r, 0).error(),
            EngineError::unported_callee("Chemin structure index", 0x42F214));

  // The route table has 800 entries; a request owned by unit 800 is refused
  // instead of writing a route at whatever address lies behind the table.
  EXPECT_EQ(fp::route(m, 800).error(), EngineError::unported_callee("CheminCalcul route buffer index", 0x42F214));

  EXPECT_THROW(static_cast<void>(by_name(m, "Chemin_Verouille", std::vector<u32>{1, 2, 3})), ov_core::Fatal);
}

// --- Passage test ---------------------------------------------------------------------------------

TEST(PathPassage, UnitsInTheWay) {
  struct Case {
    const char* name;
    u8 own_type;
    u8 other_type;
    u8 other_owner;  // 0 own, 1 hostile, 2 allied by mask
    bool moving;
    u8 other_dir;
    u32 d;
    u8 standing_flag;
    bool expected;
  };
  const Case cases[] = {
      {"ally moving the same way", 0, 0, 0, true, 9, 9, 0, true},
      {"ally moving one step off", 0, 0, 2, true, 11, 9, 0, true},
      {"ally moving across", 0, 0, 0, true, 13, 9, 0, false},
      {"facing wraps round 16", 0, 0, 0, true, 15, 1, 0, true},
      {"ally standing", 0, 0, 0, false, 9, 9, 0, false},
      {"ally standing, allies let through", 0, 0, 0, false, 9, 9, 1, true},
      {"hostile moving the same way", 0, 0, 1, true, 9, 9, 0, true},
      {"hostile standing", 0, 0, 1, false, 9, 9, 1, false},
      {"crusher over a hostile standing", 12, 0, 1, false, 1, 9, 0, true},
      {"crusher behind an ally moving across", 15, 2, 0, true, 1, 9, 0, false},
      {"crusher and a standing ally", 12, 0, 0, false, 9, 9, 0, false},
      {"crusher and a standing ally, allies let through", 12, 0, 0, false, 9, 9, 1, true},
      {"crusher and a hostile that is not crushable", 12, 3, 1, false, 1, 9, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ascii::Scene s =
        ascii::draw({"....", ".AB.", "....", "...."}, {{.mark = 'A', .index = 0}, {.mark = 'B', .index = 1}});
    MemoriaJogo& m = s.memory;
    ascii::ally(m, 0, 0b101);
    map::put8(m, map::unit_record(0) + ov_core::unit::kType.offset, c.own_type);
    map::put8(m, map::unit_record(1) + ov_core::unit::kType.offset, c.other_type);
    map::put8(m, map::unit_record(1) + ov_core::unit::kOwner.offset, c.other_owner);
    map::put8(m, map::unit_record(1) + ov_core::unit::kWantedDirection.offset, c.other_dir);
    if (c.moving) map::put16(m, map::unit_record(1) + ov_core::unit::kDestination.offset, cell(3, 3));
    map::put8(m, ov_core::memory_map::kStandingAllies, c.standing_flag);
    const auto r = fp::passage(m, fp::Context{0, 1, 1, 0}, s.cell('B'), c.d);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, c.expected);
  }
}

TEST(PathPassage, TerrainLayersAndFootprints) {
  ascii::Scene s = ascii::draw({"....A", ".#%..", ".....", "....."}, {{.mark = 'A', .index = 0}});
  MemoriaJogo& m = s.memory;
  const fp::Context ground{0, 1, 1, 0};
  const fp::Context air{0, 1, 2, 0};
  const fp::Context large{0, 2, 1, 0};
  auto pass = [&](const fp::Context& c, u16 at) {
    const auto r = fp::passage(m, c, at, 9);
    EXPECT_TRUE(r.has_value());
    return r.value_or(false);
  };
  EXPECT_FALSE(pass(ground, cell(1, 1)));
  EXPECT_TRUE(pass(air, cell(1, 1)));
  EXPECT_FALSE(pass(air, cell(2, 1)));
  EXPECT_TRUE(pass(ground, cell(3, 1)));
  // Class 253 in the terrain class map closes a cell to ground units only.
  map::put8(m, map::kClassMap + cell(3, 1), 253);
  EXPECT_FALSE(pass(ground, cell(3, 1)));
  EXPECT_TRUE(pass(air, cell(3, 1)));
  // A four-cell unit covers the anchor and its W, NW and N neighbours, and
  // never stands with its anchor in row 0 or column 0.
  EXPECT_TRUE(pass(large, cell(4, 3)));
  EXPECT_FALSE(pass(large, cell(2, 2)));  // (1, 1) is a wall
  EXPECT_FALSE(pass(large, cell(4, 0)));
  EXPECT_FALSE(pass(large, cell(0, 3)));
  // An unknown footprint class passes everything.
  EXPECT_TRUE(pass(fp::Context{0, 7, 1, 0}, cell(1, 1)));
  // The other offsets of the footprint as the sight test walks them.
  const fp::Offsets top = fp::subcells(large, cell(3, 0));
  EXPECT_EQ(std::vector<u16>(top.begin(), top.end()), (std::vector<u16>{0, 1}));
  const fp::Offsets inside = fp::subcells(large, cell(3, 2));
  EXPECT_EQ(std::vector<u16>(inside.begin(), inside.end()), (std::vector<u16>{0, 1, 256, 257}));
}

TEST(PathPassage, ObstacleWordsAndBlockers) {
  ascii::Scene s = ascii::draw({".....", ".AB..", "...SS", "..CC.", "..CC."},
                               {{.mark = 'A', .index = 0},
                                {.mark = 'B', .index = 5, .owner = 1},
                                {.mark = 'C', .index = 6, .type = 11, .owner = 0}},
                               {{.mark = 'S', .index = 3, .type = 9, .owner = 2, .obstacle = 7}});
  MemoriaJogo& m = s.memory;
  const fp::Context c{0, 1, 1, 0};
  fp::Blocker r;
  fp::Obstacles list;
  const u16 home = map::get16(m, map::unit_record(0) + ov_core::unit::kSavedLabels.entry<0>().offset);
  auto add = [&](u16 at, bool dedupe) {
    const u16 w = map::get16(m, map::kUnitMap + 2u * at);
    ASSERT_TRUE(fp::add_region(m, c, w, at, r, 3, dedupe, home, list).has_value());
  };
  add(s.cell('A'), true);  // the unit itself
  add(cell(0, 0), true);   // its own region
  EXPECT_EQ(list.size, 0u);
  add(s.cell('B'), true);
  add(s.cell('B'), true);
  EXPECT_EQ(list.size, 1u);
  EXPECT_EQ(r.unit, 5);
  EXPECT_EQ(r.has_unit, 1);
  EXPECT_EQ(r.unit_hostile, 1);
  EXPECT_EQ(r.unit_step, 3);
  add(s.cell('C'), true);  // a four-cell unit brings its four markers
  EXPECT_EQ(list.size, 5u);
  EXPECT_EQ(r.unit, 5);  // an own unit does not replace a hostile one
  add(s.cell('S'), true);
  EXPECT_EQ(list.words[5], 0x8000 + 7);
  EXPECT_EQ(r.structure, 3);
  EXPECT_EQ(r.structure_hostile, 1);
  add(s.cell('B'), false);  // without dedupe the marker is listed again
  EXPECT_EQ(list.size, 7u);
}

TEST(PathPassage, AlliedReadsTheFirstPlayersMask) {
  ascii::Scene s = ascii::draw({"."});
  ascii::ally(s.memory, 1, 0b0100);
  EXPECT_TRUE(*fp::allied(s.memory, 1, 2));
  EXPECT_FALSE(*fp::allied(s.memory, 2, 1));
  EXPECT_TRUE(*fp::allied(s.memory, 7, 7));
  EXPECT_FALSE(*fp::allied(s.memory, 1, 5));
}

// --- Calls by name through the dispatcher ----------------------------------------------------

TEST(LegacyPath, DispatcherReachesThePathNames) {
  ascii::Scene s = ascii::draw({"..........", "....#.....", "...A#...*.", "....#.....", ".........."},
                               {{.mark = 'A', .index = 3, .destination = '*'}});
  MemoriaJogo& m = s.memory;
  auto call = [&m](std::string_view name, std::vector<u32> args) { return ov_core::frame::call(m, name, args); };
  EXPECT_EQ(*call("CalculDirCase", {cell(3, 2), 9}), cell(4, 2));
  EXPECT_EQ(*call("CalculDirCase", {cell(9, 2), 9}), fp::kNoCell);
  EXPECT_EQ(*call("Chemin_Verouille", {s.cell('A'), s.cell('*'), 3, 1, ascii::route_buffer(3), 0, 0}), 1u);
  EXPECT_EQ(*call("CheminCalcul", {}), 0u);
  EXPECT_EQ(answer(m).found, 1);
  EXPECT_EQ(*call("TestLigneOptimise", {3, cell(5, 0), cell(9, 0), ascii::route_buffer(50)}), 1u);
  EXPECT_EQ(map::get16(m, ascii::route_buffer(50) + 6), cell(8, 0));
  const fp::Route before = contour(m, ov_core::memory_map::kContour1);
  ASSERT_TRUE(m.write(ascii::route_buffer(51), before.bytes).has_value());
  EXPECT_EQ(*call("OptimiseChemin", {3, ascii::route_buffer(51)}), 0u);
}

}  // namespace

}  // namespace legacy_path_test
