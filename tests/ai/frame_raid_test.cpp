/*
 * Drives the monster raid engine over a small memory image and checks the words it leaves behind.
 * image() declares the address ranges and marks the chains empty, each test writes its spots,
 * actions or groups straight into them, and advance() or a single helper is then called. The tests
 * move the frame counter by hand, so elapsed time is exact. A call that must write nothing runs
 * between begin() and rollback(), with the change list read before the rollback.
 */
#include "ai/frame_raid.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "state/error.hpp"

namespace {

namespace r = ov_core::frame_raid;
using ov_core::u32;
using ov_core::memory::MemoriaJogo;

constexpr u32 kNone = 0xFFFFFFFF;

// The raid settings, spots, actions and monster raid table; the group table
// with empty chains; frame counter 1000, mission 1.
MemoriaJogo image() {
  MemoriaJogo mem;
  EXPECT_TRUE(mem.declare(r::kHumanOnly, ov_core::Bytes(r::kMonsterCount + 8 - r::kHumanOnly, 0)));
  EXPECT_TRUE(mem.declare(r::kGroups, ov_core::Bytes(r::kWalkUnit + 2 - r::kGroups, 0)));
  EXPECT_TRUE(mem.declare(r::kFrameCounter, ov_core::Bytes(4, 0)));
  EXPECT_TRUE(mem.declare(r::kMissionNumber, ov_core::Bytes(1, 1)));
  EXPECT_TRUE(mem.declare(r::kAmbushRotation, ov_core::Bytes(4, 0)));
  EXPECT_TRUE(mem.declare(0x497164, ov_core::Bytes(4, 1)));  // the seed of "Random"
  EXPECT_TRUE(mem.declare(r::kDefaultBehaviours, ov_core::Bytes(4 * r::kKinds, 0)));
  EXPECT_TRUE(mem.set_u32(r::kFrameCounter, 1000));
  // Zero is a valid group index, so zero-filled heads would point at group 0; likewise 0xFFFF, not
  // 0, marks a group without a first member.
  for (u32 p = 0; p < r::kAiPlayers; ++p) {
    for (u32 k = 0; k < r::kKinds; ++k) EXPECT_TRUE(mem.set_u32(r::chain_head(p, k), kNone));
  }
  for (u32 g = 0; g < r::kGroupCount; ++g) EXPECT_TRUE(mem.set_u16(r::group_record(g) + r::kGroupFirst, 0xFFFF));
  return mem;
}

u32 spot(u32 i) { return r::kSpots + r::kSpotSize * i; }

TEST(FrameRaid, NextRaidDescriptionGoesRoundTheMask) {
  struct Case {
    ov_core::u16 mask;
    ov_core::u8 last;
    u32 next;
  };
  // The search starts one past the last index, wraps after bit 15 and may come back to where it
  // began. Mask 0x0005 holds 0 and 2: after 0 comes 2, after 2 it wraps to 0, and 255 also leads
  // to 0. The lone bit 2 follows itself, and an empty mask gives 255.
  const Case cases[] = {{0x0005, 0, 2}, {0x0005, 2, 0}, {0x0005, 255, 0}, {0x0004, 2, 2}, {0x8000, 3, 15}, {0, 4, 255}};
  for (const Case& c : cases) EXPECT_EQ(r::next_raid(c.mask, c.last), c.next) << c.mask << " " << int{c.last};
}

TEST(FrameRaid, TheFirstAdvanceStartsTheSpotPeriodsAndAnEmptyMaskOnlyMovesTheClock) {
  MemoriaJogo mem = image();
  ASSERT_TRUE(mem.set_u16(r::kSpotCount, 2));
  ASSERT_TRUE(mem.set_u16(spot(0) + r::kSpotPeriod, 100));  // mask 0: spawns nothing
  ASSERT_TRUE(mem.set_u8(spot(0) + r::kSpotLast, 3));
  ASSERT_TRUE(mem.set_u16(spot(1) + r::kSpotPeriod, 0));  // an ambush spot
  // The started flag is still 0, so this call stamps both spots with frame 1000, even spot 1 with
  // its period of 0.
  EXPECT_EQ(r::advance(mem).value(), 0u);
  EXPECT_EQ(mem.u8(r::kSpotsStarted).value(), 1);
  EXPECT_EQ(mem.u32(spot(0) + r::kSpotSpawned).value(), 1000u);
  EXPECT_EQ(mem.u32(spot(1) + r::kSpotSpawned).value(), 1000u);
  ASSERT_TRUE(mem.set_u32(r::kFrameCounter, 1099));
  EXPECT_EQ(r::advance(mem).value(), 0u);
  EXPECT_EQ(mem.u32(spot(0) + r::kSpotSpawned).value(), 1000u);
  // At 1099 only 99 frames had passed; now 1100 - 1000 reaches the period of 100, the clock
  // restarts, and the empty mask turns the last index from 3 into 255.
  ASSERT_TRUE(mem.set_u32(r::kFrameCounter, 1100));
  EXPECT_EQ(r::advance(mem).value(), 0u);
  EXPECT_EQ(mem.u32(spot(0) + r::kSpotSpawned).value(), 1100u);
  EXPECT_EQ(mem.u8(spot(0) + r::kSpotLast).value(), 255);
  EXPECT_EQ(mem.u32(spot(1) + r::kSpotSpawned).value(), 1000u);  // period 0 never spawns
  EXPECT_EQ(mem.u8(r::kPendingCount).value(), 0);
}

TEST(FrameRaid, WithNoSpotsNoActionsAndNoPendingGroupsOnlyTheStartedFlagChanges) {
  MemoriaJogo mem = image();
  mem.begin();
  EXPECT_EQ(r::advance(mem).value(), 0u);
  ASSERT_EQ(mem.changes().size(), 1u);
  mem.rollback();
  // The rollback cleared the flag again, so it is set by hand to show that a later advance has
  // nothing to write.
  ASSERT_TRUE(mem.set_u8(r::kSpotsStarted, 1));
  mem.begin();
  EXPECT_EQ(r::advance(mem).value(), 0u);
  EXPECT_TRUE(mem.changes().empty());
  mem.rollback();
}

TEST(FrameRaid, APendingGroupWithoutMembersIsDeleted) {
  MemoriaJogo mem = image();
  ASSERT_TRUE(mem.set_u8(r::kSpotsStarted, 1));
  const u32 g = r::new_group(mem, r::kMonsters, r::kMonsterKind).value();
  ASSERT_TRUE(mem.set_u32(r::kPendingGroups, g));
  ASSERT_TRUE(mem.set_u8(r::kPendingCount, 1));
  EXPECT_EQ(r::advance(mem).value(), 0u);
  EXPECT_EQ(mem.u8(r::kPendingCount).value(), 0);
  EXPECT_EQ(mem.u8(r::group_record(g) + r::kGroupInUse).value(), 0);
  EXPECT_EQ(mem.u32(r::chain_head(r::kMonsters, r::kMonsterKind)).value(), kNone);
}

TEST(FrameRaid, AnEmptyHoldingGroupEndsItsActionAndIsDeleted) {
  MemoriaJogo mem = image();
  ASSERT_TRUE(mem.set_u8(r::kSpotsStarted, 1));
  const u32 g = r::new_group(mem, r::kMonsters, r::kMonsterKind).value();
  ASSERT_TRUE(mem.set_u32(r::kMonsterCount, 10));
  // Action 0 holds a field with 4 units; action 1 (another group) is moved into its place.
  EXPECT_EQ(r::stock_action(mem, r::kHoldField, g, 0x0203, 0).value(), 1u);
  ASSERT_TRUE(mem.set_u32(r::kActions + r::kActionUnits, 4));
  ASSERT_TRUE(mem.set_u32(r::kActions + r::kActionCountdown, 2));
  // Records are 16 bytes apart, so this fills record 1 directly, and the count of 2 below makes it
  // live. When action 0 ends, record 1 moves down, which is why 77 appears in slot 0, and its 4
  // units leave the monster count: 10 - 4 = 6.
  ASSERT_TRUE(mem.set_u32(r::kActions + 16 + r::kActionGroup, 77));
  ASSERT_TRUE(mem.set_u16(r::kActions + 16 + r::kActionCode, r::kAmbush));
  ASSERT_TRUE(mem.set_u32(r::kActionCount, 2));
  EXPECT_EQ(r::advance(mem).value(), 0u);  // countdown 2 → 1
  EXPECT_EQ(mem.u32(r::kActions + r::kActionCountdown).value(), 1u);
  EXPECT_EQ(r::advance(mem).value(), 0u);  // reaches 0: the group is empty
  EXPECT_EQ(mem.u32(r::kActionCount).value(), 1u);
  EXPECT_EQ(mem.u32(r::kActions + r::kActionGroup).value(), 77u);
  EXPECT_EQ(mem.u32(r::kMonsterCount).value(), 6u);
  EXPECT_EQ(mem.u8(r::group_record(g) + r::kGroupInUse).value(), 0);
}

TEST(FrameRaid, AmbushSpotsAreOfferedInTurn) {
  MemoriaJogo mem = image();
  ASSERT_TRUE(mem.set_u16(r::kSpotCount, 3));
  ASSERT_TRUE(mem.set_u16(spot(0) + r::kSpotCell, 0x0101));
  ASSERT_TRUE(mem.set_u16(spot(1) + r::kSpotCell, 0x0202));
  ASSERT_TRUE(mem.set_u16(spot(1) + r::kSpotPeriod, 50));  // spawns: no ambush
  ASSERT_TRUE(mem.set_u16(spot(2) + r::kSpotCell, 0x0303));
  // The rotation word is 0 and the search begins one past it. Spot 1 is skipped for its period, so
  // spot 2 answers; the next call wraps to spot 0.
  EXPECT_EQ(r::ambush_cell(mem).value(), 0x0303);  // from spot 1 on
  EXPECT_EQ(r::ambush_cell(mem).value(), 0x0101);
  EXPECT_EQ(r::ambush_cell(mem).value(), 0x0303);
  ASSERT_TRUE(mem.set_u16(r::kSpotCount, 0));
  EXPECT_EQ(r::ambush_cell(mem).value(), 0xFFFF);
}

TEST(FrameRaid, StockingStopsWhenTheTableIsFullAndRefusesTheNullGroup) {
  MemoriaJogo mem = image();
  ASSERT_TRUE(mem.set_u32(r::kActionCount, r::kActionRoom));
  mem.begin();
  EXPECT_EQ(r::stock_action(mem, r::kHoldField, 1, 0x0505, 0).value(), 0u);
  // In 32-bit unsigned arithmetic this index makes kGroups + kGroupSize * index wrap round to
  // address 0, provided the division leaves no remainder.
  EXPECT_EQ(r::stock_action(mem, r::kHoldField, (0u - r::kGroups) / r::kGroupSize, 0x0505, 0).value(), 0u);
  EXPECT_TRUE(mem.changes().empty());
  mem.rollback();
}

TEST(FrameRaid, NamesAndRules) {
  MemoriaJogo mem = image();
  EXPECT_EQ(r::call(mem, "AvanceMonstre", {}).value(), 0u);
  // Provider names are matched with their exact case.
  EXPECT_EQ(r::call(mem, "Avancemonstre", {}).error(),
            ov_core::EngineError::unported_callee("unknown raid provider", 0x47B283));
  const std::vector<u32> one = {3};
  EXPECT_EQ(r::rule(mem, 0x48232F, one, 4, kNone).value(), 1u);  // group 3 has no member
  EXPECT_EQ(r::rule(mem, 0x48232F, {}, 4, kNone).error(),
            ov_core::EngineError::unported_callee("iaSolver incomplete rule arguments", 0x48232F));
  EXPECT_EQ(r::rule(mem, 0x482354, std::vector<u32>{1, 2, 3}, 4, kNone).error(),
            ov_core::EngineError::unported_callee("I_DetermineTempsTrajet", 0x482354));
}

}  // namespace
