/*
 * Drives the waypoint queue through its three entry points on a game image in memory. An order
 * starts an idle unit at once or adds a cell to a busy unit's list, a tick sends idle units on to
 * their next cell, and replaced drops the lists that another order overrides. Units, selections
 * and the frame counter are bytes at fixed places in the image, and the lists sit beside them in
 * order_queue(). Nothing here walks a unit, so the tests write its state byte themselves to say
 * that it has arrived. Rules value 2 turns the queue on; with 0 it stays inert.
 */
#include "input/order_queue_steps.hpp"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <optional>
#include <vector>

#include "state/memory_map.hpp"
#include "support/unit_fixture.hpp"

namespace order_queue_steps_test {

namespace {

namespace oq = ov_core::order_queue;
namespace fx = ov_test::unit;
namespace map = ov_test::map;
using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;

constexpr u32 kSelections = ov_core::memory_map::kSelectionLists;
constexpr u32 kFrameCounter = ov_core::memory_map::kFrameCounter;
constexpr u8 kIdle = 7;
constexpr u8 kWalking = 2;
constexpr u32 kPlayer = 1;  // the local player is 0: no acknowledgement voice

// Each player's selection takes 512 bytes: a count word, then one word per unit from +2 on.
void select(MemoriaJogo& m, u32 player, std::initializer_list<u32> units) {
  const u32 base = kSelections + 512 * player;
  map::put16(m, base, static_cast<u32>(units.size()));
  u32 i = 0;
  for (u32 u : units) map::put16(m, base + 2 + 2 * i++, u);
}

// A unit on the map: owner, type, state, placed.
void unit(MemoriaJogo& m, u32 index, u32 owner, u32 state, u32 type = 2) {
  fx::set_unit(m, index, owner, type, state);
  map::put8(m, fx::field(index, 114), 1);
}

// The frame counter gets a known value because starting a walk stamps it into the unit at +272,
// where the tests read it back.
MemoriaJogo queue_world(u32 rules = 2) {
  MemoriaJogo m = fx::world();
  m.set_rules(rules);
  map::put32(m, kFrameCounter, 1234);
  return m;
}

u16 target(const MemoriaJogo& m, u32 index) { return map::get16(m, fx::field(index, 126)); }
u8 state(const MemoriaJogo& m, u32 index) { return map::get8(m, fx::field(index, 2)); }
// A unit without a list and one with an empty list both come back as an empty vector, so tests
// that care about the difference also ask order_queue() itself.
std::vector<u16> queued(const MemoriaJogo& m, u16 index) {
  const oq::Waypoints* w = m.order_queue().find(index);
  return w == nullptr ? std::vector<u16>{} : w->cells;
}

const u16 kFirst = fx::cell(10, 12);
const u16 kSecond = fx::cell(20, 5);
const u16 kThird = fx::cell(3, 40);

TEST(OrderQueue, TwoDestinationsAreWalkedOneAfterTheOther) {
  MemoriaJogo m = queue_world();
  unit(m, 3, kPlayer, kIdle);
  select(m, kPlayer, {3});

  // The first destination of an idle unit starts at once and queues nothing.
  ASSERT_TRUE(oq::order(m, kPlayer, kFirst));
  EXPECT_EQ(target(m, 3), kFirst);
  EXPECT_EQ(state(m, 3), kWalking);
  EXPECT_EQ(map::get32(m, fx::field(3, 272)), 1234u);
  EXPECT_TRUE(m.order_queue().empty());

  // The second, given while it walks, waits in the queue.
  ASSERT_TRUE(oq::order(m, kPlayer, kSecond));
  EXPECT_EQ(queued(m, 3), std::vector<u16>{kSecond});
  EXPECT_EQ(oq::queued_units(m), std::vector<u16>{3});

  // While it walks, the tick leaves it alone.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(oq::tick(m));
  EXPECT_EQ(target(m, 3), kFirst);
  EXPECT_EQ(queued(m, 3), std::vector<u16>{kSecond});

  // Arrived and idle: the next tick sends it on and empties the queue.
  map::put8(m, fx::field(3, 2), kIdle);
  // A new frame number separates the stamp of the tick's start, 1300, from the 1234 left by the
  // first order.
  map::put32(m, kFrameCounter, 1300);
  ASSERT_TRUE(oq::tick(m));
  EXPECT_EQ(target(m, 3), kSecond);
  EXPECT_EQ(state(m, 3), kWalking);
  EXPECT_EQ(map::get32(m, fx::field(3, 272)), 1300u);
  EXPECT_TRUE(m.order_queue().empty());
}

TEST(OrderQueue, AWalkingUnitKeepsItsListAndTakesOneCellPerIdleTick) {
  MemoriaJogo m = queue_world();
  // The unit is already walking, so even the first order goes to the list instead of starting at
  // once.
  unit(m, 8, kPlayer, kWalking);
  select(m, kPlayer, {8});
  for (u16 c : {kFirst, kSecond, kThird}) ASSERT_TRUE(oq::order(m, kPlayer, c));
  EXPECT_EQ(queued(m, 8), (std::vector<u16>{kFirst, kSecond, kThird}));

  const std::array<u16, 3> expected = {kFirst, kSecond, kThird};
  for (u32 i = 0; i < 3; ++i) {
    // Every tick that hands out a cell sets the unit walking again, so it must be made idle before
    // the next. The list then shrinks from 3 to 2, 1 and 0.
    map::put8(m, fx::field(8, 2), kIdle);
    ASSERT_TRUE(oq::tick(m));
    EXPECT_EQ(target(m, 8), expected[i]) << i;
    EXPECT_EQ(queued(m, 8).size(), 2 - i) << i;
  }
  EXPECT_TRUE(m.order_queue().empty());
}

TEST(OrderQueue, WithoutTheRuleTheQueueDoesNothing) {
  MemoriaJogo m = queue_world(0);
  unit(m, 3, kPlayer, kWalking);
  select(m, kPlayer, {3});
  // A full copy, so the refused order can be shown to leave the whole image as it was.
  const MemoriaJogo before = m;
  EXPECT_EQ(oq::order(m, kPlayer, kFirst).error(),
            EngineError::unported_callee("ProcessInputGame tag 40 without the order-queue rule", 0x45F2DE));
  EXPECT_TRUE(m == before);
  EXPECT_TRUE(m.order_queue().empty());

  // A queue carried without the rule is neither walked nor dropped.
  m.order_queue().put(3, oq::Waypoints{{kFirst}, kPlayer});
  map::put8(m, fx::field(3, 2), kIdle);
  ASSERT_TRUE(oq::tick(m));
  EXPECT_EQ(queued(m, 3), std::vector<u16>{kFirst});
  EXPECT_EQ(target(m, 3), 0);
  // Unit 3 is selected and tag 5 is one of the tags that cancel lists, so its list survives only
  // because the rule is off.
  ASSERT_TRUE(oq::replaced(m, kPlayer, 5, {5, kSecond, 0, 0, 0}));
  EXPECT_EQ(queued(m, 3), std::vector<u16>{kFirst});
}

// A list holds eight cells. The ninth order still succeeds but adds nothing, and the first eight
// stay in the order given.
TEST(OrderQueue, ANinthDestinationIsIgnored) {
  MemoriaJogo m = queue_world();
  unit(m, 4, kPlayer, kWalking);
  select(m, kPlayer, {4});
  std::vector<u16> cells;
  for (u32 i = 0; i < 9; ++i) {
    const u16 c = fx::cell(i + 1, 2);
    ASSERT_TRUE(oq::order(m, kPlayer, c));
    if (i < 8) cells.push_back(c);
  }
  EXPECT_EQ(queued(m, 4), cells);
}

// Unfit members of the selection are passed over one by one and do not make the order fail, so
// units 1 and 5 still get their cell.
TEST(OrderQueue, OnlyLivingOwnUnitsOfTheSelectionQueue) {
  MemoriaJogo m = queue_world();
  unit(m, 1, kPlayer, kWalking);
  unit(m, 2, kPlayer, 4);   // dying
  unit(m, 3, 2, kWalking);  // another player's
  unit(m, 5, kPlayer, kWalking);
  select(m, kPlayer, {1, 2, 3, 5, 900});  // 900 is past the unit table
  ASSERT_TRUE(oq::order(m, kPlayer, kFirst));
  EXPECT_EQ(oq::queued_units(m), (std::vector<u16>{1, 5}));

  // An empty selection queues nothing.
  MemoriaJogo empty = queue_world();
  select(empty, kPlayer, {});
  ASSERT_TRUE(oq::order(empty, kPlayer, kFirst));
  EXPECT_TRUE(empty.order_queue().empty());
}

TEST(OrderQueue, AnotherPlayersListIsReplacedNotExtended) {
  MemoriaJogo m = queue_world();
  unit(m, 6, kPlayer, kWalking);
  select(m, kPlayer, {6});
  // The list belongs to player 2 while the unit now belongs to player 1, so its two cells must go
  // before the new one is added.
  m.order_queue().put(6, oq::Waypoints{{kFirst, kSecond}, 2});
  ASSERT_TRUE(oq::order(m, kPlayer, kThird));
  ASSERT_NE(m.order_queue().find(6), nullptr);
  EXPECT_EQ(*m.order_queue().find(6), (oq::Waypoints{{kThird}, kPlayer}));
}

TEST(OrderQueue, TheTickDropsUnitsThatDiedLeftTheMapOrChangedOwner) {
  struct Case {
    const char* what;
    u8 state;
    u8 owner;
    u8 placed;
    bool kept;
  };
  const Case cases[] = {
      {"walking", kWalking, kPlayer, 1, true},
      {"dead slot", 0, kPlayer, 1, false},
      {"dying", 4, kPlayer, 1, false},
      {"other owner", kWalking, 3, 1, false},
      {"off the map", kWalking, kPlayer, 0, false},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = queue_world();
    // Uses set_unit directly, since the helper above marks each unit as placed and the last case
    // needs one that is not.
    fx::set_unit(m, 7, c.owner, 2, c.state);
    map::put8(m, fx::field(7, 114), c.placed);
    m.order_queue().put(7, oq::Waypoints{{kFirst, kSecond}, kPlayer});
    ASSERT_TRUE(oq::tick(m)) << c.what;
    EXPECT_EQ(m.order_queue().find(7) != nullptr, c.kept) << c.what;
    // No case starts a walk: the kept unit is still busy, and a dropped one must not be sent to
    // its next cell first.
    EXPECT_EQ(target(m, 7), 0) << c.what;
  }
}

TEST(OrderQueue, ReplacingOrdersCancelTheQueue) {
  struct Case {
    u32 tag;
    std::vector<u16> left;  // units still queued; 1 and 2 are selected, 9 is not
  };
  const std::vector<Case> cases = {
      {0, {1, 2, 9}},  {1, {1, 2, 9}}, {3, {1, 2, 9}},  {4, {9}},        {5, {9}},        {8, {9}},  {9, {1, 9}},
      {10, {1, 2, 9}}, {14, {9}},      {15, {1, 2, 9}}, {16, {9}},       {18, {9}},       {22, {9}}, {23, {1, 2, 9}},
      {32, {9}},       {34, {9}},      {37, {9}},       {38, {1, 2, 9}}, {40, {1, 2, 9}},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = queue_world();
    select(m, kPlayer, {1, 2});
    // The lists carry player 0 although player 1 gives the order, so cancelling goes by the
    // selection and not by the list's owner. Unit 9 is outside the selection and keeps its list
    // for every tag.
    for (const u16 u : std::array<u16, 3>{1, 2, 9}) m.order_queue().put(u, oq::Waypoints{{kFirst}, 0});
    // Tag 9 names the unit to unload in word 1.
    ASSERT_TRUE(oq::replaced(m, kPlayer, c.tag, {c.tag, 2, 0, 0, 0})) << c.tag;
    EXPECT_EQ(oq::queued_units(m), c.left) << c.tag;
  }
}

TEST(OrderQueue, TheFirstAnsweringUnitAcknowledgesForTheLocalPlayer) {
  // Units of types 11 to 17 never answer; the first other one does, and only
  // for the player at this machine. The units are already talking (voice
  // handle set), so the answer only records its value (0) in +249.
  struct Case {
    const char* what;
    u32 player;
    std::vector<u8> types;
    std::optional<u32> answering;  // the unit asked for its voice
  };
  const std::vector<Case> cases = {
      {"first unit answers", 0, {2, 3}, 1},
      {"silent types are skipped", 0, {12, 2, 3}, 2},
      {"only silent types", 0, {11, 17}, std::nullopt},
      {"another player is not heard", 1, {2, 3}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoriaJogo m = queue_world();
    const u16 at = fx::cell(6, 6);
    map::put8(m, map::discovery(0, at), 0);
    std::vector<u32> units;
    for (u32 i = 0; i < c.types.size(); ++i) {
      unit(m, i + 1, c.player, kWalking, c.types[i]);
      map::put16(m, fx::field(i + 1, 8), at);
      map::put32(m, fx::field(i + 1, 260), 0x1234);
      // A marker other than 0, so that the 0 written by an answer can be seen.
      map::put8(m, fx::field(i + 1, 249), 0x55);
      units.push_back(i + 1);
    }
    // Written by hand because select takes an initializer list and the number of units varies by
    // case.
    const u32 base = kSelections + 512 * c.player;
    map::put16(m, base, static_cast<u32>(units.size()));
    for (u32 i = 0; i < units.size(); ++i) map::put16(m, base + 2 + 2 * i, units[i]);
    ASSERT_TRUE(oq::order(m, c.player, kFirst));
    // Units that do not answer are queued all the same.
    EXPECT_EQ(oq::queued_units(m).size(), units.size());
    for (const u32 u : units) {
      // An empty optional equals no unit number, so in the cases without an answer each unit must
      // still hold 0x55. With types 12, 2 and 3, unit 2 answers and units 1 and 3 keep the marker.
      EXPECT_EQ(map::get8(m, fx::field(u, 249)), c.answering == u ? 0 : 0x55) << u;
    }
  }
}

// The unit and the selection are both valid for player 5, so the refusal comes from the player
// number, and it comes before anything is queued.
TEST(OrderQueue, PlayersWithoutAnOrderSlotCannotQueue) {
  MemoriaJogo m = queue_world();
  unit(m, 1, 5, kWalking);
  select(m, 5, {1});
  EXPECT_EQ(oq::order(m, 5, kFirst).error(), EngineError::unported_callee("order queue player", 0x45F2DE));
  EXPECT_TRUE(m.order_queue().empty());
}

}  // namespace

}  // namespace order_queue_steps_test
