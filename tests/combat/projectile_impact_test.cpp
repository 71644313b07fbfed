/*
 * Checks what a projectile does where it lands, first on structures and then on units. The damage
 * routines are called directly, and the stored damage, hit points or state are read back from the
 * image. Spell kinds 29 and 30 take their strength from profile words that the tests fill in. A
 * unit that is hit may also move off, which is tested apart from the damage.
 */
#include <gtest/gtest.h>

#include "combat/battle_fixture.hpp"
#include "combat/spell_impacts.hpp"
#include "combat/structure_hits.hpp"
#include "services/core_routines.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"

namespace projectile_impact_test {

namespace {

using namespace ov_test::battle;
namespace building = ov_core::structure_hits;
namespace occupied = ov_core::spell_impacts;
using ov_core::EngineError;

TEST(BuildingImpact, AStructureFallsWhenItsDamagePassesItsProgressOnAScaleOf200) {
  struct Case {
    u16 full;  // hit points of the type
    u16 progress;
    u16 damage;
    bool destroyed;
  };
  // Damage and progress are both scaled by 200 / full and cut to whole numbers before they are
  // compared. With 1000 hit points, 1004 damage gives 200.8, cut to 200, which does not pass the
  // progress's 200.
  const Case cases[] = {
      {200, 200, 150, false},
      {200, 200, 201, true},
      {200, 50, 60, true},        // still being built: less damage is enough
      {1000, 1000, 1004, false},  // less than a two-hundredth apart counts as equal
  };
  for (const Case& c : cases) {
    MemoriaJogo m = field();
    put_structure(m, 2, 1, 4, cell(5, 5), c.progress);
    // Type records are 52 bytes long; the word at +4 of type 4 holds its full hit points.
    sw(m, mm::kStructureTypes + 52 * 4 + 4, c.full);
    sb(m, mm::kLocalPlayer, 3);
    ASSERT_TRUE(building::consume(m, 2, c.damage, 0));
    EXPECT_EQ(b(m, structure(2) + ov_core::structure::kStatus.offset) == 3, c.destroyed)
        << c.progress << " " << c.damage;
  }
  MemoriaJogo m = field();
  put_structure(m, 2, 1, 4, cell(5, 5));
  // Full hit points are the divisor of that scale, so a type with 0 is refused with an error.
  sw(m, mm::kStructureTypes + 52 * 4 + 4, 0);
  EXPECT_EQ(building::consume(m, 2, 1, 0).error(),
            EngineError::unported_callee("BatimentInfligeDegat native zero divisor", 0x41A3CE));
}

TEST(BuildingImpact, SpellProjectilesDoHalfTheirDamage) {
  // Kind 29 reads the first profile and kind 30 the second: 50 / 2 = 25 and 90 / 2 = 45.
  for (const auto& [type, damage] : {std::pair{u8{29}, u16{25}}, {u8{30}, u16{45}}}) {
    MemoriaJogo m = field();
    sw(m, mm::kSpellProfile1, 50);
    sw(m, mm::kSpellProfile2, 90);
    put_unit(m, 1, 0, 4, cell(2, 2));
    put_structure(m, 2, 0, 4, cell(5, 5));
    ASSERT_TRUE(building::impact(m, cell(5, 5), 4, 1, type));
    EXPECT_EQ(w(m, structure(2) + ov_core::structure::kDamage.offset), damage);
    // One's own structure: the attack tally (0, 0) grows.
    EXPECT_EQ(d(m, mm::kAttackCounters), 1u);
  }
}

TEST(BuildingImpact, TheVolumeFallsWithTheDistanceToTheMiddleOfTheView) {
  // The view is 20 × 14 cells from (0, 0): its middle is (10, 7).
  struct Case {
    u16 at;
    u32 volume;
  };
  // The numbers beside the cells are squared distances: (18, 8) gives 8 * 8 + 1 * 1 = 65. The
  // cases pin 256 up to 145, 180 at 289, 100 from 400 to 576 and silence at 625.
  const Case cases[] = {{cell(18, 8), 256},   // 65
                        {cell(22, 8), 256},   // 145
                        {cell(10, 24), 180},  // 289
                        {cell(27, 7), 180},   // 289
                        {cell(10, 31), 100},  // 576
                        {cell(30, 16), 100},  // 481
                        {cell(34, 7), 100},   // 576
                        {cell(30, 7), 100},   // 400
                        {cell(35, 7), 0}};    // 625
  for (const Case& c : cases) {
    MemoriaJogo m = field();
    put_structure(m, 2, 0, 4, c.at);
    EXPECT_EQ(*building::volume(m, 2), c.volume) << c.at;
  }
}

TEST(OccupiedImpact, SpellDamageIsAQuarterOnLargeUnitsLessTheDefence) {
  struct Case {
    u8 type;
    u8 defence;
    u8 flags;
    u16 after;
  };
  // The unit starts with 100 hit points. Type 12 is large: 50 / 4 = 12, less 2 is 10, which leaves
  // 90. Type 2 takes 50 - 2 = 48. A defence of 51 against 50 still costs one point, unless effect
  // bit 8 is set.
  const Case cases[] = {{12, 2, 0, 90}, {2, 2, 0, 52}, {2, 51, 0, 99}, {2, 51, 8, 100}, {2, 50, 8, 101}};
  for (const Case& c : cases) {
    MemoriaJogo m = field();
    sw(m, mm::kSpellProfile1, 50);
    put_unit(m, 1, 1, 4, cell(2, 2));
    put_unit(m, 2, 0, c.type, cell(9, 9));
    sb(m, unit(2) + ov_core::unit::kDefenceBonus.offset, c.defence);
    sb(m, unit(2) + ov_core::unit::kEffects.offset, c.flags);
    ASSERT_TRUE(occupied::consume(m, 2, 1, 29));
    EXPECT_EQ(w(m, unit(2) + ov_core::unit::kHitPoints.offset), c.after) << int(c.type) << " " << int(c.defence);
  }
}

TEST(OccupiedImpact, NeighboursStopAtTheMapEdge) {
  MemoriaJogo m = field();
  sw(m, mm::kMapWidth, 64);
  sw(m, mm::kMapHeight, 64);
  const u16 edge = cell(63, 10);
  // Cells are numbered 256 to a row, so column 64 would still give a valid number. It is the map
  // width of 64 that turns these directions into 0xFFFF, no cell.
  for (const u8 d : {u8{7}, u8{9}, u8{11}}) EXPECT_EQ(*occupied::neighbor(m, edge, d), 0xFFFF) << int(d);
  EXPECT_EQ(*occupied::neighbor(m, edge, 1), cell(62, 10));
  EXPECT_EQ(*occupied::neighbor(m, edge, 0), edge);
  EXPECT_EQ(*occupied::neighbor(m, cell(0, 0), 3), 0xFFFF);
}

TEST(OccupiedImpact, AHitUnitStepsAwayFromCellZero) {
  MemoriaJogo m = field();
  put_unit(m, 2, 0, 2, cell(9, 9));
  ASSERT_TRUE(occupied::react(m, 2));
  // Away from cell (0, 0) means one further along both axes, from (9, 9) to (10, 10).
  EXPECT_EQ(w(m, unit(2) + ov_core::unit::kDestination.offset), cell(10, 10));
  EXPECT_EQ(b(m, unit(2) + ov_core::unit::kState.offset), 2);
}

// A human player's worker at work when hit runs to its owner's cave however
// far, else to its nearest sanctuary, and stays where it is with neither.
TEST(OccupiedImpact, AHitWorkerRunsToItsCaveElseItsSanctuary) {
  struct Case {
    bool cave;
    bool sanctuary;
    u16 expected_structure;  // 0xFFFF: the worker keeps working
  };
  const Case cases[] = {{true, true, 4}, {false, true, 3}, {false, false, 0xFFFF}};
  for (const Case& c : cases) {
    MemoriaJogo m = field();
    set_player_type(m, 0, 1);
    put_unit(m, 2, 0, 5, cell(9, 9), 5);
    if (c.sanctuary) put_structure(m, 3, 0, 2, cell(11, 9));
    // The cave is far off and the sanctuary two cells away, so a choice by distance alone would
    // fail the first case.
    if (c.cave) put_structure(m, 4, 0, 3, cell(60, 60));
    put_structure(m, 5, 1, 3, cell(10, 9));  // another player's cave is no shelter
    ASSERT_TRUE(occupied::react(m, 2));
    if (c.expected_structure == 0xFFFF) {
      EXPECT_EQ(b(m, unit(2) + ov_core::unit::kState.offset), 5);
      continue;
    }
    EXPECT_EQ(w(m, unit(2) + ov_core::unit::kDestination.offset),
              *ov_core::core_routines::building_cell(m, c.expected_structure))
        << c.cave << c.sanctuary;
    EXPECT_EQ(b(m, unit(2) + ov_core::unit::kState.offset), 2);
  }
}

TEST(OccupiedImpact, AFireballHitsTheUnitOnItsCellAndAShooterOutsideTheTableIsRefused) {
  MemoriaJogo m = field();
  sw(m, mm::kSpellProfile1, 50);
  put_unit(m, 1, 1, 4, cell(2, 2));
  put_unit(m, 2, 0, 2, cell(9, 9));
  ASSERT_TRUE(occupied::impact(m, cell(9, 9), 1, 29, false));
  EXPECT_EQ(w(m, unit(2) + ov_core::unit::kHitPoints.offset), 50);
  EXPECT_EQ(in_flight(m), (std::vector<Flying>{{14, cell(9, 9), cell(9, 9)}}));
  // The transaction opens after the good hit, so the empty change list speaks only for the two
  // refused calls.
  m.begin();
  EXPECT_EQ(occupied::impact(m, cell(9, 9), 0xFFFF, 29, false).error(),
            EngineError::unported_callee("Projectile impact shooter outside unit table", 0x450874));
  EXPECT_EQ(occupied::consume(m, 2, 1, 28).error(),
            EngineError::unported_callee("Mode4 uninitialized damage direction", 0x4504C6));
  EXPECT_TRUE(m.changes().empty());
  m.rollback();
}

}  // namespace

}  // namespace projectile_impact_test
