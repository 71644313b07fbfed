/*
 * Checks the war kernel in its three stages: the periodic side decision, the unit orders of the
 * three build slots, and the choice of a target with the attack or raid that follows. Most tests
 * start from war_image(), where player 1 is at war but has empty unit tables and thresholds out of
 * reach, so a test enables just the stage it is about. The helpers then add unit tables,
 * producible types, stocks and units, and the results are read from the task list and the war
 * record. Side decision tests use the plain image and another war period instead.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/kernels.hpp"
#include "common/sound_addresses.hpp"
#include "state/ai_player_records.hpp"
#include "state/memory_map.hpp"
#include "state/player_records.hpp"
#include "state/unit_record.hpp"
#include "support/ai_fixture.hpp"
#include "support/map_fixture.hpp"
#include "util/error.hpp"

namespace kernels_war_test {

namespace {

namespace k = ov_core::kernels;
using ov_core::EngineError;
using ov_core::i16;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
using namespace ov_test::ai;
using ov_test::map::get32;
using ov_test::map::get8;
using ov_test::map::put16;
using ov_test::map::put32;
using ov_test::map::put8;
using ov_test::map::unit_record;

constexpr u32 kTableA = ov_core::memory_map::kWarUnitTableA;  // build slot 0
constexpr u32 kTableB = ov_core::memory_map::kWarUnitTableB;  // build slot 1
constexpr u32 kTableC = ov_core::memory_map::kWarUnitTableC;  // build slot 2

// Player 1 at war on frame 1 (no side decision: period 1000), with the three
// unit tables empty.
MemoriaJogo war_image() {
  MemoriaJogo m = image();
  put32(m, kFrame, 1);
  // Quarter offsets of a period of 1000 fall on multiples of 250, so frame 1 is no player's turn
  // for a side decision and the random seed is left alone.
  put32(m, ov_core::memory_map::kSideDecisionPeriod, 1000);
  put8(m, status(1) + ov_core::ai_status::kWarFlag.offset, 1);
  // 255 as the first byte makes a table empty. In the build slots below, the same value means that
  // nothing has been ordered.
  for (const u32 table : {kTableA, kTableB, kTableC}) put8(m, table, 255);
  for (u32 slot = 0; slot < 3; ++slot)
    put32(m, war(1) + ov_core::ai_war::kBuildSlots.entry<0>().offset + 4 * slot, 255);
  // Thresholds no test reaches unless it lowers them.
  put32(m, ov_core::memory_map::kWarStrengthMode3, 1000000);
  put32(m, ov_core::memory_map::kWarStrength, 1000000);
  // The war kernel reads its threshold for a target's free stocks at this address; the decision
  // test lowers it to 90.
  put32(m, ov_common::sound_addresses::kSamples, 1000000);
  return m;
}

// Writes (unit type, structure type) byte pairs from address at onwards and closes them with 255,
// the end mark the kernel looks for.
void table(MemoriaJogo& m, u32 at, std::vector<std::pair<u8, u8>> pairs) {
  for (const auto& [unit_type, structure_type] : pairs) {
    put8(m, at, unit_type);
    put8(m, at + 1, structure_type);
    at += 2;
  }
  put8(m, at, 255);
}

// Unit type t may be produced by player 1 and needs a built structure of type 1.
void producible(MemoriaJogo& m, u32 t, u16 c0, u16 c1, u16 c2) {
  // The unit technology table has 26 bytes per player, one per unit type; this is player 1's row.
  put8(m, ov_core::memory_map::kUnitTechnology + 26 * 1 + t, 1);
  put16(m, build(1) + 2 * 1, 1);
  put16(m, 0x4965B0 + 50 * t, c0);
  // The second and third costs are stored in swapped order: resource 1 at +4 and resource 2 at +2.
  put16(m, 0x4965B0 + 50 * t + 4, c1);
  put16(m, 0x4965B0 + 50 * t + 2, c2);
}

// Takes amounts in resource order, although resource 0 lies in slot 1, resource 1 in slot 2 and
// resource 2 in slot 0. Reserves are not touched.
void stocks(MemoriaJogo& m, u32 p, u16 r0, u16 r1, u16 r2) {
  put16(m, stock(p) + ov_core::stock::slot(1) + ov_core::stock::kAmount.offset, r0);
  put16(m, stock(p) + ov_core::stock::slot(2) + ov_core::stock::kAmount.offset, r1);
  put16(m, stock(p) + ov_core::stock::slot(0) + ov_core::stock::kAmount.offset, r2);
}

// Sets owner, type and a state that counts as alive. The link to the next group member is left
// alone, so a test that builds a group has to write it itself.
void alive_unit(MemoriaJogo& m, u32 u, u32 owner, u32 type) {
  put8(m, unit_record(u), owner);
  put8(m, unit_record(u) + ov_core::unit::kType.offset, type);
  put8(m, unit_record(u) + ov_core::unit::kState.offset, 7);
}

// --- Side decision ------------------------------------------------------------------------

TEST(AiWarKernel, ThePlayersTakeTheirSideDecisionsAtQuarterPeriodOffsets) {
  for (const u32 p : {0u, 2u}) {
    for (const u32 frame : {0u, 50u, 100u, 150u, 250u}) {
      MemoriaJogo m = image();
      put32(m, ov_core::memory_map::kSideDecisionPeriod, 100);
      // Frame 0 is a multiple of 7 too, but this test sets no war flag, so the later stages have
      // nothing to do there.
      put32(m, war(p), 7);  // the rest of the kernel on other frames
      put32(m, kFrame, frame);
      ASSERT_TRUE(k::war(m, p));
      // Player p decides p quarters of a period late: with a period of 100, player 0 at 0 and 100,
      // player 2 at 50, 150 and 250.
      const bool decides = frame % 100 == (p == 2 ? 50u : 0u);
      EXPECT_EQ(tasks(m, p), decides ? std::vector<Task>{task(39)} : std::vector<Task>{}) << p << " " << frame;
      // The random draw happens only on a decision: seed 1 becomes 16807 once, and otherwise stays
      // 1.
      EXPECT_EQ(get32(m, ov_core::memory_map::kAiSeed), decides ? 16807u : 1u) << p << " " << frame;
    }
  }
}

TEST(AiWarKernel, ADrawDivisibleByThreeNeedsAStructureOfType16) {
  struct Case {
    u32 seed;
    u16 special;
    bool present;
    std::vector<Task> expected;
  };
  // The draw is seed * 16807, so seed 3 gives 50421, which 3 divides. That result asks for kind
  // 42, and without a structure of type 16 nothing is posted in its place, not even kind 39.
  const Case cases[] = {
      {1, 0, false, {task(39)}},  // 16807 is not divisible by 3
      {1, 0, true, {task(39)}},   // already there: nothing more
      {3, 1, false, {task(42)}},  // 50421 is
      {3, 0, false, {}},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = image();
    put32(m, ov_core::memory_map::kSideDecisionPeriod, 100);
    put32(m, war(0), 7);
    put32(m, ov_core::memory_map::kAiSeed, c.seed);
    put16(m, build(0) + 2 * 16, c.special);
    if (c.present) post(m, 0, 39);
    ASSERT_TRUE(k::war(m, 0));
    EXPECT_EQ(tasks(m, 0), c.expected) << c.seed << " " << c.special;
  }
}

TEST(AiWarKernel, APlayerAtPeaceOnlyTakesItsSideDecision) {
  MemoriaJogo m = war_image();
  put8(m, status(1) + ov_core::ai_status::kWarFlag.offset, 0);
  // This table, the producible type and the ample stocks would yield an order at war, so the empty
  // result is due to the cleared flag.
  table(m, kTableA, {{0, 1}});
  producible(m, 0, 1, 1, 1);
  stocks(m, 1, 100, 100, 100);
  m.begin();
  ASSERT_TRUE(k::war(m, 1));
  EXPECT_TRUE(m.changes().empty());
}

// --- Build slots --------------------------------------------------------------------------

TEST(AiWarKernel, ABuildSlotOrdersTheFirstFlaggedTypeWhenTheStocksAffordIt) {
  // A type is flagged when its technology is allowed and the structure it needs is built. The slot
  // takes the first flagged type in table order and then checks its cost, without trying a cheaper
  // one further on.
  struct Case {
    std::string what;
    std::vector<std::pair<u8, u8>> pairs;
    u16 r0, r1, r2;
    std::vector<Task> expected;
    u32 slot;
  };
  // Type 0 costs (10, 5, 2), type 2 costs (1, 1, 1); type 4 needs a structure of type 6, never built.
  const Case cases[] = {
      {"resource 0 must be more than the cost", {{0, 1}}, 10, 5, 2, {}, 255},
      {"resources 1 and 2 may equal the cost", {{0, 1}}, 11, 5, 2, {task(3, 0)}, 0},
      {"an unaffordable first type blocks the slot", {{0, 1}, {2, 1}}, 5, 5, 5, {}, 255},
      {"types that cannot be flagged are passed over", {{4, 6}, {2, 1}}, 5, 5, 5, {task(3, 2)}, 2},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = war_image();
    producible(m, 0, 10, 5, 2);
    producible(m, 2, 1, 1, 1);
    producible(m, 4, 1, 1, 1);
    table(m, kTableA, c.pairs);
    stocks(m, 1, c.r0, c.r1, c.r2);
    ASSERT_TRUE(k::war(m, 1)) << c.what;
    EXPECT_EQ(tasks(m, 1), c.expected) << c.what;
    // The slot remembers the ordered unit type, or keeps 255 when nothing was ordered.
    EXPECT_EQ(get32(m, war(1) + ov_core::ai_war::kBuildSlots.entry<0>().offset), c.slot) << c.what;
    EXPECT_EQ(get8(m, war(1) + 4392 + 4), 0) << c.what;
    EXPECT_EQ(get32(m, war(1) + ov_core::ai_war::kDecision.offset), 0u) << c.what;
  }
}

TEST(AiWarKernel, TwoSlotsOrderedInOneRunShareTheStocks) {
  MemoriaJogo m = war_image();
  producible(m, 0, 5, 0, 0);
  producible(m, 1, 5, 0, 0);
  producible(m, 2, 2, 0, 0);
  table(m, kTableA, {{0, 1}});
  table(m, kTableB, {{1, 1}});
  table(m, kTableC, {{2, 1}});
  // The slots are handled in table order against a stock that shrinks with each order: 8 - 5 = 3
  // after the first.
  stocks(m, 1, 8, 0, 0);
  ASSERT_TRUE(k::war(m, 1));
  // The first order leaves 3: not more than type 1's 5, more than type 2's 2.
  EXPECT_EQ(tasks(m, 1), (std::vector<Task>{task(3, 0), task(3, 2)}));
  EXPECT_EQ(get32(m, war(1) + ov_core::ai_war::kBuildSlots.entry<0>().offset), 0u);
  // A slot that cannot pay keeps 255 and does not stop the next slot from ordering.
  EXPECT_EQ(get32(m, war(1) + ov_core::ai_war::kBuildSlots.entry<1>().offset), 255u);
  EXPECT_EQ(get32(m, war(1) + ov_core::ai_war::kBuildSlots.entry<2>().offset), 2u);
}

TEST(AiWarKernel, ASlotStaysBusyWhileItsLastOrderHasATask) {
  MemoriaJogo m = war_image();
  producible(m, 0, 1, 0, 0);
  table(m, kTableA, {{0, 1}});
  stocks(m, 1, 100, 100, 100);
  // 0 is a real unit type here, not an empty slot; emptiness is 255.
  put32(m, war(1) + ov_core::ai_war::kBuildSlots.entry<0>().offset, 0);
  post(m, 1, 3, {0});
  ASSERT_TRUE(k::war(m, 1));
  EXPECT_EQ(tasks(m, 1).size(), 1u);
  // Its task gone, the slot orders again.
  MemoriaJogo n = war_image();
  producible(n, 0, 1, 0, 0);
  table(n, kTableA, {{0, 1}});
  stocks(n, 1, 100, 100, 100);
  // The slot still names type 0 but no task matches it, so the kernel must look at the task list
  // and not trust the slot alone.
  put32(n, war(1) + ov_core::ai_war::kBuildSlots.entry<0>().offset, 0);
  ASSERT_TRUE(k::war(n, 1));
  EXPECT_EQ(tasks(n, 1), std::vector<Task>{task(3, 0)});
}

TEST(AiWarKernel, AUnitTableWithoutItsEndOrWithStrangeTypesIsRefused) {
  MemoriaJogo m = war_image();
  // 256 pairs without a 255 among them leave the kernel no end to find, so it has to give up on
  // its own.
  for (u32 i = 0; i < 256; ++i) {
    put8(m, kTableA + 2 * i, 0);
    put8(m, kTableA + 2 * i + 1, 1);
  }
  EXPECT_EQ(k::war(m, 1).error(), EngineError::unported_callee("AI recruitment unterminated type table", 0x486EB3));
  MemoriaJogo n = war_image();
  // Unit types run from 0 to 25, so 26 is the first that does not fit.
  table(n, kTableA, {{26, 1}});
  EXPECT_EQ(k::war(n, 1).error(), EngineError::unported_callee("AI recruitment type outside the war record", 0x486EB3));
}

// --- Strength, target and decision --------------------------------------------------------

TEST(AiWarKernel, TheLeastLikedOpponentIsTheTargetAndAlliesCount25More) {
  struct Case {
    // How player 1 likes players 0, 2 and 3; a lower value makes a likelier target.
    i16 to0, to2, to3;
    bool allied_with_0;
    u32 target;
  };
  // The search starts from 500 and target 0 and accepts strictly smaller values. Hence the first
  // of two equal players wins, and with everyone at 600 the target stays 0.
  const Case cases[] = {
      {10, 30, 100, true, 2},  // 10 + 25 = 35 loses against 30
      {10, 30, 100, false, 0},
      {40, 30, 30, false, 2},     // ties keep the first
      {600, 600, 600, false, 0},  // nobody below 500
  };
  for (const Case& c : cases) {
    MemoriaJogo m = war_image();
    put32(m, ov_core::memory_map::kWarTargetStrength, 1);  // a target without military strength is raided
    // Sympathies are 16-bit words at +12 of player 1's 20-byte record, indexed by player. The
    // alliance bytes sit at +6, one per player.
    const u32 sympathy = kRecords + 20 * 1 + 12;
    put16(m, sympathy + 0, static_cast<u16>(c.to0));
    put16(m, sympathy + 4, static_cast<u16>(c.to2));
    put16(m, sympathy + 6, static_cast<u16>(c.to3));
    put8(m, kRecords + 20 * 1 + 6, c.allied_with_0 ? 1 : 0);
    ASSERT_TRUE(k::war(m, 1));
    EXPECT_EQ(tasks(m, 1), std::vector<Task>{task(37, 0, c.target, 3)}) << c.to0 << " " << c.allied_with_0;
  }
}

TEST(AiWarKernel, TheDecisionFollowsTheBaseGroupTheTargetsArmyAndItsStocks) {
  struct Case {
    std::string what;
    u32 mode;
    u32 base_strength;
    u32 target_army;
    u16 target_free;
    std::vector<Task> expected;
    u32 code;
  };
  // Thresholds: 40 in mode 3, 60 otherwise, an army below 30, free stocks of 90.
  const Case cases[] = {
      {"strong enough in mode 3", 3, 50, 100, 0, {task(36, 0, 2, 5)}, 1},
      {"strong enough", 0, 61, 100, 0, {task(36, 0, 2, 6)}, 6},
      {"mode 3 does not lower the other threshold", 2, 50, 100, 0, {}, 0},
      {"a weak target", 0, 10, 29, 0, {task(37, 0, 2, 3)}, 8},
      {"a rich target", 0, 10, 30, 90, {task(36, 1, 2, 2)}, 9},
      {"nothing worth it", 0, 10, 30, 89, {}, 0},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = war_image();
    // The tests run from top to bottom: base strength first, then a weak army, then rich stocks. A
    // base of 50 passes the 40 of mode 3 but not the 60 of the other modes.
    put32(m, ov_core::memory_map::kWarStrengthMode3, 40);
    put32(m, ov_core::memory_map::kWarStrength, 60);
    put32(m, ov_core::memory_map::kWarTargetStrength, 30);
    put32(m, ov_common::sound_addresses::kSamples, 90);
    put32(m, res(1) + ov_core::ai_resources::kMode.offset, c.mode);
    const u32 sympathy = kRecords + 20 * 1 + 12;
    // Player 2 is liked least, so it is the target in every case.
    for (u32 j = 0; j < 4; ++j) put16(m, sympathy + 2 * j, j == 2 ? 0 : 100);
    // Base group 4 of player 1: an alive unit of type 6 and a dead one.
    put32(m, group_head(1, 0), 4);
    // A group record is 32 bytes long and names its first member at +16; the rest hang on the
    // units' own links until 0xFFFF.
    put16(m, ov_core::memory_map::kAiGroups + 32 * 4 + 16, 10);
    alive_unit(m, 10, 1, 6);
    put16(m, unit_record(10) + ov_core::unit::kNextMember.offset, 11);
    // No live state is written for unit 11. Were it counted, the base of 50 in mode 2 would become
    // 100, pass the 60 and post an attack.
    put8(m, unit_record(11), 1);
    put8(m, unit_record(11) + ov_core::unit::kType.offset, 6);
    put16(m, unit_record(11) + ov_core::unit::kNextMember.offset, 0xFFFF);
    put32(m, ov_core::memory_map::kStrengths + 4 * 6, c.base_strength);
    // The target's army: a fighting type 0 unit; its type 5 unit does not count.
    alive_unit(m, 20, 2, 0);
    alive_unit(m, 21, 2, 5);
    put32(m, ov_core::memory_map::kStrengths, c.target_army);
    // If the type 5 unit counted, the army of 29 would be 1029 and the target no longer weak.
    put32(m, ov_core::memory_map::kStrengths + 4 * 5, 1000);
    stocks(m, 2, c.target_free, 0, 0);
    ASSERT_TRUE(k::war(m, 1)) << c.what;
    EXPECT_EQ(tasks(m, 1), c.expected) << c.what;
    // The code is needed beside the task list because it tells which rule decided; 0 means that
    // none applied.
    EXPECT_EQ(get32(m, war(1) + ov_core::ai_war::kDecision.offset), c.code) << c.what;
  }
}

// The legacy kernel carries on after a post that finds the task table full:
// the decision code is written as if the task had been posted.
TEST(AiWarKernel, LegacyDecisionCodeIsWrittenWhenTheTaskTableIsFull) {
  MemoriaJogo m = war_image();
  put32(m, ov_core::memory_map::kWarTargetStrength, 1);
  // Player 0's tasks take all 100 places, so player 1's raid finds no room.
  for (u32 i = 0; i < 100; ++i) post(m, 0, 40);
  ASSERT_TRUE(k::war(m, 1));
  EXPECT_TRUE(tasks(m, 1).empty());
  // 8 is the code of a weak target: an army of 0 is below the threshold of 1.
  EXPECT_EQ(get32(m, war(1) + ov_core::ai_war::kDecision.offset), 8u);
}

TEST(AiWarKernel, ABaseGroupThatDoesNotEndIsRefused) {
  MemoriaJogo m = war_image();
  put32(m, group_head(1, 0), 4);
  put16(m, ov_core::memory_map::kAiGroups + 32 * 4 + 16, 10);
  alive_unit(m, 10, 1, 6);
  // Unit 10 follows itself, so summing the group's strength would never reach the 0xFFFF that ends
  // a group.
  put16(m, unit_record(10) + ov_core::unit::kNextMember.offset, 10);
  EXPECT_EQ(k::war(m, 1).error(), EngineError::unported_callee("iagWarNoyau cyclic group", 0x4868DC));
}

}  // namespace

}  // namespace kernels_war_test
