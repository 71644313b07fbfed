/*
 * Checks how a computer player judges places on the map and reacts when one of its structures is
 * hit. The tests plant war lists, units and structures in the shared war fixture, then ask which
 * list covers a cell, whether danger is near, or what an attack sets off. An attacker inside a
 * battle zone is entered in that zone's war list; one outside leads to a task in the owner's
 * context instead. Results are read back from memory, through the list entries and the posted
 * tasks.
 */
#include "ai/war_positions.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "ai/ai_turn.hpp"
#include "ai/rule_operations.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "war_fixture.hpp"

namespace war_positions_test {

namespace {

using namespace ov_test::war;
namespace wp = ov_core::war_positions;
using ov_core::EngineError;
using ov_core::state::Registers;

// --- War lists covering a cell -------------------------------------------------------------------

TEST(WarSearch, TheFirstListInUseWhoseSquareHoldsTheCell) {
  MemoriaJogo m = ai_world();
  battle_zone(m, 1, 3, cell(10, 10), 2);
  battle_zone(m, 1, 5, cell(12, 10), 4);
  // List 0 would be examined first, and a radius of 50 would reach every cell below; it must be
  // skipped because its key is still kNone.
  sw(m, war_list(1, 0) + 12, 50);  // a free list keeps an old radius
  struct Case {
    u16 at;
    u32 list;
  };
  // The distance is the larger of the column and row differences. List 3 covers columns and rows 8
  // to 12, list 5 columns 8 to 16 and rows 6 to 14. (12, 8) lies in both and goes to the lower
  // number; (16, 15) is one row too far.
  const Case cases[] = {
      {cell(10, 10), 3}, {cell(12, 8), 3},  // on the border: a distance equal to the radius
      {cell(13, 10), 5}, {cell(8, 12), 3}, {cell(7, 10), kNone}, {cell(16, 14), 5}, {cell(16, 15), kNone},
  };
  for (const Case& c : cases) EXPECT_EQ(wp::search(m, 1, c.at).value(), c.list) << c.at;
  EXPECT_EQ(wp::search(m, 2, cell(10, 10)).value(), kNone);
  // A player number out of range is an error, not the kNone of a search without a match.
  EXPECT_FALSE(wp::search(m, 5, cell(10, 10)));
}

TEST(WarSearch, TheRegisterFormLeavesTheRowOfTheLastListExamined) {
  MemoriaJogo m = ai_world();
  battle_zone(m, 1, 3, cell(10, 20), 2);
  Registers r;
  r.eax = 1;
  r.edx = cell(11, 21);
  r.esp = 0x100;
  const Registers found = wp::search_registers(m, r).value();
  EXPECT_EQ(found.eax, 3u);
  // edx returns the row of the matching list's key (10, 20), not the row 21 that was asked for.
  EXPECT_EQ(found.edx, 20u);
  EXPECT_EQ(found.esp, 0x104u);
  r.edx = cell(30, 30);
  EXPECT_EQ(wp::search_registers(m, r).value().edx, kNone);  // list 15 is free
  // With list 15 in use, a failed search ends on it and leaves its row 7 in edx, although its
  // square does not hold (30, 30).
  battle_zone(m, 1, 15, cell(40, 7), 1);
  const Registers missed = wp::search_registers(m, r).value();
  EXPECT_EQ(missed.eax, kNone);
  EXPECT_EQ(missed.edx, 7u);
}

// --- Danger around a cell ----------------------------------------------------------------------------

TEST(WarDanger, AliveEnemiesOfDangerousTypesAndHostileTowers) {
  // A case plants its scene in a fresh world, and player 1 then asks about (20, 20) with radius 3;
  // the answer is 1 for danger and kNone otherwise.
  struct Case {
    const char* what;
    void (*plant)(MemoriaJogo&);
    u32 answer;
  };
  const u16 at = cell(20, 20);
  const Case cases[] = {
      {"nothing around", [](MemoriaJogo&) {}, kNone},
      {"an enemy of type 0", [](MemoriaJogo& m) { soldier(m, 7, 0, 0, cell(22, 18)); }, 1},
      {"an enemy of type 5", [](MemoriaJogo& m) { soldier(m, 7, 0, 5, cell(22, 18)); }, kNone},
      {"an own unit", [](MemoriaJogo& m) { soldier(m, 7, 1, 0, cell(22, 18)); }, kNone},
      {"an allied unit",
       [](MemoriaJogo& m) {
         soldier(m, 7, 0, 0, cell(22, 18));
         // This byte in player 1's record makes player 0 an ally, so the same unit that counts as
         // an enemy above no longer does.
         sb(m, kPlayerRecords + 20 * 1 + 6, 1);
       },
       kNone},
      {"a monster", [](MemoriaJogo& m) { soldier(m, 7, 4, 24, cell(17, 23)); }, 1},
      {"a dead enemy", [](MemoriaJogo& m) { soldier(m, 7, 0, 0, cell(22, 18), 4); }, kNone},
      {"an enemy that left the cell",
       [](MemoriaJogo& m) {
         soldier(m, 7, 0, 0, cell(22, 18));
         // The unit map still names unit 7 on (22, 18), but its next cell is another one, so the
         // mark alone is not enough to count it.
         sw(m, unit(7) + ov_core::unit::kNextCell.offset, cell(22, 19));
       },
       kNone},
      {"an enemy one cell too far", [](MemoriaJogo& m) { soldier(m, 7, 0, 0, cell(24, 20)); }, kNone},
      {"an enemy tower", [](MemoriaJogo& m) { building(m, 9, 0, 10, cell(18, 21)); }, 1},
      {"a tower being dismantled", [](MemoriaJogo& m) { building(m, 9, 0, 11, cell(18, 21), 3); }, kNone},
      {"a neutral tower", [](MemoriaJogo& m) { building(m, 9, 200, 10, cell(18, 21)); }, kNone},
      {"an own tower", [](MemoriaJogo& m) { building(m, 9, 1, 10, cell(18, 21)); }, kNone},
      {"an enemy cave", [](MemoriaJogo& m) { building(m, 9, 0, 3, cell(18, 21)); }, kNone},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = ai_world();
    c.plant(m);
    EXPECT_EQ(wp::danger(m, 1, at, 3).value(), c.answer) << c.what;
  }
}

TEST(WarDanger, TheSquareIsClippedToTheMap) {
  MemoriaJogo m = ai_world();
  soldier(m, 7, 0, 0, cell(3, 3));
  // Radius 3 around the corner covers columns and rows 0 to 3 after clipping and just reaches (3,
  // 3); radius 2 ends one cell short.
  EXPECT_EQ(wp::danger(m, 1, cell(0, 0), 3).value(), 1u);
  EXPECT_EQ(wp::danger(m, 1, cell(0, 0), 2).value(), kNone);
  EXPECT_EQ(wp::danger(m, 1, cell(3, 3), 0).value(), 1u);  // radius 0: the cell itself
  EXPECT_EQ(wp::danger(m, 1, cell(3, 4), 0).value(), kNone);
}

TEST(WarDanger, TheRuleOperationAsksForTheCallingPlayer) {
  MemoriaJogo m = ai_world();
  soldier(m, 7, 0, 0, cell(22, 18));
  // The arguments hold only the cell and the radius; the player asking is the last parameter of
  // `operation`.
  const std::vector<u32> args = {cell(20, 20), 3};
  EXPECT_EQ(ov_core::rule_operations::operation(m, 0x47FF65, args, 1).value(), 1u);
  EXPECT_EQ(ov_core::rule_operations::operation(m, 0x47FF65, args, 0).value(), kNone);  // its own unit
}

TEST(WarDanger, AMapWordPastTheTablesIsRefused) {
  MemoriaJogo m = ai_world();
  // 0x4000 marks a unit and the number starts at bit 3, so the cell names unit 900, which must
  // give an error before any record is read for it.
  sw(m, ov_test::map::kUnitMap + 2 * cell(20, 20), 0x4000 | (900 << 3));
  EXPECT_EQ(wp::danger(m, 1, cell(20, 20), 0).error(),
            EngineError::unported_callee("B_TestUniteDanger unit outside the unit table", 0x47FF65));
}

// --- The war decision of an attacked structure ------------------------------------------------------

// Structure 12 of computer player 1 is hit by unit 7 of player 0 at (30, 30).
MemoriaJogo attacked() {
  MemoriaJogo m = ai_world();
  building(m, 12, 1, 4, cell(28, 28));
  soldier(m, 7, 0, 0, cell(30, 30));
  return m;
}

TEST(WarDecision, AnAttackerInsideABattleZoneJoinsItsList) {
  MemoriaJogo m = attacked();
  // The attacker at (30, 30) is two columns and two rows from the key, inside radius 3.
  battle_zone(m, 1, 2, cell(32, 32), 3);
  ASSERT_TRUE(wp::send_with_enemy(m, 12, 4, 7));
  // The word at 14 counts the listed enemies, and the first entry then holds the unit number.
  EXPECT_EQ(w(m, war_list(1, 2) + 14), 1);
  EXPECT_EQ(w(m, enemy_entry(1, 2, 0)), 7);
  EXPECT_TRUE(posted(m, 1).empty());
  // `send` leaves the listing to its caller.
  MemoriaJogo n = attacked();
  battle_zone(n, 1, 2, cell(32, 32), 3);
  // The error returned here is a signal that the caller still has to list the enemy;
  // `is_city_position` tells it apart from a real failure.
  const auto signal = wp::send(n, 12, 4, 7);
  ASSERT_FALSE(signal);
  EXPECT_TRUE(wp::is_city_position(signal.error()));
  EXPECT_EQ(signal.error().display(), "iagWarAddEnnemyToBattle city position callback at 0x487b78");
}

TEST(WarDecision, AnAttackerOutsideEveryZoneMakesTheCityDefendTheStructure) {
  MemoriaJogo m = attacked();
  battle_zone(m, 1, 2, cell(40, 40), 3);
  ASSERT_TRUE(wp::send(m, 12, 4, 7));
  // With the key ten cells away no list matches, and player 1 gets a single task of kind 19 whose
  // first register is the structure number.
  EXPECT_EQ(posted(m, 1), (std::vector<Posted>{{19, {12, 0, 0, 0, 0, 0}}}));
  EXPECT_EQ(w(m, war_list(1, 2) + 14), 0);
}

TEST(WarDecision, OtherMessagesAndOtherOwnersGoNoFurtherThanTheCity) {
  MemoriaJogo human = attacked();
  sb(human, structure(12) + ov_core::structure::kOwner.offset, 0);
  // Recording starts after the owner is changed, so that the setup itself does not appear among
  // the changes.
  human.begin();
  ASSERT_TRUE(wp::send_with_enemy(human, 12, 4, 7));
  EXPECT_TRUE(human.changes().empty());
  human.rollback();
  MemoriaJogo completed = attacked();
  // The descriptor packs the message from bit 48 and the structure from bit 32: message 1 for
  // structure 12, which unlike message 4 posts no task.
  ASSERT_TRUE(wp::descriptor_with_enemy(completed, (ov_core::u64{1} << 48) | (ov_core::u64{12} << 32)));
  EXPECT_TRUE(posted(completed, 1).empty());
}

TEST(WarDecision, AHitOnAComputerPlayersStructureByNameReachesTheWarList) {
  MemoriaJogo m = attacked();
  // The attacker is one row from the key, exactly on the border of radius 1, which still counts as
  // inside.
  battle_zone(m, 1, 6, cell(30, 31), 1);
  const std::vector<u32> args = {12, 4, 7};
  EXPECT_EQ(ov_core::ai_turn::call(m, "iagVilleSendMessage", args).value(), 0u);
  EXPECT_EQ(w(m, enemy_entry(1, 6, 0)), 7);
}

}  // namespace

}  // namespace war_positions_test
