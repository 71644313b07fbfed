// The objectives of the monsters' raid groups in a world with units: groups
// joining a stocked action, and the draw of the player a raid is aimed at.
#include <gtest/gtest.h>

#include <vector>

#include "ai/raids.hpp"
#include "state/group_record.hpp"
#include "state/raid_records.hpp"
#include "state/unit_record.hpp"
#include "war_fixture.hpp"

namespace raids_objectives_test {

namespace {

using namespace ov_test::war;

// The monsters act as a player of their own, numbered after the four players 0 to 3.
constexpr u32 kMonsters = 4;

u32 action(u32 i, u32 offset) { return mm::kActions + 16 * i + offset; }
u32 group(u32 g, u32 offset) { return raid::group_record(g) + offset; }

// A monster group holding the given units (type 0 monsters at (20 + i, 20)).
u32 raid_group(MemoriaJogo& m, std::vector<u16> units) {
  const u32 g = raid::new_group(m, kMonsters, raid::kMonsterKind).value();
  for (const u16 u : units) {
    // The modulo keeps the column between 20 and 39. Units 20, 21 and 22 stand side by side on
    // columns 20 to 22, but 20 and 40 would share a cell.
    soldier(m, u, kMonsters, 0, cell(20u + u % 20u, 20));
    EXPECT_TRUE(raid::add_unit(m, g, u));
  }
  return g;
}

// Two groups with the same code and target end up as one action. The first group's action counts 1
// + 2 = 3 units, and the second group remains but is empty.
TEST(RaidObjectives, ASecondGroupWithTheSameObjectiveHandsItsUnitsToTheFirst) {
  MemoriaJogo m = ai_world();
  const u16 target = cell(40, 40);
  const u32 first = raid_group(m, {20});
  const u32 second = raid_group(m, {21, 22});
  EXPECT_EQ(raid::stock_action(m, raid::kFieldRaid, first, target, cell(20, 20)).value(), 1u);
  EXPECT_EQ(posted(m, kMonsters), (std::vector<Posted>{{raid::kFieldRaid, {first, target, cell(20, 20), 0, 0, 0}}}));
  EXPECT_EQ(raid::stock_action(m, raid::kFieldRaid, second, target, cell(21, 20)).value(), 1u);
  EXPECT_EQ(d(m, mm::kStoredActionCount), 1u);
  EXPECT_EQ(d(m, action(0, ov_core::raid_action::kUnits.offset)), 3u);
  EXPECT_EQ(w(m, group(first, ov_core::group::kMembers.offset)), 3);
  EXPECT_EQ(w(m, group(second, ov_core::group::kMembers.offset)), 0);
  for (const u32 u : {21u, 22u}) {
    EXPECT_EQ(d(m, unit(u) + ov_core::unit::kGroup.offset), first) << u;
    EXPECT_EQ(w(m, unit(u) + ov_core::unit::kDestination.offset), target) << u;
  }
  // Joining posts no second task; the one posted for the first group serves both.
  EXPECT_EQ(posted(m, kMonsters).size(), 1u);
}

// A cave is attacked as a structure, so a joining unit receives target kind 3 and the structure's
// number, 30, where a field raid gives it a destination cell.
TEST(RaidObjectives, JoiningACaveAttackOrdersTheUnitsAgainstTheCave) {
  MemoriaJogo m = ai_world();
  building(m, 30, 0, 3, cell(40, 40));
  const u32 first = raid_group(m, {20});
  const u32 second = raid_group(m, {21});
  ASSERT_TRUE(raid::stock_action(m, raid::kCaveAttack, first, cell(40, 40), cell(20, 20)));
  EXPECT_EQ(raid::stock_action(m, raid::kCaveAttack, second, cell(40, 40), cell(21, 20)).value(), 1u);
  EXPECT_EQ(b(m, unit(21) + ov_core::unit::kTargetKind.offset), 3);
  EXPECT_EQ(w(m, unit(21) + ov_core::unit::kTarget.offset), 30);
}

// Stocking the same objective again for the same group must not merge the group with itself: the
// call succeeds and writes nothing.
TEST(RaidObjectives, AGroupThatAlreadyCarriesTheObjectiveKeepsIt) {
  MemoriaJogo m = ai_world();
  const u32 g = raid_group(m, {20, 21});
  ASSERT_TRUE(raid::stock_action(m, raid::kHoldField, g, cell(40, 40), cell(20, 20)));
  m.begin();
  EXPECT_EQ(raid::stock_action(m, raid::kHoldField, g, cell(40, 40), cell(20, 20)).value(), 1u);
  EXPECT_TRUE(m.changes().empty());
  m.rollback();
}

TEST(RaidObjectives, AHumanOnlyRaidWithNoHumanPlayerWaitsForItsObjective) {
  MemoriaJogo m = ai_world();
  sb(m, mm::kHumanOnly, 1);
  // Byte 1 of each 20-byte player record tells who plays: 1 is a human and 2 is not, so at first
  // no player can be chosen.
  for (u32 p = 0; p < 4; ++p) sb(m, kPlayerRecords + 20 * p + 1, 2);
  const u32 g = raid_group(m, {});
  sd(m, mm::kPendingGroups, g);
  sb(m, mm::kPendingCount, 1);
  ASSERT_TRUE(raid::pending_attack(m));
  EXPECT_EQ(b(m, mm::kPendingCount), 1);
  // The group is empty and would be deleted once handled, so its survival shows that it is still
  // waiting for a target.
  EXPECT_EQ(b(m, group(g, ov_core::group::kInUse.offset)), 1);
  // A generator stuck on player 0 never draws human player 3: the draws end.
  sd(m, mm::kRandomSeed, 0);
  sb(m, kPlayerRecords + 20 * 3 + 1, 1);
  // Player 3 would do as a target, but the draw keeps giving player 0. The call must still return,
  // with the group left pending.
  ASSERT_TRUE(raid::pending_attack(m));
  EXPECT_EQ(b(m, mm::kPendingCount), 1);
  // With the drawn player human, the empty group goes.
  sb(m, kPlayerRecords + 20 * 0 + 1, 1);
  ASSERT_TRUE(raid::pending_attack(m));
  EXPECT_EQ(b(m, mm::kPendingCount), 0);
  EXPECT_EQ(b(m, group(g, ov_core::group::kInUse.offset)), 0);
}

}  // namespace

}  // namespace raids_objectives_test
