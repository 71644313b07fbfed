/*
 * Runs the group order operations on small hand-built worlds and reads the group, unit and task
 * records back to check what they wrote. Successful calls go through run, which hands back the
 * plain result, while refusals go straight to solver::operation so that the whole error, text and
 * address, can be compared. The last test reaches some of the same operations through their
 * register rows instead. Within a test one world is usually carried from step to step, so later
 * expectations rest on what earlier calls left in the records.
 */
#include "ai/group_orders.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "ai/task_solver.hpp"
#include "ai_group_fixture.hpp"
#include "ghost_sites_fixture.hpp"
#include "register_rows.hpp"
#include "state/ai_task_record.hpp"
#include "state/group_record.hpp"
#include "state/unit_record.hpp"
#include "support/fixture.hpp"

namespace group_orders_test {

namespace {

using namespace ov_test::groups;
using namespace ov_test::ghost_sites;
using ov_core::EngineError;
using ov_core::state::Registers;
namespace orders = ov_core::group_orders;
namespace solver = ov_core::task_solver;
using ai_test::run_row;

using ov_test::unported;

// Whether the open transaction wrote into [from, to).
bool touched(const MemoriaJogo& m, u32 from, u32 to) {
  // Both ranges are half-open, so a change that merely ends at from or starts at to does not
  // count. For [100, 200), a write of 2 bytes at 98 is outside, and one of 4 bytes at 98 overlaps.
  for (const auto& [address, size] : m.changes()) {
    if (address < to && address + size > from) return true;
  }
  return false;
}

// --- Groups ---

TEST(GroupOrders, GroupQueries) {
  MemoriaJogo m = world();
  unit(m, 1, 0, 4, 4);  // dying: still found
  unit(m, 2, 0, 9);
  const u32 g = group(m, 0, 7, {1, 2});
  EXPECT_EQ(run(m, orders::kFindGroupKind, {g, 4}), 1u);
  EXPECT_EQ(run(m, orders::kFindGroupKind, {g, 3}), kNone);
  // Unit 2 now leads back to unit 1. Kind 3 matches neither member, so the search has to go round
  // the loop and must end in an error rather than hang.
  put16(m, unit_record(2) + ov_core::unit::kNextMember.offset, 1);
  EXPECT_EQ(solver::operation(m, orders::kFindGroupKind, Args{g, 3}, 0, kNone).error(),
            unported("iagUnitFindTypeIntoGroup nonprogress list", 0x48375A));
  // The first group of list 7 below its wanted count.
  const u32 full = group(m, 0, 7);
  // An empty group with capacity 0 counts as full, because 0 members are not below 0. The search
  // therefore passes over it and answers g.
  put16(m, group_record(full) + ov_core::group::kCapacity.offset, 0);
  EXPECT_EQ(run(m, orders::kNotFull, {7}), g);
  // The comparison is strict: two members against a capacity of 2 leave no room, so no group of
  // the list qualifies.
  put16(m, group_record(g) + ov_core::group::kCapacity.offset, 2);
  EXPECT_EQ(run(m, orders::kNotFull, {7}), kNone);
  // A list number out of range is an error, unlike a valid list with no open group, which answers
  // kNone.
  EXPECT_EQ(solver::operation(m, orders::kNotFull, Args{20}, 0, kNone).error(),
            unported("I_DonneGroupeNonComplet group list outside the records", 0x482000));
}

TEST(GroupOrders, GroupIndicesPastTheTableStopBeforeAnyWrite) {
  struct Case {
    u32 op;
    Args args;
    const char* text;
  };
  // The group index is the third argument for kConstruct, the second for kRepairGroup and
  // kActivateGroup, and the first for the others. The value 100 shows that kNone is not the only
  // index refused.
  const Case cases[] = {
      {orders::kConstruct, {3, 5, kNone}, "V_ConstruireBatiment group outside the table"},
      {orders::kRepairGroup, {3, 100}, "V_ReparerBatiment group outside the table"},
      {orders::kActivateGroup, {3, kNone}, "V_ActiveBatiment group outside the table"},
      {orders::kWaitMessage, {kNone, 3}, "I_AttenteMessageGroupe group outside the table"},
      {orders::kMoveGroup, {kNone, 3}, "V_DeplaceGroupe group outside the table"},
      {orders::kWaitDispatcher, {kNone, 3}, "V_AttendreDispatcher group outside the table"},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = world();
    // The transaction opens after world() has filled the image, so changes() lists only what the
    // refused operation wrote.
    m.begin();
    EXPECT_EQ(solver::operation(m, c.op, c.args, 0, 0).error(), unported(c.text, c.op)) << std::hex << c.op;
    EXPECT_TRUE(m.changes().empty());
    m.rollback();
  }
}

TEST(GroupOrders, OrdersSkipDeadMembersAndMarkTheGroupsJob) {
  MemoriaJogo m = world();
  const u32 empty = group(m, 0, 4);
  // A group without members is no failure: the call still answers 1 and the group still records
  // its job, 1 for construction here and 3 for repair below.
  EXPECT_EQ(run(m, orders::kConstruct, {3, cell(5, 5), empty}), 1u);
  EXPECT_EQ(get16(m, group_record(empty) + ov_core::group::kActivity.offset), 1u);
  // Members dead or empty are left as they are.
  unit(m, 1, 0, 9, 4, cell(3, 3));
  unit(m, 2, 0, 9, 0, cell(4, 3));
  const u32 g = group(m, 0, 4, {1, 2});
  m.begin();
  EXPECT_EQ(run(m, orders::kRepairGroup, {7, g}), 1u);
  // The range ends where record 3 begins, so it covers the records of units 1 and 2 together.
  EXPECT_FALSE(touched(m, unit_record(1), unit_record(3)));
  m.commit();
  EXPECT_EQ(get16(m, group_record(g) + ov_core::group::kActivity.offset), 3u);
  // A member in state 1 with an order word keeps what it does.
  unit(m, 3, 0, 5, 1, cell(6, 6));
  put16(m, unit_record(3) + ov_core::unit::kTarget.offset, 12);
  const u32 fighters = group(m, 0, 4, {3});
  m.begin();
  // Success here only means that the order was handled, since the sole member is skipped and the
  // call still answers 1.
  EXPECT_EQ(run(m, orders::kMoveGroup, {fighters, cell(30, 30)}), 1u);
  EXPECT_FALSE(touched(m, unit_record(3), unit_record(4)));
  m.rollback();
}

TEST(GroupOrders, WaitForAGroupMessage) {
  MemoriaJogo m = world();
  const u32 g = group(m, 0, 4);
  // The last value is the index of the calling task. It is stored in the group, so that the group
  // knows which task is waiting, and it picks the task record that is put to sleep.
  EXPECT_EQ(run(m, orders::kWaitMessage, {g, 0x4B}, 0, 6), 1u);
  EXPECT_EQ(get32(m, group_record(g) + ov_core::group::kMessages.offset), 0x4Bu);
  EXPECT_EQ(get32(m, group_record(g) + ov_core::group::kTask.offset), 6u);
  EXPECT_EQ(get8(m, task_record(6) + ov_core::ai_task::kSleeping.offset), 1u);
  EXPECT_EQ(get32(m, task_record(6) + ov_core::ai_task::kRegisters.entry<0>().offset), 0u);
}

// The steps build on each other: g is served from the pool, h and g then queue up in that order,
// and the released units below are offered to that same queue.
TEST(GroupOrders, WaitForAUnitOfAType) {
  MemoriaJogo m = world();
  unit(m, 1, 0, 9);
  const u32 pool = group(m, 0, 0, {1});
  const u32 g = group(m, 0, 4);
  const u32 h = group(m, 0, 4);
  // A colonist in the pool: it joins at once, nobody sleeps.
  EXPECT_EQ(run(m, orders::kWaitDispatcher, {g, 9}, 0, 3), 1u);
  EXPECT_EQ(members(m, g), (std::vector<u32>{1}));
  EXPECT_EQ(count(m, pool), 0u);
  EXPECT_EQ(get32(m, waiting_head(0)), kNone);
  EXPECT_EQ(get8(m, task_record(3) + ov_core::ai_task::kSleeping.offset), 0u);
  // None left: the groups queue up and their tasks sleep.
  EXPECT_EQ(run(m, orders::kWaitDispatcher, {h, 9}, 0, 3), 1u);
  EXPECT_EQ(run(m, orders::kWaitDispatcher, {g, 0x109}, 0, 4), 1u);
  // New waiters join at the tail: h asked first and stays the head, g is linked behind it, and
  // kNone closes the list.
  EXPECT_EQ(get32(m, waiting_head(0)), h);
  EXPECT_EQ(get32(m, group_record(h) + ov_core::group::kWaitingNext.offset), g);
  EXPECT_EQ(get32(m, group_record(g) + ov_core::group::kWaitingNext.offset), kNone);
  // The wanted type is kept in one byte, so 0x109 is stored as 0x109 & 0xFF = 9 and g waits for
  // the same type as h.
  EXPECT_EQ(get8(m, group_record(g) + ov_core::group::kWanted.offset), 9u);
  EXPECT_EQ(get32(m, group_record(g) + ov_core::group::kTask.offset), 4u);
  EXPECT_EQ(get8(m, task_record(4) + ov_core::ai_task::kSleeping.offset), 1u);
  // A colonist let out goes to the group nearer the head, whose task wakes with 1.
  unit(m, 2, 0, 9);
  const u32 colonists = group(m, 0, 10, {2});
  const u32 spare = group(m, 0, 11);
  // The unit first has to leave its own group, hence the count of 0, before it can join the one
  // that waits.
  ASSERT_TRUE(orders::released_colonist(m, 2));
  EXPECT_EQ(count(m, colonists), 0u);
  EXPECT_EQ(members(m, h), (std::vector<u32>{2}));
  // Being served takes h off the queue and resets its wanted type to 255, so that it is not given
  // a second unit.
  EXPECT_EQ(get32(m, waiting_head(0)), g);
  EXPECT_EQ(get8(m, group_record(h) + ov_core::group::kWanted.offset), 255u);
  EXPECT_EQ(get32(m, task_record(3) + ov_core::ai_task::kResult.offset), 1u);
  EXPECT_EQ(get8(m, task_record(3) + ov_core::ai_task::kSleeping.offset), 0u);
  // A unit no waiting group wants goes to the fallback group.
  unit(m, 5, 0, 4);
  // Only g still waits, and it wants type 9 while unit 5 is of type 4.
  ASSERT_TRUE(orders::assign_released(m, 5, spare));
  EXPECT_EQ(members(m, spare), (std::vector<u32>{5}));
  // Without a fallback group it stays in none instead of reaching the record before the table.
  unit(m, 6, 0, 4);
  m.begin();
  ASSERT_TRUE(orders::assign_released(m, 6, kNone));
  EXPECT_TRUE(m.changes().empty());
  m.rollback();
  // A waiting list that loops on itself.
  put32(m, group_record(g) + ov_core::group::kWaitingNext.offset, g);
  // Unit 6 is still in no group, and its type 4 does not suit g, so the walk follows g's link back
  // to g and has to be stopped.
  EXPECT_EQ(orders::assign_released(m, 6, spare).error(),
            unported("iagUnitAffecteGroupe nonprogress waiting list", 0x483919));
}

TEST(GroupOrders, EveryOperationRefusesAShortList) {
  const std::pair<u32, const char*> cases[] = {
      {orders::kConstruct, "V_ConstruireBatiment missing arguments"},
      {orders::kRepairGroup, "V_ReparerBatiment missing arguments"},
      {orders::kActivateGroup, "V_ActiveBatiment missing arguments"},
      {orders::kWaitMessage, "I_AttenteMessageGroupe missing arguments"},
      {orders::kFindGroupKind, "I_AiJeUniteDansGroupe missing arguments"},
      {orders::kMoveGroup, "V_DeplaceGroupe missing arguments"},
      {orders::kWaitDispatcher, "V_AttendreDispatcher missing arguments"},
      {orders::kNotFull, "I_DonneGroupeNonComplet missing argument"},
  };
  for (const auto& [op, text] : cases) {
    MemoriaJogo m = world();
    // The singular ending marks the operation that takes a single argument; "arguments" does not
    // match it.
    const bool one = std::string_view(text).ends_with("argument") || std::string_view(text).ends_with("type");
    // Each list is one value short: none for kNotFull, two of three for kConstruct and one of two
    // for the rest. The zeros do not matter, as the length is refused first.
    const Args short_list(one ? 0 : (op == orders::kConstruct ? 2 : 1), 0);
    EXPECT_EQ(solver::operation(m, op, short_list, 0, 0).error(), unported(text, op)) << std::hex << op;
  }
}

TEST(GroupOrders, RegisterAdapters) {
  MemoriaJogo m = world();
  const u32 g = group(m, 1, 7);
  const auto rows = orders::register_routines();
  // The group was made for player 1, hence the 1 passed after the argument values.
  const Registers full = run_row(rows, "I_DonneGroupeNonComplet", m, block(m, {7, 0}, 1)).value();
  EXPECT_EQ(full.eax, g);
  EXPECT_EQ(full.esp, 0x204u);
  // Rows are found by their full name, so a name that lacks only "Non" gives null.
  EXPECT_EQ(ov_core::frame::find_row(rows, "I_DonneGroupeComplet"), nullptr);
  // The group is empty, so kNone comes back in eax as an ordinary answer, not as an error.
  EXPECT_EQ(run_row(rows, "I_AiJeUniteDansGroupe", m, block(m, {g, 4})).value().eax, kNone);
  const Registers waited = run_row(rows, "I_AttenteMessageGroupe", m, block(m, {g, 9}, 1, 8)).value();
  EXPECT_EQ(waited.eax, 1u);
  // The 8 given last to block arrives as the task index, just as the last argument of
  // solver::operation does.
  EXPECT_EQ(get32(m, group_record(g) + ov_core::group::kTask.offset), 8u);
}

}  // namespace

}  // namespace group_orders_test
