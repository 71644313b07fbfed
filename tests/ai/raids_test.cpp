/*
 * Checks the raid logic of the monsters: spots that start raids after a period, groups waiting for
 * an objective, stored actions that count down, and the war lists through which groups meet at a
 * battle. Most tests start from image(), a bare memory with empty group chains, set a few fields
 * and call advance(), one of the raid functions or a numbered rule, then read the fields back. One
 * pass of advance() touches spots, pending groups and stored actions alike, so each test fills
 * only the table it is about. Refusals are compared with the exact error, text and address.
 */
#include "ai/raids.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "state/group_record.hpp"
#include "state/memory_map.hpp"
#include "state/raid_records.hpp"
#include "state/spot_record.hpp"
#include "state/unit_record.hpp"
#include "util/error.hpp"

namespace raids_test {

namespace {

namespace r = ov_core::raids;
using ov_core::u32;
using ov_core::memory::MemoriaJogo;

constexpr u32 kNone = 0xFFFFFFFF;

// The raid settings, spots, actions and monster raid table; the group table
// with empty chains; frame counter 1000, mission 1.
MemoriaJogo image() {
  MemoriaJogo mem;
  // A single region runs from the human-only flag up to 8 bytes past the start of the monster
  // count, so every raid setting and table between the two addresses is covered and starts at 0.
  EXPECT_TRUE(mem.declare(ov_core::memory_map::kHumanOnly,
                          ov_core::Bytes(ov_core::memory_map::kMonsterCount + 8 - ov_core::memory_map::kHumanOnly, 0)));
  EXPECT_TRUE(mem.declare(ov_core::memory_map::kAiGroups,
                          ov_core::Bytes(ov_core::memory_map::kUnitCursor + 2 - ov_core::memory_map::kAiGroups, 0)));
  EXPECT_TRUE(mem.declare(ov_core::memory_map::kFrameCounter, ov_core::Bytes(4, 0)));
  EXPECT_TRUE(mem.declare(ov_core::memory_map::kMissionNumber, ov_core::Bytes(1, 1)));
  EXPECT_TRUE(mem.declare(ov_core::memory_map::kAmbushRotation, ov_core::Bytes(4, 0)));
  EXPECT_TRUE(mem.declare(0x497164, ov_core::Bytes(4, 1)));  // the seed of "Random"
  EXPECT_TRUE(mem.declare(ov_core::memory_map::kDefaultBehaviours, ov_core::Bytes(4 * r::kKinds, 0)));
  EXPECT_TRUE(mem.set_u32(ov_core::memory_map::kFrameCounter, 1000));
  // Zero is a valid group number, so each chain head must hold kNone to mean an empty chain.
  for (u32 p = 0; p < r::kAiPlayers; ++p) {
    for (u32 k = 0; k < r::kKinds; ++k) EXPECT_TRUE(mem.set_u32(r::chain_head(p, k), kNone));
  }
  // The same goes for members: 0xFFFF means that a group has none, while the declared 0 would make
  // unit 0 the first member of every group.
  for (u32 g = 0; g < r::kGroupCount; ++g)
    EXPECT_TRUE(mem.set_u16(r::group_record(g) + ov_core::group::kFirstMember.offset, 0xFFFF));
  return mem;
}

u32 spot(u32 i) { return ov_core::memory_map::kSpots + ov_core::spot::kSize * i; }

// The next raid is the nearest set bit after the last one, going round at 16. Mask 0x0005 has bits
// 0 and 2, so 0 leads to 2 and 2 back to 0. A last value of 255 means no raid yet and starts from
// bit 0. A lone bit follows itself, and an empty mask gives 255.
TEST(Raids, NextRaidDescriptionGoesRoundTheMask) {
  struct Case {
    ov_core::u16 mask;
    ov_core::u8 last;
    u32 next;
  };
  const Case cases[] = {{0x0005, 0, 2}, {0x0005, 2, 0}, {0x0005, 255, 0}, {0x0004, 2, 2}, {0x8000, 3, 15}, {0, 4, 255}};
  for (const Case& c : cases) EXPECT_EQ(r::next_raid(c.mask, c.last), c.next) << c.mask << " " << int{c.last};
}

// The first advance stamps every spot with the current frame, 1000, so no spot fires at once
// merely because its stored time was 0.
TEST(Raids, TheFirstAdvanceStartsTheSpotPeriodsAndAnEmptyMaskOnlyMovesTheClock) {
  MemoriaJogo mem = image();
  ASSERT_TRUE(mem.set_u16(ov_core::memory_map::kSpotCount, 2));
  ASSERT_TRUE(mem.set_u16(spot(0) + ov_core::spot::kPeriod.offset, 100));  // mask 0: spawns nothing
  ASSERT_TRUE(mem.set_u8(spot(0) + ov_core::spot::kGroup.offset, 3));
  ASSERT_TRUE(mem.set_u16(spot(1) + ov_core::spot::kPeriod.offset, 0));  // an ambush spot
  EXPECT_EQ(r::advance(mem).value(), 0u);
  EXPECT_EQ(mem.u8(ov_core::memory_map::kSpotsStarted).value(), 1);
  EXPECT_EQ(mem.u32(spot(0) + ov_core::spot::kLastRaid.offset).value(), 1000u);
  EXPECT_EQ(mem.u32(spot(1) + ov_core::spot::kLastRaid.offset).value(), 1000u);
  // At frame 1099 only 99 frames have passed of a period of 100, so nothing moves. At 1100 the
  // full period is reached and the spot is handled.
  ASSERT_TRUE(mem.set_u32(ov_core::memory_map::kFrameCounter, 1099));
  EXPECT_EQ(r::advance(mem).value(), 0u);
  EXPECT_EQ(mem.u32(spot(0) + ov_core::spot::kLastRaid.offset).value(), 1000u);
  ASSERT_TRUE(mem.set_u32(ov_core::memory_map::kFrameCounter, 1100));
  EXPECT_EQ(r::advance(mem).value(), 0u);
  EXPECT_EQ(mem.u32(spot(0) + ov_core::spot::kLastRaid.offset).value(), 1100u);
  // With no raid in its mask, the spot's choice falls back to 255, replacing the 3 set above, and
  // no group is queued.
  EXPECT_EQ(mem.u8(spot(0) + ov_core::spot::kGroup.offset).value(), 255);
  EXPECT_EQ(mem.u32(spot(1) + ov_core::spot::kLastRaid.offset).value(), 1000u);  // period 0 never spawns
  EXPECT_EQ(mem.u8(ov_core::memory_map::kPendingCount).value(), 0);
}

// advance() must be quiet when there is nothing to do. The first call makes a single change, the
// started flag; with that flag already set, the next one makes none.
TEST(Raids, WithNoSpotsNoActionsAndNoPendingGroupsOnlyTheStartedFlagChanges) {
  MemoriaJogo mem = image();
  mem.begin();
  EXPECT_EQ(r::advance(mem).value(), 0u);
  ASSERT_EQ(mem.changes().size(), 1u);
  mem.rollback();
  ASSERT_TRUE(mem.set_u8(ov_core::memory_map::kSpotsStarted, 1));
  mem.begin();
  EXPECT_EQ(r::advance(mem).value(), 0u);
  EXPECT_TRUE(mem.changes().empty());
  mem.rollback();
}

// A group can lose its last unit before it gets an objective. It then has to leave the pending
// list, have its in-use byte cleared and be taken off its chain; a head left behind would still
// name a deleted group.
TEST(Raids, APendingGroupWithoutMembersIsDeleted) {
  MemoriaJogo mem = image();
  ASSERT_TRUE(mem.set_u8(ov_core::memory_map::kSpotsStarted, 1));
  const u32 g = r::new_group(mem, r::kMonsters, r::kMonsterKind).value();
  ASSERT_TRUE(mem.set_u32(ov_core::memory_map::kPendingGroups, g));
  ASSERT_TRUE(mem.set_u8(ov_core::memory_map::kPendingCount, 1));
  EXPECT_EQ(r::advance(mem).value(), 0u);
  EXPECT_EQ(mem.u8(ov_core::memory_map::kPendingCount).value(), 0);
  EXPECT_EQ(mem.u8(r::group_record(g) + ov_core::group::kInUse.offset).value(), 0);
  EXPECT_EQ(mem.u32(r::chain_head(r::kMonsters, r::kMonsterKind)).value(), kNone);
}

// When a stored action ends, its units leave the monster count and the last action fills the gap,
// so the table stays without holes. The numbers are set by hand: 10 monsters, 4 of them in action
// 0.
TEST(Raids, AnEmptyHoldingGroupEndsItsActionAndIsDeleted) {
  MemoriaJogo mem = image();
  ASSERT_TRUE(mem.set_u8(ov_core::memory_map::kSpotsStarted, 1));
  const u32 g = r::new_group(mem, r::kMonsters, r::kMonsterKind).value();
  ASSERT_TRUE(mem.set_u32(ov_core::memory_map::kMonsterCount, 10));
  // Action 0 holds a field with 4 units; action 1 (another group) is moved into its place.
  EXPECT_EQ(r::stock_action(mem, r::kHoldField, g, 0x0203, 0).value(), 1u);
  ASSERT_TRUE(mem.set_u32(ov_core::memory_map::kActions + ov_core::raid_action::kUnits.offset, 4));
  ASSERT_TRUE(mem.set_u32(ov_core::memory_map::kActions + ov_core::raid_action::kCountdown.offset, 2));
  // Actions are 16 bytes long, so this is the group of action 1. The number 77 only marks the
  // record, to show later where it has gone.
  ASSERT_TRUE(mem.set_u32(ov_core::memory_map::kActions + 16 + ov_core::raid_action::kGroup.offset, 77));
  ASSERT_TRUE(mem.set_u16(ov_core::memory_map::kActions + 16 + ov_core::raid_action::kCode.offset, r::kAmbush));
  ASSERT_TRUE(mem.set_u32(ov_core::memory_map::kStoredActionCount, 2));
  EXPECT_EQ(r::advance(mem).value(), 0u);  // countdown 2 → 1
  EXPECT_EQ(mem.u32(ov_core::memory_map::kActions + ov_core::raid_action::kCountdown.offset).value(), 1u);
  EXPECT_EQ(r::advance(mem).value(), 0u);  // reaches 0: the group is empty
  // Of two actions one remains, and it is found in slot 0 with group 77. The monster count falls
  // by the 4 units of the ended action, from 10 to 6.
  EXPECT_EQ(mem.u32(ov_core::memory_map::kStoredActionCount).value(), 1u);
  EXPECT_EQ(mem.u32(ov_core::memory_map::kActions + ov_core::raid_action::kGroup.offset).value(), 77u);
  EXPECT_EQ(mem.u32(ov_core::memory_map::kMonsterCount).value(), 6u);
  EXPECT_EQ(mem.u8(r::group_record(g) + ov_core::group::kInUse.offset).value(), 0);
}

// Only spots with period 0 serve as ambush places, here 0 and 2. The rotation word starts at 0 and
// the search begins one further on: it skips spot 1 and gives 2, then goes round to 0, then skips
// 1 again. With no spots at all the answer is 0xFFFF.
TEST(Raids, AmbushSpotsAreOfferedInTurn) {
  MemoriaJogo mem = image();
  ASSERT_TRUE(mem.set_u16(ov_core::memory_map::kSpotCount, 3));
  ASSERT_TRUE(mem.set_u16(spot(0) + ov_core::spot::kCell.offset, 0x0101));
  ASSERT_TRUE(mem.set_u16(spot(1) + ov_core::spot::kCell.offset, 0x0202));
  ASSERT_TRUE(mem.set_u16(spot(1) + ov_core::spot::kPeriod.offset, 50));  // spawns: no ambush
  ASSERT_TRUE(mem.set_u16(spot(2) + ov_core::spot::kCell.offset, 0x0303));
  EXPECT_EQ(r::ambush_cell(mem).value(), 0x0303);  // from spot 1 on
  EXPECT_EQ(r::ambush_cell(mem).value(), 0x0101);
  EXPECT_EQ(r::ambush_cell(mem).value(), 0x0303);
  ASSERT_TRUE(mem.set_u16(ov_core::memory_map::kSpotCount, 0));
  EXPECT_EQ(r::ambush_cell(mem).value(), 0xFFFF);
}

TEST(Raids, StockingStopsWhenTheTableIsFullAndRefusesTheNullGroup) {
  MemoriaJogo mem = image();
  // A count equal to kActionRoom means that no slot is left. The call then returns 0, which is an
  // answer and not an error, and must not write past the table.
  ASSERT_TRUE(mem.set_u32(ov_core::memory_map::kStoredActionCount, r::kActionRoom));
  mem.begin();
  EXPECT_EQ(r::stock_action(mem, r::kHoldField, 1, 0x0505, 0).value(), 0u);
  EXPECT_EQ(
      r::stock_action(mem, r::kHoldField, (0u - ov_core::memory_map::kAiGroups) / ov_core::group::kSize, 0x0505, 0)
          .value(),
      0u);
  EXPECT_TRUE(mem.changes().empty());
  mem.rollback();
}

// Routines can be called by name or by number. Names are compared with their case, so a small "m"
// is enough to be unknown, and a known number given too few arguments fails differently from an
// unknown number.
TEST(Raids, NamesAndRules) {
  MemoriaJogo mem = image();
  EXPECT_EQ(r::call(mem, "AvanceMonstre", {}).value(), 0u);
  EXPECT_EQ(r::call(mem, "Avancemonstre", {}).error(),
            ov_core::EngineError::unported_callee("unknown raid provider", 0x47B283));
  const std::vector<u32> one = {3};
  // The rule answers 1 for a group without members and kNone for one that has some; the travel
  // time test below shows the other answer.
  EXPECT_EQ(r::rule(mem, 0x48232F, one, 4, kNone).value(), 1u);  // group 3 has no member
  EXPECT_EQ(r::rule(mem, 0x48232F, {}, 4, kNone).error(),
            ov_core::EngineError::unported_callee("iaSolver incomplete rule arguments", 0x48232F));
  EXPECT_EQ(r::rule(mem, 0x400000, one, 4, kNone).error(),
            ov_core::EngineError::unported_callee("iaSolver unported rule", 0x400000));
}

// Group routines refuse a player, kind, group or unit that would reach past
// their tables, and a member chain that never ends, at the raid provider.
TEST(Raids, GroupRoutinesRefuseWhatLiesPastTheirTables) {
  constexpr u32 kUnits = 0x2000000;
  struct Case {
    const char* text;
    std::function<ov_core::Result<u32>(MemoriaJogo&)> run;
  };
  // Each bad number is outside its table: kinds stop before kKinds, and the unit table declared
  // below has room for 0 to 799. The case with a group number of 100 is repeated for each routine,
  // because each makes its own check.
  const std::vector<Case> cases = {
      {"iaGroupNew player or kind outside the chains", [](MemoriaJogo& m) { return r::new_group(m, 5, 0); }},
      {"iaGroupNew player or kind outside the chains", [](MemoriaJogo& m) { return r::new_group(m, 0, r::kKinds); }},
      {"iagUnitAddToGroup group outside the table", [](MemoriaJogo& m) { return r::add_unit(m, 100, 1); }},
      {"AI group member outside the unit table", [](MemoriaJogo& m) { return r::add_unit(m, 3, 800); }},
      {"AI group removal outside the table", [](MemoriaJogo& m) { return r::remove_unit(m, 100, 1); }},
      {"iagUnitGetFirstUnitInGroup group outside the table",
       [](MemoriaJogo& m) -> ov_core::Result<u32> {
         // first_unit gives a 16-bit result, so it is unwrapped and widened to fit the common
         // signature; an error inside it is passed on as it is.
         OV_ASSIGN(const ov_core::u16 u, r::first_unit(m, 100));
         return u32{u};
       }},
      {"AI group removal cyclic unit group",
       [](MemoriaJogo& m) {
         // Group 3's chain: unit 1, unit 2, unit 1 again...
         EXPECT_TRUE(m.set_u16(r::group_record(3) + ov_core::group::kFirstMember.offset, 1));
         // Units 1 and 2 point at each other, and unit 7, the one to remove, is not among them.
         // The search would go round for ever if its steps were not limited.
         EXPECT_TRUE(m.set_u16(kUnits + 276 * 1 + ov_core::unit::kNextMember.offset, 2));
         EXPECT_TRUE(m.set_u16(kUnits + 276 * 2 + ov_core::unit::kNextMember.offset, 1));
         return r::remove_unit(m, 3, 7);
       }},
  };
  for (const Case& c : cases) {
    // A fresh image for each case keeps the looping chain of the last one away from the others.
    MemoriaJogo mem = image();
    ASSERT_TRUE(mem.declare(kUnits, ov_core::Bytes(800 * 276, 0)));
    ASSERT_TRUE(mem.declare(ov_core::memory_map::kUnitTablePtr, ov_core::Bytes(4, 0)));
    ASSERT_TRUE(mem.set_u32(ov_core::memory_map::kUnitTablePtr, kUnits));
    const auto result = c.run(mem);
    // This has to stop the test, because the next line reads the error, which a successful result
    // does not hold.
    ASSERT_FALSE(result.has_value()) << c.text;
    EXPECT_EQ(result.error(), ov_core::EngineError::unported_callee(c.text, 0x47B283));
  }
}

// Each player has 16 lists of 272 bytes, 4352 in all, inside a stride of 4420, so the lists of two
// players are not adjacent. In a list, word 0 is a group, word +4 the cell and word +8 a waiting
// task.
constexpr u32 kWarLists = ov_core::memory_map::kWarLists;
u32 war_list(u32 p, u32 k) { return kWarLists + 4420 * p + 272 * k; }

MemoriaJogo war_image() {
  MemoriaJogo mem = image();
  EXPECT_TRUE(mem.declare(0x51BCFC, ov_core::Bytes(4420 * 5, 0)));
  for (u32 p = 0; p < 5; ++p) {
    for (u32 k = 0; k < 16; ++k) {
      // Both words need the empty mark: 0 would be read as group 0 and as cell 0.
      EXPECT_TRUE(mem.set_u32(war_list(p, k), kNone));
      EXPECT_TRUE(mem.set_u32(war_list(p, k) + 4, kNone));
    }
  }
  return mem;
}

// Shorthand for rules that are expected to succeed. The last argument, kNone, stands for no
// calling task; a rule that puts its caller to sleep needs a real one and is called directly.
u32 rule(MemoriaJogo& mem, u32 op, std::vector<u32> args, ov_core::u8 player = 2) {
  return r::rule(mem, op, args, player, kNone).value();
}

// Follows a group through the life of the lists: a list is opened with it, a second is opened away
// from the first, the group changes over to that one, and the list is closed.
TEST(RaidRules, WarListsOpenOutsideTheZonesInUseAttachAndClose) {
  MemoriaJogo mem = war_image();
  const u32 g = r::new_group(mem, 2, 5).value();
  // The 1 only reports success. The list opened is number 0, as the next lines show, and its
  // number is what the group's own record stores.
  EXPECT_EQ(rule(mem, 0x47FEE0, {0x1010, 3, g}), 1u);
  EXPECT_EQ(mem.u32(war_list(2, 0) + 4).value(), 0x1010u);
  EXPECT_EQ(mem.u16(war_list(2, 0) + 12).value(), 3);
  EXPECT_EQ(mem.u32(r::group_record(g) + ov_core::group::kWarList.offset).value(), 0u);
  // A list in use claims the cells around it up to a distance of 3 on both axes. 0x1313 is 3 away
  // on each and is refused, while 0x1314 is 4 away on one axis, which is enough to open a new
  // list.
  EXPECT_EQ(rule(mem, 0x47FEE0, {0x1313, 1, kNone}), kNone);  // inside the zone: x and y off by 3
  EXPECT_EQ(rule(mem, 0x47FEE0, {0x1314, 1, kNone}), 1u);     // y off by 4
  EXPECT_EQ(mem.u32(war_list(2, 1) + 4).value(), 0x1314u);
  // Attaching looks for the list by its cell and writes both sides: the group into the list, and
  // the list number into the group, which changes from 0 to 1.
  EXPECT_EQ(r::attach_to_battle(mem, 2, 0x1314, 7, g).value(), 1u);
  EXPECT_EQ(mem.u32(war_list(2, 1)).value(), g);
  EXPECT_EQ(mem.u32(r::group_record(g) + ov_core::group::kWarList.offset).value(), 1u);
  EXPECT_EQ(r::attach_to_battle(mem, 2, 0x5555, 7, g).value(), kNone);
  EXPECT_EQ(rule(mem, 0x47FF22, {0x1314}), 1u);
  // Closing clears the cell and the group's link but leaves the group word, so the cell is what
  // tells whether a list is in use.
  EXPECT_EQ(mem.u32(war_list(2, 1) + 4).value(), kNone);
  EXPECT_EQ(mem.u32(war_list(2, 1)).value(), g);  // the group word stays
  EXPECT_EQ(mem.u32(r::group_record(g) + ov_core::group::kWarList.offset).value(), kNone);
  // Closing a cell that has no list also answers 1, whereas attaching to such a cell gives kNone.
  EXPECT_EQ(rule(mem, 0x47FF22, {0x5555}), 1u);
  // The lists of other players are their own.
  EXPECT_EQ(mem.u32(war_list(1, 0) + 4).value(), kNone);
}

// A group arrives with its slowest unit, so the time is the distance times 40 divided by the
// lowest speed, byte 152 of the unit record.
TEST(RaidRules, TravelTimeUsesTheSlowestMember) {
  MemoriaJogo mem = war_image();
  EXPECT_TRUE(mem.declare(0x3000000, ov_core::Bytes(276 * 800, 0)));
  ASSERT_TRUE(mem.declare(ov_core::memory_map::kUnitTablePtr, ov_core::Bytes(4, 0)));
  ASSERT_TRUE(mem.set_u32(ov_core::memory_map::kUnitTablePtr, 0x3000000));
  const u32 g = r::new_group(mem, 4, 16).value();
  EXPECT_EQ(rule(mem, 0x482354, {g, 0, 0x0505}), kNone);  // no member
  ASSERT_TRUE(r::add_unit(mem, g, 3));
  ASSERT_TRUE(r::add_unit(mem, g, 4));
  ASSERT_TRUE(mem.set_u8(0x3000000 + 276 * 3 + 152, 8));
  ASSERT_TRUE(mem.set_u8(0x3000000 + 276 * 4 + 152, 4));
  // The cells differ by 2 on one axis and 3 on the other, and the larger counts: 3 × 40 / 4 = 30.
  // The faster unit's speed of 8 would have given 15.
  EXPECT_EQ(rule(mem, 0x482354, {g, 0x0102, 0x0305}), 3u * 40 / 4);
  EXPECT_EQ(rule(mem, 0x48232F, {g}), kNone);
  // The slowest speed is the divisor, so a member with speed 0 has to be refused before the
  // division.
  ASSERT_TRUE(mem.set_u8(0x3000000 + 276 * 4 + 152, 0));
  EXPECT_EQ(r::rule(mem, 0x482354, std::vector<u32>{g, 0, 1}, 4, kNone).error(),
            ov_core::EngineError::unported_callee("I_DetermineTempsTrajet unit speed zero", 0x482427));
}

// The calling task, 9, is written into the war list and into the group, so either can lead back to
// the sleeper. The group is put on list 2 by hand, without opening one.
TEST(RaidRules, WaitingForABattleSleepsTheCallingTask) {
  MemoriaJogo mem = war_image();
  EXPECT_TRUE(mem.declare(0x512320, ov_core::Bytes(96 * 100, 0)));
  const u32 g = r::new_group(mem, 4, 16).value();
  ASSERT_TRUE(mem.set_u32(r::group_record(g) + ov_core::group::kWarList.offset, 2));
  EXPECT_EQ(r::rule(mem, 0x47FF4D, std::vector<u32>{g, 5}, 4, 9).value(), 1u);
  EXPECT_EQ(mem.u32(war_list(4, 2) + 8).value(), 9u);
  EXPECT_EQ(mem.u32(r::group_record(g) + ov_core::group::kTask.offset).value(), 9u);
  EXPECT_EQ(mem.u8(ov_core::memory_map::kTasks + 96 * 9 + 94).value(), 1);
  // The rule's second argument, 5, is kept in the task record beside the wait mark in byte 94.
  EXPECT_EQ(mem.u32(ov_core::memory_map::kTasks + 96 * 9 + 20).value(), 5u);
  // A group without a war list is refused rather than writing before the lists.
  ASSERT_TRUE(mem.set_u32(r::group_record(g) + ov_core::group::kWarList.offset, kNone));
  EXPECT_FALSE(r::rule(mem, 0x47FF4D, std::vector<u32>{g, 5}, 4, 9));
}

}  // namespace

namespace {

// An ended action normally sends its group back to the pending list, which has 16 places. With 3
// pending, the group goes into slot 3 and the count becomes 4; with 16 it is not queued, and
// nothing may be written behind the last slot.
TEST(RaidRules, EndingAnActionRequeuesItsGroupUnlessSixteenArePending) {
  struct Case {
    u32 pending;
    u32 queued;
  };
  for (const Case c : {Case{3, 4}, Case{16, 16}}) {
    MemoriaJogo mem = image();
    ASSERT_TRUE(mem.set_u8(ov_core::memory_map::kPendingCount, static_cast<ov_core::u8>(c.pending)));
    ASSERT_TRUE(mem.set_u32(ov_core::memory_map::kMonsterCount, 9));
    ASSERT_TRUE(mem.set_u32(ov_core::memory_map::kStoredActionCount, 1));
    ASSERT_TRUE(mem.set_u32(ov_core::memory_map::kActions + ov_core::raid_action::kGroup.offset, 12));
    ASSERT_TRUE(mem.set_u32(ov_core::memory_map::kActions + ov_core::raid_action::kUnits.offset, 5));
    // The arguments are the flag and the group: 1 keeps the action's 5 units in the monster count,
    // and 12 is the group whose action ends.
    EXPECT_EQ(r::rule(mem, 0x47B6DB, std::vector<u32>{1, 12}, 4, kNone).value(), 1u);
    EXPECT_EQ(mem.u8(ov_core::memory_map::kPendingCount).value(), c.queued);
    if (c.queued > c.pending) {
      EXPECT_EQ(mem.u32(ov_core::memory_map::kPendingGroups + 4 * c.pending).value(), 12u);
    }
    EXPECT_EQ(mem.u32(ov_core::memory_map::kStoredActionCount).value(), 0u);  // removed either way
    EXPECT_EQ(mem.u32(ov_core::memory_map::kMonsterCount).value(), 9u);       // flag 1 keeps the units counted
  }
}

}  // namespace

// A unit record that would reach past 2^32 is refused, never wrapped round to
// the bottom of the memory.
TEST(Raids, AGroupMemberPastTheAddressSpaceIsRefused) {
  MemoriaJogo mem;
  ASSERT_TRUE(mem.declare(ov_core::memory_map::kUnitTablePtr, ov_core::Bytes(4, 0)));
  // The table is placed so that unit 1 gets exactly the last allowed address and unit 2 would lie
  // 276 bytes beyond it. No unit memory is declared, since only the address is worked out and no
  // record is read.
  ASSERT_TRUE(mem.set_u32(ov_core::memory_map::kUnitTablePtr, ov_core::memory_map::kLastUnitAddress - 276));
  EXPECT_EQ(*r::unit_record(mem, 1), ov_core::memory_map::kLastUnitAddress);
  EXPECT_EQ(r::unit_record(mem, 2).error(), ov_core::EngineError::address_overflow());
}

}  // namespace raids_test
