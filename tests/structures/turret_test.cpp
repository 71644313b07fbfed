/*
 * Exercises the per-frame step of turret types 10 and 11 and the functions beneath it. A turret
 * with a colonist inside looks for a target on its search frame and keeps it in its order fields;
 * steps then turn the turret, fire at the period and drop a target that is no longer valid. The
 * tests plant this state in the turret's record, set the frame counter, run the step or one
 * function, and read the record back. Searching, turning and firing depend on the frame number in
 * different ways, so the chosen frame decides which of them a test sees.
 */
#include "structures/turret.hpp"

#include <gtest/gtest.h>

#include "combat/battle.hpp"
#include "combat/battle_fixture.hpp"
#include "combat/unit_attack.hpp"
#include "state/bag_record.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "structures/structure_step.hpp"
#include "units/unit_step.hpp"

namespace turret_test {

namespace {

using namespace ov_test::battle;
namespace turret = ov_core::turret;
using ov_core::EngineError;
using ov_core::Status;

constexpr u16 kTurret = 10;
constexpr u16 kCrew = 700;  // the colonist inside
constexpr u16 kOrigin = cell(50, 50);

// Turret 10 of `type` and player 0 at (50, 50), a colonist (type 9) lodged in
// it, idle (no target, direction and wanted direction 1), reaches 7, firing
// every 30 frames.
MemoriaJogo post(u8 type, u8 crew_type = 9) {
  // The crew is entered on both sides: unit 700 gets state 14, inside a structure, and the
  // turret's bag lists it in its first slot with a count of 1. Periods are written for both types,
  // so a test can switch type without further setup.
  MemoriaJogo m = field();
  put_structure(m, kTurret, 0, type, kOrigin);
  stepping::put_unit(m, kCrew, 0, crew_type, 14);
  const u32 bag = structure(kTurret) + ov_core::structure::kBag.offset;
  sw(m, bag + ov_core::bag::kCount.offset, 1);
  sw(m, bag + ov_core::bag::kCapacity.offset, 5);
  sw(m, bag + ov_core::bag::kValues.offset, kCrew);
  sb(m, bag + ov_core::bag::kCodes.offset, 1);
  sw(m, structure(kTurret) + ov_core::structure::kOrderUnit.offset, 0xFFFF);
  sb(m, structure(kTurret) + ov_core::structure::kOrderType.offset, 0xFF);
  sb(m, structure(kTurret) + ov_core::structure::kTurretDirection.offset, 1);
  sb(m, structure(kTurret) + ov_core::structure::kTurretWanted.offset, 1);
  sw(m, mm::kTurretPeriod10, 30);
  sw(m, mm::kTurretPeriod11, 30);
  sw(m, mm::kTurretStructureReach, 7);
  sw(m, mm::kTurretUnitReach, 7);
  return m;
}

void at_frame(MemoriaJogo& m, u32 frame) { sd(m, mm::kFrameCounter, frame); }
// A frame on which turret 10 searches: (frame + 10) is a multiple of 32.
constexpr u32 kSearchFrame = 22;

Status step(MemoriaJogo& m, u16 a = kTurret) {
  // The enemy test and the bearing function are passed in as arguments; these are the game's own,
  // so the results depend on their rules too.
  return turret::next(m, a, ov_core::battle::enemy_unit, ov_core::unit_attack::angle);
}

// 0xFFFF means no target. The index alone is ambiguous, as 30 may be a unit or a structure, so
// kind has to be read with it.
u16 target(const MemoriaJogo& m) { return w(m, structure(kTurret) + ov_core::structure::kOrderUnit.offset); }
u8 kind(const MemoriaJogo& m) { return b(m, structure(kTurret) + ov_core::structure::kOrderType.offset); }

TEST(Turret, WithoutAColonistInsideATurretNeitherSearchesNorTurns) {
  struct Case {
    const char* what;
    u8 type;
    bool empty;
  };
  const Case cases[] = {
      {"type 10, empty", 10, true},
      {"type 11, empty", 11, true},
      {"type 10, a worker inside", 10, false},
      {"type 11, a worker inside", 11, false},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = post(c.type, 7);
    if (c.empty) sw(m, structure(kTurret) + ov_core::structure::kBag.offset + ov_core::bag::kCount.offset, 0);
    put_unit(m, 1, 1, 2, cell(52, 50));
    // There is work to do: an enemy two cells away on the search frame, and a wanted direction of
    // 9 against 1 on an even frame, when turning is possible. Nothing changing is therefore down
    // to the missing colonist.
    sb(m, structure(kTurret) + ov_core::structure::kTurretWanted.offset, 9);
    sb(m, structure(kTurret) + ov_core::structure::kDoorFrame.offset, 4);
    at_frame(m, kSearchFrame);
    ASSERT_TRUE(step(m)) << c.what;
    EXPECT_EQ(target(m), 0xFFFF) << c.what;
    EXPECT_EQ(b(m, structure(kTurret) + ov_core::structure::kTurretDirection.offset), 1) << c.what;
    EXPECT_EQ(b(m, structure(kTurret) + ov_core::structure::kDoorFrame.offset), c.type == 10 ? 0 : 4)
        << c.what << ": type 10 rests its frame 4";
  }
}

TEST(Turret, TheSearchTakesTheLowestUnitIndexInReachNotTheNearest) {
  MemoriaJogo m = post(11);
  // Units are tried by index, not distance. Unit 3 is the turret's own side, unit 5 is 8 cells
  // off, so unit 20 at 6 cells wins over unit 30 at 1 cell.
  put_unit(m, 30, 1, 2, cell(51, 50));
  put_unit(m, 20, 1, 2, cell(56, 50));
  put_unit(m, 5, 1, 2, cell(58, 50));  // out of reach
  put_unit(m, 3, 0, 2, cell(50, 51));  // own unit
  at_frame(m, kSearchFrame);
  ASSERT_TRUE(step(m));
  EXPECT_EQ(target(m), 20);
  EXPECT_EQ(kind(m), 1);
  // Taking a target also sets the claim to 1; dropping one puts it back to 0, as the
  // neutral-turret test shows.
  EXPECT_EQ(b(m, structure(kTurret) + ov_core::structure::kClaim.offset), 1);
}

TEST(Turret, TheUnitSearchReachesExactlyItsRadius) {
  struct Case {
    u16 at;
    u8 unit_type;
    u8 turret_type;
    u8 state;
    bool found;
  };
  const Case cases[] = {
      {cell(57, 50), 2, 11, 7, true},    // 49 = 7²
      {cell(57, 51), 2, 11, 7, false},   // 50
      {cell(53, 50), 17, 10, 7, false},  // type 17 never
      {cell(53, 50), 10, 10, 7, false},  // envoys never
      {cell(53, 50), 16, 11, 7, false},  // type 16: not for type 11
      {cell(53, 50), 16, 10, 7, true},   // but for type 10
      {cell(53, 50), 2, 11, 14, false},  // inside a structure
  };
  for (const Case& c : cases) {
    MemoriaJogo m = post(c.turret_type);
    put_unit(m, 1, 1, c.unit_type, c.at, c.state);
    // Called directly, the search does not wait for the turret's search frame. No match is a
    // successful result holding 0xFFFF, not an error.
    const auto found = turret::find_unit(m, kTurret, ov_core::battle::enemy_unit);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, c.found ? 1 : 0xFFFF) << c.at << " type " << int{c.unit_type};
  }
}

TEST(Turret, TheSearchRunsOnlyOnTheTurretsOwnFrameOfEach32) {
  for (u32 frame = 0; frame < 64; ++frame) {
    // Each frame gets a fresh image, since a target taken on one frame would stay in the record
    // and hide the next result. Of frames 0 to 63 the hits are 22 and 54, where adding 10 gives 32
    // and 64.
    MemoriaJogo m = post(11);
    put_unit(m, 1, 1, 2, cell(52, 50));
    at_frame(m, frame);
    ASSERT_TRUE(step(m));
    EXPECT_EQ(target(m), (frame + kTurret) % 32 == 0 ? 1 : 0xFFFF) << frame;
  }
}

TEST(Turret, StructureTargetsAreMannedAndHostile) {
  struct Case {
    const char* what;
    u8 type;
    u8 owner;
    u8 inside;  // type of the unit lodged, 0 none
    bool found;
  };
  // The structure stands 3 columns and 2 rows away, 13 against 49, so distance decides none of
  // these. Which lodger counts depends on the structure's type: a fighter is enough for type 2 but
  // not for type 3.
  const Case cases[] = {
      {"a manned structure of an enemy", 3, 1, 9, true},
      {"an empty structure", 3, 1, 0, false},
      {"type 17, manned", 17, 1, 9, false},
      {"type 21 with a vehicle only", 21, 1, 11, false},
      {"type 21 with a colonist", 21, 1, 9, true},
      {"type 2 with a fighter", 2, 1, 2, true},
      {"type 3 with a fighter but no colonist", 3, 1, 2, false},
      {"a neutral structure", 3, 200, 9, false},
      {"an own structure", 3, 0, 9, false},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = post(11);
    put_structure(m, 30, c.owner, c.type, cell(53, 52));
    if (c.inside != 0) {
      stepping::put_unit(m, 701, c.owner, c.inside, 14);
      const u32 bag = structure(30) + ov_core::structure::kBag.offset;
      sw(m, bag + ov_core::bag::kCount.offset, 1);
      sw(m, bag + ov_core::bag::kCapacity.offset, 5);
      sw(m, bag + ov_core::bag::kValues.offset, 701);
      sb(m, bag + ov_core::bag::kCodes.offset, 1);
    }
    const auto found = turret::find_building(m, kTurret);
    ASSERT_TRUE(found) << c.what << ": " << found.error().display();
    EXPECT_EQ(*found, c.found ? 30 : 0xFFFF) << c.what;
  }
}

TEST(Turret, ANeutralTurretDropsAStructureTarget) {
  MemoriaJogo m = post(11);
  put_structure(m, 30, 1, 3, cell(52, 50));
  sw(m, structure(kTurret) + ov_core::structure::kOrderUnit.offset, 30);
  sb(m, structure(kTurret) + ov_core::structure::kOrderType.offset, 3);
  // Nobody is lodged in structure 30, yet it is valid: the search asks for a manned structure, but
  // keeping a target already held does not.
  EXPECT_TRUE(*turret::valid(m, kTurret));
  sb(m, structure(kTurret) + ov_core::structure::kOwner.offset, 200);
  EXPECT_FALSE(*turret::valid(m, kTurret));
  // Frame 1 is no search frame (1 + 10 = 11), so the dropped target cannot be replaced within the
  // same step.
  at_frame(m, 1);
  ASSERT_TRUE(step(m));
  EXPECT_EQ(target(m), 0xFFFF);
  EXPECT_EQ(b(m, structure(kTurret) + ov_core::structure::kClaim.offset), 0);
}

TEST(Turret, TargetsPastTheirTablesAreNoTargets) {
  // Out-of-range indexes give a plain false here, whereas can_attack refuses 800 and 1000 with an
  // error. In the last pair the index is small and the kind, 5, makes it no target.
  for (const auto& [k, index] : {std::pair<u8, u16>{1, 800}, {1, 0xFFFE}, {3, 1000}, {5, 4}}) {
    MemoriaJogo m = post(10);
    sw(m, structure(kTurret) + ov_core::structure::kOrderUnit.offset, index);
    sb(m, structure(kTurret) + ov_core::structure::kOrderType.offset, k);
    const auto ok = turret::valid(m, kTurret);
    ASSERT_TRUE(ok) << index;
    EXPECT_FALSE(*ok) << index;
  }
}

TEST(Turret, AFacingTurretFiresFromItsMuzzleAtThePeriod) {
  struct Case {
    u8 type;
    u8 target_type;
    u8 projectile;
    u32 sound_site;
  };
  const Case cases[] = {
      {11, 2, 20, turret::site::kSound11},
      {10, 2, 21, turret::site::kSound10},
      {10, 16, 21, turret::site::kSound10},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = post(c.type);
    put_unit(m, 1, 1, c.target_type, cell(53, 50));
    sw(m, structure(kTurret) + ov_core::structure::kOrderUnit.offset, 1);
    sb(m, structure(kTurret) + ov_core::structure::kOrderType.offset, 1);
    // Facing east already, the way the bearing points.
    const u16 from = c.type == 10 ? static_cast<u16>(kOrigin - 256) : kOrigin;
    // A cell is row times 256 plus column, so type 10 takes its bearing from one row above its
    // origin, (50, 49), and type 11 from the origin itself. The projectile is still recorded as
    // leaving kOrigin for both.
    const u8 east = static_cast<u8>(ov_core::unit_attack::angle(from, cell(53, 50), 32));
    sb(m, structure(kTurret) + ov_core::structure::kTurretDirection.offset, east);
    // Frame 60 is a multiple of the period, 30, and frame 61 is not. Neither is a search frame, so
    // the planted target stays the one in play.
    at_frame(m, 60);
    ASSERT_TRUE(step(m)) << int{c.type};
    EXPECT_EQ(in_flight(m), (std::vector<Flying>{{c.projectile, kOrigin, cell(53, 50)}})) << int{c.type};
    // The shot sets this field to 100 and the next step takes it to 99; for a turret it serves as
    // the timer after firing.
    EXPECT_EQ(w(m, structure(kTurret) + ov_core::structure::kDeliveries.offset), 100);
    EXPECT_EQ(b(m, structure(kTurret) + ov_core::structure::kDoorFrame.offset), 1);
    const auto heard = sounds(m);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0][0], c.sound_site);
    // The turret type sits above the low 16 bits: type 11 gives 0xB2300 and type 10 gives 0xA2300.
    EXPECT_EQ(heard[0][3], (u32{c.type} << 16) | 0x2300u);
    // Off the period it does not fire; the timer runs down.
    at_frame(m, 61);
    ASSERT_TRUE(step(m));
    EXPECT_EQ(in_flight(m).size(), 1u);
    EXPECT_EQ(w(m, structure(kTurret) + ov_core::structure::kDeliveries.offset), 99);
  }
}

TEST(Turret, ADeadTargetIsDroppedAfterTheStep) {
  MemoriaJogo m = post(10);
  put_unit(m, 1, 1, 2, cell(53, 50));
  sw(m, structure(kTurret) + ov_core::structure::kOrderUnit.offset, 1);
  sb(m, structure(kTurret) + ov_core::structure::kOrderType.offset, 1);
  // Frame 1 brings neither a search nor a shot, so the first step just keeps the living target and
  // the second cannot find a new one after the drop.
  at_frame(m, 1);
  ASSERT_TRUE(step(m));
  EXPECT_EQ(target(m), 1);
  sb(m, unit(1) + ov_core::unit::kState.offset, 4);
  ASSERT_TRUE(step(m));
  EXPECT_EQ(target(m), 0xFFFF);
}

TEST(Turret, Refusals) {
  struct Case {
    const char* what;
    u8 type;
    u16 origin;
    u16 period;
    u8 direction;
    EngineError error;
  };
  // Type 10 aims from the row above its origin, and row 0 has none, so that case fails in the
  // angle calculation. A period of 0 would divide by zero and is refused at a different site for
  // each type.
  const Case cases[] = {
      {"not a turret", 3, kOrigin, 30, 1, EngineError::unported_callee("Turret structure type", 0x426910)},
      {"type 10 aiming from row 0", 10, cell(50, 0), 30, 1,
       EngineError::unported_callee("AngleCalcul extended origin", 0x4796CB)},
      {"type 10, period 0", 10, kOrigin, 0, 1, EngineError::unported_callee("Turret firing division", 0x4271B5)},
      {"type 11, period 0", 11, kOrigin, 0, 1, EngineError::unported_callee("Turret firing division", 0x4278AE)},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = post(c.type);
    sw(m, structure(kTurret) + ov_core::structure::kCell.offset, c.origin);
    // The target follows the case's origin, two columns east, so it stays close by when the turret
    // is moved to row 0.
    put_unit(m, 1, 1, 2, static_cast<u16>(c.origin + 2));
    sw(m, structure(kTurret) + ov_core::structure::kOrderUnit.offset, 1);
    sb(m, structure(kTurret) + ov_core::structure::kOrderType.offset, 1);
    sw(m, mm::kTurretPeriod10, c.period);
    sw(m, mm::kTurretPeriod11, c.period);
    at_frame(m, 60);
    const Status s = step(m);
    ASSERT_FALSE(s) << c.what;
    EXPECT_EQ(s.error(), c.error) << c.what;
  }
  // A shot with a direction outside the ring.
  for (const auto& [type, site] : {std::pair<u8, u32>{11, 0x425129}, {10, 0x425306}}) {
    MemoriaJogo m = post(type);
    put_unit(m, 1, 1, 2, cell(53, 50));
    // Directions run from 1 to 32, so 0 has no muzzle offset. Calling fire directly gets there
    // without the step's turning and period checks.
    sb(m, structure(kTurret) + ov_core::structure::kTurretDirection.offset, 0);
    const Status s = turret::fire(m, kTurret, structure(kTurret), type, 1, 1);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(),
              EngineError::unported_callee("RechercheDecalageProjectile angle outside the muzzle tables", site));
  }
}

TEST(Turret, TurnsOneStepEverySecondFrameAndAHalfTurnGoesBackward) {
  struct Case {
    u8 from, wanted;
    u8 next;
  };
  // The shorter way round the ring of 32 wins, and a tie goes backward. From 2 to 18 is 16 steps
  // either way, so it goes to 1; from 2 to 17 is 15 forward, so 3. Crossing the seam, 1 steps back
  // to 32 and 32 steps on to 1.
  const Case cases[] = {{2, 18, 1}, {1, 17, 32}, {2, 17, 3}, {30, 3, 31}, {32, 5, 1}, {5, 32, 4}, {7, 7, 7}};
  for (const Case& c : cases) {
    MemoriaJogo m = post(11);
    sb(m, structure(kTurret) + ov_core::structure::kTurretDirection.offset, c.from);
    sb(m, structure(kTurret) + ov_core::structure::kTurretWanted.offset, c.wanted);
    ASSERT_TRUE(turret::rotate(m, structure(kTurret), 2));
    EXPECT_EQ(b(m, structure(kTurret) + ov_core::structure::kTurretDirection.offset), c.next)
        << int{c.from} << " to " << int{c.wanted};
    // The last argument is the frame number. Except for 7 to 7, the turret has still not reached
    // its wanted direction, so staying put is due to the odd frame.
    ASSERT_TRUE(turret::rotate(m, structure(kTurret), 3));
    EXPECT_EQ(b(m, structure(kTurret) + ov_core::structure::kTurretDirection.offset), c.next)
        << "odd frames do not turn";
  }
}

TEST(Turret, TheStructureStepReachesTheTurret) {
  // Both values, set as the step target of type 11, must lead the general structure step into the
  // turret's own step. The search frame makes that visible, since the enemy two cells away becomes
  // the target.
  for (const u32 step_target : {0x426E43u, 0x427549u}) {
    MemoriaJogo m = post(11);
    stepping::set_structure_target(m, 11, step_target);
    put_unit(m, 1, 1, 2, cell(52, 50));
    at_frame(m, kSearchFrame);
    ASSERT_TRUE(ov_core::structure_step::next(m, kTurret));
    EXPECT_EQ(target(m), 1);
  }
}

}  // namespace

}  // namespace turret_test
