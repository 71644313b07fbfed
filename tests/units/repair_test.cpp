/*
 * Steps units that repair structures or tend other units, and checks the damage, progress, hit
 * points, timers, sounds and sparks that follow. mending() and tending() build a unit that already
 * faces its patient, and strike_now() runs out its timer and makes one step. Work step 0 is the
 * approach and 1 the striking; once the patient needs no more, the following step ends the work in
 * state 7. The patient's index is kept in kTargetStructure for both kinds of work, a structure for
 * the miner and a unit for the gatherer.
 */
#include "units/repair.hpp"

#include <gtest/gtest.h>

#include <string>

#include "combat/battle_fixture.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "support/routine_dispatch.hpp"
#include "units/unit_step.hpp"

namespace repair_test {

namespace {

using namespace ov_test::battle;
namespace repair = ov_core::repair;
using ov_core::EngineError;
using ov_core::Status;
using ov_core::state::Registers;

constexpr u16 kMender = 1, kTender = 2, kPatientUnit = 3;
constexpr u16 kStructure = 4;
constexpr u8 kFullProgress = 200;  // what the battle fixture gives every structure type

// The work animation leaves the frame as it is: the unit stays on its strike frame.
Status still(MemoriaJogo&, u16) { return {}; }
Status no_walls(MemoriaJogo&, u16) { return {}; }
// calculate takes its animation and its wall handling as callbacks. With these two doing nothing,
// a test sees only what the repair itself changes.
constexpr repair::Builders kStill{still, no_walls};

// A miner of player 0 at (20, 20) facing structure 4 of type 3 at (21, 20),
// repairing on its strike frame with the timer run out.
MemoriaJogo mending(u16 damage, u16 progress) {
  MemoriaJogo m = field();
  // The last argument is the structure's progress, with kFullProgress as its upper end.
  put_structure(m, kStructure, 0, 3, cell(21, 20), progress);
  sw(m, structure(kStructure) + ov_core::structure::kDamage.offset, damage);
  // Type 7 is the miner and state 15 the repairing state.
  put_unit(m, kMender, 0, 7, cell(20, 20), 15);
  sw(m, unit(kMender) + ov_core::unit::kTargetStructure.offset, kStructure);
  sb(m, unit(kMender) + ov_core::unit::kWorkStep.offset, 1);
  // The unit strikes only when it faces its patient, so the direction it has and the one it wants
  // are set equal; 9 points to the neighbour one cell east.
  sb(m, unit(kMender) + ov_core::unit::kWantedDirection.offset, 9);
  sb(m, unit(kMender) + ov_core::unit::kDirection.offset, 9);
  sb(m, unit(kMender) + ov_core::unit::kFrame.offset, 2);
  // The miner's home cell: when the repair ends, this becomes its destination.
  sw(m, unit(kMender) + ov_core::unit::kNextCell.offset, cell(5, 5));
  return m;
}

// A gatherer of player 0 at (30, 30) tending unit 3 (type 2, full health 41)
// beside it, facing it and on its strike frame.
MemoriaJogo tending(u16 hp) {
  MemoriaJogo m = field();
  put_unit(m, kPatientUnit, 0, 2, cell(31, 30));
  sw(m, unit(kPatientUnit) + ov_core::unit::kHitPoints.offset, hp);
  sw(m, mm::unit_type_record(2) + ov_core::unit_type::kFullHitPoints.offset, 41);
  put_unit(m, kTender, 0, 6, cell(30, 30), 15);
  sw(m, unit(kTender) + ov_core::unit::kTargetStructure.offset, kPatientUnit);
  // The destination equals the patient's cell. A difference between the two is how a step finds
  // out that the patient has walked away.
  sw(m, unit(kTender) + ov_core::unit::kDestination.offset, cell(31, 30));
  sb(m, unit(kTender) + ov_core::unit::kWorkStep.offset, 1);
  sb(m, unit(kTender) + ov_core::unit::kWantedDirection.offset, 9);
  sb(m, unit(kTender) + ov_core::unit::kDirection.offset, 9);
  sb(m, unit(kTender) + ov_core::unit::kFrame.offset, 2);
  return m;
}

// A repairing step with the timer run out, so that the unit strikes now.
void strike_now(MemoriaJogo& m, u16 u) {
  sb(m, unit(u) + ov_core::unit::kTimer.offset, 0);
  const Status s = repair::calculate(m, u, kStill);
  // A failed ASSERT leaves only this helper, not the test that called it, so the test's own checks
  // still run.
  ASSERT_TRUE(s) << s.error().display();
}

// A strike takes 2 off the damage, and progress rises only on the strikes after the damage has
// reached 0. The third strike finds 1 left and stops at 0; the spare point is not added to the
// progress, which stays at 190.
TEST(Repair, AMinerWorksOffTheDamageFirstThenRaisesTheProgress) {
  MemoriaJogo m = mending(5, kFullProgress - 10);
  struct After {
    u16 damage, progress;
  };
  const After strikes[] = {{3, 190}, {1, 190}, {0, 190}, {0, 192}, {0, 194}, {0, 196}, {0, 198}, {0, 200}};
  for (const After& a : strikes) {
    strike_now(m, kMender);
    EXPECT_EQ(w(m, structure(kStructure) + ov_core::structure::kDamage.offset), a.damage);
    EXPECT_EQ(w(m, structure(kStructure) + ov_core::structure::kProgress.offset), a.progress);
    EXPECT_EQ(b(m, unit(kMender) + ov_core::unit::kTimer.offset), 20) << "the next strike is 20 steps away";
  }
  EXPECT_EQ(b(m, structure(kStructure) + ov_core::structure::kStatus.offset), 5) << "mended, it stands again";
  EXPECT_EQ(in_flight(m).size(), 8u) << "a spark for each strike";
  // The next step ends the repair: the miner idles and walks home.
  EXPECT_EQ(b(m, unit(kMender) + ov_core::unit::kState.offset), 15);
  // The eighth strike reaches 200 but leaves the unit in state 15. It takes this ninth step, which
  // makes no spark, to notice that the work is done.
  strike_now(m, kMender);
  EXPECT_EQ(b(m, unit(kMender) + ov_core::unit::kState.offset), 7);
  EXPECT_EQ(w(m, unit(kMender) + ov_core::unit::kDestination.offset), cell(5, 5));
  EXPECT_EQ(b(m, unit(kMender) + ov_core::unit::kBuildType.offset), 255);
  EXPECT_EQ(w(m, unit(kMender) + ov_core::unit::kWorkSite.offset), 0xFFFF);
  EXPECT_EQ(in_flight(m).size(), 8u);
}

// 199 + 2 would be 201, so the strike is cut to the type's full 200.
TEST(Repair, TheLastStrikeStopsAtTheTypesFullProgress) {
  MemoriaJogo m = mending(0, kFullProgress - 1);
  strike_now(m, kMender);
  EXPECT_EQ(w(m, structure(kStructure) + ov_core::structure::kProgress.offset), kFullProgress);
  EXPECT_EQ(b(m, structure(kStructure) + ov_core::structure::kStatus.offset), 5);
}

TEST(Repair, TheFirstStrikeComesOnTheFiftiethStepFacingThePatient) {
  MemoriaJogo m = mending(4, kFullProgress);
  sb(m, unit(kMender) + ov_core::unit::kTimer.offset, 50);
  int steps = 0;
  // A new spark is the sign of a strike. The limit of 100 steps ends the loop if no strike ever
  // comes.
  while (in_flight(m).empty() && steps < 100) {
    ASSERT_TRUE(repair::calculate(m, kMender, kStill));
    ++steps;
  }
  EXPECT_EQ(steps, 50);
  // Then 20 steps apart.
  steps = 0;
  const std::size_t sparks = in_flight(m).size();
  while (in_flight(m).size() == sparks && steps < 100) {
    ASSERT_TRUE(repair::calculate(m, kMender, kStill));
    ++steps;
  }
  EXPECT_EQ(steps, 20);
}

// Half of 41 is 20 when rounded down, and a strike gives 2, so 14 goes to 16, 18 and 20. The step
// after that gives nothing and ends the work.
TEST(Repair, AGathererTendsUpToHalfTheTypesHitPoints) {
  // Full health 41: tending stops at 20.
  MemoriaJogo m = tending(14);
  for (const int hp : {16, 18, 20}) {
    strike_now(m, kTender);
    EXPECT_EQ(w(m, unit(kPatientUnit) + ov_core::unit::kHitPoints.offset), hp);
  }
  EXPECT_EQ(b(m, unit(kTender) + ov_core::unit::kState.offset), 15);
  strike_now(m, kTender);
  EXPECT_EQ(w(m, unit(kPatientUnit) + ov_core::unit::kHitPoints.offset), 20);
  EXPECT_EQ(b(m, unit(kTender) + ov_core::unit::kState.offset), 7);
}

// The timer has run out, yet no strike lands: the patient's cell is compared first, and a patient
// out of reach sends the unit back to work step 0 with the new cell as its destination.
TEST(Repair, AGathererFollowsAPatientThatWalksAway) {
  MemoriaJogo m = tending(10);
  sw(m, unit(kPatientUnit) + ov_core::unit::kCell.offset, cell(35, 30));
  strike_now(m, kTender);
  EXPECT_EQ(b(m, unit(kTender) + ov_core::unit::kWorkStep.offset), 0) << "back to the approach";
  EXPECT_EQ(w(m, unit(kTender) + ov_core::unit::kDestination.offset), cell(35, 30));
  EXPECT_EQ(w(m, unit(kPatientUnit) + ov_core::unit::kHitPoints.offset), 10);
  EXPECT_TRUE(in_flight(m).empty());
}

TEST(Repair, ArrivingBesideThePatientTheUnitTurnsToItAndWaitsFiftySteps) {
  MemoriaJogo m = tending(10);
  sb(m, unit(kTender) + ov_core::unit::kWorkStep.offset, 0);
  sb(m, unit(kTender) + ov_core::unit::kWantedDirection.offset, 0);
  // The patient stands due east, at (31, 30), but its home cell lies one row up. Turning toward
  // the place where it stands would give direction 9; the home cell gives 7.
  sw(m, unit(kPatientUnit) + ov_core::unit::kNextCell.offset, cell(31, 29));
  ASSERT_TRUE(repair::calculate(m, kTender, kStill));
  EXPECT_EQ(b(m, unit(kTender) + ov_core::unit::kWorkStep.offset), 1);
  EXPECT_EQ(b(m, unit(kTender) + ov_core::unit::kTimer.offset), 50);
  EXPECT_EQ(b(m, unit(kTender) + ov_core::unit::kWantedDirection.offset), 7)
      << "north-east, toward the patient's home cell";
}

TEST(Repair, RepairSoundsAreForTheLocalPlayersUnitsWhereHeCanSee) {
  struct Case {
    const char* what;
    u8 owner;
    bool discovered;
    u32 handle;
    bool heard;
  };
  const Case cases[] = {
      {"own unit on a discovered cell", 0, true, 0xFFFFFFFF, true},
      {"another player's unit", 1, true, 0xFFFFFFFF, false},
      {"a cell not discovered", 0, false, 0xFFFFFFFF, false},
      {"a sound still playing", 0, true, 7, false},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = mending(0, kFullProgress - 20);
    sb(m, unit(kMender) + ov_core::unit::kOwner.offset, c.owner);
    // With 5 steps still to go no strike falls in this step, so the sound counted is the unit's
    // own and not that of a structure being struck.
    sb(m, unit(kMender) + ov_core::unit::kTimer.offset, 5);
    // 0xFFFFFFFF means that no sound of this unit is playing. Any other handle, such as 7, keeps a
    // second one from starting over it.
    sd(m, unit(kMender) + ov_core::unit::kSound.offset, c.handle);
    if (!c.discovered) sb(m, stepping::kDiscovery + cell(20, 20), stepping::kHidden);
    ASSERT_TRUE(repair::calculate(m, kMender, kStill)) << c.what;
    const auto heard = sounds(m);
    ASSERT_EQ(heard.size(), c.heard ? 1u : 0u) << c.what;
    if (!c.heard) continue;
    EXPECT_EQ(heard[0][0], repair::site::kStrikeSound);
    EXPECT_EQ(heard[0][2], 80u);
    EXPECT_EQ(heard[0][3], 0x72500u) << "the unit type in the high half";
    EXPECT_EQ(heard[0][4], unit(kMender) + ov_core::unit::kSound.offset);
  }
}

TEST(Repair, AStructureStrikeIsHeardAtItsCell) {
  MemoriaJogo m = mending(4, kFullProgress);
  sb(m, unit(kMender) + ov_core::unit::kOwner.offset, 1);  // the miner is not heard, the structure is
  strike_now(m, kMender);
  const auto heard = sounds(m);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0][0], repair::site::kDamageSound);
  EXPECT_EQ(heard[0][2], 66u);
  // The structure's type, 3, is in the high half, as the unit's type 7 is in 0x72500.
  EXPECT_EQ(heard[0][3], 0x32500u);
  EXPECT_EQ(heard[0][4], structure(kStructure) + ov_core::structure::kSound.offset);
}

// A lost patient is no error here: the step succeeds, clears the target and makes no spark. The
// rows cover a structure with status 3, an index past the structure table, a unit number that was
// not planted and 0xFFFF.
TEST(Repair, WithoutItsPatientTheUnitWalksOnToItsDestination) {
  struct Case {
    const char* what;
    u16 unit;
    u16 patient;
    bool dismantled;
  };
  const Case cases[] = {
      {"a dismantled structure", kMender, kStructure, true},
      {"a structure index past the table", kMender, 1000, false},
      {"a dead unit", kTender, 9, false},
      {"no unit at all", kTender, 0xFFFF, false},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = c.unit == kMender ? mending(4, kFullProgress) : tending(10);
    if (c.dismantled) sb(m, structure(kStructure) + ov_core::structure::kStatus.offset, 3);
    sw(m, unit(c.unit) + ov_core::unit::kTargetStructure.offset, c.patient);
    sw(m, unit(c.unit) + ov_core::unit::kDestination.offset, cell(40, 40));
    // mend is called directly, without calculate in front of it.
    const Status s = repair::mend(m, c.unit, kStill);
    ASSERT_TRUE(s) << c.what << ": " << s.error().display();
    EXPECT_EQ(w(m, unit(c.unit) + ov_core::unit::kTargetStructure.offset), 0xFFFF) << c.what;
    EXPECT_TRUE(in_flight(m).empty()) << c.what;
  }
}

// Index 800 lies past the unit table and is an error, unlike the 1000 that a miner's structure
// index may hold.
TEST(Repair, APatientPastItsTableIsRefusedWhenTheStepIsCalledByName) {
  MemoriaJogo m = tending(10);
  sw(m, unit(kTender) + ov_core::unit::kTargetStructure.offset, 800);
  Registers r;
  r.eax = kTender;
  const auto done = ov_core::routine_dispatch::entry(m, "CalculRepareEngin:effects", r);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().kind(), EngineError::Kind::UnportedCallee);
  EXPECT_EQ(std::string(done.error().name()), "CalculRepareEngin patient outside the unit table");
}

TEST(Repair, TheFrameLoopReachesTheRepairWithTheBuildersAnimation) {
  MemoriaJogo m = mending(4, kFullProgress);
  // The frame loop picks its handler by the unit's state, so state 15 has to be pointed at the
  // repair routine first. switch_state then supplies its own builders in place of kStill, and a
  // single strike takes the damage from 4 to 2.
  stepping::set_state_target(m, 15, repair::site::kMend);
  sb(m, unit(kMender) + ov_core::unit::kFrameDelay.offset,
     255);  // frames per animation phase: the unit stays on its strike frame
  const auto step = ov_core::unit_step::switch_state(m, kMender, unit(kMender));
  ASSERT_TRUE(step) << step.error().display();
  EXPECT_EQ(w(m, structure(kStructure) + ov_core::structure::kDamage.offset), 2);
  EXPECT_EQ(in_flight(m).size(), 1u);
}

}  // namespace

}  // namespace repair_test
