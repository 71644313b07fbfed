/*
 * Checks how a unit attacks a structure, on a game memory that siege() sets up and the tests then
 * adjust field by field. The work is split into three layers: the base layer reads the attack
 * phase and says who carries on, the aiming layer turns the unit and steps its frames, and the
 * firing layer launches the projectile. A call yields either a value, read with a star, or an
 * EngineError naming the routine that refused. Progress is kept in the unit record, so repeated
 * calls on one memory advance the same attack.
 */
#include "combat/structure_attack.hpp"

#include <gtest/gtest.h>

#include "combat/battle_fixture.hpp"
#include "combat/structure_attack_aim.hpp"
#include "combat/structure_attack_shot.hpp"
#include "combat/unit_attack.hpp"
#include "services/core_routines.hpp"
#include "state/unit_record.hpp"

namespace structure_attack_test {

namespace {

using namespace ov_test::battle;
namespace base = ov_core::structure_attack;
namespace aim = ov_core::structure_attack_aim;
namespace fire = ov_core::structure_attack_shot;
namespace f = ov_core::unit;
using ov_core::EngineError;

constexpr u32 kFootprint2 = 0x495C30;  // footprint mask of structure type 2

// A structure of type 2 (3 × 2 cells, solid only at the top left and bottom
// right) of player 1 at (20, 20), and an archer (type 2) of player 0 attacking it.
MemoriaJogo siege(u16 at, u8 range) {
  MemoriaJogo m = field();
  put_structure(m, 4, 1, 2, cell(20, 20));
  // Type records are 52 bytes long, with the width at offset 0 and the height at offset 2.
  sw(m, mm::kStructureTypes + 52 * 2, 3);
  sw(m, mm::kStructureTypes + 52 * 2 + 2, 2);
  // The footprint runs row by row, three bytes to a row, so indexes 0 and 5 make (20, 20) and (22,
  // 21) solid.
  for (u32 i = 0; i < 6; ++i) sb(m, kFootprint2 + i, i == 0 || i == 5 ? 1 : 0);
  put_unit(m, 1, 0, 2, at, 1);
  // Target kind 3 makes the target field a structure slot, here the 4 passed to put_structure.
  sb(m, unit(1) + f::kTargetKind.offset, 3);
  sw(m, unit(1) + f::kTarget.offset, 4);
  sb(m, unit(1) + ov_core::unit::kRange.offset, range);
  sb(m, unit(1) + f::kRanged.offset, 1);
  return m;
}

TEST(BuildingAttack, ACloseUnitAttacksTheFirstSolidCellAroundIt) {
  struct Case {
    u16 home;
    u16 attacked;
  };
  // (21, 21) touches both solid cells, so it tests the order of the search; (23, 22) touches only
  // (22, 21). The 0 is a marker that the loop replaces with the result of building_cell.
  const Case cases[] = {
      {cell(21, 21), cell(20, 20)},  // the solid cell north-west comes first in reading order
      {cell(23, 22), cell(22, 21)},
      {cell(24, 24), 0},  // none around: the structure's reference cell
  };
  for (const Case& c : cases) {
    MemoriaJogo m = siege(c.home, 0);
    const u16 expected = c.attacked != 0 ? c.attacked : static_cast<u16>(*ov_core::core_routines::building_cell(m, 4));
    EXPECT_EQ(*base::target(m, unit(1)), expected) << c.home;
  }
}

TEST(BuildingAttack, MountainsOnTheWayStopTheLineButNotTheirNeighbours) {
  struct Case {
    u16 terrain;
    bool clear;
  };
  // The values straddle both limits: 477 and 607 block while 476 and 608 do not, so the blocking
  // range includes its ends.
  for (const Case c : {Case{476, true}, Case{477, false}, Case{607, false}, Case{608, true}}) {
    MemoriaJogo m = siege(cell(10, 20), 100);
    sw(m, kTerrain + 2 * cell(14, 20), c.terrain);
    const u16 s = static_cast<u16>(*ov_core::core_routines::building_cell(m, 4));
    // The high byte of a cell is its row. The terrain at (14, 20) lies on the way from (10, 20)
    // only if the line stays in row 20.
    ASSERT_EQ(s >> 8, 20);
    EXPECT_EQ(*base::clear_line(m, unit(1)), c.clear) << c.terrain;
  }
  // A line that starts on the structure's cell is clear at once.
  MemoriaJogo m = siege(cell(10, 20), 100);
  sw(m, unit(1) + f::kNextCell.offset, static_cast<u16>(*ov_core::core_routines::building_cell(m, 4)));
  EXPECT_TRUE(*base::clear_line(m, unit(1)));
}

TEST(BuildingAttack, ThePhasesHandWorkUpToTheAimingLayer) {
  MemoriaJogo m = siege(cell(18, 20), 100);
  // The empty change list shows that handing over to the aiming layer writes nothing.
  m.begin();
  EXPECT_EQ(*base::approach(m, 1), base::Handover::Aim);
  EXPECT_TRUE(m.changes().empty());
  m.rollback();
  sb(m, unit(1) + f::kAttackPhase.offset, 1);
  EXPECT_EQ(*base::approach(m, 1), base::Handover::Firing);
  // The phase is set before begin() so that the list covers the call alone and not this
  // preparation.
  sb(m, unit(1) + f::kAttackPhase.offset, 5);
  m.begin();
  EXPECT_EQ(*base::approach(m, 1), base::Handover::Done);
  EXPECT_TRUE(m.changes().empty());
  m.rollback();
  // The phase is still 5, which gave Done just above, so the error shows that the target kind
  // takes precedence over that phase.
  sb(m, unit(1) + f::kTargetKind.offset, 1);
  EXPECT_EQ(base::approach(m, 1).error(), EngineError::unported_callee("CalculAttaqueEngin building mode", 0x451914));
  // The aiming and firing layers pass the refusal of another target kind on unchanged.
  sb(m, unit(1) + f::kAttackPhase.offset, 1);
  EXPECT_EQ(aim::approach(m, 1).error(), EngineError::unported_callee("CalculAttaqueEngin building mode", 0x451914));
  EXPECT_EQ(fire::approach(m, 1).error(), EngineError::unported_callee("CalculAttaqueEngin building mode", 0x451914));
}

TEST(BuildingAttack, TheAimingLayerLeavesTheShotToTheFiringLayer) {
  MemoriaJogo m = siege(cell(18, 20), 100);
  sb(m, unit(1) + f::kAttackPhase.offset, 1);
  sb(m, unit(1) + f::kProjectileType.offset, 5);
  // With two frames and a delay of 1, each call moves one frame: 0 to 1, then back to 0.
  sb(m, unit(1) + f::kAttackFrameCount.offset, 2);
  sb(m, unit(1) + f::kAttackFrameDelay.offset, 1);
  sb(m, unit(1) + f::kFiringFrame.offset, 1);
  // Frame 1 is the firing frame: the aiming layer launches nothing.
  EXPECT_EQ(*aim::approach(m, 1), aim::AimStep::Shot);
  EXPECT_EQ(b(m, unit(1) + f::kFrame.offset), 1);
  EXPECT_TRUE(in_flight(m).empty());
  // Frame 0 ends the cycle.
  EXPECT_EQ(*aim::approach(m, 1), aim::AimStep::Done);
  EXPECT_EQ(b(m, unit(1) + f::kAttackPhase.offset), 0);
}

TEST(BuildingAttack, AbandoningClearsTheTargetAndLeavesADyingUnitDying) {
  for (const u8 state : {u8{1}, u8{4}}) {
    MemoriaJogo m = siege(cell(18, 20), 100);
    sb(m, unit(1) + ov_core::unit::kState.offset, state);
    // Phase 3 leads to the abandoning, and starting at frame 3 makes the final 0 a real reset.
    sb(m, unit(1) + f::kAttackPhase.offset, 3);
    sb(m, unit(1) + f::kFrame.offset, 3);
    ASSERT_TRUE(base::approach(m, 1));
    EXPECT_EQ(b(m, unit(1) + ov_core::unit::kState.offset), state == 4 ? 4 : 7);
    EXPECT_EQ(w(m, unit(1) + f::kTarget.offset), 0xFFFF);
    EXPECT_EQ(b(m, unit(1) + f::kFrame.offset), 0);
  }
}

TEST(BuildingAttack, AimingTurnsTheUnitAndFacingItFiresAtTheFiringFrame) {
  MemoriaJogo m = siege(cell(18, 20), 100);
  sb(m, unit(1) + f::kProjectileType.offset, 5);
  // From 1 to 9 is half of the 16-step ring, so the unit needs eight steps, one per call with a
  // turn delay of 1.
  sb(m, unit(1) + f::kDirection.offset, 1);
  sb(m, unit(1) + f::kTurnDelay.offset, 1);
  sb(m, unit(1) + f::kAttackFrameCount.offset, 2);
  sb(m, unit(1) + f::kAttackFrameDelay.offset, 1);
  sb(m, unit(1) + f::kFiringFrame.offset, 1);
  // Turning east takes several steps, then the unit fires.
  int steps = 0;
  // The limit of 20 ends the loop if the phase never leaves 0; the checks after it then fail
  // instead of the test hanging.
  while (b(m, unit(1) + f::kAttackPhase.offset) == 0 && steps < 20) {
    ASSERT_TRUE(fire::approach(m, 1)) << steps;
    ++steps;
  }
  EXPECT_EQ(b(m, unit(1) + f::kDirection.offset), 9);
  EXPECT_EQ(b(m, unit(1) + f::kAttackPhase.offset), 1);
  ASSERT_TRUE(fire::approach(m, 1));  // frame 1: the shot
  const u16 s = static_cast<u16>(*ov_core::core_routines::building_cell(m, 4));
  EXPECT_EQ(in_flight(m), (std::vector<Flying>{{5, cell(18, 20), s}}));
  ASSERT_TRUE(fire::approach(m, 1));  // frame 0: the cycle ends, the burst is over
  EXPECT_EQ(b(m, unit(1) + f::kAttackPhase.offset), 0);
}

TEST(BuildingAttack, UnitTypeThreeAsksForAQuarterTurnLess) {
  MemoriaJogo m = siege(cell(18, 20), 100);
  sb(m, unit(1) + ov_core::unit::kType.offset, 3);
  const u16 s = static_cast<u16>(*ov_core::core_routines::building_cell(m, 4));
  const u32 bearing = *aim::angle(m, cell(18, 20), s, 8);
  ASSERT_TRUE(aim::aim(m, 1));
  // Four steps of the 16-step ring are the quarter turn: bearing 5 (east) gives 5 here, where the
  // archer above ends at 9. The result is odd, so the mask cannot produce 0, which is not on the
  // ring.
  EXPECT_EQ(b(m, unit(1) + f::kWantedDirection.offset), (2 * bearing - 5) & 0xF);
}

TEST(BuildingAttack, AnOrderTargetWithBit15NamesNoStructure) {
  MemoriaJogo m = siege(cell(18, 20), 100);
  // The low bits still name structure 4, which exists, so code that merely masked bit 15 away
  // would accept this target.
  sw(m, unit(1) + f::kTarget.offset, 0x8004);
  EXPECT_EQ(base::in_range(m, 1).error(),
            EngineError::unported_callee("EnginAPortee structure outside structure table", 0x451914));
}

}  // namespace

}  // namespace structure_attack_test
