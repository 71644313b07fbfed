// Spies sent to steal, a thief's step, and the nova of a selected structure.
#include "input/player_spy.hpp"

#include <gtest/gtest.h>

#include "state/memory_map.hpp"
#include "support/orders_fixture.hpp"

namespace {

namespace mm = ov_core::memory_map;
namespace spy = ov_core::player_spy;
using namespace ov_test::orders;
using ov_core::Bytes;

constexpr u16 kNone = 0xFFFF;

// Player 1's spies 1 and 2, a dead one (3) and player 2's unit 4 in player
// 1's list; player 2's store 5 (type 3) at (20, 20).
MemoriaJogo spy_world() {
  MemoriaJogo m = world();
  ov_core::player::Runtime runtime;
  m.attach_runtime(runtime);
  sb(m, mm::kLocalPlayer, 3);
  for (const u16 u : {u16{1}, u16{2}, u16{3}}) put_unit(m, u, 1, 8, cell(3, 3 + u));
  sb(m, unit(3) + mm::kUnitState, 0);
  put_unit(m, 4, 2, 8, cell(9, 9));
  set_selection(m, 1, {1, 2, 3, 4});
  put_structure(m, 5, 2, 3, cell(20, 20));
  // The whole structure table, for the searches over it.
  EXPECT_TRUE(m.declare(structure(kStructures), Bytes(mm::kStructureSize * (mm::kStructureSlots - kStructures), 0)));
  return m;
}

TEST(PlayerSpy, SelectedSpiesSetOutToSteal) {
  MemoriaJogo m = spy_world();
  const auto r = spy::vol_select(m, 1, 5, 1);
  ASSERT_TRUE(r) << r.error().display();
  for (const u16 u : {u16{1}, u16{2}}) {
    EXPECT_EQ(b(m, unit(u) + mm::kUnitState), 23) << u;
    EXPECT_EQ(w(m, unit(u) + 192), 5) << u;
    EXPECT_EQ(w(m, unit(u) + 196), 1) << u;
    EXPECT_EQ(b(m, unit(u) + 136), 0) << u;
  }
  EXPECT_EQ(b(m, unit(3) + mm::kUnitState), 0) << "the dead spy stays";
  EXPECT_NE(b(m, unit(4) + mm::kUnitState), 23) << "another player's unit stays";
}

// The target is the whole structure number, also above 255.
TEST(PlayerSpy, TheTargetKeepsItsWholeNumber) {
  MemoriaJogo m = spy_world();
  put_structure(m, 0x105, 2, 3, cell(30, 30));
  ASSERT_TRUE(spy::vol_select(m, 1, 0x105, 0));
  EXPECT_EQ(w(m, unit(1) + 192), 0x105);
}

TEST(PlayerSpy, AThiefWhoseTargetIsNoLongerAnEnemysGivesUp) {
  struct Case {
    const char* what;
    u8 owner;
    u8 status;
  };
  for (const Case& c : {Case{"neutral", 200, 1}, Case{"being dismantled", 2, 3}, Case{"its own player's", 1, 1}}) {
    SCOPED_TRACE(c.what);
    MemoriaJogo m = spy_world();
    ASSERT_TRUE(spy::vol_select(m, 1, 5, 1));
    sb(m, structure(5) + mm::kStructureOwner, c.owner);
    sb(m, structure(5) + mm::kStructureStatus, c.status);
    const auto r = spy::state23(m, 1);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(w(m, unit(1) + 192), kNone);
  }
}

TEST(PlayerSpy, NoNovaWithoutAReadySelectedStructure) {
  for (const u8 state : {u8{0}, u8{2}}) {
    MemoriaJogo m = spy_world();
    put_structure(m, 6, 1, 16, cell(30, 30));
    sw(m, mm::kSelectedStructures + 2, 6);
    sb(m, structure(6) + 260, state);
    ASSERT_TRUE(spy::launch_nova(m, 1, cell(40, 40)));
    EXPECT_EQ(b(m, structure(6) + 260), state);
  }
  MemoriaJogo m = spy_world();
  ASSERT_TRUE(spy::launch_nova(m, 1, cell(40, 40)));  // nothing selected
}

TEST(PlayerSpy, TheLowestStoreOfThePlayerReceivesStolenGoods) {
  MemoriaJogo m = spy_world();
  auto s = spy::find_structure(m, 2);
  ASSERT_TRUE(s);
  EXPECT_EQ(*s, 5);
  s = spy::find_structure(m, 1);
  ASSERT_TRUE(s);
  EXPECT_EQ(*s, kNone);
}

// Player 1's spy 1 sent to steal resource 1 (`action`) or a research (3)
// from player 2's store 5; the next random number is 16807 (seed 1), so a
// chance of 7 or more succeeds and one below 7 is caught. Player 2 holds 40
// of resource 1 in its first counter and 100 in its second; its research 2,
// which it works on, stands at level 3.
MemoriaJogo thief_world(u16 action, u8 chance) {
  MemoriaJogo m = spy_world();
  EXPECT_TRUE(m.declare(mm::kTheftChance, Bytes(5, 0)));
  sb(m, mm::kTheftChance + 1, chance);
  EXPECT_TRUE(m.declare(mm::kRandomSeed, Bytes(4, 0)));
  sd(m, mm::kRandomSeed, 1);
  EXPECT_TRUE(m.declare(mm::kPlayerStock, Bytes(32 * 5, 0)));
  sw(m, mm::kPlayerStock + 32 * 2 + 8, 40);
  sw(m, mm::kPlayerStock + 32 * 2 + 10, 100);
  EXPECT_TRUE(m.declare(mm::kResearch, Bytes(16 * 5, 0)));
  sb(m, mm::kResearch + 16 * 2 + 4, 2);
  sb(m, mm::kResearch + 16 * 2 + 2, 3);
  EXPECT_TRUE(spy::vol_select(m, 1, 5, static_cast<u8>(action)));
  sw(m, unit(1) + 196, action);
  return m;
}

TEST(PlayerSpy, ACaughtThiefIsUsedUpAndCostsFivePointsOfChance) {
  for (const u8 chance : {u8{6}, u8{3}}) {
    SCOPED_TRACE(+chance);
    MemoriaJogo m = thief_world(1, chance);
    const auto r = spy::steal(m, 1);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(b(m, mm::kTheftChance + 1), chance == 6 ? 1 : 0);
    EXPECT_EQ(b(m, unit(1) + mm::kUnitState), 0);
    EXPECT_EQ(w(m, mm::kPlayerStock + 32 * 2 + 8), 40) << "nothing is taken";
    EXPECT_EQ(w(m, mm::kPlayerStock + 32 * 2 + 10), 100);
  }
}

// The thief's player has no store to carry the goods to: the victim keeps
// its resource; the thief is still used up and the chance halved.
TEST(PlayerSpy, WithoutAStoreNothingChangesHands) {
  MemoriaJogo m = thief_world(1, 50);
  const auto r = spy::steal(m, 1);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(w(m, mm::kPlayerStock + 32 * 2 + 8), 40);
  EXPECT_EQ(w(m, mm::kPlayerStock + 32 * 2 + 10), 100);
  EXPECT_EQ(b(m, mm::kTheftChance + 1), 25);
  EXPECT_EQ(b(m, unit(1) + mm::kUnitState), 0);
}

// A research theft brings the thief's player a level only when the victim
// knows more of the research it works on; otherwise the thief is used up and
// the chance stays.
TEST(PlayerSpy, AResearchTheftNeedsAVictimWhoKnowsMore) {
  MemoriaJogo m = thief_world(3, 50);
  sb(m, mm::kResearch + 16 * 1 + 2, 3);
  const auto r = spy::steal(m, 1);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(b(m, mm::kTheftChance + 1), 50);
  EXPECT_EQ(b(m, unit(1) + mm::kUnitState), 0);
}

// A research index past the player's record is refused rather than read
// from the next player's.
TEST(PlayerSpy, AResearchIndexPastTheRecordIsRefused) {
  MemoriaJogo m = thief_world(3, 50);
  sb(m, mm::kResearch + 16 * 2 + 4, 16);
  const auto r = spy::steal(m, 1);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().address(), 0x455FE2u);
}

// The view centred on a cell stays inside the map (64 x 64, a 20 x 14 view).
TEST(PlayerSpy, TheViewIsCentredInsideTheMap) {
  struct Case {
    u16 at;
    u16 x;
    u16 y;
  };
  for (const Case& c : {Case{cell(30, 30), 20, 23}, Case{cell(2, 3), 0, 0}, Case{cell(63, 63), 44, 50},
                        Case{cell(255, 255), 44, 50}}) {
    MemoriaJogo m = spy_world();
    ASSERT_TRUE(spy::recentre(m, c.at));
    EXPECT_EQ(w(m, mm::kOriginX), c.x) << c.at;
    EXPECT_EQ(w(m, mm::kOriginY), c.y) << c.at;
  }
}

}  // namespace
