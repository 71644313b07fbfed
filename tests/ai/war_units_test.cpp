/*
 * Checks how a computer player picks and orders war units, on small memory images made by hand.
 * Each test starts from one base image, writes a few table, structure or strength bytes into it,
 * calls the engine, then reads back flags, tasks, the random seed or records. The tests follow the
 * work in order: scanning one table into flags, drawing types until a strength budget is met,
 * finding the producing structure, and creating the unit. The last test goes through the rule
 * operations instead of calling the functions directly. Failing calls are compared with the exact
 * error they return.
 */
#include "ai/war_units.hpp"

#include "ai/rule_operations.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "support/ai_fixture.hpp"
#include "support/map_fixture.hpp"
#include "util/error.hpp"

namespace war_units_test {

namespace {

namespace war_units = ov_core::war_units;
using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
using namespace ov_test::ai;
using ov_test::map::get16;
using ov_test::map::get32;
using ov_test::map::get8;
using ov_test::map::put16;
using ov_test::map::put32;
using ov_test::map::put8;
using ov_test::map::structure_record;
using ov_test::map::unit_record;

// The order of visits matters to the expected values below, since the drawing test advances the
// seed once for each table it visits.
constexpr u32 kTableB = ov_core::memory_map::kWarUnitTableB;  // visited first
constexpr u32 kTableC = ov_core::memory_map::kWarUnitTableC;
constexpr u32 kTableA = ov_core::memory_map::kWarUnitTableA;  // visited last

// Writes two bytes per pair and then the 255 that ends the table, so two pairs fill offsets 0 to 3
// and put the end mark at offset 4. Bytes after the mark keep their old values.
void table(MemoriaJogo& m, u32 at, std::vector<std::pair<u8, u8>> pairs) {
  for (const auto& [unit_type, structure_type] : pairs) {
    put8(m, at, unit_type);
    put8(m, at + 1, structure_type);
    at += 2;
  }
  put8(m, at, 255);
}

// Reads the flag of unit type t from the player's war record, which holds one byte per type from
// offset 4392.
u8 flag(const MemoriaJogo& m, u32 p, u32 t) { return get8(m, war(p) + 4392 + t); }

// Player 2 may produce unit types 0 to 4 and has built structures of type 1;
// the three tables are empty.
MemoriaJogo build_image() {
  MemoriaJogo m = image();
  // A lone 255 in the unit-type position makes a table empty, so a test that fills one table gets
  // nothing from the other two.
  for (const u32 t : {kTableA, kTableB, kTableC}) put8(m, t, 255);
  // Availability is a row of 26 bytes per player, so player 2's row starts at byte 52.
  for (u32 t = 0; t < 5; ++t) put8(m, ov_core::memory_map::kUnitTechnology + 26 * 2 + t, 1);
  // Structure counts are 16-bit, which puts type 1 two bytes into the player's block.
  put16(m, build(2) + 2 * 1, 2);
  return m;
}

TEST(WarUnits, AScanFlagsTheTypesThePlayerMayProduceAndWhoseStructureStands) {
  MemoriaJogo m = build_image();
  put8(m, ov_core::memory_map::kUnitTechnology + 26 * 2 + 1, 0);  // type 1 not available
  // Type 3 is listed below with structure type 7, which is not built, so the scan has to clear
  // this byte and not merely leave it alone.
  put8(m, war(2) + 4392 + 3, 1);                                  // a stale flag
  // Types 0 and 2 pass both conditions, type 1 fails on availability and type 3 on its structure,
  // which gives the count of 2 and the flags 1, 0, 1, 0.
  table(m, kTableB, {{0, 1}, {1, 1}, {3, 7}, {2, 1}});
  EXPECT_EQ(war_units::scan(m, 2, kTableB).value(), 2u);
  const u8 expected[4] = {1, 0, 1, 0};
  for (u32 t = 0; t < 4; ++t) EXPECT_EQ(flag(m, 2, t), expected[t]) << t;
  // Bad tables.
  for (u32 i = 0; i < 256; ++i) {
    // With 256 pairs and no 255 in a unit-type position, the scan must stop with an error and not
    // run on through memory.
    put8(m, kTableB + 2 * i, 0);
    put8(m, kTableB + 2 * i + 1, 1);
  }
  EXPECT_EQ(war_units::scan(m, 2, kTableB).error(),
            EngineError::unported_callee("iagWarStartBuildUnits unterminated unit table", 0x4870AF));
  // This table is properly ended again, so the error can come only from structure type 22.
  table(m, kTableB, {{0, 22}});
  EXPECT_EQ(war_units::scan(m, 2, kTableB).error(),
            EngineError::unported_callee("iagWarStartBuildUnits type outside the war record", 0x4870AF));
}

TEST(WarUnits, ABudgetBelowOneBuildsNothingButTheFlagsAreWritten) {
  MemoriaJogo m = build_image();
  table(m, kTableB, {{0, 1}});
  // The transaction starts after the set-up, so the changes examined below are those of the call
  // alone.
  m.begin();
  EXPECT_EQ(war_units::start_build_units(m, 2, 0).value(), 255u);
  for (const auto& [address, size] : m.changes()) {
    // Each changed range must lie within the 28 bytes from 4392 up to 4420, so a call that orders
    // nothing leaves the rest of the image as it was.
    EXPECT_GE(address, war(2) + 4392);
    EXPECT_LE(address + size, war(2) + 4420);
  }
  EXPECT_EQ(flag(m, 2, 0), 1);
  EXPECT_TRUE(tasks(m, 2).empty());
  // No flag at all.
  MemoriaJogo n = build_image();
  // All three tables are empty here, so even a budget of 100 gives 255, the same answer as a
  // budget of 0.
  EXPECT_EQ(war_units::start_build_units(n, 2, 100).value(), 255u);
}

// The final seed shows how many draws were made: 16807 after one, 282475249 after two and
// 1622650073 after three. With budget 5, type 1 alone is enough; with 6, its strength of 5 falls
// short and type 2 brings the sum to 12; with 100, the tables run out first and the call still
// returns 1.
TEST(WarUnits, TypesAreDrawnTableByTableUntilTheirStrengthReachesTheBudget) {
  struct Case {
    std::string what;
    u32 budget;
    bool two_ordered;
    std::vector<Task> expected;
    u32 seed;
  };
  // Table B holds types 0 and 1: seed 1 draws 16807, odd, so its second flagged
  // type (1); table C holds type 2 alone; table A type 3. Strengths: 1 is 5, 2 is 7.
  const Case cases[] = {
      {"the first table reaches the budget", 5, false, {task(3, 1)}, 16807},
      {"the second table is needed", 6, false, {task(3, 1), task(3, 2)}, 282475249},
      {"the third table ends it", 100, false, {task(3, 1), task(3, 2), task(3, 3)}, 1622650073},
      {"a type already ordered is passed over", 6, true, {task(3, 1), task(3, 2)}, 282475249},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = build_image();
    table(m, kTableB, {{0, 1}, {1, 1}});
    table(m, kTableC, {{2, 1}});
    table(m, kTableA, {{3, 1}});
    put32(m, ov_core::memory_map::kStrengths + 4 * 1, 5);
    put32(m, ov_core::memory_map::kStrengths + 4 * 2, 7);
    // The order already waiting is for type 1, the type the first draw picks. The list must end
    // with a single entry for it, followed by type 2 from the next table.
    if (c.two_ordered) post(m, 2, 3, {1});
    EXPECT_EQ(war_units::start_build_units(m, 2, c.budget).value(), 1u) << c.what;
    EXPECT_EQ(tasks(m, 2), c.expected) << c.what;
    EXPECT_EQ(get32(m, ov_core::memory_map::kAiSeed), c.seed) << c.what;
  }
}

TEST(WarUnits, EachUnitTypeHasItsProducingStructure) {
  const std::pair<u32, u32> producers[] = {{0, 1},   {1, 1},  {2, 1},  {8, 1}, {3, 13},
                                           {25, 13}, {11, 5}, {12, 5}, {15, 5}};
  for (const auto& [unit_type, structure_type] : producers)
    EXPECT_EQ(war_units::producer(unit_type).value(), structure_type);
  // These types have no producing structure, and the lookup reports an error for them instead of a
  // default.
  for (const u32 unit_type : {4u, 6u, 9u, 26u}) {
    EXPECT_EQ(war_units::producer(unit_type).error(),
              EngineError::unported_callee("iagWarStartBuildUnits unassociated unit kind", 0x487344))
        << unit_type;
  }
  MemoriaJogo m = build_image();
  // The lookup's error comes out of create unchanged.
  EXPECT_EQ(war_units::create(m, 2, 6).error(),
            EngineError::unported_callee("iagWarStartBuildUnits unassociated unit kind", 0x487344));
}

TEST(WarUnits, WithoutAFreeProducingStructureNothingIsCreated) {
  MemoriaJogo m = build_image();
  // A type-13 structure of another player and one being dismantled.
  for (const auto& [s, owner, status] : {std::tuple<u32, u8, u8>{3, 1, 1}, {4, 2, 3}}) {
    put8(m, structure_record(s) + ov_core::structure::kOwner.offset, owner);
    put8(m, structure_record(s) + ov_core::structure::kStatus.offset, status);
    put8(m, structure_record(s) + ov_core::structure::kType.offset, 13);
  }
  m.begin();
  // Finding no structure counts as success, unlike an unknown unit type, and the image must stay
  // untouched.
  ASSERT_TRUE(war_units::create(m, 2, 25));
  EXPECT_TRUE(m.changes().empty());
}

}  // namespace

namespace {

TEST(WarUnits, ACreatedColonistWaitsInsideItsStructureInTheColonistGroup) {
  MemoriaJogo m = build_image();
  put8(m, structure_record(5) + ov_core::structure::kOwner.offset, 2);
  put8(m, structure_record(5) + ov_core::structure::kStatus.offset, 1);
  put8(m, structure_record(5) + ov_core::structure::kType.offset, 1);
  put16(m, structure_record(5) + ov_core::structure::kCell.offset, 0x0203);
  put16(m, structure_record(5) + ov_core::structure::kBag.offset + 2, 10);  // bag capacity
  // Group 6 is made the head of player 2's list for kind 10, the list the new unit is expected to
  // join.
  put32(m, group_head(2, 10), 6);
  put8(m, ov_core::memory_map::kAiGroups + 32 * 6 + 24, 1);
  const auto r = war_units::create(m, 2, 0);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(get8(m, unit_record(0)), 2);
  // The request was for type 0, yet the record holds 9 in its type field.
  EXPECT_EQ(get8(m, unit_record(0) + ov_core::unit::kType.offset), 9);
  EXPECT_EQ(get8(m, unit_record(0) + ov_core::unit::kState.offset), 14);
  EXPECT_EQ(get16(m, structure_record(5) + ov_core::structure::kBag.offset), 1);  // one unit in the bag
  EXPECT_EQ(get16(m, ov_core::memory_map::kAiGroups + 32 * 6 + 16), 0);
  // The link is checked from both sides: the group's field holds unit 0 and the unit's field holds
  // group 6.
  EXPECT_EQ(get32(m, unit_record(0) + ov_core::unit::kGroup.offset), 6u);
}

}  // namespace

namespace {

// The rules reach the unit building, the first group of a kind and a unit's
// costs through their operations; no type to build is a failure.
TEST(WarUnits, RulesOrderDefenceUnitsAndReadGroupsAndCosts) {
  MemoriaJogo m = build_image();
  table(m, kTableB, {{2, 1}});
  put32(m, ov_core::memory_map::kStrengths + 4 * 2, 9);
  const std::vector<u32> budget = {5};
  EXPECT_EQ(ov_core::rule_operations::operation(m, 0x47FF34, budget, 2).value(), 2u);
  EXPECT_EQ(tasks(m, 2), std::vector<Task>{task(3, 2)});
  EXPECT_EQ(ov_core::rule_operations::operation(m, 0x47FF34, budget, 1).value(), 0xFFFFFFFFu);  // player 1 has nothing
  put32(m, group_head(2, 9), 17);
  EXPECT_EQ(ov_core::rule_operations::operation(m, 0x481FB4, std::vector<u32>{9}, 2).value(), 17u);
  put16(m, 0x4965B0 + 50 * 4, 11);
  put16(m, 0x4965B0 + 50 * 4 + 2, 22);
  put16(m, 0x4965B0 + 50 * 4 + 4, 33);
  // Selectors 1 and 2 do not follow the storage order: 1 reads the word at offset 4 and 2 the word
  // at offset 2.
  const u32 costs[3] = {11, 33, 22};
  for (u32 k = 0; k < 3; ++k) {
    // The extra high bits must not matter: 0x80000000 leaves the selector as k, and 0x104 still
    // reads record 4, at 50 * 4.
    EXPECT_EQ(ov_core::rule_operations::operation(m, 0x481372, std::vector<u32>{k | 0x80000000u, 0x104}, 0).value(),
              costs[k])
        << k;
  }
}

}  // namespace

}  // namespace war_units_test
