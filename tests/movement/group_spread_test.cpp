#include <gtest/gtest.h>

#include <vector>

#include "movement/modern_path.hpp"
#include "state/selection_list_record.hpp"
#include "state/unit_record.hpp"
#include "support/ascii_map.hpp"
#include "support/cells.hpp"

namespace group_spread_test {

namespace {

using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
namespace mp = ov_core::modern_path;
namespace ascii = ov_test::ascii;
namespace map = ov_test::map;

using ov_test::cell;

void select(MemoriaJogo& m, u8 player, std::vector<u16> units) {
  const u32 list = 0x508728 + 512u * player;
  map::put16(m, list, static_cast<u32>(units.size()));
  for (u32 i = 0; i < units.size(); ++i)
    map::put16(m, list + ov_core::selection_list::kUnits.entry<0>().offset + 2 * i, units[i]);
}

u16 destination(const MemoriaJogo& m, u32 unit) {
  return map::get16(m, map::unit_record(unit) + ov_core::unit::kDestination.offset);
}

void must_spread(MemoriaJogo& m, u8 player, u16 target) {
  const ov_core::Status r = mp::spread(m, player, target);
  ASSERT_TRUE(r.has_value()) << r.error().display();
}

TEST(GroupSpread, NearestUnitsTakeTheTargetThenItsWestAndNorthWest) {
  ascii::Scene s = ascii::draw({"a......", ".......", ".....c*", "......b", "......."},
                               {{.mark = 'a', .index = 1, .destination = '*'},
                                {.mark = 'b', .index = 2, .destination = '*'},
                                {.mark = 'c', .index = 3, .destination = '*'}});
  // '*' sits at (6, 2): put the target one column in so that W and NW exist.
  const u16 t = cell(4, 2);
  for (u32 u = 1; u <= 3; ++u) map::put16(s.memory, map::unit_record(u) + ov_core::unit::kDestination.offset, t);
  select(s.memory, 0, {1, 2, 3});
  must_spread(s.memory, 0, t);
  // Distances 4 (a), 2 (b), 1 (c): c, b, a in that order.
  EXPECT_EQ(destination(s.memory, 3), t);
  EXPECT_EQ(destination(s.memory, 2), cell(3, 2));
  EXPECT_EQ(destination(s.memory, 1), cell(3, 1));
}

TEST(GroupSpread, EqualDistancesGoByUnitIndex) {
  ascii::Scene s =
      ascii::draw({"b.....a", ".......", "...*...", ".......", "......."},
                  {{.mark = 'a', .index = 5, .destination = '*'}, {.mark = 'b', .index = 7, .destination = '*'}});
  select(s.memory, 0, {7, 5});
  must_spread(s.memory, 0, s.cell('*'));
  EXPECT_EQ(destination(s.memory, 5), s.cell('*'));
  EXPECT_EQ(destination(s.memory, 7), cell(2, 2));
}

TEST(GroupSpread, LoneOrIneligibleUnitsAreLeftAlone) {
  // Only unit 1 is eligible: another player's unit, one on another errand, one
  // heading elsewhere and one off the ground neither move nor count.
  ascii::Scene s = ascii::draw({"abcde..", ".......", "...*..f", "......."},
                               {{.mark = 'a', .index = 1, .destination = '*'},
                                {.mark = 'b', .index = 2, .owner = 1, .destination = '*'},
                                {.mark = 'c', .index = 3, .state = 7, .destination = '*'},
                                {.mark = 'd', .index = 4, .destination = 'f'},
                                {.mark = 'e', .index = 5, .flying = 20, .destination = '*'}});
  select(s.memory, 0, {1, 2, 3, 4, 5, 1});
  const MemoriaJogo before = s.memory;
  must_spread(s.memory, 0, s.cell('*'));
  for (u32 u = 1; u <= 5; ++u) EXPECT_EQ(destination(s.memory, u), destination(before, u)) << u;

  // With a second eligible unit the pair is spread; the others stay as they were.
  map::put8(s.memory, map::unit_record(2), 0);
  must_spread(s.memory, 0, s.cell('*'));
  EXPECT_NE(destination(s.memory, 1), destination(s.memory, 2));
  for (u32 u = 3; u <= 5; ++u) EXPECT_EQ(destination(s.memory, u), destination(before, u)) << u;
}

TEST(GroupSpread, StandingStrangersAreSkippedMovingOnesAndMembersAreNot) {
  ascii::Scene s = ascii::draw({".......", "..N....", "..WT...", "......a", "......b"},
                               {{.mark = 'a', .index = 1, .destination = 'T'},
                                {.mark = 'b', .index = 2, .destination = 'T'},
                                {.mark = 'W', .index = 8, .owner = 1, .state = 7},
                                {.mark = 'N', .index = 9, .owner = 1, .state = 7}});
  select(s.memory, 0, {1, 2});
  const u16 t = s.cell('T');
  must_spread(s.memory, 0, t);
  // W is held by a standing stranger: skipped; the walk carries on to NW... which
  // is held too, so N of the target comes next.
  EXPECT_EQ(destination(s.memory, 1), t);
  EXPECT_EQ(destination(s.memory, 2), cell(3, 1));

  // Once the stranger on W is moving, W can be given out.
  for (u32 u = 1; u <= 2; ++u) map::put16(s.memory, map::unit_record(u) + ov_core::unit::kDestination.offset, t);
  map::put8(s.memory, map::unit_record(8) + ov_core::unit::kOffsetY.offset, 1);
  must_spread(s.memory, 0, t);
  EXPECT_EQ(destination(s.memory, 2), s.cell('W'));
}

TEST(GroupSpread, LargeUnitsGoFirstAndTakeFourCells) {
  ascii::Scene s = ascii::draw(
      {".......", ".......", "...T...", ".......", ".....bb", "a....bb"},
      {{.mark = 'a', .index = 1, .destination = 'T'}, {.mark = 'b', .index = 2, .type = 11, .destination = 'T'}});
  select(s.memory, 0, {1, 2});
  const u16 t = s.cell('T');
  must_spread(s.memory, 0, t);
  // The 2 x 2 unit takes T with its W, NW and N cells; the one-cell unit the
  // first cell found that is left: NE of T.
  EXPECT_EQ(destination(s.memory, 2), t);
  EXPECT_EQ(destination(s.memory, 1), cell(4, 1));
}

TEST(GroupSpread, BlockedTargetAndOffMapTargets) {
  ascii::Scene s = ascii::draw({".....", ".@...", "ab..."}, {{.mark = 'a', .index = 1, .destination = '@'},
                                                             {.mark = 'b', .index = 2, .destination = '@'}});
  select(s.memory, 0, {1, 2});
  const u16 t = s.cell('@');
  must_spread(s.memory, 0, t);
  // The closed target is not given out, but the walk starts from it.
  EXPECT_EQ(destination(s.memory, 1), cell(0, 1));
  EXPECT_EQ(destination(s.memory, 2), cell(0, 0));

  for (const u16 off : {cell(5, 0), cell(0, 3)}) {
    for (u32 u = 1; u <= 2; ++u) map::put16(s.memory, map::unit_record(u) + ov_core::unit::kDestination.offset, off);
    must_spread(s.memory, 0, off);
    EXPECT_EQ(destination(s.memory, 1), off);
    EXPECT_EQ(destination(s.memory, 2), off);
  }
}

TEST(GroupSpread, EmptySelectionAndCellHelpers) {
  ascii::Scene s = ascii::draw({".#", ".A"}, {{.mark = 'A', .index = 6, .state = 7}});
  select(s.memory, 2, {});
  EXPECT_TRUE(mp::spread(s.memory, 2, cell(0, 0)).has_value());
  EXPECT_FALSE(mp::mask_cell(s.memory, cell(0, 0)).value());
  EXPECT_TRUE(mp::mask_cell(s.memory, cell(1, 0)).value());
  map::put8(s.memory, map::kClassMap + cell(0, 0), 0xFD);
  EXPECT_TRUE(mp::mask_cell(s.memory, cell(0, 0)).value());
  EXPECT_EQ(mp::grid16(s.memory, cell(1, 1)).value() & 0xC000u, 0x4000u);
  const std::vector<u32> none;
  const std::vector<u32> six = {6};
  EXPECT_FALSE(mp::goal_free(s.memory, cell(1, 1), none).value());
  EXPECT_TRUE(mp::goal_free(s.memory, cell(1, 1), six).value());
  EXPECT_FALSE(mp::goal_free(s.memory, cell(1, 0), six).value());
}

}  // namespace

}  // namespace group_spread_test
