/*
 * Checks the rule operations that work on groups, along with a few queries and orders for
 * buildings, cells, units and research. Each case plants units, groups and tables in a fresh
 * memory image, calls an operation and reads the changed records back. Groups sit in one list per
 * player and kind, and their units form a chain; kind 0 is the pool that transfers draw from first
 * and that surplus units return to. Some operations are also run by address through the rule
 * table, where a result of nothing found or nothing moved becomes kNone.
 */
#include "ai/rule_operations_groups.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "ai/rule_operations.hpp"
#include "ai_group_fixture.hpp"
#include "state/group_record.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "support/fixture.hpp"

namespace rule_operations_groups_test {

namespace {

using namespace ov_test::groups;
using ov_core::EngineError;
using ov_core::u16;
namespace rules = ov_core::rule_operations;

using ov_test::unported;

// Transfer priorities of destination kind `kind`: entries of (source kind, unit type, minimum).
constexpr u32 kEntries = 0x3000000;
// The header of a kind takes 16 bytes, with the entry count first and the address of the entries 4
// bytes on. Entries are 4 bytes apart with three bytes used, so the 64 declared bytes have room
// for 16 of them. A failed ASSERT_TRUE leaves only this helper, not the test that called it.
void priorities(MemoriaJogo& m, u32 kind, std::vector<std::array<u32, 3>> entries) {
  ASSERT_TRUE(m.declare(kEntries, ov_core::Bytes(64, 0)));
  put32(m, mm::kTransferPriorities + 16 * kind, static_cast<u32>(entries.size()));
  put32(m, mm::kTransferPriorities + 16 * kind + 4, kEntries);
  for (u32 i = 0; i < entries.size(); ++i) {
    for (u32 b = 0; b < 3; ++b) put8(m, kEntries + 4 * i + b, entries[i][b] & 0xFF);
  }
}

TEST(AiRulesGroups, FindMemberByType) {
  MemoriaJogo m = image();
  unit(m, 1, 0, 4);
  unit(m, 2, 0, 9);
  unit(m, 3, 0, 9);
  const u32 empty = group(m, 0, 0);
  const u32 g = group(m, 0, 0, {1, 2, 3});
  EXPECT_EQ(rules::find_member(m, empty, 9).value(), kNoUnit);
  // Units 2 and 3 both have type 9; the one earlier in the chain is returned.
  EXPECT_EQ(rules::find_member(m, g, 9).value(), 2u);
  EXPECT_EQ(rules::find_member(m, g, 5).value(), kNoUnit);
  // A chain that comes back on itself.
  put16(m, unit_record(3) + ov_core::unit::kNextMember.offset, 1);
  // The search must be for a type that no member has, because a match would end the walk before
  // the loop is noticed.
  EXPECT_EQ(rules::find_member(m, g, 5).error(), unported("iagUnitTransfert cyclic unit list", 0x483490));
}

TEST(AiRulesGroups, DeleteGroupFreesItAndUnlinksIt) {
  MemoriaJogo m = image();
  const u32 a = group(m, 1, 3);
  const u32 b = group(m, 1, 3);
  const u32 c = group(m, 1, 3);  // the list is c, b, a
  put32(m, mm::kAiGroupCursor, 7);
  ASSERT_TRUE(rules::delete_group(m, 1, b));
  EXPECT_EQ(get8(m, group_record(b) + ov_core::group::kInUse.offset), 0u);
  // The cursor drops from 7 to the index of the freed group, which is lower.
  EXPECT_EQ(get32(m, mm::kAiGroupCursor), b);
  EXPECT_EQ(get32(m, list_head(1, 3)), c);
  // The first word of a group record links to the next group in the list, so c now leads straight
  // to a.
  EXPECT_EQ(get32(m, group_record(c)), a);
  // A cursor already below stays; a group not in its list is only freed.
  put32(m, mm::kAiGroupCursor, 0);
  ASSERT_TRUE(rules::delete_group(m, 1, b));
  EXPECT_EQ(get32(m, mm::kAiGroupCursor), 0u);
  EXPECT_EQ(get32(m, list_head(1, 3)), c);
  // Group 100 and beyond change nothing.
  m.begin();
  // The call succeeds although 100 is past the last group; the empty change list proves that
  // nothing was written.
  ASSERT_TRUE(rules::delete_group(m, 1, 100));
  EXPECT_TRUE(m.changes().empty());
  m.rollback();
  // A list that loops.
  put32(m, group_record(a), c);
  // The list now runs c, a, c and no longer holds b, so the search for b can neither find it nor
  // reach an end.
  EXPECT_EQ(rules::delete_group(m, 1, b).error(), unported("iaGroupDelete cyclic group list", 0x483D45));
}

TEST(AiRulesGroups, TransferTakesFromThePoolFirst) {
  MemoriaJogo m = image();
  for (u32 u = 1; u <= 4; ++u) unit(m, u, 0, u == 4 ? 6 : 5);
  const u32 pool = group(m, 0, 0, {1, 2});
  const u32 source = group(m, 0, 2, {3, 4});
  const u32 d = group(m, 0, 5);
  priorities(m, 5, {{{2, 6, 0}}});
  // The result 1 means that a unit was moved and is not its number: the next transfer moves unit 4
  // and also returns 1.
  EXPECT_EQ(rules::transfer_unit(m, 0, d, 5).value(), 1u);
  EXPECT_EQ(members(m, pool), (std::vector<u32>{2}));
  EXPECT_EQ(count(m, pool), 1u);
  EXPECT_EQ(members(m, d), (std::vector<u32>{1}));
  EXPECT_EQ(get32(m, unit_record(1) + ov_core::unit::kGroup.offset), d);
  // The pool holds no type 6: the priority entry names group kind 2.
  EXPECT_EQ(rules::transfer_unit(m, 0, d, 6).value(), 1u);
  EXPECT_EQ(members(m, source), (std::vector<u32>{3}));
  // An arriving unit is put at the front of the chain, hence 4 before 1.
  EXPECT_EQ(members(m, d), (std::vector<u32>{4, 1}));
  // Nothing left of type 6, and nothing listed for type 7.
  EXPECT_EQ(rules::transfer_unit(m, 0, d, 6).value(), kNone);
  EXPECT_EQ(rules::transfer_unit(m, 0, d, 7).value(), kNone);
}

TEST(AiRulesGroups, TransferKeepsTheSourceMinimum) {
  struct Case {
    u32 minimum;
    u32 expected;
  };
  // The source holds two units and must have more than the minimum before it gives one up. With
  // minimum 2 nothing moves, with 1 one unit may go, and -1 lets it go as well because the byte is
  // read as signed.
  for (const Case c : {Case{2, kNone}, Case{1, 1u}, Case{0xFF, 1u}}) {  // 0xFF is -1
    MemoriaJogo m = image();
    unit(m, 1, 0, 5);
    unit(m, 2, 0, 5);
    group(m, 0, 2, {1, 2});
    const u32 d = group(m, 0, 5);
    priorities(m, 5, {{{2, 5, c.minimum}}});
    EXPECT_EQ(rules::transfer_unit(m, 0, d, 5).value(), c.expected) << c.minimum;
  }
  MemoriaJogo m = image();
  const u32 d = group(m, 0, 5);
  // A count of 10001 is refused as malformed while the entry address is not null. With a null
  // address the same count simply means that there are no entries, as the last check shows.
  put32(m, mm::kTransferPriorities + 16 * 5, 10001);
  put32(m, mm::kTransferPriorities + 16 * 5 + 4, 0x495000);
  EXPECT_EQ(rules::transfer_unit(m, 0, d, 5).error(), unported("iagUnitTransfert malformed priority table", 0x483411));
  put32(m, mm::kTransferPriorities + 16 * 5 + 4, 0);
  EXPECT_EQ(rules::transfer_unit(m, 0, d, 5).value(), kNone);
}

TEST(AiRulesGroups, SurplusMembersGoToTheFrontOfThePool) {
  MemoriaJogo m = image();
  for (u32 u = 1; u <= 8; ++u) unit(m, u, 2, 5);
  const u32 pool = group(m, 2, 0, {8});
  const u32 g = group(m, 2, 4, {1, 2, 3, 4, 5, 6, 7});
  put16(m, group_record(g) + ov_core::group::kCapacity.offset, 5);
  // Seven members against a capacity of 5 leave two to move. They are taken from the front, 1 and
  // then 2, and each goes to the front of the pool, which turns {8} into {2, 1, 8}.
  EXPECT_EQ(rules::return_to_pool(m, 2, g).value(), 2u);
  EXPECT_EQ(members(m, g), (std::vector<u32>{3, 4, 5, 6, 7}));
  EXPECT_EQ(members(m, pool), (std::vector<u32>{2, 1, 8}));
  // The operation also leaves traces in global fields: the address of the group record, not its
  // index, and the unit moved last.
  EXPECT_EQ(get32(m, mm::kGroupWalk), group_record(g));
  EXPECT_EQ(get16(m, mm::kUnitCursor), 2u);
  EXPECT_EQ(rules::return_to_pool(m, 2, g).value(), 0u);
  // Through the rule table: nothing moved is a failure.
  EXPECT_EQ(rules::operation(m, 0x481C9B, std::vector<u32>{g}, 2).value(), kNone);
}

TEST(AiRulesGroups, APoolAboveItsOwnCapacityStopsInsteadOfTurningForever) {
  MemoriaJogo m = image();
  for (u32 u = 1; u <= 3; ++u) unit(m, u, 2, 5);
  const u32 pool = group(m, 2, 0, {1, 2, 3});
  put16(m, group_record(pool) + ov_core::group::kCapacity.offset, 1);
  // Source and destination are the same group here, so moving a unit never brings the count of 3
  // down to the capacity of 1. The operation has to notice this and return an error.
  EXPECT_EQ(rules::return_to_pool(m, 2, pool).error(),
            unported("B_AjusteNbUnitesGroupe nonprogress transfer", 0x481C9B));
}

TEST(AiRulesGroups, CityPosition) {
  MemoriaJogo m = image();
  // Ghost cells are 2 bytes apart and masks 4 bytes apart, so both writes for 300 belong to the
  // second ghost. The first two are passed over and the third gives 500.
  put16(m, mm::kGhostCount, 3);
  put16(m, mm::kGhostCells + 0, 0xFFFF);                                 // removed
  put16(m, mm::kGhostCells + 2, 300), put32(m, mm::kGhostMasks + 4, 4);  // not for the city
  put16(m, mm::kGhostCells + 4, 500);
  EXPECT_EQ(rules::city_position(m, 1).value(), 500u);
  put16(m, mm::kGhostCells + 4, 0xFFFF);
  EXPECT_EQ(rules::city_position(m, 1).value(), kNone);
}

TEST(AiRulesGroups, AvailableBuildingPassesOverOneBeingDismantled) {
  MemoriaJogo m = image();
  for (u32 s : {4u, 9u}) {
    put8(m, structure_record(s) + ov_core::structure::kOwner.offset, 1);
    put8(m, structure_record(s) + ov_core::structure::kStatus.offset, s == 4 ? 3 : 1);
    put8(m, structure_record(s) + ov_core::structure::kType.offset, 6);
  }
  // Structure 4 comes first and matches in owner and type, but its status 3 rules it out. Once 9
  // has status 3 too, nothing is left.
  EXPECT_EQ(rules::available_building(m, 6, 1).value(), 9u);
  put8(m, structure_record(9) + ov_core::structure::kStatus.offset, 3);
  EXPECT_EQ(rules::available_building(m, 6, 1).value(), kNone);
}

TEST(AiRulesGroups, WaypointFallbackAndRowScan) {
  MemoriaJogo m = image();
  constexpr auto cell = [](u32 x, u32 y) { return x + 256 * y; };
  // The same column: the midpoint with x 0, no cell looked at.
  m.begin();
  // The rows 20 and 40 average to 30, while x comes out as 0 instead of the shared column 10.
  EXPECT_EQ(rules::waypoint(m, cell(10, 20), cell(10, 40), 0).value(), cell(0, 30));
  EXPECT_TRUE(m.changes().empty());
  m.rollback();
  // The same row: only that row, from the to-cell toward the from-cell; an
  // undiscovered cell without a structure is taken.
  EXPECT_EQ(rules::waypoint(m, cell(10, 20), cell(20, 20), 0).value(), cell(20, 20));
  // The map word holds the structure number shifted left by five bits, so 7 becomes 0xE0 and the
  // whole word 0x80E0. With structure 7 in place the cell (20, 20) is refused, and the scan moves
  // one step toward the from-cell, to (19, 20).
  put16(m, kUnitMap + 2 * cell(20, 20), 0x8000 | (7u << 5));
  plant_structure_type(m, 3, 1, 1);
  plant_structure(m, 7, 3, cell(20, 20));
  put8(m, structure_record(7) + ov_core::structure::kStatus.offset, 1);
  EXPECT_EQ(rules::waypoint(m, cell(10, 20), cell(20, 20), 0).value(), cell(19, 20));
}

TEST(AiRulesGroups, PickUpOrder) {
  MemoriaJogo m = image();
  unit(m, 5, 0, 9, 1, 300);
  put16(m, mm::kPathRequestUnit, 5);
  put8(m, mm::kPathRequestA, 1);
  // Only the low 16 bits of the cell are stored, so 0x12345 becomes 0x2345. The unit owns the
  // pending path request, and the order has to release it.
  ASSERT_TRUE(rules::pick_up(m, 5, 0x12345));
  EXPECT_EQ(get16(m, unit_record(5) + ov_core::unit::kDestination.offset), 0x2345u);
  EXPECT_EQ(get16(m, unit_record(5) + ov_core::unit::kWorkSite.offset), 0x2345u);
  EXPECT_EQ(get8(m, unit_record(5) + ov_core::unit::kState.offset), 16u);
  EXPECT_EQ(get16(m, mm::kPathRequestUnit), 0xFFFFu);
  EXPECT_EQ(get8(m, mm::kPathRequestA), 0u);
}

TEST(AiRulesGroups, ResearchLookAhead) {
  MemoriaJogo m = image();
  put8(m, mm::kResearch + 16 * 2 + 4, 1);  // branch 1
  put8(m, mm::kResearch + 16 * 2 + 1, 3);  // level 3 reached
  // The look-ahead reads the entry one level above the level reached: level 3 leads to entry 4 of
  // branch 1, at 12 bytes per level and 360 per branch.
  put8(m, 0x508182 + 360 * 1 + 12 * 4, 0x05);
  EXPECT_EQ(rules::invention_future(m, 2).value(), 5u);
  // Argument 0 succeeds with 0x05 and fails with 0x04, two values that differ only in bit 0.
  EXPECT_EQ(rules::operation(m, 0x48001E, std::vector<u32>{0}, 2).value(), 1u);
  put8(m, 0x508182 + 360 * 1 + 12 * 4, 0x04);
  EXPECT_EQ(rules::operation(m, 0x48001E, std::vector<u32>{0}, 2).value(), kNone);
  put8(m, mm::kResearch + 16 * 2 + 4, 7);  // no such branch
  EXPECT_EQ(rules::invention_future(m, 2).error(),
            unported("AI rule research look-ahead branch outside the research table", 0x48001E));
}

TEST(AiRulesGroups, RuleOperationsOnGroups) {
  MemoriaJogo m = image();
  unit(m, 1, 0, 5);
  group(m, 0, 0, {1});
  // Through the rule table, creating a group returns its index, which the transfer and the
  // deletion below take as their first argument.
  const u32 made = rules::operation(m, 0x481C28, std::vector<u32>{6}, 0).value();
  EXPECT_EQ(get8(m, group_record(made) + ov_core::group::kKind.offset), 6u);
  EXPECT_EQ(rules::operation(m, 0x481C4A, std::vector<u32>{made, 5}, 0).value(), 1u);
  EXPECT_EQ(members(m, made), (std::vector<u32>{1}));
  EXPECT_EQ(rules::operation(m, 0x481C38, std::vector<u32>{made}, 0).value(), 1u);
  // The deleted group was the only one of kind 6, so the head of that list is back to kNone.
  EXPECT_EQ(get32(m, list_head(0, 6)), kNone);
  // A cursor beyond the 100 groups leaves no slot to hand out, and the creation fails with kNone
  // instead of an error.
  put32(m, mm::kAiGroupCursor, 101);
  EXPECT_EQ(rules::operation(m, 0x481C28, std::vector<u32>{6}, 0).value(), kNone);
  // Group indices past the table stop the operation instead of reaching the records behind it.
  EXPECT_EQ(rules::operation(m, 0x481C4A, std::vector<u32>{kNone, 5}, 0).error(),
            unported("iagUnitTransfert group outside the table", 0x483490));
}

}  // namespace

}  // namespace rule_operations_groups_test
