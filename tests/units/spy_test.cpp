// Spies sent to steal, a thief's step, and the nova of a selected structure.
#include "units/spy.hpp"

#include <gtest/gtest.h>

#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "support/orders_fixture.hpp"
#include "testkit/stage_orders.hpp"

namespace spy_test {

namespace {

namespace mm = ov_core::memory_map;
namespace spy = ov_core::spy;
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
  sb(m, unit(3) + ov_core::unit::kState.offset, 0);
  put_unit(m, 4, 2, 8, cell(9, 9));
  set_selection(m, 1, {1, 2, 3, 4});
  put_structure(m, 5, 2, 3, cell(20, 20));
  // The whole structure table, for the searches over it.
  EXPECT_TRUE(
      m.declare(structure(kStructures), Bytes(ov_core::structure::kSize * (mm::kStructureSlots - kStructures), 0)));
  return m;
}

TEST(PlayerSpy, SelectedSpiesSetOutToSteal) {
  MemoriaJogo m = spy_world();
  const auto r = spy::send_to_steal(m, 1, 5, 1);
  ASSERT_TRUE(r) << r.error().display();
  for (const u16 u : {u16{1}, u16{2}}) {
    EXPECT_EQ(b(m, unit(u) + ov_core::unit::kState.offset), 23) << u;
    EXPECT_EQ(w(m, unit(u) + ov_core::unit::kTargetStructure.offset), 5) << u;
    EXPECT_EQ(w(m, unit(u) + ov_core::unit::kQueue.entry<0>().offset), 1) << u;
    EXPECT_EQ(b(m, unit(u) + ov_core::unit::kPathState.offset), 0) << u;
  }
  EXPECT_EQ(b(m, unit(3) + ov_core::unit::kState.offset), 0) << "the dead spy stays";
  EXPECT_NE(b(m, unit(4) + ov_core::unit::kState.offset), 23) << "another player's unit stays";
}

// The target is the whole structure number, also above 255.
TEST(PlayerSpy, TheTargetKeepsItsWholeNumber) {
  MemoriaJogo m = spy_world();
  put_structure(m, 0x105, 2, 3, cell(30, 30));
  ASSERT_TRUE(spy::send_to_steal(m, 1, 0x105, 0));
  EXPECT_EQ(w(m, unit(1) + ov_core::unit::kTargetStructure.offset), 0x105);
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
    ASSERT_TRUE(spy::send_to_steal(m, 1, 5, 1));
    sb(m, structure(5) + ov_core::structure::kOwner.offset, c.owner);
    sb(m, structure(5) + ov_core::structure::kStatus.offset, c.status);
    const auto r = spy::walk_and_steal(m, 1);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(w(m, unit(1) + ov_core::unit::kTargetStructure.offset), kNone);
  }
}

TEST(PlayerSpy, NoNovaWithoutAReadySelectedStructure) {
  for (const u8 state : {u8{0}, u8{2}}) {
    MemoriaJogo m = spy_world();
    put_structure(m, 6, 1, 16, cell(30, 30));
    sw(m, mm::kSelectedStructures + 2, 6);
    sb(m, structure(6) + ov_core::structure::kProgressionState.offset, state);
    ASSERT_TRUE(spy::launch_nova(m, 1, cell(40, 40)));
    EXPECT_EQ(b(m, structure(6) + ov_core::structure::kProgressionState.offset), state);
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

// The orders stage's image with player 2's spy touching player 0's cave,
// sent for resource 0 (`action`) or a research (3), and its player's chance
// at `chance`. The next random number is 16807 (seed 1), so a chance of 7 or
// more succeeds and one below is caught. Player 0 holds 300 of resource 0 in
// its first counter and 400 in its second.
MemoriaJogo thief_image(u16 action, u8 chance) {
  auto image = ov_test::synthetic_stage_orders_image();
  EXPECT_TRUE(image.has_value()) << image.error().display();
  MemoriaJogo m = std::move(*image);
  const u32 thief = *mm::unit_record(m, ov_test::kOrdersSpy);
  EXPECT_TRUE(m.set_u16(thief + 196, action));
  EXPECT_TRUE(m.set_u8(mm::kTheftChance + 2, chance));
  EXPECT_TRUE(m.set_u32(mm::kRandomSeed, 1));
  EXPECT_TRUE(m.set_u16(mm::kPlayerStock + 2, 400));
  return m;
}

u16 image_u16(const MemoriaJogo& m, u32 a) { return *m.u16(a); }
u8 image_u8(const MemoriaJogo& m, u32 a) { return *m.u8(a); }
u8 thief_state(const MemoriaJogo& m) { return *m.get(*mm::unit_record(m, ov_test::kOrdersSpy), ov_core::unit::kState); }

TEST(PlayerSpy, ASuccessfulThiefTakesHalfTheSpareResourceAndHalvesTheChance) {
  MemoriaJogo m = thief_image(0, 50);
  const u16 theirs = image_u16(m, mm::kPlayerStock + 32 * 2 + 2);
  const auto r = spy::steal(m, ov_test::kOrdersSpy);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(image_u16(m, mm::kPlayerStock), 250);
  EXPECT_EQ(image_u16(m, mm::kPlayerStock + 2), 350);
  EXPECT_EQ(image_u16(m, mm::kPlayerStock + 32 * 2 + 2), theirs + 50);
  EXPECT_EQ(image_u8(m, mm::kTheftChance + 2), 25);
  EXPECT_EQ(thief_state(m), 0);
}

TEST(PlayerSpy, ACaughtThiefIsUsedUpAndCostsFivePointsOfChance) {
  for (const u8 chance : {u8{6}, u8{3}}) {
    SCOPED_TRACE(+chance);
    MemoriaJogo m = thief_image(0, chance);
    const auto r = spy::steal(m, ov_test::kOrdersSpy);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(image_u8(m, mm::kTheftChance + 2), chance == 6 ? 1 : 0);
    EXPECT_EQ(thief_state(m), 0);
    EXPECT_EQ(image_u16(m, mm::kPlayerStock + 2), 400) << "nothing is taken";
  }
}

// The thief's player has no store to carry the goods to: the victim keeps
// its resource; the thief is still used up and the chance halved.
TEST(PlayerSpy, WithoutAStoreNothingChangesHands) {
  MemoriaJogo m = thief_image(0, 50);
  ASSERT_TRUE(m.put(*mm::structure_record(ov_test::kOrdersTheirCave), ov_core::structure::kType, 1));
  const auto r = spy::steal(m, ov_test::kOrdersSpy);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(image_u16(m, mm::kPlayerStock), 300);
  EXPECT_EQ(image_u16(m, mm::kPlayerStock + 2), 400);
  EXPECT_EQ(image_u8(m, mm::kTheftChance + 2), 25);
  EXPECT_EQ(thief_state(m), 0);
}

// A research theft brings the thief's player a level only when the victim
// knows more of the research it works on; otherwise the thief is used up and
// the chance stays. A research index past the player's record is refused
// rather than read from the next player's.
TEST(PlayerSpy, AResearchTheftNeedsAVictimWhoKnowsMore) {
  MemoriaJogo m = thief_image(3, 50);
  const auto r = spy::steal(m, ov_test::kOrdersSpy);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(image_u8(m, mm::kTheftChance + 2), 50);
  EXPECT_EQ(thief_state(m), 0);

  MemoriaJogo past = thief_image(3, 50);
  ASSERT_TRUE(past.set_u8(mm::kResearch + 4, 16));
  const auto refused = spy::steal(past, ov_test::kOrdersSpy);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            ov_core::EngineError::unported_callee("spy theft research index past the record", 0x455FE2));
}

// The view centred on a cell stays inside the map (64 x 64, a 20 x 14 view).
TEST(PlayerSpy, TheViewIsCentredInsideTheMap) {
  struct Case {
    u16 at;
    u16 x;
    u16 y;
  };
  for (const Case& c :
       {Case{cell(30, 30), 20, 23}, Case{cell(2, 3), 0, 0}, Case{cell(63, 63), 44, 50}, Case{cell(255, 255), 44, 50}}) {
    MemoriaJogo m = spy_world();
    ASSERT_TRUE(spy::recentre(m, c.at));
    EXPECT_EQ(w(m, mm::kOriginX), c.x) << c.at;
    EXPECT_EQ(w(m, mm::kOriginY), c.y) << c.at;
  }
}

}  // namespace

}  // namespace spy_test
