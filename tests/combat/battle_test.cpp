/*
 * Checks how a computer player's war list is kept and how its group is set on the listed enemies.
 * The tests start from `war()`, which ties group 5 of player 1 to that player's list 0 on the map
 * from `field()`. `enemy()` and `members()` then place both sides, and the calls under test change
 * the image, which is read back through `listed()` or the record offsets. `battle::add_enemy` both
 * inserts an enemy and sends members at it, so `members()` has to run before it wherever targets
 * or force are checked.
 */
#include "combat/battle.hpp"

#include <gtest/gtest.h>

#include "combat/battle_fixture.hpp"
#include "state/group_record.hpp"
#include "state/unit_record.hpp"
#include "state/war_list_record.hpp"

namespace battle_test {

namespace {

using namespace ov_test::battle;
namespace battle = ov_core::battle;
using ov_core::EngineError;

constexpr u8 kWarrior = 1;  // the computer player whose war list is used
constexpr u32 kGroup = 5;
constexpr u32 group(u32 g) { return mm::kAiGroups + 32 * g; }
// Has no list index, so it is the address of list 0 alone.
constexpr u32 list() { return mm::kWarLists + battle::kPlayerLists * kWarrior; }
constexpr u32 entry(u32 i) { return list() + battle::kListEntries + battle::kEntrySize * i; }

// Player 1's group 5 at war with list 0; unit types 1, 2 and 3 threaten 20, 10 and 5.
MemoriaJogo war() {
  MemoriaJogo m = field();
  set_player_type(m, kWarrior, 2);
  // The link is kept on both sides: the list names group 5 here, and the group names list 0 below.
  sd(m, list() + ov_core::war_list::kGroup.offset, kGroup);
  sd(m, list() + ov_core::war_list::kTask.offset, 0xFFFFFFFF);
  sd(m, group(kGroup) + ov_core::group::kWarList.offset, 0);
  // 0xFFFF ends a member chain, so the group is empty until `members()` fills it.
  sw(m, group(kGroup) + ov_core::group::kFirstMember.offset, 0xFFFF);
  for (const auto& [type, threat] : {std::pair{1u, 20u}, {2u, 10u}, {3u, 5u}}) sd(m, mm::kStrengths + 4 * type, threat);
  return m;
}

// Enemy unit `u` of player 0 of `type` with `hp` hit points, listed in order.
void enemy(MemoriaJogo& m, u16 u, u8 type, u16 hp, u16 at) {
  // Has to come first, as it resets the unit to 100 hit points.
  put_unit(m, u, 0, type, at);
  sw(m, unit(u) + ov_core::unit::kHitPoints.offset, hp);
}

std::vector<u16> listed(const MemoriaJogo& m) {
  std::vector<u16> ids;
  for (u32 i = 0; i < w(m, list() + ov_core::war_list::kCount.offset); ++i) ids.push_back(w(m, entry(i)));
  return ids;
}

TEST(Battle, WhoIsAnEnemy) {
  struct Case {
    u8 owner;
    u8 player;
    bool enemy;
  };
  // The view of `player` decides: player 0's unit is an enemy to player 1, who has not returned
  // the alliance, while player 1's unit is none to player 0. Owner or player 200 gives false, not
  // an error.
  const Case cases[] = {{1, 1, false},   {4, 0, true}, {0, 4, true}, {200, 0, false},
                        {0, 200, false}, {0, 1, true}, {1, 0, false}};  // player 0 counts 1 as an ally
  for (const Case& c : cases) {
    MemoriaJogo m = war();
    ally(m, 0, 1);
    put_unit(m, 3, c.owner, 2, cell(3, 3));
    EXPECT_EQ(*battle::enemy_unit(m, 3, c.player), c.enemy) << int(c.owner) << " " << int(c.player);
  }
  MemoriaJogo m = war();
  EXPECT_TRUE(*battle::allied(m, 2, 2));
  EXPECT_FALSE(*battle::allied(m, 5, 0));
}

TEST(Battle, EnemiesAreListedByThreatAndHealth) {
  struct Case {
    std::vector<std::pair<u8, u16>> before;  // type and hit points of the listed enemies
    u16 hp;                                  // of the new enemy, of threat 10
    u32 place;
  };
  // Equal threats do not end up sorted by health: in the third case the new enemy with 60 lands
  // between those with 80 and 90.
  const Case cases[] = {
      {{{1, 50}, {2, 50}, {3, 50}}, 60, 2},           // before the 5
      {{{1, 50}, {2, 80}, {3, 50}}, 60, 1},           // before the 10 with more health
      {{{1, 50}, {2, 80}, {2, 90}, {3, 50}}, 60, 2},  // the last of those
      {{{1, 50}, {2, 10}}, 60, 2},                    // no lower threat: at the end
  };
  for (const Case& c : cases) {
    MemoriaJogo m = war();
    u16 u = 20;
    // The earlier enemies go through `add_enemy` too, so `before` must be written in an order it
    // keeps, or `place` would count from another list.
    for (const auto& [type, hp] : c.before) {
      enemy(m, u, type, hp, cell(u, 5));
      ASSERT_TRUE(*battle::add_enemy(m, kWarrior, 0, u));
      ++u;
    }
    enemy(m, 40, 2, c.hp, cell(40, 5));
    ASSERT_TRUE(*battle::add_enemy(m, kWarrior, 0, 40));
    EXPECT_EQ(listed(m)[c.place], 40) << c.place;
    EXPECT_EQ(listed(m).size(), c.before.size() + 1);
  }
}

TEST(Battle, TheListRefusesItsOwnPlayerTwiceListedAndA33rdEnemy) {
  MemoriaJogo m = war();
  put_unit(m, 3, kWarrior, 2, cell(3, 3));
  EXPECT_FALSE(*battle::add_enemy(m, kWarrior, 0, 3));
  enemy(m, 4, 2, 50, cell(4, 4));
  EXPECT_TRUE(*battle::add_enemy(m, kWarrior, 0, 4));
  EXPECT_FALSE(*battle::add_enemy(m, kWarrior, 0, 4));
  // Only the count is raised to the limit of 32; the entries behind it are not filled, so this has
  // to stay the last step.
  sw(m, list() + ov_core::war_list::kCount.offset, 32);
  enemy(m, 5, 2, 50, cell(5, 4));
  EXPECT_FALSE(*battle::add_enemy(m, kWarrior, 0, 5));
}

TEST(Battle, RemovingTheMiddleEnemyKeepsTheOthersInOrder) {
  MemoriaJogo m = war();
  for (u16 u = 20; u < 23; ++u) {
    // Types 1, 2 and 3 have falling threats, so the slots 20, 21 and 22 are also the list order.
    enemy(m, u, static_cast<u8>(u - 19), 50, cell(u, 5));
    ASSERT_TRUE(*battle::add_enemy(m, kWarrior, 0, u));
  }
  ASSERT_TRUE(battle::remove_enemy(m, kWarrior, 0, 21));
  EXPECT_EQ(listed(m), (std::vector<u16>{20, 22}));
  // A count above 32 is an error for the removal, whereas adding to a full list just answers
  // false.
  sw(m, list() + ov_core::war_list::kCount.offset, 33);
  EXPECT_EQ(battle::remove_enemy(m, kWarrior, 0, 20).error(),
            EngineError::unported_callee("iagWarRemoveEnnemy list count", 0x487E2A));
}

// Three idle members (units 10 to 12, type 0, no range) of group 5: unit 10 next to the enemy.
void members(MemoriaJogo& m, u8 blow) {
  const u16 cells[] = {cell(31, 5), cell(60, 60), cell(70, 70)};
  for (u16 i = 0; i < 3; ++i) {
    put_unit(m, static_cast<u16>(10 + i), kWarrior, 0, cells[i]);
    // Chains 10 to 11 to 12, then ends with 0xFFFF.
    sw(m, unit(10 + i) + ov_core::unit::kNextMember.offset, i < 2 ? 11 + i : 0xFFFF);
  }
  sw(m, group(kGroup) + ov_core::group::kFirstMember.offset, 10);
  sw(m, group(kGroup) + ov_core::group::kMembers.offset, 3);
  // The blow is set against type 2 only, so the enemy in these tests must be of that type.
  set_damage(m, 0, 2, blow);
}

TEST(Battle, MembersInRangeAreSentFirstThenTheOthersUntilTheirForceCoversTheEnemy) {
  struct Case {
    u8 blow;
    std::vector<bool> sent;
    u16 force;
  };
  // Against 100 hit points, blows of 40 add up to 40, 80, 120 and need all three members; blows of
  // 60 reach 120 with two; one blow of 100 is just enough.
  const Case cases[] = {
      {40, {true, true, true}, 120}, {60, {true, true, false}, 120}, {100, {true, false, false}, 100}};
  for (const Case& c : cases) {
    MemoriaJogo m = war();
    members(m, c.blow);
    enemy(m, 30, 2, 100, cell(30, 5));
    ASSERT_TRUE(*battle::add_enemy(m, kWarrior, 0, 30));
    for (u16 i = 0; i < 3; ++i) {
      EXPECT_EQ(w(m, unit(10 + i) + ov_core::unit::kTarget.offset) == 30, c.sent[i])
          << int(c.blow) << " unit " << 10 + i;
    }
    EXPECT_EQ(w(m, entry(0) + ov_core::war_entry::kForce.offset), c.force);
  }
}

TEST(Battle, AGroupWhoseChainLoopsIsRefused) {
  MemoriaJogo m = war();
  members(m, 10);
  // Closes the chain into a ring with no 0xFFFF. Three blows of 10 make 30 of 100, so the walk
  // cannot end early on enough force.
  sw(m, unit(12) + ov_core::unit::kNextMember.offset, 10);
  enemy(m, 30, 2, 100, cell(30, 5));
  EXPECT_EQ(battle::add_enemy(m, kWarrior, 0, 30).error(),
            EngineError::unported_callee("iagWarAffecteEnnemy invalid group list", 0x488003));
}

TEST(Battle, ADeadMemberTakesItsForceBackAndLeavesItsGroup) {
  MemoriaJogo m = war();
  members(m, 40);
  enemy(m, 30, 2, 100, cell(30, 5));
  ASSERT_TRUE(*battle::add_enemy(m, kWarrior, 0, 30));
  ASSERT_EQ(w(m, entry(0) + ov_core::war_entry::kForce.offset), 120);
  // Unit 11 brought 40 of the 120, which leaves 80. Its record still shows it alive, so the
  // message alone causes the change.
  ASSERT_TRUE(battle::dead_message(m, 11, kGroup));
  EXPECT_EQ(w(m, entry(0) + ov_core::war_entry::kForce.offset), 80);
  EXPECT_EQ(w(m, group(kGroup) + ov_core::group::kMembers.offset), 2);
}

TEST(Battle, AdjacencyTestsTheBlockOneCellLargerInsideTheMap) {
  struct Case {
    u16 other;
    bool touching;
  };
  // Around (0, 0) the block is cut at the map's edge to (0, 0) to (1, 1); sharing the cell counts
  // as touching.
  for (const Case c :
       {Case{cell(0, 0), true}, Case{cell(1, 1), true}, Case{cell(2, 1), false}, Case{cell(0, 2), false}}) {
    MemoriaJogo m = war();
    put_unit(m, 1, 0, 2, cell(0, 0));
    put_unit(m, 2, 1, 2, c.other);
    EXPECT_EQ(*battle::adjacent_units(m, unit(1), 2), c.touching) << c.other;
  }
  // Between two cells a unit touches nothing.
  MemoriaJogo m = war();
  put_unit(m, 1, 0, 2, cell(5, 5));
  put_unit(m, 2, 1, 2, cell(6, 5));
  // At rest these neighbours would touch, so the offset alone makes the answer false.
  sb(m, unit(1) + ov_core::unit::kOffsetX.offset, 1);
  EXPECT_FALSE(*battle::adjacent_units(m, unit(1), 2));
}

TEST(Battle, AType16UnitReachesAUnitOnlyOnItsOwnCell) {
  MemoriaJogo m = war();
  put_unit(m, 1, 0, 16, cell(5, 5));
  // A range this long rules out distance as the cause of the refusal.
  sb(m, unit(1) + ov_core::unit::kRange.offset, 100);
  put_unit(m, 2, 1, 2, cell(6, 5));
  EXPECT_FALSE(*battle::in_range(m, 1, 2));
  // Only the next cell changes; the unit's current cell stays (6, 5), so entering the cell is
  // enough to be reached.
  sw(m, unit(2) + ov_core::unit::kNextCell.offset, cell(5, 5));
  EXPECT_TRUE(*battle::in_range(m, 1, 2));
}

TEST(Battle, AnEmptyListIsFilledByTheStrongestEnemyAroundTheScanCentre) {
  MemoriaJogo m = war();
  members(m, 40);
  // With radius 10 around (30, 30), units 30 and 31 lie inside. Unit 31 wins with threat 20 over
  // 10, although it is in the higher slot.
  sd(m, list() + ov_core::war_list::kCentre.offset, cell(30, 30));
  sw(m, list() + ov_core::war_list::kRadius.offset, 10);
  enemy(m, 30, 2, 100, cell(25, 25));
  enemy(m, 31, 1, 100, cell(35, 36));
  enemy(m, 32, 1, 100, cell(50, 50));  // outside the square
  const auto chosen = battle::select_enemy(m, 10, 0);
  ASSERT_TRUE(chosen) << chosen.error().display();
  EXPECT_EQ(*chosen, 31);
  // Only the chosen enemy is listed; unit 30 is left out although it was in the square.
  EXPECT_EQ(listed(m), (std::vector<u16>{31}));
  sw(m, list() + ov_core::war_list::kRadius.offset, 256);
  // The list is emptied again so that the call has to scan, which is where a radius of 256 is
  // refused.
  sw(m, list() + ov_core::war_list::kCount.offset, 0);
  EXPECT_EQ(battle::select_enemy(m, 10, 0).error(),
            EngineError::unported_callee("iagWarGetEnnemy scan radius", 0x488314));
}

}  // namespace

}  // namespace battle_test
