/*
 * Runs the computer players' task solver on a small hand-built memory image. A test writes rules
 * into the rule table, ties a problem kind to its first rule, posts a task into a player's context
 * and calls the solver until the task ends, then reads registers, links and counters straight from
 * memory. State lives in that image between calls, so the order of posts and solves matters. The
 * later tests call single operations and named providers directly, without a rule chain.
 */
#include "ai/task_solver.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "state/ai_task_record.hpp"
#include "state/memory_map.hpp"
#include "util/error.hpp"

namespace task_solver_test {

namespace {

namespace t = ov_core::task_solver;
using ov_core::EngineError;
using ov_core::u32;
using ov_core::memory::MemoriaJogo;

// Serves both as the end of a task chain and as the false or failure answer of an operation.
constexpr u32 kNone = 0xFFFFFFFF;
// An operation word is either a routine address such as these or a small problem kind, which
// starts a sub-task instead.
constexpr u32 kAdd = 0x4812AC, kTrue = 0x47F31C, kFalse = 0x47F322, kIdentity = 0x4812F4, kSleep = 0x47DA7A;

// Task tables set up as at mission load, 32 rules, and an empty entry table.
MemoriaJogo image() {
  MemoriaJogo mem;
  // One block reaches from the task table to the end of the 32nd rule record, so tasks, contexts
  // and rules share a single declaration.
  EXPECT_TRUE(mem.declare(
      ov_core::memory_map::kTasks,
      ov_core::Bytes(ov_core::memory_map::kRuleRecords + 32 * t::kRuleSize - ov_core::memory_map::kTasks, 0)));
  EXPECT_TRUE(mem.declare(ov_core::memory_map::kRuleEntryTable, ov_core::Bytes(2 * t::kProblemKinds, 0)));
  // InlineOperations expects 0x4812F7, called without arguments, to return this same 7.
  EXPECT_TRUE(mem.declare(ov_core::memory_map::kMissionNumber, ov_core::Bytes(1, 7)));
  // The first word of a record links to the next free task, and the last one holds kNone. With the
  // head at 0, tasks are handed out as 0, 1, 2 and so on, which the tests rely on when they name
  // task numbers.
  for (u32 i = 0; i < t::kTaskCount; ++i) {
    EXPECT_TRUE(mem.set_u32(t::task_record(i), i + 1 < t::kTaskCount ? i + 1 : kNone));
  }
  EXPECT_TRUE(mem.set_u32(ov_core::memory_map::kFreeTasks, 0));
  EXPECT_TRUE(mem.set_u32(ov_core::memory_map::kFreeTasks + 4, 100));
  // Contexts start empty, but their count word starts at 100, not 0: one post makes it 101, and a
  // hundred posts make it 200.
  for (u32 k = 0; k < t::kContextCount; ++k) {
    EXPECT_TRUE(mem.set_u32(t::context_address(k), kNone));
    EXPECT_TRUE(mem.set_u32(t::context_address(k) + 4, 100));
  }
  return mem;
}

// flags: result register r, argument count n, argument sources.
u32 flags(u32 r, u32 n, std::vector<u32> sources = {}) {
  // The result register fills the low four bits, the argument count starts at bit 4 and each
  // source takes four bits from bit 8 on. Source 0 means the rule's immediate, any other the
  // register of that number. So flags(3, 2, {1, 0}) is 0x123: register 3 receives an operation on
  // register 1 and the immediate.
  u32 f = r | (n << 4);
  for (u32 i = 0; i < sources.size(); ++i) f |= sources[i] << (8 + 4 * i);
  return f;
}

// `success` and `failure` are the numbers of the rules to go to next. The tests place their rules
// from 4 upwards, because 1, 2 and 3 as targets end the task; a sub-task that ends through 2
// reports failure to its parent.
void rule(MemoriaJogo& mem, u32 r, u32 op, u32 f, u32 success, u32 failure, u32 immediate = 0) {
  const u32 a = t::rule_record(r);
  ASSERT_TRUE(mem.set_u32(a, op) && mem.set_u32(a + 4, f) && mem.set_u32(a + 8, success) &&
              mem.set_u32(a + 12, failure) && mem.set_u32(a + 16, immediate));
}

// A kind whose entry is left at 0 has no rules, and posting it creates no task.
void entry(MemoriaJogo& mem, u32 kind, ov_core::u16 first) {
  ASSERT_TRUE(mem.set_u16(ov_core::memory_map::kRuleEntryTable + 2 * kind, first));
}

u32 post(MemoriaJogo& mem, u32 player, u32 kind, u32 r1 = 0) {
  // The words after player and kind go to the new task's registers from 1 on, so `r1` is what a
  // rule reads through source 1.
  const std::array<u32, 8> args = {player, kind, r1, 0, 0, 0, 0, 0};
  return t::post(mem, args).value();
}

u32 reg(const MemoriaJogo& mem, u32 task, u32 k) {
  return mem.u32(t::task_record(task) + ov_core::ai_task::kRegisters.entry<0>().offset + 4 * k).value();
}
u32 live(const MemoriaJogo& mem) { return mem.u32(ov_core::memory_map::kLiveTasks).value(); }
u32 solve(MemoriaJogo& mem, u32 k) { return t::solve(mem, t::context_address(k)).value(); }

TEST(TaskSolver, AnEmptyContextRunsNothingAndOnlyTheFiveContextsAreAccepted) {
  MemoriaJogo mem = image();
  // Between `begin` and `rollback` the image records its writes, so an empty change list proves
  // that nothing was touched, not merely that the values came out equal.
  mem.begin();
  for (u32 k = 0; k < 5; ++k) EXPECT_EQ(solve(mem, k), t::kNoTaskLive);
  EXPECT_TRUE(mem.changes().empty());
  mem.rollback();
  for (const u32 bad : {0x5148C8u, 0x514900u, 0x5148A0u, 0u}) {
    EXPECT_EQ(t::solve(mem, bad).error(), EngineError::unported_callee("iaSolver invalid context", 0x47D314)) << bad;
  }
}

TEST(TaskSolver, KindsWithoutRulesAndAFullTableCreateNothing) {
  MemoriaJogo mem = image();
  entry(mem, 5, 4);
  mem.begin();
  // Kind 6 lies inside the entry table but has no first rule, as only kind 5 was given one.
  for (const u32 kind : {0u, 64u, 6u}) EXPECT_EQ(post(mem, 0, kind), kNone) << kind;
  EXPECT_TRUE(mem.changes().empty());
  mem.rollback();
  for (u32 i = 0; i < 100; ++i) ASSERT_EQ(post(mem, 1, 5), i);
  EXPECT_EQ(post(mem, 1, 5), kNone);
  // The refused 101st post leaves the count at 100 + 100.
  EXPECT_EQ(mem.u32(t::context_address(1) + 4).value(), 200u);
}

TEST(TaskSolver, APostedTaskRunsItsChainAndEnds) {
  MemoriaJogo mem = image();
  entry(mem, 5, 4);
  rule(mem, 4, kAdd, flags(3, 2, {1, 0}), 5, 2, 10);  // register 3 := register 1 + 10
  rule(mem, 5, kTrue, flags(0, 0), 1, 2);
  EXPECT_EQ(post(mem, 0, 5, 7), 0u);
  EXPECT_EQ(mem.u32(t::context_address(0)).value(), 0u);
  EXPECT_EQ(mem.u32(t::context_address(0) + 4).value(), 101u);
  EXPECT_EQ(live(mem), 1u);
  // Both rules run within one call: 7 + 10 = 17 counts as success and leads to rule 5, whose
  // success target 1 ends the task.
  EXPECT_EQ(solve(mem, 0), t::kNoTaskLive);
  // The task has already ended here; its registers stay readable because freeing the record does
  // not clear them.
  EXPECT_EQ(reg(mem, 0, 3), 17u);
  EXPECT_EQ(mem.u32(t::context_address(0)).value(), kNone);
  // The ended task is again the head of the free chain, so the next post would reuse number 0.
  EXPECT_EQ(mem.u32(ov_core::memory_map::kFreeTasks).value(), 0u);
  EXPECT_EQ(live(mem), 0u);
}

TEST(TaskSolver, ASubTaskRunsAtTheNextCallAndItsFailureSteersTheParent) {
  MemoriaJogo mem = image();
  entry(mem, 5, 4);
  entry(mem, 6, 7);
  rule(mem, 4, 6, flags(2, 0), 5, 6);              // start a task of kind 6
  rule(mem, 5, kIdentity, flags(2, 1), 3, 3, 41);  // success: register 2 := 41
  rule(mem, 6, kIdentity, flags(2, 1), 3, 3, 42);  // failure: register 2 := 42
  rule(mem, 7, kFalse, flags(0, 0), 1, 2);         // the sub-task fails
  ASSERT_EQ(post(mem, 0, 5), 0u);
  // The first call only creates task 1 and puts the parent to sleep; the sub-task has not run yet,
  // which the two live tasks below confirm.
  EXPECT_EQ(solve(mem, 0), 0u);
  EXPECT_EQ(mem.u32(t::task_record(0)).value(), 1u);  // the sub-task right behind
  EXPECT_EQ(mem.u32(t::task_record(1) + ov_core::ai_task::kParent.offset).value(), 0u);
  EXPECT_EQ(mem.u16(t::task_record(0) + ov_core::ai_task::kPendingSub.offset).value(), 6);
  EXPECT_EQ(mem.u8(t::task_record(0) + ov_core::ai_task::kSleeping.offset).value(), 1);
  EXPECT_EQ(live(mem), 2u);
  EXPECT_EQ(solve(mem, 0), 0u);  // the sub-task ends and wakes the parent
  EXPECT_EQ(live(mem), 1u);
  EXPECT_EQ(mem.u32(t::task_record(0) + ov_core::ai_task::kResult.offset).value(), kNone);
  // The kNone left by the sub-task counts as failure of rule 4, so the parent goes on at rule 6
  // and register 2 becomes 42 instead of 41.
  EXPECT_EQ(solve(mem, 0), t::kNoTaskLive);
  EXPECT_EQ(reg(mem, 0, 2), 42u);
}

// Legacy behaviour kept for saved games: the context's count word is not
// raised for a sub-task but is lowered when it ends.
TEST(TaskSolver, TheCountWordIsNotRaisedForASubTaskButLoweredAtItsEnd) {
  MemoriaJogo mem = image();
  entry(mem, 5, 4);
  entry(mem, 6, 7);
  rule(mem, 4, 6, flags(0, 0), 3, 3);
  rule(mem, 7, kTrue, flags(0, 0), 1, 2);
  ASSERT_EQ(post(mem, 3, 5), 0u);
  const u32 count = t::context_address(3) + 4;
  EXPECT_EQ(mem.u32(count).value(), 101u);
  // The first call starts the sub-task and leaves 101, the second ends it for 100 and the third
  // ends the parent for 99, one below the starting value although no task is live.
  for (const u32 expected : {101u, 100u, 99u}) {
    solve(mem, 3);
    EXPECT_EQ(mem.u32(count).value(), expected);
  }
  EXPECT_EQ(live(mem), 0u);
}

TEST(TaskSolver, ASleepWithCountThreeResumesAtTheThirdLaterVisit) {
  MemoriaJogo mem = image();
  entry(mem, 5, 4);
  rule(mem, 4, kSleep, flags(1, 1), 1, 2, 3);
  ASSERT_EQ(post(mem, 4, 5), 0u);
  EXPECT_EQ(solve(mem, 4), 0u);
  EXPECT_EQ(solve(mem, 4), 0u);
  EXPECT_EQ(solve(mem, 4), 0u);
  // The result register is written only when the sleep is over, so it still holds 0 after the call
  // that began the sleep and two further visits.
  EXPECT_EQ(reg(mem, 0, 1), 0u);
  EXPECT_EQ(solve(mem, 4), t::kNoTaskLive);
  EXPECT_EQ(reg(mem, 0, 1), 1u);
}

TEST(TaskSolver, AWakeHandsItsValueToTheSuspendedRule) {
  MemoriaJogo mem = image();
  entry(mem, 5, 4);
  rule(mem, 4, kSleep, flags(1, 1), 5, 1, 0);  // until woken
  // A rule whose two targets are itself makes the solver stop for this call and stay there, so the
  // task remains live without using up the step budget.
  rule(mem, 5, kTrue, flags(0, 0), 5, 5);      // waits on itself
  ASSERT_EQ(post(mem, 2, 5), 0u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(solve(mem, 2), 0u);
  // The value given to `wake` becomes the result of the sleeping rule: 7 lands in register 1 and,
  // not being kNone, leads to rule 5.
  ASSERT_TRUE(t::wake(mem, 0, 7));
  EXPECT_EQ(solve(mem, 2), 0u);
  EXPECT_EQ(reg(mem, 0, 1), 7u);
  EXPECT_EQ(mem.u32(t::task_record(0) + ov_core::ai_task::kRule.offset).value(), 5u);  // kept at its waiting loop
}

TEST(TaskSolver, TheStepBudgetSparesOnlyRulesThatLoopOnThemselves) {
  MemoriaJogo mem = image();
  entry(mem, 5, 4);
  // Rules 4 and 5 lead to each other, and neither to itself, so the loop never pauses and the call
  // ends in the budget error.
  rule(mem, 4, kTrue, flags(0, 0), 5, 2);
  rule(mem, 5, kTrue, flags(0, 0), 4, 2);
  ASSERT_EQ(post(mem, 0, 5), 0u);
  EXPECT_EQ(t::solve(mem, t::context_address(0)).error(),
            EngineError::unported_callee("iaSolver instruction budget", 0x47D314));
}

// The budget of 10,000 steps holds for one call on one context: a task that
// takes some 6,000 steps a call runs call after call and beside another
// context's, while two of them in one context pass the budget.
TEST(TaskSolver, TheStepBudgetIsCountedPerCallOnOneContext) {
  MemoriaJogo mem = image();
  entry(mem, 5, 4);
  rule(mem, 4, 0x4812B9, flags(1, 2, {1, 0}), 5, 5, 1);  // register 1 := register 1 - 1
  // The operation is a signed "greater than": while register 1 is above 0 the task goes back to
  // rule 4. Counting down from 3000 at two steps a round takes about 6,000 steps.
  rule(mem, 5, 0x481296, flags(0, 2, {1, 0}), 4, 6, 0);  // more to count: again
  rule(mem, 6, kSleep, flags(0, 1, {0}), 7, 7, 1);       // one visit off
  rule(mem, 7, kIdentity, flags(1, 1, {2}), 4, 4);       // register 1 := register 2
  const std::array<u32, 8> counting = {0, 5, 3000, 3000, 0, 0, 0, 0};
  ASSERT_EQ(t::post(mem, counting).value(), 0u);
  ASSERT_EQ(t::post(mem, std::array<u32, 8>{1, 5, 3000, 3000, 0, 0, 0, 0}).value(), 1u);
  // Three calls on one context take some 18,000 steps together, and the two contexts some 12,000
  // in each round, so a budget carried over between calls or shared by contexts would fail here.
  for (u32 frame = 0; frame < 3; ++frame) {
    for (u32 k = 0; k < 2; ++k) EXPECT_TRUE(t::solve(mem, t::context_address(k))) << frame << " " << k;
  }
  ASSERT_EQ(t::post(mem, std::array<u32, 8>{2, 5, 3000, 3000, 0, 0, 0, 0}).value(), 2u);
  ASSERT_EQ(t::post(mem, std::array<u32, 8>{2, 5, 3000, 3000, 0, 0, 0, 0}).value(), 3u);
  // Two tasks of about 6,000 steps in the same context need some 12,000 in a single call.
  EXPECT_EQ(t::solve(mem, t::context_address(2)).error(),
            EngineError::unported_callee("iaSolver instruction budget", 0x47D314));
}

// Tasks are posted into the five contexts only; a player number above 4 would
// address the live count and the rules behind them.
TEST(TaskSolver, APostForAPlayerAboveFourIsRefused) {
  MemoriaJogo mem = image();
  entry(mem, 5, 4);
  mem.begin();
  for (const u32 player : {5u, 6u, 0xFFFFFFFFu}) {
    EXPECT_EQ(t::post(mem, std::array<u32, 8>{player, 5, 0, 0, 0, 0, 0, 0}).error(),
              EngineError::unported_callee("iaProbPost invalid player", 0x47D07A))
        << player;
  }
  EXPECT_TRUE(mem.changes().empty());
}

TEST(TaskSolver, InlineOperations) {
  MemoriaJogo mem = image();
  struct Case {
    u32 op;
    std::vector<u32> args;
    u32 value;
  };
  // The expected values fix the arithmetic: addition wraps, 0x4812B9 stops at 0 instead of going
  // negative, and 0x4812D0 divides before multiplying by 100, so 7 and 2 give 300 and not 350.
  // Division truncates toward zero, and 0x481302 answers kNone for a divisor of 0.
  const Case cases[] = {
      {0x481280, {3, 3}, 1},
      {0x481280, {3, 4}, kNone},
      {0x481296, {kNone, 0}, kNone},
      {0x481296, {1, 0}, 1},
      {kAdd, {0xFFFFFFFF, 2}, 1},
      {0x4812B9, {3, 5}, 0},
      {0x4812B9, {9, 5}, 4},
      {0x4812D0, {7, 2}, 300},
      {0x4812D0, {static_cast<u32>(-7), 2}, static_cast<u32>(-300)},
      {0x481302, {7, 0}, kNone},
      {0x481302, {static_cast<u32>(-7), 2}, static_cast<u32>(-3)},
      {0x4812F7, {}, 7},
      {kIdentity, {9}, 9},
      {kTrue, {}, 1},
      {kFalse, {}, kNone},
  };
  for (const Case& c : cases) EXPECT_EQ(t::operation(mem, c.op, c.args, 0, kNone).value(), c.value) << std::hex << c.op;
  struct Failure {
    u32 op;
    std::vector<u32> args;
    const char* text;
  };
  // 0x4812D0 faults on a divisor of 0 where 0x481302 does not; the latter faults on 0x80000000
  // divided by -1, whose quotient does not fit in 32 bits.
  const Failure failures[] = {
      {0x4812D0, {7, 0}, "iaSolver x86 signed division fault"},
      {0x481302, {0x80000000, kNone}, "iaSolver x86 signed division fault"},
      {0x481280, {1}, "iaSolver incomplete rule arguments"},
      {0x480816, {1}, "B_ReserveGhostBatiment missing arguments"},
      {0x481CE3, {1}, "V_ConstruireBatiment missing arguments"},
      {0x46030A, {}, "iaSolver incomplete rule arguments"},
      {0x400000, {}, "iaSolver unported rule"},
  };
  for (const Failure& f : failures) {
    EXPECT_EQ(t::operation(mem, f.op, f.args, 0, kNone).error(), EngineError::unported_callee(f.text, f.op))
        << std::hex << f.op;
  }
}

TEST(TaskSolver, ProviderNames) {
  MemoriaJogo mem = image();
  entry(mem, 5, 4);
  EXPECT_EQ(t::call(mem, "iaProbNew", std::vector<u32>{5}).value(), 0u);
  EXPECT_EQ(t::call(mem, "iaProbSleep", std::vector<u32>{0, 4}).value(), 0u);
  EXPECT_EQ(reg(mem, 0, 0), 4u);
  // The operation comes first and its own arguments start at the fourth word, so this adds 2 and
  // 3.
  EXPECT_EQ(t::call(mem, "RaidRule", std::vector<u32>{kAdd, 0, kNone, 2, 3}).value(), 5u);
  EXPECT_EQ(t::call(mem, "iaProbWake", std::vector<u32>{}).error(),
            EngineError::unported_callee("unknown task provider", 0x47D314));
}

}  // namespace

}  // namespace task_solver_test
