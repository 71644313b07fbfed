/*
 * Checks how a unit dies, from the lethal hit to the freed slot. lethal raises the killer and puts
 * the victim into state 4; dying_step then runs once per step until the body leaves and the state
 * returns to 0. The tests change single bytes of a unit record and read others back. Where a call
 * must leave the image alone, a transaction is opened first and its change list inspected before
 * the rollback.
 */
#include "combat/death.hpp"

#include <gtest/gtest.h>

#include "combat/battle_fixture.hpp"
#include "state/unit_record.hpp"

namespace death_test {

namespace {

using namespace ov_test::battle;
namespace death = ov_core::death;
using ov_core::EngineError;

// State 0 is a free slot and 4 a unit already dying. Success with an empty change list means a
// second start cannot restart the body's step count.
TEST(Death, ADyingOrEmptySlotIsLeftAlone) {
  for (const u8 state : {u8{0}, u8{4}}) {
    MemoriaJogo m = field();
    put_unit(m, 3, 0, 2, cell(5, 5), state);
    m.begin();
    ASSERT_TRUE(death::start_dying(m, 3));
    EXPECT_TRUE(m.changes().empty()) << int(state);
    m.rollback();
  }
}

TEST(Death, TheBodyPlaysItsAnimationToTheLastFrameAndStays330Steps) {
  MemoriaJogo m = field();
  put_unit(m, 3, 0, 2, cell(5, 5));
  sb(m, unit(3) + ov_core::unit::kDeathFrameCount.offset, 8);
  ASSERT_TRUE(death::start_dying(m, 3));
  EXPECT_EQ(b(m, unit(3) + ov_core::unit::kState.offset), 4);
  EXPECT_EQ(w(m, stepping::kUnitMap + 2 * cell(5, 5)), 0) << "off the unit map";
  std::vector<u8> frames;
  // Steps 1 to 329 keep the body in state 4. Nine recorded frames show both parts of the
  // animation: it climbs one frame a step to 7, the last of 8 counted from 0, then holds there.
  for (int step = 1; step < 330; ++step) {
    ASSERT_TRUE(death::dying_step(m, 3)) << step;
    if (step <= 9) frames.push_back(b(m, unit(3) + ov_core::unit::kFrame.offset));
  }
  EXPECT_EQ(frames, (std::vector<u8>{1, 2, 3, 4, 5, 6, 7, 7, 7}));
  EXPECT_EQ(b(m, unit(3) + ov_core::unit::kState.offset), 4);
  // While the unit is dying this word holds the number of steps done, whatever its name says.
  EXPECT_EQ(w(m, unit(3) + ov_core::unit::kEatingStructure.offset), 329);
  // The 330th step takes the body off the map and frees the slot.
  const auto last = death::dying_step(m, 3);
  ASSERT_TRUE(last) << last.error().display();
  EXPECT_EQ(b(m, unit(3) + ov_core::unit::kState.offset), 0);
  EXPECT_EQ(b(m, unit(3) + ov_core::unit::kPlaced.offset), 0);
}

TEST(Death, AMachineLeavesAtOnceWithItsSacksUnlessConjured) {
  for (const u8 flags : {u8{0}, u8{4}}) {
    MemoriaJogo m = field();
    put_unit(m, 3, 0, 14, cell(5, 5), 4);
    sb(m, unit(3) + ov_core::unit::kEffects.offset, flags);
    sw(m, mm::unit_type_record(14) + ov_core::unit_type::kCosts.entry<1>().offset, 2);  // two sacks for type 14
    const auto step = death::dying_step(m, 3);
    ASSERT_TRUE(step) << step.error().display();
    EXPECT_EQ(b(m, unit(3) + ov_core::unit::kState.offset), 0);
    u32 sacks = 0;
    for (u32 c = 0; c < 0x10000; ++c) sacks += b(m, stepping::kObjects + c);
    EXPECT_EQ(sacks != 0, flags == 0) << int(flags);
  }
}

TEST(Death, ADeathAnimationWithoutFramesIsRefused) {
  // No frame count is written here, so the animation has nothing to divide by and the step returns
  // an error.
  MemoriaJogo m = field();
  put_unit(m, 3, 0, 2, cell(5, 5), 4);
  sb(m, unit(3) + ov_core::unit::kFrame.offset, 3);
  EXPECT_EQ(death::dying_step(m, 3).error(),
            EngineError::unported_callee("EnginNextEtape death animation division", 0x456A71));
}

TEST(Death, AConjuredUnitVanishesAtOnceAndMachinesBurnOrFall) {
  MemoriaJogo m = field();
  put_unit(m, 3, 0, 2, cell(5, 5));
  sb(m, unit(3) + ov_core::unit::kEffects.offset, 4);
  sb(m, unit(3) + ov_core::unit::kPlaced.offset, 0);  // off the map: no minimap or sight to take back
  const auto vanished = death::start_dying(m, 3);
  ASSERT_TRUE(vanished) << vanished.error().display();
  EXPECT_EQ(b(m, unit(3) + ov_core::unit::kState.offset), 0);
  EXPECT_TRUE(in_flight(m).empty());
  // A flyer (type 16) falls from its height; another machine burns.
  put_unit(m, 4, 0, 16, cell(8, 8));
  sb(m, unit(4) + ov_core::unit::kAltitude.offset, 50);
  ASSERT_TRUE(death::start_dying(m, 4));
  // The fall is projectile kind 34, whose word at +18 starts at minus the altitude: -50 is stored
  // as 65486.
  EXPECT_EQ(b(m, projectile(0)), 34);
  EXPECT_EQ(w(m, projectile(0) + 18), static_cast<u16>(-50));
  put_unit(m, 5, 0, 13, cell(9, 9));
  ASSERT_TRUE(death::start_dying(m, 5));
  // The falling flyer still holds slot 0, so the fire takes slot 1.
  EXPECT_TRUE(b(m, projectile(1)) == 18 || b(m, projectile(1)) == 19);
  EXPECT_EQ(w(m, projectile(1) + 16), static_cast<u16>(-32));
}

TEST(Death, KillsRaiseTheKillerOneLevelAtATime) {
  struct Case {
    u8 type;
    u8 level_byte;
    u8 level_after;
    u32 field;  // the bonus byte the new level sets
    u8 value;
  };
  // The level sits in the top three bits of the experience byte. 0x7F is level 3 with its five low
  // bits full; one kill makes it 4 << 5 = 0x80, and the bonus is 300 / 100 = 3 for a fighter,
  // twice that for a worker. 0x9F is already level 4, so no bonus is given again.
  const Case cases[] = {
      {2, 0x00, 1, 247, 1},         // a fighter: attack bonus
      {25, 0x20, 2, 246, 1},        // defence bonus
      {2, 0x7F, 4, 248, 3},         // level 4 of a fighter: a hundredth of the hunger period
      {6, 0x60, 4, 248, 6},         // level 4 of a worker: two hundredths
      {2, 0x80 | 0x1F, 4, 248, 0},  // at level 4 it stays there, only the low bits clear
  };
  for (const Case& c : cases) {
    MemoriaJogo m = field();
    put_unit(m, 1, 1, c.type, cell(10, 10));
    put_unit(m, 2, 0, 0, cell(11, 10));
    sw(m, mm::unit_type_record(c.type) + ov_core::unit_type::kHungerPeriod.offset, 300);  // hunger period
    sb(m, unit(1) + ov_core::unit::kExperience.offset, c.level_byte);
    ASSERT_TRUE(death::lethal(m, 2, 1, 1, cell(11, 10), true));
    EXPECT_EQ(b(m, unit(1) + ov_core::unit::kExperience.offset), c.level_after << 5) << int(c.type);
    EXPECT_EQ(b(m, unit(1) + c.field), c.value) << int(c.type);
    EXPECT_EQ(b(m, unit(2) + ov_core::unit::kState.offset), 4);
  }
}

TEST(Death, LevelThreeOffTheMapOnlyGivesTheSightBonus) {
  MemoriaJogo m = field();
  put_unit(m, 1, 1, 2, cell(10, 10));
  sb(m, unit(1) + ov_core::unit::kPlaced.offset, 0);
  m.begin();
  ASSERT_TRUE(death::level(m, 1, 3));
  EXPECT_EQ(b(m, unit(1) + ov_core::unit::kSightBonus.offset), 1);
  EXPECT_EQ(b(m, unit(1) + ov_core::unit::kExperience.offset), 3 << 5);
  // The two writes are the sight bonus and the level; off the map nothing else is touched.
  EXPECT_EQ(m.changes().size(), 2u);
  m.commit();
}

TEST(Death, AnIndexOutsideTheUnitTableIsRefusedBeforeAnyWrite) {
  MemoriaJogo m = field();
  put_unit(m, 2, 0, 0, cell(11, 10));
  m.begin();
  EXPECT_EQ(death::start_dying(m, 0xFFFF).error(),
            EngineError::unported_callee("SetDyingEngin unit outside unit table", 0x4449C3));
  // Here the bad index is the killer's. Unit 2 is a valid victim, so the empty change list shows
  // that the killer is checked before the victim is marked.
  EXPECT_EQ(death::lethal(m, 2, 0xFFFF, 1, cell(11, 10), true).error(),
            EngineError::unported_callee("SetDyingEngin unit outside unit table", 0x4449C3));
  EXPECT_TRUE(m.changes().empty());
  m.rollback();
}

}  // namespace

}  // namespace death_test
