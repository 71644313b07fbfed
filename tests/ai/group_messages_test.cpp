/*
 * Plays scenes of a computer player's units through the message, battle, hunger and recruitment
 * code and checks the records afterwards. The message scenes share a path: a unit leads to its
 * group, the group to its activity's message table and its waiting task, and a matching entry
 * wakes that task, with further effects such as a city message or a change of group. Battles are
 * followed through war lists and posted tasks, hunger through the unit's own words, and
 * recruitment through group chains. Each scene starts from a new ai_world(), so nothing carries
 * over between them.
 */
#include "ai/group_messages.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "ai/group_behaviour.hpp"
#include "ai/recruit_messages.hpp"
#include "ai/rule_operations_groups.hpp"
#include "state/ai_task_record.hpp"
#include "state/group_record.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "war_fixture.hpp"

namespace group_messages_test {

namespace {

using namespace ov_test::war;
namespace gm = ov_core::group_messages;
namespace behaviour = ov_core::group_behaviour;
using ov_core::EngineError;

constexpr u32 kTables = 0x3800000;  // the message table of activity 2
constexpr u32 kActivity = 2;
constexpr u16 kUnit = 10;
constexpr u8 kType = 3;
constexpr u8 kState = 7;
constexpr u8 kWatched = 2;  // the unit's byte +137

// Gives the address of a field inside the group's record, not the field's value.
u32 group(u32 g, u32 offset) { return raid::group_record(g) + offset; }

// Unit 10 of computer player 1 (type 3, state 7, byte +137 at 2) in group 6
// of activity 2, whose task 0 waits for the messages `awaited`.
struct Scene {
  MemoriaJogo m;
  u32 g = 0;
  u32 task = 0;
};
Scene scene(u32 awaited) {
  Scene s{ai_world()};
  MemoriaJogo& m = s.m;
  // Room for eight 12-byte entries, or seven and the end marker. Until table() is called, the 255
  // written at the start makes the table an empty one.
  EXPECT_TRUE(m.declare(kTables, ov_core::Bytes(12 * 8, 0)));
  sd(m, mm::kMessageTables + 4 * kActivity, kTables);
  sb(m, kTables, 255);
  s.g = raid::new_group(m, 1, 3).value();
  soldier(m, kUnit, 1, kType, cell(10, 10), kState);
  sb(m, unit(kUnit) + 137, kWatched);
  EXPECT_TRUE(raid::add_unit(m, s.g, kUnit));
  sw(m, group(s.g, ov_core::group::kActivity.offset), kActivity);
  sd(m, group(s.g, ov_core::group::kMessages.offset), awaited);
  // The task has to be posted before the next line, because its index is what links the group to
  // it. It also stays in player 1's posted list, so later checks of that list must allow for it.
  s.task = tasks::post(m, std::array<u32, 8>{1, 5, 0, 0, 0, 0, 0, 0}).value();
  sd(m, group(s.g, ov_core::group::kTask.offset), s.task);
  return s;
}

// Says where in the unit record a value is read: how many bytes, and at which offset. The default
// size of 0 means that the entry has no such operand.
struct Operand {
  u8 size = 0;
  u16 offset = 0;
};
// One table row, with defaults that match the unit of scene(), so a case names just what differs.
// A watched value of 255 accepts whatever the unit holds at +137, while another value must equal
// it.
struct Entry {
  u8 type = kType, state = kState, watched = 255, letter = 0, message = 0;
  Operand wake{};
  u8 city = 0;
  Operand structure{};
};
// Writes the rows byte by byte in their 12-byte layout, the two operand offsets being words at +6
// and +10. The 255 goes where the next row's type would be and ends the table, so the rows must
// leave room for it within the declared 96 bytes.
void table(MemoriaJogo& m, std::vector<Entry> entries) {
  u32 at = kTables;
  for (const Entry& e : entries) {
    sb(m, at + 0, e.type);
    sb(m, at + 1, e.state);
    sb(m, at + 2, e.watched);
    sb(m, at + 3, e.letter);
    sb(m, at + 4, e.message);
    sb(m, at + 5, e.wake.size);
    sw(m, at + 6, e.wake.offset);
    sb(m, at + 8, e.city);
    sb(m, at + 9, e.structure.size);
    sw(m, at + 10, e.structure.offset);
    at += 12;
  }
  sb(m, at, 255);
}

bool woken(const MemoriaJogo& m, u32 t) { return b(m, task_word(t, ov_core::ai_task::kWoken.offset)) != 0; }
u32 result(const MemoriaJogo& m, u32 t) { return d(m, task_word(t, ov_core::ai_task::kResult.offset)); }

// --- The unit message test --------------------------------------------------------------------------

TEST(UnitMessageTest, OnlyAGroupThatAwaitsMessagesIsTested) {
  // Two ways of having nothing to wait for: an empty message mask with a valid activity, and bit 3
  // set with the activity at 0xFFFF. The row would match in both, so an empty change list shows
  // that the group was turned away first.
  for (const u32 awaited : {0u, 1u << 3}) {
    Scene s = scene(awaited);
    table(s.m, {{.message = 3}});
    if (awaited != 0) sw(s.m, group(s.g, ov_core::group::kActivity.offset), 0xFFFF);
    s.m.begin();
    ASSERT_TRUE(gm::continue_descriptor_with_city(s.m, kUnit));
    EXPECT_TRUE(s.m.changes().empty());
    s.m.rollback();
  }
}

TEST(UnitMessageTest, TheTaskGetsTheLastWakeOperandWhenItsMessageMatched) {
  struct Case {
    const char* what;
    u32 awaited;
    std::vector<Entry> entries;
    u32 value;
  };
  // The word at +124 holds the unit's cell, (10, 10) here, and the byte at +137 holds kWatched, so
  // the result tells which operand was used.
  const Operand cell_word{2, 124};
  const Operand watched_byte{1, 137};
  // A match on an awaited message gives the task the last operand found among all matching rows,
  // or 1 if there was none. In the second case message 3 supplies the value 2, the row for state 9
  // is ignored, message 5 replaces the 2 with the cell, and message 6 matches without an operand
  // and leaves the cell standing. Message 36 falls on bit 4, since 36 - 32 = 4.
  const Case cases[] = {
      {"no operand", 1u << 5, {{.message = 5}}, 1},
      {"the last operand among the matches",
       1u << 5,
       {{.message = 3, .wake = watched_byte},
        {.state = 9, .message = 5, .wake = {4, 8}},  // another state: no match
        {.message = 5, .wake = cell_word},
        {.watched = kWatched, .message = 6}},
       cell(10, 10)},
      {"a match that is not awaited", 1u << 5, {{.message = 3, .wake = cell_word}}, kNone},
      {"the watched byte must agree",
       1u << 5,
       {{.watched = 1, .message = 3}, {.message = 5, .wake = watched_byte}},
       kWatched},
      {"message numbers count modulo 32", 1u << 4, {{.message = 36}}, 1},
  };
  for (const Case& c : cases) {
    Scene s = scene(c.awaited);
    table(s.m, c.entries);
    ASSERT_TRUE(gm::continue_descriptor_with_city(s.m, kUnit)) << c.what;
    // Matching alone wakes the task and clears the mask, even in the case where the message was
    // not awaited; there the result stays kNone.
    EXPECT_TRUE(woken(s.m, s.task)) << c.what;
    EXPECT_EQ(result(s.m, s.task), c.value) << c.what;
    EXPECT_EQ(d(s.m, group(s.g, ov_core::group::kMessages.offset)), 0u) << c.what;
  }
}

TEST(UnitMessageTest, NoMatchingEntryChangesNothing) {
  Scene s = scene(1u << 5);
  // Each row fails on one field: type 4 against the unit's 3, then watched value 1 against its 2.
  table(s.m, {{.type = 4, .message = 5}, {.watched = 1, .message = 5}});
  s.m.begin();
  ASSERT_TRUE(gm::continue_descriptor_with_city(s.m, kUnit));
  EXPECT_TRUE(s.m.changes().empty());
  s.m.rollback();
}

TEST(UnitMessageTest, ACityMessageWithoutItsStructureIsRefusedBeforeAnyWrite) {
  Scene s = scene(1u << 5);
  // The row asks for a city message, but its structure operand keeps size 0, so there is no
  // target. The whole call has to fail before the wake, otherwise a refused call would leave the
  // task half handled.
  table(s.m, {{.message = 5, .city = 4}});
  s.m.begin();
  EXPECT_EQ(gm::continue_descriptor_with_city(s.m, kUnit).error(),
            EngineError::unported_callee("iagMessTestSendMessageEngin uninitialized city target", 0x4840C2));
  EXPECT_TRUE(s.m.changes().empty());
  s.m.rollback();
}

TEST(UnitMessageTest, TheCityMessageGoesToTheStructureOrBackToTheCaller) {
  // The entry names structure 12 of player 1 (the unit's word +194) as attacked.
  auto prepared = [] {
    Scene s = scene(1u << 5);
    table(s.m, {{.message = 5, .city = 4, .structure = {2, 194}}});
    sw(s.m, unit(kUnit) + 194, 12);
    building(s.m, 12, 1, 4, cell(30, 30));
    soldier(s.m, 0, 0, 0, cell(50, 50));  // unit 0 stands for the attacker
    return s;
  };
  Scene with_city = prepared();
  ASSERT_TRUE(gm::continue_descriptor_with_city(with_city.m, kUnit));
  EXPECT_TRUE(woken(with_city.m, with_city.task));
  // The waiting task of scene() was posted earlier, so the city's task is the last in the list.
  // Its first argument is structure 12, as read through the operand at +194.
  EXPECT_EQ(posted(with_city.m, 1).back(), (Posted{19, {12, 0, 0, 0, 0, 0}}));
  Scene callback = prepared();
  // This form does not send the city message itself: it stops with the callback error after the
  // task has been woken. A caller must therefore not take the error to mean that nothing was
  // written.
  EXPECT_EQ(gm::continue_descriptor(callback.m, kUnit).error(),
            EngineError::unported_callee("iagVilleSendMessage descriptor callback", 0x484808));
  EXPECT_TRUE(woken(callback.m, callback.task));
  EXPECT_EQ(posted(callback.m, 1).size(), 1u);  // only the waiting task
}

TEST(UnitMessageTest, LetterASendsTheUnitToTheFrontOfItsColonistGroup) {
  Scene s = scene(1u << 5);
  table(s.m, {{.letter = 'A', .message = 5}});
  const u32 colonists = raid::new_group(s.m, 1, 10).value();
  // A colonist already in the group makes the position visible: unit 10 has to become the first
  // member ahead of unit 11.
  soldier(s.m, 11, 1, 9, cell(12, 12));
  ASSERT_TRUE(raid::add_unit(s.m, colonists, 11));
  ASSERT_TRUE(gm::continue_descriptor_with_city(s.m, kUnit));
  EXPECT_EQ(w(s.m, group(colonists, ov_core::group::kFirstMember.offset)), kUnit);
  EXPECT_EQ(w(s.m, group(colonists, ov_core::group::kMembers.offset)), 2);
  EXPECT_EQ(d(s.m, unit(kUnit) + ov_core::unit::kGroup.offset), colonists);
  EXPECT_EQ(w(s.m, group(s.g, ov_core::group::kMembers.offset)), 0);
}

TEST(UnitMessageTest, LetterAWithoutAColonistGroupLeavesTheUnitInItsGroup) {
  Scene s = scene(1u << 5);
  table(s.m, {{.letter = 'A', .message = 5}});
  ASSERT_TRUE(gm::continue_descriptor_with_city(s.m, kUnit));
  // With no group of kind 10 to go to, the unit must keep its old membership; taking it out first
  // would leave it in no group.
  EXPECT_EQ(d(s.m, unit(kUnit) + ov_core::unit::kGroup.offset), s.g);
  EXPECT_EQ(w(s.m, group(s.g, ov_core::group::kFirstMember.offset)), kUnit);
  EXPECT_EQ(w(s.m, group(s.g, ov_core::group::kMembers.offset)), 1);
}

TEST(UnitMessageTest, OperandsReadTheirSizeOfTheUnitRecord) {
  MemoriaJogo m = ai_world();
  sd(m, unit(3) + 20, 0x11223344);
  struct Case {
    u8 size;
    u16 offset;
    gm::Operand answer;
  };
  const Case cases[] = {
      {1, 20, {true, 0x44}}, {2, 20, {true, 0x3344}}, {4, 20, {true, 0x11223344}},
      {3, 20, {true, 0}},    {0, 20, {false, 0}},     {4, 0, {false, 0}},
  };
  for (const Case& c : cases) {
    // The record of unit 4 serves as scratch space for the operand, a size byte followed by an
    // offset word. Values are little-endian, so sizes 1, 2 and 4 read 0x44, 0x3344 and 0x11223344.
    // Size 3 counts as present but reads 0, whereas size 0 or offset 0 means absent.
    sb(m, unit(4), c.size);
    sw(m, unit(4) + 1, c.offset);
    const gm::Operand o = gm::operand(m, unit(4), unit(3)).value();
    EXPECT_EQ(o.present, c.answer.present) << int{c.size} << " " << c.offset;
    EXPECT_EQ(o.value, c.answer.value) << int{c.size} << " " << c.offset;
  }
}

// --- Battles ---------------------------------------------------------------------------------------------

// Unit 10 of computer player 1 in group `g` meets unit 7 of player 0.
struct Battle {
  MemoriaJogo m;
  u32 g = 0;
};
// The enemy's cell is the one thing that varies: its distance from zones and structures decides
// how the sighting is handled.
Battle battle_scene(u16 enemy_at) {
  Battle s{ai_world()};
  s.g = raid::new_group(s.m, 1, 3).value();
  soldier(s.m, kUnit, 1, 0, cell(10, 10));
  EXPECT_TRUE(raid::add_unit(s.m, s.g, kUnit));
  soldier(s.m, 7, 0, 0, enemy_at);
  return s;
}

TEST(AiBattle, AnEnemyInsideAZoneJoinsItsListAndWakesItsTaskOnce) {
  Battle s = battle_scene(cell(20, 20));
  // The enemy stands one column and one row from the centre, well inside the radius of 2.
  battle_zone(s.m, 1, 2, cell(21, 21), 2);
  const u32 t = tasks::post(s.m, std::array<u32, 8>{1, 5, 0, 0, 0, 0, 0, 0}).value();
  sd(s.m, war_list(1, 2) + 8, t);
  ASSERT_TRUE(behaviour::battle(s.m, kUnit, 7, 30));
  EXPECT_EQ(w(s.m, enemy_entry(1, 2, 0)), 7);
  EXPECT_TRUE(woken(s.m, t));
  EXPECT_EQ(result(s.m, t), kNone);
  // Clearing the flag lets a second wake show. Unit 7 is already listed, so the repeated sighting
  // neither wakes the task nor raises the count at +14.
  sb(s.m, task_word(t, ov_core::ai_task::kWoken.offset), 0);
  ASSERT_TRUE(behaviour::battle(s.m, kUnit, 7, 30));
  EXPECT_FALSE(woken(s.m, t));
  EXPECT_EQ(w(s.m, war_list(1, 2) + 14), 1);
}

TEST(AiBattle, NearAnOwnStructureItIsDefendedElseABattleOpensAtTheEnemy) {
  Battle near = battle_scene(cell(20, 20));
  // 4 columns and 2 rows from the enemy is near enough to defend. The other scene moves the
  // structure to column 26, 6 columns away, and a battle is opened instead.
  building(near.m, 12, 1, 4, cell(24, 18));
  ASSERT_TRUE(behaviour::battle(near.m, kUnit, 7, 31));
  EXPECT_EQ(posted(near.m, 1), (std::vector<Posted>{{19, {12, 0, 0, 0, 0, 0}}}));
  Battle far = battle_scene(cell(20, 20));
  building(far.m, 12, 1, 4, cell(26, 18));
  ASSERT_TRUE(behaviour::battle(far.m, kUnit, 7, 31));
  EXPECT_EQ(posted(far.m, 1), (std::vector<Posted>{{31, {0, cell(20, 20), far.g, 0, 0, 0}}}));
  // The new battle takes zone 0, centred on the enemy's cell, but does not list the enemy yet.
  // That happens on the next sighting, which finds it inside the zone.
  EXPECT_EQ(d(far.m, war_list(1, 0) + 4), cell(20, 20));
  EXPECT_EQ(w(far.m, war_list(1, 0) + 12), behaviour::kBattleRadius);
  EXPECT_EQ(d(far.m, war_list(1, 0)), kNone);
  // The new zone holds the enemy now: the next sighting lists it there.
  ASSERT_TRUE(behaviour::battle(far.m, kUnit, 7, 31));
  EXPECT_EQ(w(far.m, enemy_entry(1, 0, 0)), 7);
}

TEST(AiBattle, NearbyStructuresOfThePlayerOrNeutralRowByRow) {
  MemoriaJogo m = ai_world();
  building(m, 12, 0, 4, cell(20, 16));  // another player's
  building(m, 13, 200, 4, cell(24, 17));
  building(m, 14, 1, 4, cell(16, 17));
  // Row 16 is scanned first, but structure 12 there belongs to player 0. In row 17, column 16
  // comes before column 24. For player 2 structure 14 is foreign too, which leaves 13, whose owner
  // 200 counts as neutral.
  EXPECT_EQ(behaviour::nearby_structure(m, 1, cell(20, 20)).value(), 14);  // row 17, leftmost
  EXPECT_EQ(behaviour::nearby_structure(m, 2, cell(20, 20)).value(), 13);
  EXPECT_EQ(behaviour::nearby_structure(m, 1, cell(20, 23)).value(), 0xFFFF);  // row 17 is 6 rows up
}

TEST(AiBattle, OnlyDangerousUnitsAreReportedAndAnEndedFightStaysPut) {
  Battle s = battle_scene(cell(20, 20));
  // Type 5 is not among the dangerous types, so the sighting must leave no trace.
  sb(s.m, unit(7) + ov_core::unit::kType.offset, 5);
  s.m.begin();
  ASSERT_TRUE(behaviour::filtered_detection(s.m, kUnit, 7));
  EXPECT_TRUE(s.m.changes().empty());
  s.m.rollback();
  sw(s.m, unit(kUnit) + 126, cell(30, 30));
  sw(s.m, unit(kUnit) + 184, 7);
  ASSERT_TRUE(behaviour::ended(s.m, kUnit));
  // The opponent word is cleared to 0xFFFF and the destination at +126 becomes the unit's own
  // cell, so it does not walk on to (30, 30).
  EXPECT_EQ(w(s.m, unit(kUnit) + 184), 0xFFFF);
  EXPECT_EQ(w(s.m, unit(kUnit) + 126), cell(10, 10));
}

// --- Hunger ---------------------------------------------------------------------------------------------

TEST(AiHunger, AHungryUnitWalksToACaveWithinReachElseEatsWhereItStands) {
  struct Case {
    const char* what;
    std::vector<std::pair<u16, u16>> caves;  // (structure, top-left cell) in slots 0, 1 ...
    u8 owner;
    u16 eats_at;  // 0xFFFF: fed in place
  };
  // Distance is taken to the cell one column right of and one row below the cave's top-left cell:
  // from column 10, column 41 is 31 away and in reach, column 42 is 32 away and not. At equal
  // distance the earlier slot keeps its place, whatever the structure number.
  const Case cases[] = {
      {"31 cells east", {{20, cell(40, 9)}}, 1, 20},  // reference cell (41, 10)
      {"32 cells east", {{20, cell(41, 9)}}, 1, 0xFFFF},
      {"no cave", {}, 1, 0xFFFF},
      {"equal distances: the lower slot", {{21, cell(19, 9)}, {20, cell(19, 9)}}, 1, 21},
      {"the nearer one", {{21, cell(29, 9)}, {20, cell(19, 9)}}, 1, 20},
      {"the monsters eat in place", {{20, cell(12, 9)}}, 4, 0xFFFF},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = ai_world();
    soldier(m, kUnit, c.owner, 0, cell(10, 10), 7);
    sw(m, unit(kUnit) + 4, 4);  // a full reserve: the fatigue state changes nothing
    sw(m, unit(kUnit) + 116, 80);
    sw(m, unit(kUnit) + 118, 3);
    sw(m, unit(kUnit) + 126, cell(5, 5));
    for (std::size_t i = 0; i < c.caves.size(); ++i) {
      building(m, c.caves[i].first, c.owner, 3, c.caves[i].second);
      // Owner 4's cave is entered in player 1's slots, while its structure record keeps owner 4.
      sw(m, cave_slot(c.owner == 4 ? 1 : c.owner, static_cast<u32>(i)), c.caves[i].first);
    }
    ASSERT_TRUE(behaviour::hunger(m, kUnit)) << c.what;
    if (c.eats_at == 0xFFFF) {
      // Eating in place takes one from the word at +4, 4 to 3, resets the hunger at +116 and keeps
      // the state.
      EXPECT_EQ(w(m, unit(kUnit) + 4), 3) << c.what;
      EXPECT_EQ(w(m, unit(kUnit) + 116), 0) << c.what;
      EXPECT_EQ(b(m, unit(kUnit) + ov_core::unit::kState.offset), 7) << c.what;
    } else {
      EXPECT_EQ(b(m, unit(kUnit) + ov_core::unit::kState.offset), 19) << c.what;
      EXPECT_EQ(w(m, unit(kUnit) + 194), c.eats_at) << c.what;
      // The state and destination from before the walk are saved at +160 and +162, since both are
      // overwritten for the trip. Adding 257 to a cell moves it one row down (256) and one column
      // right (1).
      EXPECT_EQ(w(m, unit(kUnit) + 160), 7) << c.what;
      EXPECT_EQ(w(m, unit(kUnit) + 162), cell(5, 5)) << c.what;
      EXPECT_EQ(w(m, unit(kUnit) + 126), w(m, structure(c.eats_at) + ov_core::structure::kCell.offset) + 257) << c.what;
    }
  }
}

// --- Recruited units -------------------------------------------------------------------------------------

TEST(AiRecruit, AUnitLeavesTheColonistsForTheWaitingGroups) {
  MemoriaJogo m = ai_world();
  const u32 colonists = raid::new_group(m, 1, 10).value();
  soldier(m, kUnit, 1, 9, cell(10, 10));
  ASSERT_TRUE(raid::add_unit(m, colonists, kUnit));
  const auto left = ov_core::recruit_messages::available(m, kUnit, true);
  ASSERT_TRUE(left) << left.error().display();
  EXPECT_EQ(w(m, group(colonists, ov_core::group::kMembers.offset)), 0);
  // Without a colonist group the unit has nothing to leave.
  MemoriaJogo none = ai_world();
  const u32 others = raid::new_group(none, 1, 3).value();
  soldier(none, kUnit, 1, 9, cell(10, 10));
  ASSERT_TRUE(raid::add_unit(none, others, kUnit));
  const auto alone = ov_core::recruit_messages::available(none, kUnit, true);
  EXPECT_TRUE(alone) << alone.error().display();
  EXPECT_EQ(w(none, group(others, ov_core::group::kMembers.offset)), 1);
}

// The members of group `g` in chain order; a chain longer than the units it
// may hold is cut there.
std::vector<u32> members(const MemoriaJogo& m, u32 g) {
  std::vector<u32> out;
  u32 u = w(m, group(g, ov_core::group::kFirstMember.offset));
  // At most five entries are collected, so a chain that loops gives a wrong list instead of
  // hanging.
  while (u != 0xFFFF && out.size() <= 4) {
    out.push_back(u);
    u = w(m, unit(static_cast<u16>(u)) + ov_core::unit::kNextMember.offset);
  }
  return out;
}

// A unit that walked into a structure from its group (the base group here)
// comes out trained still in that group's chain: it leaves the group as it
// joins the group waiting for its type, or the base group again, so that no
// chain holds it twice (a transfer walking the base group would go round).
TEST(AiRecruit, ARecruitThatWentInFromAGroupLeavesIt) {
  constexpr u16 kOther = 11;
  for (const bool waited : {false, true}) {
    MemoriaJogo m = ai_world();
    const u32 base = raid::new_group(m, 1, 0).value();
    const u32 colonists = raid::new_group(m, 1, 10).value();
    const u32 waiting = raid::new_group(m, 1, 4).value();
    // With a group waiting for kType the recruit must go there; with kNone it has to fall back to
    // the base group.
    sd(m, mm::kAiGroupWaiting + 96 * 1, waited ? waiting : kNone);
    sb(m, group(waiting, ov_core::group::kWanted.offset), kType);
    soldier(m, kOther, 1, kType, cell(11, 10));
    soldier(m, kUnit, 1, kType, cell(10, 10));
    ASSERT_TRUE(raid::add_unit(m, base, kOther));
    ASSERT_TRUE(raid::add_unit(m, base, kUnit));
    const auto left = ov_core::recruit_messages::available(m, kUnit, true);
    ASSERT_TRUE(left) << left.error().display();
    // New members enter at the front. Without a waiting group, unit 10 leaves and rejoins the base
    // group, so it stands before unit 11, once.
    const std::vector<u32> in_base = waited ? std::vector<u32>{kOther} : std::vector<u32>{kUnit, kOther};
    EXPECT_EQ(members(m, base), in_base) << waited;
    EXPECT_EQ(w(m, group(base, ov_core::group::kMembers.offset)), in_base.size()) << waited;
    EXPECT_EQ(members(m, colonists), std::vector<u32>{}) << waited;
    EXPECT_EQ(members(m, waiting), waited ? std::vector<u32>{kUnit} : std::vector<u32>{}) << waited;
    EXPECT_EQ(d(m, unit(kUnit) + ov_core::unit::kGroup.offset), waited ? waiting : base) << waited;
    // No unit has type kType + 1, so the search must walk the whole chain and reach its end, which
    // a ring would prevent.
    const auto none = ov_core::rule_operations::find_member(m, base, kType + 1);
    ASSERT_TRUE(none) << none.error().display();
    EXPECT_EQ(*none, 0xFFFF) << waited;
  }
}

TEST(AiRecruit, TheCityOfAComputerPlayerHearsOfTheRecruitment) {
  MemoriaJogo m = ai_world();
  building(m, 12, 2, 4, cell(30, 30));
  building(m, 13, 0, 4, cell(40, 30));
  // Structure 12 belongs to computer player 2 and gives 0; structure 13 belongs to player 0 and
  // gives 1.
  EXPECT_EQ(ov_core::recruit_messages::city(m, 12).value(), 0u);
  EXPECT_EQ(ov_core::recruit_messages::city(m, 13).value(), 1u);  // a human player's type
}

}  // namespace

}  // namespace group_messages_test
