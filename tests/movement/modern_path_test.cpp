#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "movement/modern_path.hpp"
#include "state/unit_record.hpp"
#include "support/ascii_map.hpp"
#include "support/cells.hpp"
#include "support/fixture.hpp"

namespace modern_path_test {

namespace {

using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;
using ov_core::u64;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
namespace mp = ov_core::modern_path;
namespace ascii = ov_test::ascii;
namespace map = ov_test::map;

using ov_test::cell;

mp::Mover ground(u32 unit = 0, u8 type = 0, u8 owner = 0) { return {unit, type, owner, 1, 1}; }

mp::Plan must_search(const MemoriaJogo& m, const mp::Mover& who, u16 from, u16 to) {
  const auto r = mp::search(m, who, from, to);
  EXPECT_TRUE(r.has_value()) << r.error().display();
  return r ? *r : mp::Plan{};
}

// --- Search ---------------------------------------------------------------------------------

TEST(ModernSearch, StraightRunPrefersSequenceThenLowerDistance) {
  ascii::Scene s = ascii::draw({"....", "...."});
  const mp::Plan p = must_search(s.memory, ground(), cell(0, 0), cell(3, 0));
  EXPECT_EQ(p.route, (std::vector<u16>{cell(1, 0), cell(2, 0), cell(3, 0)}));
  EXPECT_EQ(p.expanded, 4u);
  EXPECT_EQ(p.end, cell(3, 0));
}

TEST(ModernSearch, StartEqualToGoalExpandsOnlyTheStart) {
  ascii::Scene s = ascii::draw({"...", "..."});
  const mp::Plan p = must_search(s.memory, ground(), cell(1, 1), cell(1, 1));
  EXPECT_TRUE(p.route.empty());
  EXPECT_EQ(p.expanded, 1u);
  EXPECT_EQ(p.end, cell(1, 1));
}

TEST(ModernSearch, GoesRoundAWallWithTheFewestTurns) {
  ascii::Scene s = ascii::draw({".....", "A.#.*", "....."});
  const mp::Plan p = must_search(s.memory, ground(), s.cell('A'), s.cell('*'));
  // Four steps, two turns: cost 42 either way; the northern way leaves the
  // open list first (its cells are pushed earlier).
  EXPECT_EQ(s.with(p.route), ascii::lines({".ooo.", "A.#.o", "....."}));
  EXPECT_EQ(p.end, s.cell('*'));
}

TEST(ModernSearch, UnreachableGoalLeadsToTheClosestCheapestCell) {
  ascii::Scene s = ascii::draw({"A......", "....###", "....#*#", "....###"});
  const mp::Plan p = must_search(s.memory, ground(), s.cell('A'), s.cell('*'));
  EXPECT_EQ(p.end, cell(3, 0));
  EXPECT_EQ(p.route, (std::vector<u16>{cell(1, 0), cell(2, 0), cell(3, 0)}));
  EXPECT_EQ(p.expanded, 19u);  // every reachable cell
}

TEST(ModernSearch, SpecialTerrainIsCrossedButNeverTheEnd) {
  ascii::Scene s = ascii::draw({"A......", "....###", "....#*#", "....###"});
  map::put8(s.memory, map::kClassMap + cell(3, 0), 0xFD);
  const mp::Plan p = must_search(s.memory, ground(), s.cell('A'), s.cell('*'));
  // (3, 0) would win (distance 2, cost 30, lowest number); (3, 3) is next.
  EXPECT_EQ(p.end, cell(3, 3));
  EXPECT_EQ(p.route.back(), cell(3, 3));
}

TEST(ModernSearch, BlockedGoalNextToTheStartStopsAtOnce) {
  ascii::Scene s = ascii::draw({"A@..", "...."});
  const mp::Plan p = must_search(s.memory, ground(), s.cell('A'), s.cell('@'));
  EXPECT_TRUE(p.route.empty());
  EXPECT_EQ(p.expanded, 1u);
  EXPECT_EQ(p.end, s.cell('A'));
}

TEST(ModernSearch, AlliedUnitOnAFarGoalIsNeverTheEnd) {
  ascii::Scene s = ascii::draw({"A...B", "....."}, {{.mark = 'A', .index = 1}, {.mark = 'B', .index = 2}});
  const mp::Plan p = must_search(s.memory, ground(1), s.cell('A'), s.cell('B'));
  EXPECT_EQ(p.route, (std::vector<u16>{cell(1, 0), cell(2, 0), cell(3, 0)}));
  EXPECT_EQ(p.end, cell(3, 0));
}

TEST(ModernSearch, AlliedStandingUnitCostsFortyToCross) {
  // The one-cell gap holds a friend: crossing it (cost 40 more) is still
  // cheaper than the long way round, which does not exist here.
  ascii::Scene s =
      ascii::draw({"..#..", "A.B.*", "..#.."}, {{.mark = 'A', .index = 1}, {.mark = 'B', .index = 2, .owner = 1}});
  ascii::ally(s.memory, 0, 0x02);
  const mp::Plan p = must_search(s.memory, ground(1), s.cell('A'), s.cell('*'));
  EXPECT_EQ(p.end, s.cell('*'));
  EXPECT_EQ(p.route, (std::vector<u16>{cell(1, 1), cell(2, 1), cell(3, 1), cell(4, 1)}));
  ascii::ally(s.memory, 0, 0);  // no longer allied: the gap is shut
  // Column 1 is closest; all three cost 10, the lowest cell number wins.
  EXPECT_EQ(must_search(s.memory, ground(1), s.cell('A'), s.cell('*')).end, cell(1, 0));
}

TEST(ModernSearch, LargeMoverNeverStandsInTheFirstRowOrColumn) {
  ascii::Scene s = ascii::draw({".....", ".....", ".....", "....."});
  const mp::Mover big{9, 11, 0, 2, 1};
  // The closest cells all cost one step: the lowest cell number, (1, 1), wins.
  EXPECT_EQ(must_search(s.memory, big, cell(2, 2), cell(2, 0)).end, cell(1, 1));
  EXPECT_EQ(must_search(s.memory, big, cell(2, 2), cell(0, 2)).end, cell(1, 1));
  EXPECT_EQ(must_search(s.memory, big, cell(2, 2), cell(4, 3)).end, cell(4, 3));
}

TEST(ModernSearch, HeavyMoversDriveOverLightUnitsOnly) {
  // A 2 x 2 mover of type 12 or 15 going to a cell held by a standing unit of
  // another, unallied player.
  for (const u8 mover_type : {u8{12}, u8{15}, u8{11}}) {
    for (u8 other = 0; other <= 25; ++other) {
      ascii::Scene s = ascii::draw({"......", "......", "....B.", "......"}, {{.mark = 'B', .index = 2, .owner = 1}});
      map::put8(s.memory, map::unit_record(2) + ov_core::unit::kType.offset, other);
      const bool light = other <= 2 || (other >= 4 && other <= 10) || other == 18 || other == 19 || other == 22;
      const bool crushes = (mover_type == 12 || mover_type == 15) && light;
      const mp::Plan p = must_search(s.memory, {1, mover_type, 0, 2, 1}, cell(2, 2), s.cell('B'));
      EXPECT_EQ(p.end == s.cell('B'), crushes) << "mover " << int{mover_type} << " other " << int{other};
    }
  }
}

TEST(ModernSearch, MovingUnitsDoNotBlock) {
  ascii::Scene s =
      ascii::draw({"..#..", "A.B.*", "..#.."}, {{.mark = 'A', .index = 1}, {.mark = 'B', .index = 2, .owner = 1}});
  map::put8(s.memory, map::unit_record(2) + ov_core::unit::kOffsetX.offset, 3);  // between cells
  const mp::Plan p = must_search(s.memory, ground(1), s.cell('A'), s.cell('*'));
  EXPECT_EQ(p.end, s.cell('*'));
  EXPECT_EQ(p.route.size(), 4u);
}

TEST(ModernSearch, AirUnitsTestTheirOwnCollisionBit) {
  ascii::Scene s = ascii::draw({"..#..", "A.#.*", "..%.."});
  const mp::Mover air{0, 0, 0, 1, 2};
  EXPECT_EQ(must_search(s.memory, air, s.cell('A'), s.cell('*')).route.size(), 4u);
  EXPECT_EQ(must_search(s.memory, ground(), s.cell('A'), s.cell('*')).end, cell(1, 0));
}

TEST(ModernSearch, ExpansionCapEndsALongSearchWithTheBestCellSoFar) {
  std::vector<std::string> rows(256, std::string(256, '.'));
  rows[250][250] = '*';
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if (dx != 0 || dy != 0) rows[static_cast<std::size_t>(250 + dy)][static_cast<std::size_t>(250 + dx)] = '#';
    }
  }
  ascii::Scene s = ascii::draw(rows);
  const mp::Plan p = must_search(s.memory, ground(), cell(0, 0), s.cell('*'));
  EXPECT_EQ(p.expanded, 0x4000u);
  EXPECT_FALSE(p.route.empty());
  EXPECT_EQ(p.route.back(), p.end);
  EXPECT_NE(p.end, s.cell('*'));
}

// A search puts back fresh every node it touched, however it ends: reaching
// its goal, stopping short of a blocked or walled-off one, starting off the
// map or failing on a read. The scratch area is then as the first search left
// it (its border laid, every map cell's node fresh), and the next search on
// it answers as one on a fresh area.
TEST(ModernSearch, EverySearchLeavesTheScratchAsItFoundIt) {
  const std::vector<std::string> rows = {"A.#.*", "..#..", "B.#.@", "....."};
  ascii::Scene s = ascii::draw(rows, {{.mark = 'B', .index = 2}});
  // The same map with a hole in its collision layer where the searches go.
  ascii::Scene holed = ascii::draw(rows, {{.mark = 'B', .index = 2}});
  map::punch_hole(holed.memory, map::kCollisionMap + cell(1, 3), 1);
  struct Case {
    const char* what;
    const MemoriaJogo* memory;
    u16 from;
    u16 to;
    bool fails;
  };
  const std::vector<Case> cases = {
      {"goal reached round the wall", &s.memory, s.cell('A'), s.cell('*'), false},
      {"goal walled off", &s.memory, s.cell('A'), s.cell('@'), false},
      {"goal impassable", &s.memory, s.cell('A'), cell(2, 1), false},
      {"goal held by a unit", &s.memory, s.cell('A'), s.cell('B'), false},
      {"start is the goal", &s.memory, s.cell('A'), s.cell('A'), false},
      {"start off the map", &s.memory, cell(9, 0), s.cell('A'), false},
      {"goal off the map", &s.memory, s.cell('A'), cell(0, 9), false},
      {"read fails", &holed.memory, s.cell('A'), s.cell('*'), true},
  };
  mp::Scratch reused;
  ASSERT_TRUE(mp::search_with(s.memory, ground(), s.cell('*'), s.cell('A'), reused).has_value());
  const std::vector<mp::Node> laid = reused.nodes;
  for (u32 y = 0; y < rows.size(); ++y) {
    for (u32 x = 0; x < rows[0].size(); ++x) {
      EXPECT_EQ(laid[(y + 1) * 257 + x + 1].state, mp::Node::kFresh) << x << "," << y;
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mp::Scratch fresh;
    const auto expected = mp::search_with(*c.memory, ground(), c.from, c.to, fresh);
    const auto again = mp::search_with(*c.memory, ground(), c.from, c.to, reused);
    ASSERT_EQ(again.has_value(), !c.fails);
    EXPECT_TRUE(reused.nodes == laid);
    EXPECT_TRUE(reused.touched.empty());
    if (c.fails) {
      EXPECT_EQ(again.error(), expected.error());
      continue;
    }
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(again->route, expected->route);
    EXPECT_EQ(again->expanded, expected->expanded);
    EXPECT_EQ(again->end, expected->end);
  }
}

// The closed border round the map is kept in the scratch area between
// searches: a map of another size must find it laid again for its own size,
// with none of the old border's nodes left closed inside the map, whichever
// way the size changes.
TEST(ModernSearch, ScratchReusedAcrossMapSizesSearchesAsAFreshOne) {
  struct Case {
    std::vector<std::string> rows;
    std::pair<u32, u32> from;
    std::pair<u32, u32> to;
  };
  const std::vector<Case> cases = {
      {{"........", "........"}, {0, 0}, {7, 1}},
      {{"...", "...", "...", "...", "...", "...", "...", "..."}, {1, 7}, {1, 0}},
      {{"..........", "....#.....", "....#.....", ".........."}, {0, 2}, {9, 2}},
      {{"........", "........"}, {7, 0}, {0, 1}},
  };
  mp::Scratch reused;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows.size());
    ascii::Scene s = ascii::draw(c.rows);
    const u16 from = cell(c.from.first, c.from.second);
    const u16 to = cell(c.to.first, c.to.second);
    mp::Scratch fresh;
    const auto expected = mp::search_with(s.memory, ground(), from, to, fresh);
    const auto again = mp::search_with(s.memory, ground(), from, to, reused);
    ASSERT_TRUE(expected.has_value());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(expected->route.back(), to);
    EXPECT_EQ(again->route, expected->route);
    EXPECT_EQ(again->expanded, expected->expanded);
    EXPECT_EQ(again->end, expected->end);
  }
}

TEST(ModernSearch, NestedSearchOnTheSameThreadIsRefused) {
  ascii::Scene s = ascii::draw({"....", "...."});
  {
    mp::ScratchLease outer;
    ASSERT_TRUE(outer.held());
    const std::vector<mp::Node> nodes = outer.scratch().nodes;
    const u32 put_in = outer.scratch().open.put_in();
    mp::ScratchLease inner;
    EXPECT_FALSE(inner.held());
    const auto r = mp::search(s.memory, ground(), cell(0, 0), cell(3, 0));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(),
              EngineError::unported_callee("modern path search while another holds the thread's scratch", 0x4493C8));
    EXPECT_TRUE(outer.scratch().nodes == nodes);  // untouched
    EXPECT_EQ(outer.scratch().open.put_in(), put_in);
  }
  EXPECT_EQ(must_search(s.memory, ground(), cell(0, 0), cell(3, 0)).expanded, 4u);
}

TEST(ModernSearch, StartOffTheMapFindsNothing) {
  ascii::Scene s = ascii::draw({"....", "...."});
  const mp::Plan p = must_search(s.memory, ground(), cell(9, 0), cell(1, 0));
  EXPECT_TRUE(p.route.empty());
  EXPECT_EQ(p.expanded, 0u);
  EXPECT_EQ(must_search(s.memory, ground(), cell(0, 0), cell(9, 1)).end, cell(3, 0));
}

TEST(ModernSearch, LayersReadCellByCellGiveTheSameAnswer) {
  ascii::Scene s = ascii::draw({".....", "A.#.*", "....."});
  const mp::Plan whole = must_search(s.memory, ground(), s.cell('A'), s.cell('*'));
  // Split the collision layer so it is no longer one block.
  map::punch_hole(s.memory, map::kCollisionMap + 0x8000, 1);
  const mp::Plan pieces = must_search(s.memory, ground(), s.cell('A'), s.cell('*'));
  EXPECT_EQ(pieces.route, whole.route);
  EXPECT_EQ(pieces.expanded, whole.expanded);
}

TEST(ModernSearch, ALayerCutInsideTheMapGivesTheSameAnswer) {
  // Cells whose collision byte and terrain class are both in one view are
  // judged there; the others are tested one by one. Cutting either layer
  // inside the map moves the boundary between the two, never the answer.
  struct Case {
    const char* layer;
    u32 base;
    mp::Mover mover;
  };
  const mp::Mover big{9, 11, 0, 2, 1};
  const mp::Mover air{0, 0, 0, 1, 2};
  const mp::Mover both{0, 0, 0, 1, 3};  // collision bits no unit has: tested as given
  for (const Case& c : {Case{"collision", map::kCollisionMap, ground()}, Case{"class", map::kClassMap, ground()},
                        Case{"collision", map::kCollisionMap, big}, Case{"class", map::kClassMap, big},
                        Case{"class", map::kClassMap, air}, Case{"class", map::kClassMap, both}}) {
    ascii::Scene s = ascii::draw({"........", ".A..#...", "....#.%.", "..###..*", "........"});
    map::put8(s.memory, map::kClassMap + cell(6, 1), 0xFD);
    map::put8(s.memory, map::kCollisionMap + cell(6, 1), 2);
    // Cells taken for units off the ground only.
    map::put8(s.memory, map::kCollisionMap + cell(5, 2), 2);
    map::put8(s.memory, map::kCollisionMap + cell(6, 3), 2);
    const mp::Plan whole = must_search(s.memory, c.mover, s.cell('A'), s.cell('*'));
    ASSERT_FALSE(whole.route.empty()) << c.layer;
    for (const u16 at : {cell(3, 1), cell(0, 3)}) {
      ov_test::split_region(s.memory, c.base + at);
      const mp::Plan cut = must_search(s.memory, c.mover, s.cell('A'), s.cell('*'));
      EXPECT_EQ(cut.route, whole.route) << c.layer << " cut at " << at;
      EXPECT_EQ(cut.expanded, whole.expanded) << c.layer << " cut at " << at;
      EXPECT_EQ(cut.end, whole.end) << c.layer << " cut at " << at;
      ov_test::join_regions(s.memory, c.base + at);
    }
  }
}

TEST(ModernSearch, CellFFFFIsNeverEnteredOnAFullSizeMap) {
  // Legacy behaviour: cell number 0xFFFF means "no cell", so the bottom-right
  // cell of a 256 x 256 map is never entered. A walled pocket of 3 x 3 cells
  // expands all its cells, except that one when the pocket holds it.
  struct Case {
    u32 corner;  // the pocket's bottom-right cell (x = y)
    u32 expanded;
  };
  for (const Case& c : {Case{255, 8}, Case{254, 9}}) {
    std::vector<std::string> rows(256, std::string(256, '.'));
    const u32 wall = c.corner - 3;
    for (u32 i = wall; i <= std::min(c.corner + 1, 255u); ++i) {
      rows[wall][i] = '#';
      rows[i][wall] = '#';
      if (c.corner < 255) {
        rows[c.corner + 1][i] = '#';
        rows[i][c.corner + 1] = '#';
      }
    }
    ascii::Scene s = ascii::draw(rows);
    const mp::Plan p = must_search(s.memory, ground(), cell(wall + 1, wall + 1), cell(0, 0));
    EXPECT_EQ(p.expanded, c.expanded) << c.corner;
    EXPECT_TRUE(p.route.empty()) << c.corner;
  }
}

// A map's left and right edges lie one node apart in the scratch area: no
// step may cross from one to the other. Each route runs from the right edge
// to the left edge of the row below, whichever the width, and must walk the
// whole row, one column a step.
TEST(ModernSearch, RoutesNeverWrapRoundTheMapEdges) {
  struct Case {
    u32 width;
    u32 height;
  };
  for (const Case& c : {Case{256, 3}, Case{255, 3}, Case{10, 256}, Case{256, 256}}) {
    SCOPED_TRACE(c.width);
    const std::vector<std::string> rows(c.height, std::string(c.width, '.'));
    ascii::Scene s = ascii::draw(rows);
    const u16 from = cell(c.width - 1, 0);
    const u16 to = cell(0, 1);
    const mp::Plan p = must_search(s.memory, ground(), from, to);
    ASSERT_EQ(p.route.size(), c.width - 1);
    EXPECT_EQ(p.end, to);
    u16 at = from;
    for (const u16 next : p.route) {
      const int dx = static_cast<int>(next & 0xFF) - static_cast<int>(at & 0xFF);
      EXPECT_TRUE(dx == -1) << next;
      at = next;
    }
  }
  // Walled off from the goal, a search expands every cell it can reach and
  // none past the map's right edge, whether the map is full width or not.
  for (const u32 width : {10u, 256u}) {
    SCOPED_TRACE(width);
    std::vector<std::string> rows(3, std::string(width, '.'));
    for (std::string& r : rows) r[width - 4] = '#';
    ascii::Scene s = ascii::draw(rows);
    const mp::Plan p = must_search(s.memory, ground(), cell(width - 1, 0), cell(0, 1));
    EXPECT_EQ(p.expanded, 9u);
  }
}

// --- Open list --------------------------------------------------------------------------------------

TEST(ModernOpenList, TakesLowestKeyThenFirstInAcrossRingWraps) {
  // Keys rise by at most 61 f steps above the key last taken, as a search's
  // do; f climbs far enough to wrap the ring of buckets many times.
  std::mt19937 rng(7);
  mp::OpenList list;
  list.clear();
  std::set<std::tuple<u64, u32, u16>> expected;  // key, order put in, cell
  u32 order = 0;
  u64 taken = 0;
  const auto push = [&] {
    const u64 f = (taken >> 8) + rng() % 62;
    const u64 key = (f << 8) | (rng() % 256);
    const auto cell = static_cast<u16>(rng());
    list.push(key, cell);
    expected.insert({key, order++, cell});
  };
  push();
  for (u32 step = 0; step < 40000; ++step) {
    ASSERT_FALSE(list.empty());
    const auto [key, ignored, cell] = *expected.begin();
    expected.erase(expected.begin());
    const mp::OpenList::Item item = list.pop();
    ASSERT_EQ(item.key, key) << step;
    ASSERT_EQ(item.node, cell) << step;
    taken = item.key;
    const auto more = static_cast<u32>(rng() % 3);
    for (u32 n = 0; n < more; ++n) push();
    if (expected.empty()) push();
  }
  EXPECT_GT(taken >> 8, 20u * mp::OpenList::kBuckets / 256);  // many wraps
}

TEST(ModernOpenList, TheSearchLoopsHoldTakesLowestKeyFromAnyKeyOn) {
  // As a search's loop uses it: after each cell taken, no key below that
  // one's less one, so that the look for the next bucket starts anywhere in
  // a word of the occupied bits; keys put in from there up to 61 f steps
  // above, one less than the key taken among them, over many wraps.
  std::mt19937 rng(11);
  mp::OpenList list;
  list.clear();
  list.push(0x300, 0);
  list.reserve(90000);
  std::set<std::tuple<u64, u32, u32>> expected = {{0x300, 0, 0}};  // key, order put in, node
  u32 order = 1;
  u64 taken = 0;
  {
    mp::OpenList::Held held(list);
    for (u32 step = 0; step < 30000 && !held.empty(); ++step) {
      const auto [key, ignored, node] = *expected.begin();
      expected.erase(expected.begin());
      const mp::OpenList::Item item = held.pop();
      ASSERT_EQ(item.key, key) << step;
      ASSERT_EQ(item.node, node) << step;
      taken = item.key;
      held.none_below(taken - 1);
      const auto more = static_cast<u32>(rng() % 4);
      for (u32 n = 0; n < more || expected.empty(); ++n) {
        const u64 put = n == 0 && rng() % 4 == 0 ? taken - 1 : taken - 1 + rng() % (61 * 256);
        held.push_near(put, order);
        expected.insert({put, order, order});
        ++order;
      }
    }
  }
  EXPECT_GT(taken >> 8, 10u * mp::OpenList::kBuckets / 256);  // many wraps
}

TEST(ModernOpenList, ClearEmptiesBucketsStillHoldingCells) {
  // Cells left waiting in one bucket, in several and in a wrapped one, then a
  // clear: the next use sees none of them, and a bucket refilled after its
  // last cell was taken keeps first-in order.
  struct Case {
    std::vector<u64> left;
  };
  const std::vector<Case> cases = {
      {{0x500, 0x500, 0x500}},
      {{0x500, 0x501, 0x600, 0x700}},
      {{mp::OpenList::kBuckets - 1, mp::OpenList::kBuckets + 2}},
  };
  mp::OpenList list;
  for (const Case& c : cases) {
    list.clear();
    for (std::size_t i = 0; i < c.left.size(); ++i) list.push(c.left[i], static_cast<u16>(i));
    list.clear();
    ASSERT_TRUE(list.empty());
    list.push(0x500, 100);
    list.push(0x500, 101);
    EXPECT_EQ(list.pop().node, 100);
    list.push(0x500, 102);
    EXPECT_EQ(list.pop().node, 101);
    EXPECT_EQ(list.pop().node, 102);
    EXPECT_TRUE(list.empty());
    list.push(0x500, 103);  // the bucket emptied and filled again
    list.push(0x600, 104);
    const mp::OpenList::Item a = list.pop();
    const mp::OpenList::Item b = list.pop();
    EXPECT_EQ(a.key, 0x500u);
    EXPECT_EQ(a.node, 103);
    EXPECT_EQ(b.key, 0x600u);
    EXPECT_EQ(b.node, 104);
    EXPECT_TRUE(list.empty());
  }
}

TEST(ModernOpenList, KeyBeyondTheRingIsAFault) {
  mp::OpenList list;
  list.clear();
  list.push(0x1000, 1);
  EXPECT_THROW(list.push(0x1000 + mp::OpenList::kBuckets, 2), ov_core::Fatal);
}

TEST(ModernOpenList, AListEmptiedByTakingKeepsTakingLowestFirst) {
  // Taken empty, then filled again with keys whose f is at least the one
  // last taken: a higher f put in first, a lower f and a lower h of the
  // same f after it.
  mp::OpenList list;
  list.clear();
  list.push(0x10080, 1);
  ASSERT_EQ(list.pop().key, 0x10080u);
  ASSERT_TRUE(list.empty());
  list.push(0x10500, 2);
  list.push(0x10100, 3);
  list.push(0x10010, 4);
  list.push(0x10100, 5);
  const std::vector<std::pair<u64, u32>> expected = {{0x10010, 4}, {0x10100, 3}, {0x10100, 5}, {0x10500, 2}};
  for (const auto& [key, node] : expected) {
    const mp::OpenList::Item item = list.pop();
    EXPECT_EQ(item.key, key);
    EXPECT_EQ(item.node, node);
  }
  EXPECT_TRUE(list.empty());
}

TEST(ModernOpenList, KeyBelowTheLastTakenFIsAFault) {
  mp::OpenList list;
  list.clear();
  list.push(0x1280, 1);
  list.push(0x1300, 2);
  ASSERT_EQ(list.pop().key, 0x1280u);
  EXPECT_THROW(list.push(0x11FF, 3), ov_core::Fatal);
}

// --- One unit ------------------------------------------------------------------------------------

TEST(ModernPlan, WorkBudgetChargesEachSearchAndRefusesAtTheLimit) {
  ascii::Scene s = ascii::draw({"A...", "...."}, {{.mark = 'A', .index = 4}});
  MemoriaJogo& m = s.memory;
  const u32 r = map::unit_record(4);
  // A unit at its destination: one expansion, charged at the minimum, settled.
  m.set_path_work(0);
  ASSERT_TRUE(mp::plan(m, 4).has_value());
  EXPECT_EQ(m.path_work(), 3072u);
  EXPECT_EQ(map::get8(m, r + ov_core::unit::kPathState.offset), 0u);

  m.set_path_work(0x5FFF);  // just below the limit: still searched
  ASSERT_TRUE(mp::plan(m, 4).has_value());
  EXPECT_EQ(m.path_work(), 0x5FFFu + 3072u);

  ASSERT_TRUE(mp::plan(m, 4).has_value());  // now over it: refused, nothing charged
  EXPECT_EQ(map::get8(m, r + ov_core::unit::kPathState.offset), mp::kPathRefused);
  EXPECT_EQ(m.path_work(), 0x5FFFu + 3072u);
}

TEST(ModernPlan, ChargesTheExpansionsOfALongSearch) {
  std::vector<std::string> rows(256, std::string(256, '.'));
  rows[0][0] = 'A';
  rows[250][250] = '@';
  ascii::Scene s = ascii::draw(rows, {{.mark = 'A', .index = 4, .direction = 11, .destination = '@'}});
  // Walled in all round: the search runs to its cap.
  for (u32 y = 249; y <= 251; ++y) {
    for (u32 x = 249; x <= 251; ++x) map::put8(s.memory, map::kCollisionMap + cell(x, y), 1);
  }
  s.memory.set_path_work(0);
  // The unit then steps on through the movement code, whose own later
  // hand-overs do not concern the charge or the destination.
  (void)mp::plan(s.memory, 4);
  EXPECT_EQ(s.memory.path_work(), 0x4000u);
  // The destination becomes the closest reachable cell, two cells from the goal.
  const u16 end = map::get16(s.memory, map::unit_record(4) + ov_core::unit::kDestination.offset);
  EXPECT_EQ(std::max(std::abs((end & 0xFF) - 250), std::abs((end >> 8) - 250)), 2);
  const std::vector<u16> stored = ascii::walk(s.memory, 4);
  ASSERT_FALSE(stored.empty());
  EXPECT_EQ(stored.back(), end);
}

TEST(ModernPlan, BlockedNeighbourGoalSettlesTheUnit) {
  ascii::Scene s = ascii::draw({"A@..", "...."}, {{.mark = 'A', .index = 4, .destination = '@'}});
  const u32 r = map::unit_record(4);
  map::put8(s.memory, r + ov_core::unit::kPathState.offset, 5);
  map::put8(s.memory, r + ov_core::unit::kTimer.offset, 0x44);
  map::put16(s.memory, ascii::route_buffer(4), 7);
  ASSERT_TRUE(mp::plan(s.memory, 4).has_value());
  EXPECT_EQ(map::get16(s.memory, r + ov_core::unit::kDestination.offset), s.cell('A'));
  EXPECT_EQ(map::get8(s.memory, r + ov_core::unit::kPathState.offset), 0u);
  EXPECT_EQ(map::get8(s.memory, r + ov_core::unit::kTimer.offset), 0u);
  EXPECT_EQ(map::get16(s.memory, ascii::route_buffer(4)), 0u);
}

TEST(ModernPlan, LegacyRouteBufferKeepsTheFirst255Steps) {
  // Legacy behaviour: a route longer than the buffer keeps its first 255 steps,
  // first step last, while the destination stays the route's end.
  ascii::Scene s = ascii::draw({"A..."}, {{.mark = 'A', .index = 4}});
  std::vector<u16> route;
  for (u32 i = 0; i < 300; ++i) route.push_back(static_cast<u16>(1000 + i));
  ASSERT_TRUE(mp::write_route(s.memory, 4, route).has_value());
  const u32 b = ascii::route_buffer(4);
  EXPECT_EQ(map::get16(s.memory, b), 255u);
  EXPECT_EQ(map::get16(s.memory, b + 2 * 255), 1000u);  // the first step, taken first
  EXPECT_EQ(map::get16(s.memory, b + 2), 1254u);
  EXPECT_EQ(ascii::walk(s.memory, 4), std::vector<u16>(route.begin(), route.begin() + 255));
}

TEST(ModernPlan, WritesOutsideTheRouteTableAreRefused) {
  ascii::Scene s = ascii::draw({"...."});
  const std::vector<u16> route = {1, 2};
  const auto r = mp::write_route(s.memory, 800, route);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), EngineError::Kind::UnportedCallee);
}

TEST(ModernPlan, MoverAndStationaryReadTheUnitRecord) {
  ascii::Scene t = ascii::draw({"A."}, {{.mark = 'A', .index = 3, .owner = 2, .flying = 9}});
  auto m = mp::mover(t.memory, 3);
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(*m, (mp::Mover{3, 0, 2, 1, 2}));
  map::put8(t.memory, map::unit_record(3) + ov_core::unit::kType.offset, 24);
  EXPECT_EQ(mp::mover(t.memory, 3)->footprint, 3u);
  map::put8(t.memory, map::unit_record(3) + ov_core::unit::kType.offset, 26);
  EXPECT_EQ(mp::mover(t.memory, 3).error(),
            EngineError::unported_callee("modern path unit type outside the footprint table", 0x4493C8));

  const u32 r = map::unit_record(3);
  EXPECT_EQ(mp::stationary(t.memory, r).value(), true);
  map::put16(t.memory, r + ov_core::unit::kNextCell.offset, 1);
  EXPECT_EQ(mp::stationary(t.memory, r).value(), false);
  EXPECT_EQ(mp::stationary(t.memory, 0xFFFFFFF0).error(), EngineError::address_overflow());
}

// --- Movement ------------------------------------------------------------------------------------

void set_route(MemoriaJogo& m, u32 unit, std::vector<u16> walk_order) {
  const u32 b = ascii::route_buffer(unit);
  const u32 n = static_cast<u32>(walk_order.size());
  map::put16(m, b, n);
  for (u32 i = 0; i < n; ++i) map::put16(m, b + 2 * (n - i), walk_order[i]);
}

struct Byte {
  u8 path;
  u8 wait;
};

Byte state_of(const MemoriaJogo& m, u32 unit) {
  return {map::get8(m, map::unit_record(unit) + ov_core::unit::kPathState.offset),
          map::get8(m, map::unit_record(unit) + ov_core::unit::kTimer.offset)};
}

TEST(ModernMovement, ArrivedUnitDropsItsStaleRoute) {
  ascii::Scene s = ascii::draw({"A.."}, {{.mark = 'A', .index = 4}});
  map::put8(s.memory, map::unit_record(4) + ov_core::unit::kPathState.offset, 5);
  set_route(s.memory, 4, {cell(1, 0), cell(2, 0)});
  ASSERT_TRUE(mp::displace(s.memory, 4).has_value());
  EXPECT_EQ(state_of(s.memory, 4).path, 0u);
  EXPECT_EQ(map::get16(s.memory, ascii::route_buffer(4)), 0u);
}

TEST(ModernMovement, WaitCountsDownThenPlansAgain) {
  // The destination is closed and next to the unit: every plan settles it.
  ascii::Scene s = ascii::draw({"A@.."}, {{.mark = 'A', .index = 4, .destination = '@'}});
  const u32 r = map::unit_record(4);
  map::put8(s.memory, r + ov_core::unit::kPathState.offset, 6);
  map::put8(s.memory, r + ov_core::unit::kTimer.offset, 0x44);  // one back-off so far, countdown 4
  s.memory.set_path_work(0);
  for (const u8 left : {u8{0x43}, u8{0x42}, u8{0x41}}) {
    ASSERT_TRUE(mp::displace(s.memory, 4).has_value());
    EXPECT_EQ(state_of(s.memory, 4).wait, left);
    EXPECT_EQ(s.memory.path_work(), 0u);
  }
  ASSERT_TRUE(mp::displace(s.memory, 4).has_value());  // run down: plan, which settles
  EXPECT_EQ(s.memory.path_work(), 3072u);
  EXPECT_EQ(state_of(s.memory, 4).path, 0u);
  EXPECT_EQ(map::get16(s.memory, r + ov_core::unit::kDestination.offset), s.cell('A'));
}

TEST(ModernMovement, StatesThatPlan) {
  struct Case {
    u8 path;
    u8 wait;
    std::vector<u16> route;  // walk order
  };
  const Case cases[] = {
      {3, 0, {}},               // asked to plan
      {5, 0, {}},               // following an empty route
      {5, 0, {cell(3, 0)}},     // next cell no longer adjacent
      {6, 0x21, {cell(1, 0)}},  // wait over with the re-plan bit
      {1, 0x55, {}},            // a state of the legacy path finder
  };
  for (const Case& c : cases) {
    ascii::Scene s = ascii::draw({"A@.."}, {{.mark = 'A', .index = 4, .destination = '@'}});
    map::put8(s.memory, map::unit_record(4) + ov_core::unit::kPathState.offset, c.path);
    map::put8(s.memory, map::unit_record(4) + ov_core::unit::kTimer.offset, c.wait);
    set_route(s.memory, 4, c.route);
    s.memory.set_path_work(0);
    ASSERT_TRUE(mp::displace(s.memory, 4).has_value()) << int{c.path};
    EXPECT_EQ(s.memory.path_work(), 3072u) << int{c.path};
  }
  // At the budget's limit a unit asked to plan waits for a later step.
  ascii::Scene s = ascii::draw({"A@.."}, {{.mark = 'A', .index = 4, .destination = '@'}});
  map::put8(s.memory, map::unit_record(4) + ov_core::unit::kPathState.offset, 3);
  s.memory.set_path_work(0x6000);
  ASSERT_TRUE(mp::displace(s.memory, 4).has_value());
  EXPECT_EQ(state_of(s.memory, 4).path, 3u);
}

TEST(ModernMovement, RefusedAtTheLimitLeavesTheUnitAsItIs) {
  // A unit whose plan was refused, with a timer and a stored route: at the
  // budget's limit and over it nothing of it changes, nothing is charged and
  // nothing is logged. (Below the limit it plans: StatesThatPlan.)
  for (const u32 work : {0x6000u, 0x7000u}) {
    ascii::Scene s = ascii::draw({"A.@."}, {{.mark = 'A', .index = 4, .destination = '@'}});
    const u32 r = map::unit_record(4);
    map::put8(s.memory, r + ov_core::unit::kPathState.offset, mp::kPathRefused);
    map::put8(s.memory, r + ov_core::unit::kTimer.offset, 0x23);
    set_route(s.memory, 4, {cell(1, 0), cell(2, 0)});
    const ov_core::Bytes before = *s.memory.read_copy(r, 276);
    const ov_core::Bytes route = *s.memory.read_copy(ascii::route_buffer(4), 6);
    s.memory.set_path_work(work);
    s.memory.begin();
    ASSERT_TRUE(mp::displace(s.memory, 4).has_value()) << work;
    EXPECT_TRUE(s.memory.undo_log().empty()) << work;
    s.memory.commit();
    EXPECT_EQ(*s.memory.read_copy(r, 276), before) << work;
    EXPECT_EQ(*s.memory.read_copy(ascii::route_buffer(4), 6), route) << work;
    EXPECT_EQ(s.memory.path_work(), work);
  }
}

// A 2 x 2 unit (1) whose next cell (3, 2) holds unit 2.
struct Jam {
  ascii::Scene s;
  u16 next;
};

Jam jam(char destination, u8 b_owner = 1) {
  Jam j{ascii::draw({"......", ".uu...", ".uub.F", "...N..", "......"},
                    {{.mark = 'u', .index = 1, .type = 11, .destination = destination},
                     {.mark = 'b', .index = 2, .owner = b_owner, .state = 7}}),
        0};
  j.next = j.s.cell('b');
  return j;
}

TEST(ModernMovement, BlockedUnitWaitsBacksOffOrSettles) {
  struct Case {
    const char* what;
    char destination;  // F far, N near
    u8 wait;
    int blocker;  // 0 moving, 1 parked, 2 standing not waiting, 3 standing waiting for u, 4 none
    bool settles;
    Byte after;
  };
  const Case cases[] = {
      {"moving blocker: short wait", 'F', 0x44, 0, false, {6, 0x42}},
      {"parked stranger, far: back off", 'F', 0x00, 1, false, {6, 0x64}},
      {"second back-off", 'F', 0x64, 1, false, {6, 0xA8}},
      {"third back-off", 'F', 0xA8, 1, false, {6, 0xF0}},
      {"fourth time: settle", 'F', 0xF0, 1, true, {0, 0}},
      {"parked stranger, near: settle", 'N', 0x00, 1, true, {0, 0}},
      {"standing, not waiting: short wait", 'F', 0x80, 2, false, {6, 0x82}},
      {"mutual wait, far: back off", 'F', 0x40, 3, false, {6, 0xA8}},
      {"mutual wait, near: settle", 'N', 0x00, 3, true, {0, 0}},
      {"nothing there: back off", 'F', 0x00, 4, false, {6, 0x64}},
  };
  for (const Case& c : cases) {
    Jam j = jam(c.destination);
    MemoriaJogo& m = j.s.memory;
    const u32 rb = map::unit_record(2);
    map::put8(m, map::unit_record(1) + ov_core::unit::kTimer.offset, c.wait);
    if (c.blocker == 0) map::put8(m, rb + ov_core::unit::kOffsetX.offset, 2);
    if (c.blocker == 2) map::put16(m, rb + ov_core::unit::kDestination.offset, j.s.cell('F'));
    if (c.blocker == 3) {
      map::put16(m, rb + ov_core::unit::kDestination.offset, j.s.cell('F'));
      set_route(m, 2, {j.s.cell('u')});
    }
    if (c.blocker == 4) map::put16(m, map::kUnitMap + 2u * j.next, 0);
    ASSERT_TRUE(mp::blocked(m, 1, j.next).has_value()) << c.what;
    const Byte b = state_of(m, 1);
    EXPECT_EQ(b.path, c.after.path) << c.what;
    EXPECT_EQ(b.wait, c.after.wait) << c.what;
    const u16 dest = map::get16(m, map::unit_record(1) + ov_core::unit::kDestination.offset);
    EXPECT_EQ(dest == j.s.cell('u'), c.settles) << c.what;
  }
}

TEST(ModernMovement, LargeUnitsSeeBlockersOnTheirWholeFootprint) {
  Jam j = jam('F');
  EXPECT_EQ(mp::blocker(j.s.memory, 1, j.next).value(), 2u);
  EXPECT_EQ(mp::blocker(j.s.memory, 1, cell(4, 3)).value(), 2u);  // b is the NW cell of (4, 3)
  EXPECT_EQ(mp::blocker(j.s.memory, 1, cell(5, 4)).value(), mp::kNoCell);
  EXPECT_EQ(mp::blocker(j.s.memory, 1, cell(2, 2)).value(), mp::kNoCell);  // its own cells
}

TEST(ModernMovement, WaitingChainsAreFollowedUpToThirtyTwoUnits) {
  for (const u32 length : {2u, 32u, 33u}) {
    std::string row(length + 1, '.');
    std::vector<ascii::UnitSpec> units;
    for (u32 i = 0; i <= length; ++i) {
      row[i] = static_cast<char>(i < 26 ? 'A' + i : 'a' + (i - 26));
      units.push_back({.mark = row[i], .index = static_cast<u16>(10 + i)});
    }
    ascii::Scene s = ascii::draw({row}, units);
    for (u32 i = 0; i < length; ++i) {
      map::put16(s.memory, map::unit_record(10 + i) + ov_core::unit::kDestination.offset, cell(length, 0));
      set_route(s.memory, 10 + i, {cell(i + 1, 0)});
    }
    const u16 last = static_cast<u16>(10 + length);
    EXPECT_EQ(mp::waits_for(s.memory, 10, last).value(), length <= 32) << length;
  }
}

TEST(ModernMovement, ParkedIdleFriendIsShovedAsideAndTheUnitBacksOff) {
  Jam j = jam('F', 0);
  ASSERT_TRUE(mp::blocked(j.s.memory, 1, j.next).has_value());
  // W of the friend is the asking unit's cell, NW one of its cells: N is the first free one.
  EXPECT_EQ(map::get16(j.s.memory, map::unit_record(2) + ov_core::unit::kDestination.offset), cell(3, 1));
  const Byte b = state_of(j.s.memory, 1);
  EXPECT_EQ(b.path, 6u);
  EXPECT_EQ(b.wait, 0x64u);
}

TEST(ModernMovement, HandlesUnitTypesUpTo25) {
  Jam j = jam('F');
  EXPECT_TRUE(mp::handles(j.s.memory, 1).value());
  map::put8(j.s.memory, map::unit_record(1) + ov_core::unit::kType.offset, 26);
  EXPECT_FALSE(mp::handles(j.s.memory, 1).value());
}

}  // namespace

}  // namespace modern_path_test
