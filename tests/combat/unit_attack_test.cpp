/*
 * Checks a unit's attack on cells and other units, first the geometry (bearing, turning, line of
 * fire, range) and then whole attacks. Most attack tests start from footman(), whose unit already
 * faces its target, so no turning steps come first. approach() drives an attack from aiming, phase
 * 0, into the firing cycle and back, while fire() delivers a single blow or projectile. The phase,
 * frame, timer and reload counters live in the unit record, so the number and order of calls on
 * one memory decide the result.
 */
#include "combat/unit_attack.hpp"

#include <gtest/gtest.h>

#include "combat/battle_fixture.hpp"
#include "combat/structure_attack_aim.hpp"
#include "state/unit_record.hpp"

namespace unit_attack_test {

namespace {

using namespace ov_test::battle;
namespace attack = ov_core::unit_attack;
namespace aim = ov_core::structure_attack_aim;
namespace f = ov_core::unit;
using ov_core::EngineError;

TEST(Bearing, EightSectorsFromWestClockwise) {
  struct Case {
    u16 to;
    u32 bearing;
  };
  // Rows grow downward, so (10, 5) lies north of (10, 10). Bearings start at 1, not 0, and end at
  // 8 in the south-west.
  const Case cases[] = {{cell(5, 10), 1},  {cell(5, 5), 2},   {cell(10, 5), 3},  {cell(15, 5), 4},
                        {cell(15, 10), 5}, {cell(15, 15), 6}, {cell(10, 15), 7}, {cell(5, 15), 8}};
  for (const Case& c : cases) EXPECT_EQ(attack::angle(cell(10, 10), c.to, 8), c.bearing) << c.to;
}

TEST(Bearing, TheImageConstantsGiveTheSameBearingsAsAFullTurnOf360) {
  MemoriaJogo m = field();
  // The 21 × 21 square is centred on (10, 10), so it covers the directions all round, and the
  // origin itself, where both functions must also agree.
  for (u32 y = 0; y < 21; ++y) {
    for (u32 x = 0; x < 21; ++x) {
      for (const u32 n : {8u, 32u}) {
        const u16 to = cell(x, y);
        EXPECT_EQ(*aim::angle(m, cell(10, 10), to, n), attack::angle(cell(10, 10), to, n)) << x << "," << y << "/" << n;
      }
    }
  }
  // The constants are read from the image, as the image holds them.
  sf(m, mm::kBearingHalf, 90.0);
  // A changed constant has to change the bearing; an implementation with the value built in would
  // still agree with attack::angle and fail here.
  EXPECT_NE(*aim::angle(m, cell(10, 10), cell(14, 13), 32), attack::angle(cell(10, 10), cell(14, 13), 32));
}

TEST(Turning, TurretsTakeTheShortWayAndHalfARingTurnsBack) {
  struct Case {
    u8 facing;
    u8 wanted;
    u8 after;
  };
  // The turret ring has 32 steps. From 1 to 20 is 19 forward but 13 back, so it wraps to 32; 1 to
  // 17 is 16 either way and also goes back; 32 to 2 is two forward and wraps to 1.
  const Case turret[] = {{1, 20, 32}, {1, 17, 32}, {32, 2, 1}, {5, 9, 6}};
  for (const Case& c : turret) {
    MemoriaJogo m = field();
    put_unit(m, 1, 0, 12, cell(5, 5));
    sb(m, unit(1) + f::kTurretDirection.offset, c.facing);
    // For this turret the charge field holds the wanted direction.
    sb(m, unit(1) + f::kCharge.offset, c.wanted);
    sb(m, unit(1) + f::kTurnDelay.offset, 1);
    ASSERT_TRUE(attack::rotate_turret(m, unit(1)));
    EXPECT_EQ(b(m, unit(1) + f::kTurretDirection.offset), c.after) << int(c.facing) << "->" << int(c.wanted);
  }
  // On the 16-step ring, from 2 to 10 (exactly half) goes backward: 1, then 16.
  MemoriaJogo m = field();
  put_unit(m, 1, 0, 2, cell(5, 5));
  sb(m, unit(1) + f::kDirection.offset, 2);
  sb(m, unit(1) + f::kWantedDirection.offset, 10);
  // A turn delay of 2 makes a step on every second call, which is why the first and third readings
  // repeat the direction before them.
  sb(m, unit(1) + f::kTurnDelay.offset, 2);
  std::vector<u8> seen;
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(aim::rotate(m, unit(1), false));
    seen.push_back(b(m, unit(1) + f::kDirection.offset));
  }
  EXPECT_EQ(seen, (std::vector<u8>{2, 1, 1, 16}));
}

TEST(LineOfFire, MountainsBetweenStopItButNotOnTheTarget) {
  struct Case {
    u8 type;
    u16 terrain;
    u16 at;
    bool clear;
  };
  // The unit fires from (10, 10) to (15, 10), so (12, 10) is on the way and (15, 10) is the target
  // itself. Terrain 500 lies within the blocking range 477 to 607, yet it does not stop type 4.
  const Case cases[] = {
      {2, 477, cell(12, 10), false}, {2, 607, cell(12, 10), false}, {2, 476, cell(12, 10), true},
      {2, 608, cell(12, 10), true},  {2, 500, cell(15, 10), true},  {4, 500, cell(12, 10), true},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = field();
    put_unit(m, 1, 0, c.type, cell(10, 10));
    sw(m, kTerrain + 2 * c.at, c.terrain);
    EXPECT_EQ(*attack::line_of_fire(m, unit(1), cell(15, 10)), c.clear) << int(c.type) << " " << c.terrain;
  }
}

TEST(Range, TheSquaredDistanceAgainstTheRangeByte) {
  MemoriaJogo m = field();
  put_unit(m, 1, 0, 2, cell(10, 10));
  sb(m, unit(1) + f::kRanged.offset, 1);
  sb(m, unit(1) + ov_core::unit::kRange.offset, 25);
  sb(m, unit(1) + f::kTargetKind.offset, 5);
  // The range byte is already squared, and the limit is inclusive: (13, 14) gives 9 + 16 = 25 and
  // is reached, (14, 14) gives 32 and (16, 10) gives 36, both too far.
  for (const auto& [to, reach] :
       {std::pair{cell(15, 10), true}, {cell(13, 14), true}, {cell(14, 14), false}, {cell(16, 10), false}}) {
    EXPECT_EQ(*attack::attack_range(m, 1, unit(1), to), reach) << to;
  }
}

// A footman of player 0 at (10, 10) attacking the cell (12, 10), facing east.
MemoriaJogo footman() {
  MemoriaJogo m = field();
  put_unit(m, 1, 0, 0, cell(10, 10), 1);
  // Target kind 5 makes the target field a cell, not a unit slot.
  sb(m, unit(1) + f::kTargetKind.offset, 5);
  sw(m, unit(1) + f::kTarget.offset, cell(12, 10));
  sb(m, unit(1) + f::kDirection.offset, 9);
  sb(m, unit(1) + f::kWantedDirection.offset, 9);
  return m;
}

TEST(Attack, AMeleeBlowLandsInFrontOfTheUnit) {
  MemoriaJogo m = footman();
  put_unit(m, 2, 1, 0, cell(11, 10));
  put_unit(m, 3, 1, 0, cell(12, 10));
  // The damage of 30 is for type 0 striking type 0. Unit 2 stands in the cell the attacker faces
  // and drops from 100 to 70, while unit 3 on the targeted cell is untouched: a melee blow follows
  // the facing, not the target field.
  set_damage(m, 0, 0, 30);
  ASSERT_TRUE(attack::fire(m, 1, unit(1)));
  EXPECT_EQ(w(m, unit(2) + ov_core::unit::kHitPoints.offset), 70);
  EXPECT_EQ(w(m, unit(3) + ov_core::unit::kHitPoints.offset), 100);
}

TEST(Attack, FacingTheTargetTheUnitFiresOnceReloaded) {
  MemoriaJogo m = footman();
  sb(m, unit(1) + ov_core::unit::kType.offset, 2);  // a spearman, who throws
  sb(m, unit(1) + f::kRanged.offset, 1);
  sb(m, unit(1) + ov_core::unit::kRange.offset, 9);
  // The bonus shortens the reload time to 30 - 5 = 25, so a counter of 24 must still wait and 25
  // fires. Firing sets the counter back to 0.
  sw(m, mm::kReloadTimes + 50 * 2, 30);
  sw(m, mm::kBonusTable + 18 * 2 + 4, 5);  // player 0's reload bonus for type 2
  sw(m, unit(1) + ov_core::unit::kReload.offset, 24);
  ASSERT_TRUE(attack::approach(m, 1));
  EXPECT_EQ(b(m, unit(1) + f::kAttackPhase.offset), 0);
  sw(m, unit(1) + ov_core::unit::kReload.offset, 25);
  ASSERT_TRUE(attack::approach(m, 1));
  EXPECT_EQ(b(m, unit(1) + f::kAttackPhase.offset), 1);
  EXPECT_EQ(w(m, unit(1) + ov_core::unit::kReload.offset), 0);
  // Between two cells a unit only moves.
  sb(m, unit(1) + f::kAttackPhase.offset, 0);
  sb(m, unit(1) + f::kOffsetX.offset, 1);
  // 40 is well past the 25 needed, so only the offset inside the cell can hold the shot back.
  sw(m, unit(1) + ov_core::unit::kReload.offset, 40);
  (void)attack::approach(m, 1);
  EXPECT_EQ(b(m, unit(1) + f::kAttackPhase.offset), 0);
}

TEST(Attack, AFiringCycleShootsAtItsFrameAndABurstEndsBackInAiming) {
  MemoriaJogo m = footman();
  put_unit(m, 2, 1, 0, cell(11, 10));
  set_damage(m, 0, 0, 10);
  sb(m, unit(1) + f::kAttackPhase.offset, 1);
  sb(m, unit(1) + f::kTimer.offset, 1);  // one more shot after this one
  sb(m, unit(1) + f::kAttackFrameCount.offset, 2);
  sb(m, unit(1) + f::kAttackFrameDelay.offset, 1);
  sb(m, unit(1) + f::kFiringFrame.offset, 1);
  // Calls 1 and 3 reach frame 1 and strike, taking 100 to 90 and then 80. Call 2 ends the first
  // cycle and uses up the timer; call 4 finds it at 0 and returns to aiming.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(attack::approach(m, 1)) << i;
  EXPECT_EQ(w(m, unit(2) + ov_core::unit::kHitPoints.offset), 80);
  EXPECT_EQ(b(m, unit(1) + f::kAttackPhase.offset), 0);
  EXPECT_EQ(b(m, unit(1) + f::kTimer.offset), 0);
}

TEST(Attack, ATargetThatDiedEndsTheAttack) {
  for (const u8 player_type : {u8{1}, u8{2}}) {
    MemoriaJogo m = footman();
    set_player_type(m, 0, player_type);
    // State 4 marks unit 2 as dying while its slot is still filled, so the target has to be judged
    // by its state.
    put_unit(m, 2, 1, 0, cell(11, 10), 4);
    sb(m, unit(1) + f::kTargetKind.offset, 1);
    sw(m, unit(1) + f::kTarget.offset, 2);
    // The destination gives the human player's unit somewhere to walk once its target is dropped.
    sw(m, unit(1) + f::kDestination.offset, cell(20, 20));
    // The star matters: the call succeeds and answers false, which is different from a refusal.
    EXPECT_FALSE(*attack::validate_target(m, 1, unit(1)));
    // A computer player's unit keeps its target for the AI; a human player's walks on without it.
    EXPECT_EQ(w(m, unit(1) + f::kTarget.offset), player_type == 2 ? 2 : 0xFFFF);
    EXPECT_EQ(b(m, unit(1) + ov_core::unit::kState.offset), player_type == 2 ? 1 : 2);
  }
}

TEST(Attack, RefusalsNameTheirRoutine) {
  MemoriaJogo m = footman();
  sb(m, unit(1) + f::kTargetKind.offset, 4);
  EXPECT_EQ(attack::approach(m, 1).error(),
            EngineError::unported_callee("CalculAttaqueEngin building/other target", 0x451914));
  EXPECT_EQ(attack::attack_target(m, unit(1)).error(),
            EngineError::unported_callee("CalculAttaqueEngin target mode", 0x451914));
  // Directions count from 1, so 0 has no muzzle entry and is refused before any offset is
  // returned.
  EXPECT_EQ(attack::muzzle_of(m, 12, 0).error(), EngineError::unported_callee("Projectile muzzle direction", 0x4511A5));
  EXPECT_EQ(attack::body_offset(26, 0, 0).error(),
            EngineError::unported_callee("Projectile body offset type", 0x410FCC));
  // footman() sets no frame count, and animate() must report the division as a refusal.
  sb(m, unit(1) + f::kAttackFrameDelay.offset, 1);
  EXPECT_EQ(attack::animate(m, unit(1), true).error(),
            EngineError::unported_callee("AnimAttaqueEngin division", 0x447A4D));
}

TEST(Attack, AShotLeavesFromTheMuzzle) {
  MemoriaJogo m = field();
  put_unit(m, 1, 0, 2, cell(10, 10), 1);
  sb(m, unit(1) + f::kRanged.offset, 1);
  sb(m, unit(1) + f::kProjectileType.offset, 5);
  sb(m, unit(1) + f::kTargetKind.offset, 5);
  sw(m, unit(1) + f::kTarget.offset, cell(20, 10));
  sb(m, unit(1) + f::kDirection.offset, 9);  // east: muzzle entry 4
  // Each muzzle entry is two words, x then y, so entry 4 starts at byte 16. Direction 9 leads to
  // it as (9 - 1) / 2 = 4.
  sw(m, mm::kMuzzleType2 + 16, 7);
  sw(m, mm::kMuzzleType2 + 18, static_cast<u16>(-3));
  ASSERT_TRUE(attack::fire(m, 1, unit(1)));
  EXPECT_EQ(in_flight(m), (std::vector<Flying>{{5, cell(10, 10), cell(20, 10)}}));
  // The offsets are signed but w() reads them unsigned, so the cast is needed to compare with 7 -
  // 32 = -25 and -3 - 16 = -19.
  EXPECT_EQ(static_cast<i16>(w(m, projectile(0) + 16)), 7 - 32);
  EXPECT_EQ(static_cast<i16>(w(m, projectile(0) + 18)), -3 - 16);
  EXPECT_EQ(b(m, projectile(0) + 34), 9);
}

}  // namespace

}  // namespace unit_attack_test
