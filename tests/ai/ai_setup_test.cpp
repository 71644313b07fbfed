/*
 * Builds small game images by hand, runs the AI set-up and group routines on them and reads the
 * resulting words back. image() supplies the player records, research caps and seed; the plant
 * helpers add units and structures, which must be in place before ai::reset sorts them into
 * groups. The IaReset tests go through that one entry point, while the AiGroups tests call the
 * group routines directly and so set the cursor and chain heads they rely on themselves. Inputs
 * that would make a walk or draw run forever are expected to come back as errors.
 */
#include "ai/ai_setup.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "ai/raids.hpp"
#include "common/session_addresses.hpp"
#include "state/ai_player_records.hpp"
#include "state/group_record.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/war_list_record.hpp"
#include "support/map_fixture.hpp"

namespace ai_setup_test {

namespace {

using ov_core::Bytes;
using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
using namespace ov_test::map;
namespace ai = ov_core::ai_setup;
namespace raid = ov_core::raids;

// Byte 1 of each record is the player type: 1 human, 2 computer. image() types the first four and
// leaves the fifth at 0.
constexpr u32 kRecords = 0x3000000;  // five 20-byte player records
constexpr u32 kNone = 0xFFFFFFFF;

// The address helpers spell out base and stride as numbers, so an expectation fails if the
// engine's records move or change size.
u32 status(u32 p) { return 0x51A98C + 16 * p; }
u32 build(u32 p) { return 0x51B84C + 124 * p; }
u32 war(u32 p) { return 0x51BCFC + 4420 * p; }
// Each player has 96 bytes of chain heads, one word per group kind: kind 16 of player 4 lies 4 *
// 96 + 64 = 448 bytes past the base.
u32 head(u32 p, u32 kind) { return 0x51B664 + 96 * p + 4 * kind; }
u32 group(u32 g) { return 0x51A9E0 + 32 * g; }
u32 field(u32 unit, u32 offset) { return unit_record(unit) + offset; }

// Players 0 to 3 human unless listed; research branches with last level 5.
MemoriaJogo image(std::initializer_list<u32> computers, u8 mission = 7) {
  // The record block is declared before the pointer to it is stored, because reset reaches the
  // player types through that pointer.
  MemoriaJogo m = game_image();
  EXPECT_TRUE(m.declare(kRecords, Bytes(100, 0)));
  put32(m, ov_common::session_addresses::kPlayerRecords, kRecords);
  for (u32 p = 0; p < 4; ++p) put8(m, kRecords + 20 * p + 1, 1);
  for (const u32 p : computers) put8(m, kRecords + 20 * p + 1, 2);
  for (u32 k = 0; k < 4; ++k) put8(m, ov_core::memory_map::kResearchCaps + k, 5);
  put8(m, ov_common::session_addresses::kStageNumber, mission);
  put32(m, ov_core::memory_map::kAiSeed, 1);
  return m;
}

// Leaves the unit in no group: the word at 268 is its group, and the link at 264 is written only
// when a group takes it in.
void plant_unit(MemoriaJogo& m, u32 index, u32 owner, u32 type, u32 state) {
  put8(m, field(index, 0), owner);
  put8(m, field(index, 1), type);
  put8(m, field(index, 2), state);
  put32(m, field(index, 268), kNone);
}

void plant_structure_of(MemoriaJogo& m, u32 index, u32 owner, u32 type) {
  put8(m, structure_record(index) + ov_core::structure::kStatus.offset, 1);
  put8(m, structure_record(index) + ov_core::structure::kOwner.offset, owner);
  put8(m, structure_record(index) + ov_core::structure::kType.offset, type);
}

// Follows the links at 264 from the group's first member to the 0xFFFF end mark. The limit of 900
// ends the walk on a chain that loops.
std::vector<u16> members(const MemoriaJogo& m, u32 g) {
  std::vector<u16> out;
  for (u16 u = get16(m, group(g) + ov_core::group::kFirstMember.offset); u != 0xFFFF && out.size() < 900;
       u = get16(m, field(u, 264)))
    out.push_back(u);
  return out;
}

// A seed whose next AI draw is `value` modulo `modulo`.
u32 seed_for(u32 value, u32 modulo) {
  // Each trial stores its seed afresh because a draw overwrites it. For value 7 modulo 20 the
  // first trial already fits: seed 1 draws 16807, and 16807 mod 20 is 7. A value not below the
  // modulo would never be found.
  MemoriaJogo scratch = game_image();
  for (u32 seed = 1;; ++seed) {
    put32(scratch, ov_core::memory_map::kAiSeed, seed);
    if (*ai::random(scratch) % modulo == value) return seed;
  }
}

TEST(AiRandom, IsTheMinimalStandardStepOnTheAiSeed) {
  MemoriaJogo m = game_image();
  // The step is seed * 16807 mod 0x7FFFFFFF. 127773 is the modulus divided by 16807 with remainder
  // 2836, so its product falls exactly 2836 short of the modulus; the largest seed, 0x7FFFFFFE,
  // acts as -1 and gives 2147483647 - 16807 = 2147466840.
  for (const auto& [seed, next] :
       {std::pair<u32, u32>{1, 16807}, {127773, 0x7FFFFFFFu - 2836}, {0x7FFFFFFE, 2147466840u}}) {
    put32(m, ov_core::memory_map::kAiSeed, seed);
    EXPECT_EQ(*ai::random(m), next) << seed;
    EXPECT_EQ(get32(m, ov_core::memory_map::kAiSeed), next);
  }
}

TEST(IaReset, ComputerPlayerWithStructuresButNoLivingUnitStartsEliminated) {
  MemoriaJogo m = image({1, 2});
  plant_structure_of(m, 4, 2, 3);
  // A unit in state 4 does not count as living, so player 2 has one structure and no unit to play
  // with.
  plant_unit(m, 0, 2, 1, 4);  // dying
  plant_unit(m, 1, 1, 1, 7);
  put8(m, status(2) + ov_core::ai_status::kCityBuild.offset, 7);  // the other flags of an eliminated player stay
  put8(m, status(2) + ov_core::ai_status::kIdle.offset, 3);
  // These two globals are the sources of player 1's city period (25) and reserve factor (10)
  // checked below.
  put32(m, 0x498C10, 25);
  put32(m, 0x498CC4, 10);
  // The second reset is evaluated only if the first one failed, to print its error; a passing run
  // resets the image once.
  ASSERT_TRUE(ai::reset(m)) << ai::reset(m).error().display();
  EXPECT_EQ(get8(m, status(2) + ov_core::ai_status::kEliminated.offset), 1);
  EXPECT_EQ(get8(m, status(2) + ov_core::ai_status::kCityBuild.offset), 7);
  EXPECT_EQ(get8(m, status(2) + ov_core::ai_status::kIdle.offset), 3);
  // Its structures are still counted.
  EXPECT_EQ(get16(m, build(2) + 2 * 3), 1);
  EXPECT_EQ(get32(m, build(2) + ov_core::ai_build::kTotalBuilt.offset), 1u);
  // Player 1 has a living unit: survival phase.
  EXPECT_EQ(get8(m, status(1) + ov_core::ai_status::kEliminated.offset), 0);
  EXPECT_EQ(get8(m, status(1) + ov_core::ai_status::kCityBuild.offset), 1);
  EXPECT_EQ(get32(m, build(1) + ov_core::ai_build::kCityPeriod.offset), 25u);
  EXPECT_EQ(get32(m, war(1) + ov_core::ai_war::kReserveFactor.offset), 10u);
  // Human players are left alone.
  EXPECT_EQ(get8(m, status(0) + ov_core::ai_status::kThresholds.entry<0>().offset), 0);
}

TEST(IaReset, ResearchThresholdsFavourTheBranchOfThePlayer) {
  struct Case {
    u32 player;
    u8 expected[4];
  };
  // With s mod 20 = 7: big 37, small 21.
  const Case cases[] = {{3, {37, 58, 79, 100}}, {1, {21, 58, 79, 100}}};
  // The thresholds are running sums that end at 100: one branch gets 37 and the other three 21
  // each. Player 3 has the big share first (37, 58, 79, 100), player 1 has it second (21, 21 + 37
  // = 58, 79, 100).
  for (const Case& c : cases) {
    MemoriaJogo m = image({c.player});
    plant_unit(m, 0, c.player, 1, 7);
    // Fixes only the first draw, the one that sizes the shares; this relies on reset drawing
    // nothing from the AI seed before it.
    put32(m, ov_core::memory_map::kAiSeed, seed_for(7, 20));
    ASSERT_TRUE(ai::reset(m));
    for (u32 k = 0; k < 4; ++k)
      EXPECT_EQ(get8(m, status(c.player) + ov_core::ai_status::kThresholds.entry<0>().offset + k), c.expected[k])
          << c.player << " " << k;
    // The branch comes from the draw against the thresholds, so only its range 0 to 3 is checked.
    EXPECT_LT(get8(m, ov_core::memory_map::kResearch + 16 * c.player + 4), 4);
  }
}

TEST(IaReset, ResearchBranchChoice) {
  struct Case {
    const char* what;
    u8 levels[4];
    u8 mission;
    u8 idle;
    u8 expected;
  };
  // A branch is open while its level is below the cap of 5 set by image(); a closed one gets
  // threshold 255.
  const Case cases[] = {
      // A draw above the last open threshold finds no branch; an idle byte of
      // 255 then sends it to the first open branch.
      {"only branch 2 open", {5, 5, 0, 5}, 7, 255, 2},
      {"only branch 3 open from mission 7", {5, 5, 5, 0}, 7, 0, 3},
      // Legacy: with every branch complete the draw finds no branch (4); the
      // byte after the thresholds, the idle counter, decides whether 4 stands.
      {"all complete, idle byte 255", {5, 5, 5, 5}, 7, 255, 255},
      {"all complete, idle byte 0 (legacy branch 4)", {5, 5, 5, 5}, 7, 0, 4},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = image({0}, c.mission);
    plant_unit(m, 0, 0, 1, 7);
    for (u32 k = 0; k < 4; ++k) put8(m, ov_core::memory_map::kResearch + k, c.levels[k]);
    put8(m, status(0) + ov_core::ai_status::kIdle.offset, c.idle);
    ASSERT_TRUE(ai::reset(m)) << c.what;
    EXPECT_EQ(get8(m, ov_core::memory_map::kResearch + 4), c.expected) << c.what;
    for (u32 k = 0; k < 4; ++k) {
      if (c.levels[k] >= 5) {
        EXPECT_EQ(get8(m, status(0) + ov_core::ai_status::kThresholds.entry<0>().offset + k), 255)
            << c.what << " " << k;
      }
    }
  }
  // Before mission 7, a player whose only open branch is 3 never gets one.
  MemoriaJogo m = image({0}, 6);
  plant_unit(m, 0, 0, 1, 7);
  for (u32 k = 0; k < 3; ++k) put8(m, ov_core::memory_map::kResearch + k, 5);
  // No draw could ever settle on a branch here, so reset must return an error instead of drawing
  // again and again.
  EXPECT_EQ(ai::reset(m).error(), EngineError::unported_callee("IaReset research branch nontermination", 0x47F44C));
  // Thresholds that are all closed leave the branch as it was, without a draw.
  MemoriaJogo closed = image({0});
  plant_unit(closed, 0, 0, 1, 7);
  // Sets all four threshold bytes to 255 at once. No research level is raised in this image, so it
  // is the stored thresholds, not the levels, that keep branch 2.
  put32(closed, status(0) + ov_core::ai_status::kThresholdWord.offset, 0xFFFFFFFF);
  put8(closed, ov_core::memory_map::kResearch + 4, 2);
  ASSERT_TRUE(ai::reset(closed));
  EXPECT_EQ(get8(closed, ov_core::memory_map::kResearch + 4), 2);
}

TEST(IaReset, TaskListsAndTheGroupPoolAreRebuilt) {
  MemoriaJogo m = image({});
  // A leftover in-use mark, so that the check on group 50 below proves the pool was cleared and
  // not merely found empty.
  put8(m, group(50) + ov_core::group::kInUse.offset, 1);
  ASSERT_TRUE(ai::reset(m));
  EXPECT_EQ(get32(m, ov_core::memory_map::kFreeTasks), 0u);
  // These words describe the task table: 100 records of 96 bytes and its start. The free list then
  // runs from task 0 through each next index to task 99, which ends it.
  EXPECT_EQ(get32(m, 0x5148A4), 100u);
  EXPECT_EQ(get32(m, 0x5148A8), 96u);
  EXPECT_EQ(get32(m, 0x5148AC), 0x512320u);
  for (u32 c = 0; c < 5; ++c) EXPECT_EQ(get32(m, ov_core::memory_map::kSolverContexts + 16 * c), kNone);
  EXPECT_EQ(get32(m, ov_core::memory_map::kTasks + 96 * 98), 99u);
  EXPECT_EQ(get32(m, ov_core::memory_map::kTasks + 96 * 99), kNone);
  EXPECT_EQ(get8(m, group(50) + ov_core::group::kInUse.offset), 0);
  EXPECT_EQ(get16(m, group(50) + ov_core::group::kCapacity.offset), 0x7FFF);
  // The monsters' base group and its chain head (no monsters: deleted again).
  EXPECT_EQ(get8(m, group(0) + ov_core::group::kInUse.offset), 0);
  EXPECT_EQ(get32(m, head(4, 16)), kNone);
  EXPECT_EQ(get32(m, ov_core::memory_map::kRaidWord17C), 3u);
}

// Type 9 is the colonist. Reset first puts a player's units in the base group, then moves the
// colonists out according to their state.
TEST(IaReset, ColonistsLeaveTheBaseGroupByTheirState) {
  MemoriaJogo m = image({0});
  plant_unit(m, 0, 0, 9, 14);  // off the map: colonist group
  plant_unit(m, 1, 0, 9, 7);   // idle: fallback group
  plant_unit(m, 2, 0, 9, 2);   // moving: no group
  plant_unit(m, 3, 0, 1, 7);
  plant_unit(m, 4, 1, 1, 7);  // another player's
  ASSERT_TRUE(ai::reset(m));
  // The base group is the head of the player's kind 0 chain.
  const u32 base = get32(m, head(0, 0));
  EXPECT_EQ(members(m, base), std::vector<u16>{3});
  EXPECT_EQ(members(m, get32(m, build(0) + ov_core::ai_build::kColonistGroup.offset)), std::vector<u16>{0});
  EXPECT_EQ(members(m, get32(m, build(0) + ov_core::ai_build::kFallbackGroup.offset)), std::vector<u16>{1});
  EXPECT_EQ(get32(m, build(0) + ov_core::ai_build::kWaiting.offset), kNone);
  // Legacy: the unit sent to no group keeps the base group as its group word.
  EXPECT_EQ(get32(m, field(2, 268)), base);
  // Resource set-up: groups of kinds 7 and 3, free cave slots.
  EXPECT_NE(get32(m, head(0, 7)), kNone);
  EXPECT_NE(get32(m, head(0, 3)), kNone);
  EXPECT_EQ(get16(m, ov_core::memory_map::kAiResources + 140), 0xFFFF);
}

TEST(IaReset, ReserveGroupFillsUpToTheReserveStrength) {
  MemoriaJogo m = image({0});
  put32(m, ov_core::memory_map::kKindMasks + 4 * 2, 1u << 9);  // unit type 2 fights
  put32(m, ov_core::memory_map::kStrengths + 4 * 2, 50);
  // The reserve is to reach factor times structures: 10 * 12 = 120. With units of strength 50,
  // three are moved (150) and two of the five stay in the base group.
  put32(m, 0x498CC4, 10);
  for (u32 i = 0; i < 12; ++i) plant_structure_of(m, i, 0, 1);
  for (u32 i = 0; i < 5; ++i) plant_unit(m, i, 0, 2, 7);
  ASSERT_TRUE(ai::reset(m));
  // 50, 100, 150: the unit that reaches 120 is moved too.
  EXPECT_EQ(members(m, get32(m, war(0) + ov_core::ai_war::kReserveGroup.offset)).size(), 3u);
  EXPECT_EQ(members(m, get32(m, head(0, 0))).size(), 2u);
  EXPECT_EQ(get32(m, war(0) + ov_core::ai_war::kBuildSlots.entry<0>().offset), 255u);
  EXPECT_EQ(get32(m, war(0) + ov_core::ai_war::kListsOffset + ov_core::war_list::kSize * 15 +
                         ov_core::war_list::kCentre.offset),
            kNone);
}

TEST(IaReset, MonsterRaidsAreTakenFromTheBaseGroupLargestOrderFirst) {
  MemoriaJogo m = image({});
  // Raids 0, 1, 2 with order bytes 5, 9, 9; each asks one monster of type 20 + r.
  const u8 order[3] = {5, 9, 9};
  // A raid's record is 26 bytes, one wanted count per monster type, so byte 20 + r asks for type
  // 20 + r.
  for (u32 r = 0; r < 3; ++r) {
    put8(m, ov_core::memory_map::kGroupTotals + r, order[r]);
    put8(m, ov_core::memory_map::kRaids + 26 * r + 20 + r, 1);
  }
  for (u32 i = 0; i < 3; ++i) plant_unit(m, i, 4, 20 + i, 7);
  // No raid asks for type 23, so this monster is what remains in the base group and forms the
  // fourth pending entry.
  plant_unit(m, 3, 4, 23, 7);
  ASSERT_TRUE(ai::reset(m)) << ai::reset(m).error().display();
  EXPECT_EQ(get32(m, ov_core::memory_map::kMonsterCount), 4u);
  // Raid 1, then raid 2, then raid 0 (each short on its second round), then the base group.
  ASSERT_EQ(get8(m, ov_core::memory_map::kPendingCount), 4);
  // Order 9 comes before 5, and the tie between raids 1 and 2 goes to the lower index: types 21,
  // 22, then 20.
  const u32 expected_types[3] = {21, 22, 20};
  for (u32 k = 0; k < 3; ++k) {
    const std::vector<u16> units = members(m, get32(m, ov_core::memory_map::kPendingGroups + 4 * k));
    ASSERT_EQ(units.size(), 1u) << k;
    EXPECT_EQ(get8(m, field(units[0], 1)), expected_types[k]) << k;
  }
  EXPECT_EQ(members(m, get32(m, ov_core::memory_map::kPendingGroups + 12)), std::vector<u16>{3});
  EXPECT_EQ(get32(m, ov_core::memory_map::kRaidWord180), 0xFFFFu);
}

// Raid 0 asks for a type 20 monster that is present, yet in this mission no group is split off:
// one pending entry holds both monsters, and the word that is 3 in mission 7 is 0.
TEST(IaReset, MissionTwentyThreeRegistersTheWholeMonsterBaseGroup) {
  MemoriaJogo m = image({}, 23);
  put8(m, ov_core::memory_map::kGroupTotals, 1);
  put8(m, ov_core::memory_map::kRaids + 20, 1);
  plant_unit(m, 0, 4, 20, 7);
  plant_unit(m, 1, 4, 22, 7);
  ASSERT_TRUE(ai::reset(m));
  ASSERT_EQ(get8(m, ov_core::memory_map::kPendingCount), 1);
  EXPECT_EQ(members(m, get32(m, ov_core::memory_map::kPendingGroups)).size(), 2u);
  EXPECT_EQ(get32(m, ov_core::memory_map::kRaidWord17C), 0u);
}

// The raid has an order byte but all its wanted counts are 0, so no round of taking monsters could
// ever come up short and end it.
TEST(IaReset, RaidThatAsksForNoMonsterWouldLoopForever) {
  MemoriaJogo m = image({});
  put8(m, ov_core::memory_map::kGroupTotals, 1);
  plant_unit(m, 0, 4, 20, 7);
  EXPECT_EQ(ai::reset(m).error(), EngineError::unported_callee("InitMissionMonstre empty group loop", 0x47B1F4));
}

TEST(AiGroups, RemoveAndFindWalkTheMemberChain) {
  MemoriaJogo m = image({});
  put32(m, ov_core::memory_map::kAiGroupCursor, 0);
  const u32 g = *raid::new_group(m, 0, 5);
  for (u32 i = 0; i < 3; ++i) {
    plant_unit(m, i, 0, 1 + i, 7);
    ASSERT_TRUE(raid::add_unit(m, g, i));
  }
  // Units join at the head, so the chain reads 2, 1, 0 with types 3, 2, 1; type 2 is therefore
  // unit 1.
  EXPECT_EQ(*ai::find(m, g, 2, ai::Match::kType), 1);
  EXPECT_EQ(*ai::find(m, g, 9, ai::Match::kType), 0xFFFF);
  EXPECT_EQ(*ai::find(m, kNone, 2, ai::Match::kType), 0xFFFF);
  // A unit that is not a member changes nothing.
  const MemoriaJogo before = m;
  ASSERT_TRUE(ai::remove(m, g, 7));
  EXPECT_EQ(m, before);
  ASSERT_TRUE(ai::remove(m, g, 1));
  EXPECT_EQ(members(m, g), (std::vector<u16>{2, 0}));
  EXPECT_EQ(get16(m, group(g) + ov_core::group::kMembers.offset), 2);
  EXPECT_EQ(get32(m, field(1, 268)), g);  // the unit's own words stay
  // A cyclic chain is refused instead of walked forever; so is a member past the unit table.
  put16(m, field(0, 264), 2);
  EXPECT_EQ(ai::find(m, g, 9, ai::Match::kType).error(),
            EngineError::unported_callee("IaReset cyclic unit group", 0x483416));
  EXPECT_EQ(ai::remove(m, g, 9).error(), EngineError::unported_callee("IaReset cyclic unit group", 0x4832B1));
  // 0xFFFE is not the end mark, so a walk would take it for a member and read beyond the unit
  // table.
  put16(m, group(g) + ov_core::group::kFirstMember.offset, 0xFFFE);
  EXPECT_FALSE(ai::find(m, g, 9, ai::Match::kType));
  EXPECT_EQ(ai::remove(m, 100, 1).error(), EngineError::unported_callee("IaReset group outside the table", 0x4832B1));
}

TEST(AiGroups, NewGroupSearchesFromTheCursorAndDoesNotWrap) {
  MemoriaJogo m = image({});
  // Slots 5 to 7 are taken, so the search from 5 yields 8, while the cursor moves on by just one,
  // to 6.
  put32(m, ov_core::memory_map::kAiGroupCursor, 5);
  for (u32 s = 5; s <= 7; ++s) put8(m, group(s) + ov_core::group::kInUse.offset, 1);
  put32(m, head(2, 4), 33);
  put8(m, ov_core::memory_map::kDefaultBehaviours + 16, 6);
  EXPECT_EQ(*raid::new_group(m, 2, 4), 8u);
  EXPECT_EQ(get32(m, ov_core::memory_map::kAiGroupCursor), 6u);
  EXPECT_EQ(get32(m, head(2, 4)), 8u);
  // The first word of a group record links to the next group: the former head 33 now follows group
  // 8.
  EXPECT_EQ(get32(m, group(8)), 33u);
  EXPECT_EQ(get8(m, group(8) + ov_core::group::kBehaviour.offset), 6);
  put32(m, ov_core::memory_map::kAiGroupCursor, 99);
  EXPECT_EQ(*raid::new_group(m, 2, 4), 99u);
  EXPECT_EQ(get32(m, ov_core::memory_map::kAiGroupCursor), 0u);
  // Slot 99 is now in use, so a search from there finds nothing even though slots below are free,
  // and the image must stay untouched.
  put32(m, ov_core::memory_map::kAiGroupCursor, 99);
  const MemoriaJogo full = m;
  EXPECT_EQ(*raid::new_group(m, 2, 4), kNone);
  EXPECT_EQ(m, full);
  // Player or kind outside the chains; a unit past the table.
  EXPECT_FALSE(raid::new_group(m, 5, 0));
  EXPECT_FALSE(raid::new_group(m, 0, 20));
  EXPECT_FALSE(raid::add_unit(m, 8, 0xFFFF));
  EXPECT_FALSE(raid::add_unit(m, 100, 1));
}

TEST(AiGroups, DeleteAllGroupsMovesEveryMemberToTheBaseGroup) {
  MemoriaJogo m = image({});
  put32(m, ov_core::memory_map::kAiGroupCursor, 0);
  // A head left at 0 would name group 0 as the next in the chain, so the heads are emptied before
  // groups are made.
  for (u32 k = 0; k <= 20; ++k) put32(m, head(1, k), kNone);
  const u32 base = *raid::new_group(m, 1, 0);
  const u32 a = *raid::new_group(m, 1, 3);
  const u32 b = *raid::new_group(m, 1, 19);
  plant_unit(m, 0, 1, 1, 7);
  plant_unit(m, 1, 1, 1, 7);
  plant_unit(m, 2, 1, 1, 7);
  ASSERT_TRUE(raid::add_unit(m, base, 0));
  ASSERT_TRUE(raid::add_unit(m, a, 1));
  ASSERT_TRUE(raid::add_unit(m, b, 2));
  ASSERT_TRUE(ai::delete_all_groups(m, 1));
  // Unit 1 of the kind 3 group is moved first and unit 2 of the kind 19 group after it, each to
  // the head.
  EXPECT_EQ(members(m, base), (std::vector<u16>{2, 1, 0}));
  EXPECT_EQ(get32(m, field(2, 268)), base);
  EXPECT_EQ(get32(m, head(1, 3)), kNone);
  EXPECT_EQ(get32(m, head(1, 19)), kNone);
  EXPECT_EQ(get8(m, group(a) + ov_core::group::kInUse.offset), 0);
  // Groups a and b are slots 1 and 2; the cursor goes back to the lowest freed slot, not the last
  // one freed.
  EXPECT_EQ(get32(m, ov_core::memory_map::kAiGroupCursor), a);
  // A head that is not on its own kind's chain cannot be unlinked.
  put32(m, head(1, 5), a);
  EXPECT_EQ(ai::delete_all_groups(m, 1).error(),
            EngineError::unported_callee("iagUnitDeleteAllGroups list head not unlinked", 0x483EBA));
}

TEST(AiGroups, PendingRaidListHoldsSixteenGroups) {
  MemoriaJogo m = image({});
  for (u32 k = 0; k < 16; ++k) ASSERT_TRUE(ai::register_raid(m, k));
  // Set after the list is full, this marker shows that the refused seventeenth group leaves the
  // monster count alone.
  put32(m, ov_core::memory_map::kMonsterCount, 77);
  EXPECT_EQ(ai::register_raid(m, 16).error(),
            EngineError::unported_callee("InitMissionMonstre pending raid list full", 0x47B1F4));
  EXPECT_EQ(get32(m, ov_core::memory_map::kMonsterCount), 77u);
}

}  // namespace

}  // namespace ai_setup_test
