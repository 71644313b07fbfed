/*
 * Checks when a unit counts as next to a cell and when its target is in range. The range test
 * combines a squared distance, compared with the unit's or the spell's range plus a bonus, with
 * the adjacency test that lets melee units reach neighbours. For cell targets the two parts use
 * different inputs: the distance goes to the cell stored in the unit, the adjacency to the cell
 * passed as an argument. The last test covers the register form of both.
 */
#include "spells/spell_range.hpp"

#include <gtest/gtest.h>

#include "services/core_routines.hpp"
#include "spells/spell_image.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"

namespace spell_range_test {

namespace {

using ov_core::EngineError;
using ov_core::state::Registers;
namespace sr = ov_core::spell_range;
using namespace spells_test;

// The footprint is widened by one cell on every side. A size 2 unit is anchored at the bottom
// right of its block, so at (5, 5) it fills (4, 4) to (5, 5) and its ring runs from (3, 3) to (6,
// 6). For the anchor (0, 5) the columns run from 254 upwards without wrapping back, so column 0,
// the anchor's own, is not matched.
TEST(SpellRange, AdjacentCellCoversTheFootprintAndTheRingAroundIt) {
  struct Case {
    const char* what;
    u8 type;
    u16 at;
    u16 cell;
    bool adjacent;
  };
  const Case cases[] = {
      {"size 1 on its own cell", 9, cell(5, 5), cell(5, 5), true},
      {"size 1, north-west corner", 9, cell(5, 5), cell(4, 4), true},
      {"size 1, south-east corner", 9, cell(5, 5), cell(6, 6), true},
      {"size 1, two away", 9, cell(5, 5), cell(7, 5), false},
      {"size 1 at the origin", 9, cell(0, 0), cell(1, 1), true},
      {"size 1 at the origin, two away", 9, cell(0, 0), cell(0, 2), false},
      {"size 2, top-left of its block", 12, cell(5, 5), cell(3, 3), true},
      {"size 2, beyond the block", 12, cell(5, 5), cell(2, 5), false},
      {"size 2, below the anchor", 12, cell(5, 5), cell(6, 6), true},
      // Cell (0, 5) less 257 wraps to the top-left (255, 3): columns 254 and 255.
      {"size 2 on column 0 wraps to the right edge", 12, cell(0, 5), cell(255, 5), true},
      {"size 2 on column 0, column 254 above", 12, cell(0, 5), cell(254, 2), true},
      {"size 2 on column 0 does not cover column 0", 12, cell(0, 5), cell(0, 5), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoriaJogo m = world();
    put_unit(m, 1, 0, c.type, 7, c.at);
    EXPECT_EQ(sr::adjacent_cell(m, 1, c.cell).value(), c.adjacent);
  }
}

// Either of the bytes at 134 and 135 is enough to refuse, even for the unit's own cell, which is
// adjacent when both are clear.
TEST(SpellRange, AUnitBetweenTwoCellsIsNextToNothing) {
  for (u32 hold : {134u, 135u}) {
    MemoriaJogo m = world();
    put_unit(m, 1, 0, 9, 7, cell(5, 5));
    mf::put8(m, unit(1) + hold, 1);
    EXPECT_FALSE(sr::adjacent_cell(m, 1, cell(5, 5)).value());
  }
}

TEST(SpellRange, AdjacencyOfATypeOutsideTheTableIsRefused) {
  MemoriaJogo m = world();
  put_unit(m, 1, 0, 26, 7, cell(5, 5));
  EXPECT_EQ(sr::adjacent_cell(m, 1, cell(5, 5)).error(),
            EngineError::unported_callee("EnginAdjacentCase uninitialized size locals", 0x446B89));
}

TEST(SpellRange, ACasterReachesItsSquaredSpellRangePlusItsRangeBonus) {
  // Spell 2's squared range is 27; the range bonus adds 9: 36, six cells.
  struct Case {
    u16 target_at;
    bool reached;
  };
  // The limit is inclusive: six cells straight give 36 and are reached, seven give 49. On the
  // diagonal, 16 + 16 = 32 is reached and 25 + 16 = 41 is not.
  const Case cases[] = {
      {cell(16, 10), true}, {cell(17, 10), false}, {cell(10, 16), true}, {cell(14, 14), true}, {cell(15, 14), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target_at);
    MemoriaJogo m = world();
    put_unit(m, 1, 0, 4, 24, cell(10, 10));
    mf::put8(m, unit(1) + ov_core::unit::kSpell.offset, 2);
    mf::put8(m, unit(1) + ov_core::unit::kRange.offset, 200);  // the attack range plays no part
    set_bonus(m, 0, 4, kRangeBonus, 9);
    put_unit(m, 2, 1, 9, 7, c.target_at);
    EXPECT_EQ(sr::in_range(m, 1, sr::target::kUnit, 2).value(), c.reached);
  }
}

TEST(SpellRange, RangedUnitsCompareTheSquaredDistanceWithRangeAndBonus) {
  MemoriaJogo m = world();
  put_unit(m, 1, 0, 2, 7, cell(10, 10));
  mf::put8(m, unit(1) + ov_core::unit::kRanged.offset, 1);  // ranged
  mf::put8(m, unit(1) + ov_core::unit::kRange.offset, 16);
  set_bonus(m, 0, 2, kRangeBonus, 4);
  mf::put16(m, unit(1) + ov_core::unit::kTarget.offset, cell(14, 12));  // 16 + 4 = 20 reaches (4, 2)
  // The argument 0 is the far corner cell (0, 0), so a true answer can only come from the target
  // stored in the unit.
  EXPECT_TRUE(sr::in_range(m, 1, sr::target::kCell, 0).value());
  mf::put16(m, unit(1) + ov_core::unit::kTarget.offset, cell(14, 13));  // 25
  EXPECT_FALSE(sr::in_range(m, 1, sr::target::kCell, 0).value());
}

TEST(SpellRange, AType16UnitReachesOnlyTheCellItStandsOn) {
  MemoriaJogo m = world();
  put_unit(m, 1, 0, 16, 7, cell(10, 10));
  mf::put8(m, unit(1) + ov_core::unit::kRange.offset, 100);
  mf::put16(m, unit(1) + ov_core::unit::kTarget.offset, cell(10, 10));
  EXPECT_TRUE(sr::in_range(m, 1, sr::target::kCell, 0).value());
  // One cell away is a squared distance of 1, far below the range of 100, so the range byte has no
  // say for this type.
  mf::put16(m, unit(1) + ov_core::unit::kTarget.offset, cell(11, 10));
  EXPECT_FALSE(sr::in_range(m, 1, sr::target::kCell, 0).value());
}

TEST(SpellRange, AMeleeUnitNextToTheCellItIsGivenIsInRange) {
  MemoriaJogo m = world();
  put_unit(m, 1, 0, 9, 7, cell(10, 10));
  mf::put16(m, unit(1) + ov_core::unit::kTarget.offset, cell(30, 30));  // the distance test fails
  // The passed cell (11, 11) touches the unit at (10, 10) diagonally, which is enough although the
  // stored target is 800 away in squared distance. (12, 11) is two columns off and fails both
  // tests.
  EXPECT_TRUE(sr::in_range(m, 1, sr::target::kCell, cell(11, 11)).value());
  EXPECT_FALSE(sr::in_range(m, 1, sr::target::kCell, cell(12, 11)).value());
}

TEST(SpellRange, AMeleeUnitBesideAnotherUnitReachesIt) {
  MemoriaJogo m = world();
  put_unit(m, 1, 0, 9, 7, cell(10, 10));
  put_unit(m, 2, 1, 9, 7, cell(11, 11));
  EXPECT_TRUE(sr::in_range(m, 1, sr::target::kUnit, 2).value());
  put_unit(m, 2, 1, 9, 7, cell(12, 10));
  EXPECT_FALSE(sr::in_range(m, 1, sr::target::kUnit, 2).value());
  // Two cells east is a squared distance of 4, equal to the new range, so the unit is reached
  // without being adjacent.
  mf::put8(m, unit(1) + ov_core::unit::kRange.offset, 4);  // its range reaches two cells
  EXPECT_TRUE(sr::in_range(m, 1, sr::target::kUnit, 2).value());
}

TEST(SpellRange, AMeleeUnitBesideAStructureReachesIt) {
  MemoriaJogo m = world();
  mf::plant_structure_type(m, 2, 1, 1);
  mf::put8(m, ov_core::memory_map::kStructureFootprints[2], 1);
  mf::plant_structure(m, 5, 2, cell(20, 10));
  mf::put8(m, mf::structure_record(5) + ov_core::structure::kStatus.offset, 1);
  put_unit(m, 1, 0, 9, 7, cell(21, 11));
  EXPECT_TRUE(sr::in_range(m, 1, sr::target::kStructure, 5).value());
  put_unit(m, 1, 0, 9, 7, cell(22, 10));
  // Planting the unit again moved it out of the ring around the structure, leaving the distance
  // test to decide.
  mf::put8(m, unit(1) + ov_core::unit::kRange.offset, 3);  // two cells away: 4 is past its range
  EXPECT_FALSE(sr::in_range(m, 1, sr::target::kStructure, 5).value());
  mf::put8(m, unit(1) + ov_core::unit::kRange.offset, 4);
  EXPECT_TRUE(sr::in_range(m, 1, sr::target::kStructure, 5).value());
}

TEST(SpellRange, UnknownTargetKindsAreRefused) {
  MemoriaJogo m = world();
  put_unit(m, 1, 0, 9, 7, cell(10, 10));
  put_unit(m, 2, 1, 9, 7, cell(11, 10));
  // Unit 2 stands right beside unit 1, so treating kind 2 as a unit target would answer true
  // instead of refusing.
  EXPECT_EQ(sr::in_range(m, 1, 2, 2).error(),
            EngineError::unported_callee("EnginAPortee uninitialized destination local", 0x446E72));
}

TEST(SpellRange, EntryAnswersInTheLowByteOfEax) {
  MemoriaJogo m = world();
  put_unit(m, 1, 0, 9, 7, cell(10, 10));
  Registers in;
  in.eax = 0xABCD0001;  // unit 1
  in.ecx = cell(11, 10);
  in.edx = 0x5555;
  in.esp = 0x2000;
  auto r = sr::entry(m, sr::key::kAdjacentCell, in);
  ASSERT_TRUE(r.has_value());
  Registers want = in;
  want.eax = 0xABCD0001;
  want.esp = 0x2004;
  EXPECT_EQ(*r, want);
  // Unit 1 and a true answer are both 1, so the first call leaves eax looking untouched. A cell
  // out of reach shows that the low byte is really written while the upper bits stay.
  in.ecx = cell(20, 10);
  EXPECT_EQ(sr::entry(m, sr::key::kAdjacentCell, in)->eax, 0xABCD0000u);
  // In range: eax = unit, ecx = kind, edx = target.
  mf::put16(m, unit(1) + ov_core::unit::kTarget.offset, cell(10, 11));
  mf::put8(m, unit(1) + ov_core::unit::kRange.offset, 1);
  in.eax = 0xFF000001;
  in.ecx = sr::target::kCell;
  // This cell is far from the unit, so the true answer comes from the stored target (10, 11),
  // whose distance of 1 equals the range.
  in.edx = cell(30, 30);
  EXPECT_EQ(sr::entry(m, sr::key::kInRange, in)->eax, 0xFF000001u);
  EXPECT_EQ(sr::entry(m, 0x446B0D, in).error(), EngineError::unknown_routine(0x446B0D));
}

}  // namespace

}  // namespace spell_range_test
