/*
 * Runs the per-player city, resource and war kernels, the task search and post helpers and a few
 * readers against a prepared memory image, and checks what they leave in it. A test takes image(),
 * writes fields at record addresses with put8, put16 and put32, calls the kernel, then reads back
 * the player's task list and the touched fields. Kernel tests with a case table build a new image
 * per case, because a kernel writes its results into the memory it reads. Where one image sees
 * several runs, later expectations rest on what earlier runs left. Refused input comes back as an
 * error whose text and address are both compared.
 */
#include "ai/kernels.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "ai/task_solver.hpp"
#include "register_rows.hpp"
#include "state/ai_player_records.hpp"
#include "state/ai_task_record.hpp"
#include "state/memory_map.hpp"
#include "state/player_records.hpp"
#include "state/structure_record.hpp"
#include "support/ai_fixture.hpp"
#include "support/map_fixture.hpp"
#include "util/error.hpp"

namespace kernels_test {

namespace {

namespace k = ov_core::kernels;
namespace solver = ov_core::task_solver;
using ov_core::Bytes;
using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
using namespace ov_test::map;

using namespace ov_test::ai;
using ov_test::ai::kNone;

// Writes just the status, owner and damage of structure s; its other fields stay as image() left
// them. A damage of 0 gives the undamaged counterexample.
void damaged_structure(MemoriaJogo& m, u32 s, u32 owner, u16 damage) {
  put8(m, structure_record(s) + ov_core::structure::kStatus.offset, 1);
  put8(m, structure_record(s) + ov_core::structure::kOwner.offset, owner);
  put16(m, structure_record(s) + ov_core::structure::kDamage.offset, damage);
}

void expect_unported(const ov_core::Result<u32>& r, const char* text, u32 address) {
  // ASSERT_FALSE returns from this helper alone, so the calling test goes on. It has to come first
  // because error() is meaningful only on a failed result.
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), EngineError::unported_callee(text, address)) << r.error().display();
}

// --- Periods ------------------------------------------------------------------------------

TEST(AiKernels, EachKernelActsOnlyOnTheFramesItsPeriodSelects) {
  MemoriaJogo m = image();
  damaged_structure(m, 7, 1, 30);
  // With a period of 25 the kernel is due when frame % 25 is 0: frames 0, 25 and 50 of the list
  // below, but not 1, 24 or 26.
  put32(m, build(1) + ov_core::ai_build::kCityPeriod.offset, 25);
  for (const u32 frame : {0u, 1u, 24u, 25u, 26u, 50u}) {
    // A clone per frame keeps the repair task posted on frame 0 from still being there on frame
    // 25.
    MemoriaJogo c = m.clone();
    put32(c, kFrame, frame);
    // begin() comes after the setup writes, so changes() reports what the kernel itself wrote and
    // can be empty on a frame that is not due.
    c.begin();
    ASSERT_EQ(k::city(c, 1).value(), 0u);
    if (frame % 25 == 0) {
      EXPECT_EQ(tasks(c, 1), std::vector<Task>{task(2, 7)}) << frame;
    } else {
      // Stronger than an empty task list: off its period the kernel must not write a single byte.
      EXPECT_TRUE(c.changes().empty()) << frame;
    }
  }
}

TEST(AiKernels, APeriodOfZeroIsADivisionFault) {
  struct Case {
    // Holds the address of the period to be zeroed, not a period value.
    u32 period;
    ov_core::Result<u32> (*kernel)(MemoriaJogo&, u32);
    u32 address;
  };
  // The record addresses belong to player 2, the player passed to the kernels below. The war
  // kernel appears twice because it divides by two periods, and the reported address tells which
  // division failed.
  const Case cases[] = {
      {build(2) + 88, k::city, 0x484560},
      {res(2) + 64, k::resource, 0x4851B8},
      {0x51BCFC + 4420 * 2, k::war, 0x4867C1},
      {0x521364, k::war, 0x48672C},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = image();
    // A nonzero side decision period lets the third case get past that division and reach the
    // player's own war period. It is written before the zero, which would otherwise be overwritten
    // when both go to the same address.
    put32(m, ov_core::memory_map::kSideDecisionPeriod, 1000);
    put32(m, c.period, 0);
    expect_unported(c.kernel(m, 2), "AI kernel x86 division fault", c.address);
  }
}

TEST(AiKernels, KernelsRefuseAPlayerOutsideTheComputerPlayersRecords) {
  // Player 4 is the first index past players 0 to 3. The three addresses also occur in the
  // division faults above, so the text is what separates the two refusals.
  MemoriaJogo m = image();
  expect_unported(k::city(m, 4), "iagVilleNoyau player outside the AI tables", 0x484560);
  expect_unported(k::resource(m, 4), "iagRessNoyau player outside the AI tables", 0x4851B8);
  expect_unported(k::war(m, 4), "iagWarNoyau player outside the AI tables", 0x4867C1);
}

// --- City kernel --------------------------------------------------------------------------

TEST(AiKernels, EveryDamagedStructureGetsOneRepairTask) {
  MemoriaJogo m = image();
  damaged_structure(m, 3, 1, 10);
  // A single point of damage is already enough for a repair task.
  damaged_structure(m, 9, 1, 1);
  damaged_structure(m, 12, 1, 5);
  damaged_structure(m, 4, 0, 5);  // another player's
  damaged_structure(m, 5, 1, 0);  // undamaged
  // Structure 12 already has its repair task, so the run must find it and not post a second one.
  post(m, 1, 2, {12});
  put8(m, status(1) + ov_core::ai_status::kCityBuild.offset, 0);  // no building this run
  ASSERT_TRUE(k::city(m, 1));
  // The earlier task stays at the head, and the new ones follow in ascending structure index: 3,
  // then 9.
  EXPECT_EQ(tasks(m, 1), (std::vector<Task>{task(2, 12), task(2, 3), task(2, 9)}));
  EXPECT_TRUE(tasks(m, 0).empty());
}

// The build order is a row of (type, count) byte pairs, here type 7 twice and type 9 once. Pass n
// looks for a type whose count is at least n and of which fewer than n exist or are under
// construction. With one 7 under way and one 9 built, pass 1 is satisfied and pass 2 orders the
// second 7.
TEST(AiKernels, TheBuildOrderWorksInPassesAndOrdersOneStructureARun) {
  struct Case {
    std::string what;
    bool seven_allowed;
    u16 seven_going;
    u16 nine_built;
    std::vector<Task> expected;
  };
  const Case cases[] = {
      {"first pair first", true, 0, 0, {task(1, 7)}},
      {"a type that cannot be built is passed over", false, 0, 0, {task(1, 9)}},
      {"construction under way covers the pass", true, 1, 0, {task(1, 9)}},
      {"pass 2 wants type 7 twice", true, 1, 1, {task(1, 7)}},
      {"nothing wanted", false, 0, 1, {}},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = image();
    put8(m, status(2) + ov_core::ai_status::kCityBuild.offset, 1);
    put8(m, kBuildOrder, 7);
    put8(m, kBuildOrder + 1, 2);
    put8(m, kBuildOrder + 2, 9);
    put8(m, kBuildOrder + 3, 1);
    // The technology table has 22 bytes per player and one byte per structure type, so this is
    // player 2's entry for type 7.
    put8(m, ov_core::memory_map::kStructureTechnology + 22 * 2 + 7, c.seven_allowed ? 1 : 0);
    put8(m, ov_core::memory_map::kStructureTechnology + 22 * 2 + 9, 1);
    // Structures under construction are counted in 16-bit words indexed by type. The built counts,
    // written next, sit at the start of the same build record.
    put16(m, build(2) + ov_core::ai_build::kUnderConstruction.entry<0>().offset + 2 * 7, c.seven_going);
    put16(m, build(2) + 2 * 9, c.nine_built);
    ASSERT_TRUE(k::city(m, 2)) << c.what;
    EXPECT_EQ(tasks(m, 2), c.expected) << c.what;
  }
}

TEST(AiKernels, ABuildOrderTypePastTheBuildRecordIsRefused) {
  MemoriaJogo m = image();
  put8(m, status(0) + ov_core::ai_status::kCityBuild.offset, 1);
  // Types run from 0 to 21, so 22 is the first one whose counters would fall outside the record.
  // The count of 1 below makes the entry wanted, so the kernel has to look it up.
  put8(m, kBuildOrder, 22);
  put8(m, kBuildOrder + 1, 1);
  expect_unported(k::city(m, 0), "iagVilleNoyau structure type outside the build record", 0x484560);
}

// --- Resource kernel: survival phase ------------------------------------------------------

TEST(AiKernels, TheFirstCaveAndTheFirstDepotPostTheirTasksOnceAndEndTheSurvivalPhase) {
  // All three runs share this image, since the test is about what the kernel remembers between
  // them.
  MemoriaJogo m = image();
  // Stock slot 1 holds resource 0. The kernel copies the amount to the start of the resource
  // record, where the 40 is read back after the first run.
  put16(m, stock(3) + ov_core::stock::slot(1) + ov_core::stock::kAmount.offset, 40);
  put16(m, build(3) + 2 * 3, 1);  // a cave
  // These two normal periods are the values the kernel copies into player 3's own records when the
  // survival phase ends, hence the 2500 and 3500 expected at the end.
  put32(m, ov_core::memory_map::kNormalCityPeriod, 2500);
  put32(m, ov_core::memory_map::kNormalWarPeriod, 3500);
  ASSERT_TRUE(k::resource(m, 3));
  EXPECT_EQ(tasks(m, 3), (std::vector<Task>{task(11), task(12)}));
  EXPECT_EQ(get32(m, res(3)), 40u);
  // The cave lost: nothing again.
  put16(m, build(3) + 2 * 3, 0);
  ASSERT_TRUE(k::resource(m, 3));
  EXPECT_EQ(tasks(m, 3).size(), 2u);
  // A cave alone does not end the phase: the status byte stays 0 until a depot exists.
  EXPECT_EQ(get8(m, status(3)), 0);
  // The first depot posts kind 21 and ends the phase.
  put16(m, build(3) + 2 * 4, 1);
  // The cave count is still zero here, so ending the phase does not take a cave that is still
  // standing.
  ASSERT_TRUE(k::resource(m, 3));
  EXPECT_EQ(tasks(m, 3), (std::vector<Task>{task(11), task(12), task(21)}));
  EXPECT_EQ(get8(m, status(3)), 1);                                        // survival done
  EXPECT_EQ(get8(m, status(3) + ov_core::ai_status::kWarFlag.offset), 1);  // war flag
  EXPECT_EQ(get32(m, build(3) + ov_core::ai_build::kCityPeriod.offset), 2500u);
  EXPECT_EQ(get32(m, build(3) + ov_core::ai_build::kBuildOrder.offset), 1u);
  EXPECT_EQ(get32(m, ov_core::memory_map::kMissionAiWar + 4420 * 3), 3500u);
}

// With the task table full the legacy kernel marks the first cave as served
// although no task was posted, and the player never gets them. Here the flag
// stays clear until the tasks can be posted.
TEST(AiKernels, AFirstBuildingWhoseTasksFindNoRoomIsServedAtALaterRun) {
  MemoriaJogo m = image();
  // The table holds 100 tasks, so 99 leave one free place. The first cave needs two, for kinds 11
  // and 12, and the kernel posts neither rather than one of them.
  for (u32 i = 0; i < 99; ++i) post(m, 0, 40);
  put16(m, build(1) + 2 * 3, 1);
  ASSERT_TRUE(k::resource(m, 1));
  EXPECT_TRUE(tasks(m, 1).empty());
  EXPECT_EQ(get8(m, res(1) + ov_core::ai_resources::kFirstCave.offset), 0);
  // Room again.
  ASSERT_TRUE(solver::remove(m, solver::context_address(0), 0));
  ASSERT_TRUE(k::resource(m, 1));
  EXPECT_EQ(tasks(m, 1), (std::vector<Task>{task(11), task(12)}));
  EXPECT_EQ(get8(m, res(1) + ov_core::ai_resources::kFirstCave.offset), 1);
  // A kind without rules never needs room.
  MemoriaJogo n = image();
  put16(n, ov_core::memory_map::kRuleEntryTable + 2 * 21, 0);
  // The table is completely full here, yet the depot flag is set: with its rule entry at 0, kind
  // 21 has nothing to post and so nothing to wait for.
  for (u32 i = 0; i < 100; ++i) post(n, 0, 40);
  put16(n, build(1) + 2 * 4, 1);
  ASSERT_TRUE(k::resource(n, 1));
  EXPECT_EQ(get8(n, res(1) + ov_core::ai_resources::kFirstDepot.offset), 1);
}

// --- Resource waiters ---------------------------------------------------------------------

TEST(AiKernels, ResourceWaitersAreServedInTheirOrderWhileTheStockLasts) {
  MemoriaJogo m = image();
  // The stock of 35 covers the first request of 30 and leaves 5, too little for the second request
  // of 10. The third asks for 0 of resource 2 and is served although the one before it is still
  // blocked.
  put16(m, stock(0) + ov_core::stock::slot(1) + ov_core::stock::kAmount.offset, 35);
  const u32 a = post(m, 0, 40);
  const u32 b = post(m, 0, 40);
  const u32 c = post(m, 0, 40);
  const struct {
    u32 task;
    u8 resource;
    u32 amount;
  } waiters[] = {{a, 0, 30}, {b, 0, 10}, {c, 2, 0}};
  for (const auto& w : waiters) {
    put8(m, solver::task_record(w.task) + ov_core::ai_task::kWaitKind.offset, w.resource);
    put32(m, solver::task_record(w.task) + ov_core::ai_task::kAwaited.offset, w.amount);
    // The waiters must be asleep beforehand, or the woken and sleeping flags checked below would
    // prove nothing.
    ASSERT_TRUE(solver::sleep(m, w.task, 0));
  }
  // The record holds the head of a linked list, a to b to c, and kNone ends it.
  put32(m, res(0) + ov_core::ai_resources::kWaiting.offset, a);
  put32(m, solver::task_record(a) + ov_core::ai_task::kNextWaiter.offset, b);
  put32(m, solver::task_record(b) + ov_core::ai_task::kNextWaiter.offset, c);
  put32(m, solver::task_record(c) + ov_core::ai_task::kNextWaiter.offset, kNone);
  put32(m, res(0) + ov_core::ai_resources::kRequested.entry<0>().offset, 40);
  ASSERT_TRUE(k::resource(m, 0));
  EXPECT_EQ(get32(m, res(0)), 5u);
  // The total requested drops by the 30 that was served, from 40 to 10, which is what the
  // remaining waiter still asks for.
  EXPECT_EQ(get32(m, res(0) + ov_core::ai_resources::kRequested.entry<0>().offset), 10u);
  EXPECT_EQ(get32(m, res(0) + ov_core::ai_resources::kWaiting.offset), b);  // the second waits on
  // Served waiters are unlinked on both sides: the head moves from a to b, and b no longer points
  // to c.
  EXPECT_EQ(get32(m, solver::task_record(b) + ov_core::ai_task::kNextWaiter.offset), kNone);
  for (const u32 served : {a, c}) {
    EXPECT_EQ(get8(m, solver::task_record(served) + ov_core::ai_task::kWoken.offset), 1) << served;
    EXPECT_EQ(get32(m, solver::task_record(served) + ov_core::ai_task::kResult.offset), 1u) << served;
    // 0xFF in the wait kind means that the task awaits no resource.
    EXPECT_EQ(get8(m, solver::task_record(served) + ov_core::ai_task::kWaitKind.offset), 0xFF) << served;
  }
  EXPECT_EQ(get8(m, solver::task_record(b) + ov_core::ai_task::kSleeping.offset), 1);
}

TEST(AiKernels, AWaiterListThatDoesNotEndOrHoldsAStrangerIsRefused) {
  MemoriaJogo m = image();
  const u32 a = post(m, 0, 40);
  put32(m, solver::task_record(a) + ov_core::ai_task::kAwaited.offset, 5);
  put8(m, solver::task_record(a) + ov_core::ai_task::kWaitKind.offset, 1);
  put32(m, res(0) + ov_core::ai_resources::kWaiting.offset, a);
  put32(m, solver::task_record(a) + ov_core::ai_task::kNextWaiter.offset, a);  // waits behind itself
  expect_unported(k::resource(m, 0), "iagRessNoyau cyclic resource waiters", 0x48561B);
  // Task indices end at 99, so 100 is the first link outside the table. It must be told apart from
  // kNone, which is a proper end of the list.
  put32(m, solver::task_record(a) + ov_core::ai_task::kNextWaiter.offset, 100);
  expect_unported(k::resource(m, 0), "iagRessNoyau waiter outside the task table", 0x48561B);
  // The link is repaired first, so that the walk can fail on nothing but the wait kind. A listed
  // waiter marked 0xFF contradicts itself, because that mark belongs to a task that is not
  // waiting.
  put32(m, solver::task_record(a) + ov_core::ai_task::kNextWaiter.offset, kNone);
  put8(m, solver::task_record(a) + ov_core::ai_task::kWaitKind.offset, 0xFF);
  expect_unported(k::resource(m, 0), "iagRessNoyau waiter without a resource", 0x48561B);
}

// --- Resource kernel after the survival phase -----------------------------------------------

TEST(AiKernels, OneExploitedFieldIsServedARunInRotation) {
  MemoriaJogo m = image();
  // Status 1 marks the survival phase as over, which opens the field rotation to the kernel.
  put8(m, status(1), 1);
  put32(m, ov_core::memory_map::kFieldListSize, 3);
  // Entries are (group, cell) pairs of 8 bytes. The rotation starts at entry 1, which is unused,
  // skips to entry 2 and posts its group 8, then wraps from 2 to 0 in a list of 3.
  const u32 entries[3][2] = {{5, 17}, {kNone, kNone}, {8, 21}};
  for (u32 e = 0; e < 3; ++e) {
    put32(m, res(1) + ov_core::ai_resources::kFieldGroup.offset + 8 * e, entries[e][0]);
    put32(m, res(1) + ov_core::ai_resources::kFieldCell.offset + 8 * e, entries[e][1]);
  }
  put32(m, res(1) + ov_core::ai_resources::kFieldsUsed.offset, 2);
  put32(m, res(1) + ov_core::ai_resources::kRotation.offset, 1);
  ASSERT_TRUE(k::resource(m, 1));
  // Looks at the first task alone, because the same run may post standing tasks after it.
  EXPECT_EQ(tasks(m, 1).at(0), task(13, 8));
  EXPECT_EQ(get32(m, res(1) + ov_core::ai_resources::kRotation.offset), 0u);
  // No used entry at all: the rotation does not end.
  for (u32 e = 0; e < 3; ++e) put32(m, res(1) + ov_core::ai_resources::kFieldCell.offset + 8 * e, kNone);
  expect_unported(k::resource(m, 1), "iagRessNoyau cyclic mine rotation", 0x485313);
  put32(m, ov_core::memory_map::kFieldListSize, 9);
  // A rotation of 5 is below the list size of 9, so comparing those two values alone would not
  // refuse it.
  put32(m, res(1) + ov_core::ai_resources::kRotation.offset, 5);
  expect_unported(k::resource(m, 1), "iagRessNoyau rotation outside the field list", 0x485313);
}

TEST(AiKernels, TheResourceModeFollowsTheStockOfResourceZero) {
  struct Case {
    std::string what;
    // Growth is this stock minus the previous one and is tested before the ceiling: 130 - 100 = 30
    // exceeds 20, while 160 - 150 = 10 does not and falls through to the ceiling test.
    u16 stock;
    u32 previous;
    u8 colonists, city, war;
    u32 mode;
    std::vector<Task> posted;  // before the standing kind-4 task
    u8 city_after, war_after;
  };
  // Growth threshold 20, ceiling 150.
  const Case cases[] = {
      {"fast growth below the ceiling", 130, 100, 0, 0, 0, 1, {}, 0, 0},
      {"fast growth above the ceiling", 200, 100, 0, 0, 0, 0, {task(21)}, 1, 1},
      {"above the ceiling", 160, 150, 0, 0, 0, 2, {task(11)}, 0, 0},
      {"colonists wanted", 110, 100, 1, 1, 1, 9, {task(8)}, 1, 1},
      {"the city flag cleared first", 110, 100, 0, 1, 1, 9, {}, 0, 1},
      {"then the war flag", 110, 100, 0, 0, 1, 9, {}, 0, 0},
      {"nothing else", 110, 100, 0, 0, 0, 3, {}, 0, 0},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = image();
    put8(m, status(2), 1);
    put8(m, status(2) + ov_core::ai_status::kColonists.offset, c.colonists);
    put8(m, status(2) + ov_core::ai_status::kCityBuild.offset, c.city);
    put8(m, status(2) + ov_core::ai_status::kWarFlag.offset, c.war);
    put32(m, res(2), c.previous);
    put32(m, res(2) + ov_core::ai_resources::kCeiling.offset, 150);
    put32(m, res(2) + ov_core::ai_resources::kGrowth.offset, 20);
    // 9 is a marker none of the branches writes. Where a case still expects 9, the run served
    // colonists or cleared one flag and left the mode alone.
    put32(m, res(2) + ov_core::ai_resources::kMode.offset, 9);
    put16(m, stock(2) + ov_core::stock::slot(1) + ov_core::stock::kAmount.offset, c.stock);
    put16(m, ov_core::memory_map::kPlayerBuildCounters + 12, 1);  // stock indicator 1 × 1000: no cave order
    put16(m, ov_core::memory_map::kCaveCapacity + 12, 1000);
    ASSERT_TRUE(k::resource(m, 2)) << c.what;
    std::vector<Task> expected = c.posted;
    // The kind-4 task is posted in every case and comes last, after whatever the mode branch
    // posted.
    expected.push_back(task(4));
    EXPECT_EQ(tasks(m, 2), expected) << c.what;
    EXPECT_EQ(get32(m, res(2) + ov_core::ai_resources::kMode.offset), c.mode) << c.what;
    EXPECT_EQ(get8(m, status(2) + ov_core::ai_status::kCityBuild.offset), c.city_after) << c.what;
    EXPECT_EQ(get8(m, status(2) + ov_core::ai_status::kWarFlag.offset), c.war_after) << c.what;
  }
}

TEST(AiKernels, StandingTasksArePostedOnlyWhenAbsent) {
  MemoriaJogo m = image();
  put8(m, status(0), 1);
  put8(m, status(0) + ov_core::ai_status::kColonists.offset, 1);
  // A ceiling of 1000 keeps the small stocks of this test well below it.
  put32(m, res(0) + ov_core::ai_resources::kCeiling.offset, 1000);
  put16(m, build(0) + 2 * 5, 1);                           // a workshop
  put16(m, ov_core::memory_map::kPlayerBuildCounters, 3);  // stock indicator 3 × 10 - 15 = 15
  put16(m, ov_core::memory_map::kCaveCapacity, 10);
  put16(m, stock(0) + ov_core::stock::slot(1) + ov_core::stock::kAmount.offset, 10);  // free stocks 10 + 6 = 16
  put16(m, stock(0) + ov_core::stock::slot(2) + ov_core::stock::kAmount.offset, 6);
  post(m, 0, 3, {5});  // a colonist ordered: no kind 8
  ASSERT_TRUE(k::resource(m, 0));
  // The second run finds the tasks of the first and must add nothing.
  ASSERT_TRUE(k::resource(m, 0));
  EXPECT_EQ(tasks(m, 0), (std::vector<Task>{task(3, 5), task(4), task(6), task(1, 3)}));
  // Free stocks of 15 do not order a cave.
  MemoriaJogo n = image();
  put8(n, status(0), 1);
  put32(n, res(0) + ov_core::ai_resources::kCeiling.offset, 1000);
  put16(n, ov_core::memory_map::kPlayerBuildCounters, 3);
  put16(n, ov_core::memory_map::kCaveCapacity, 10);
  put16(n, stock(0) + ov_core::stock::slot(1) + ov_core::stock::kAmount.offset, 9);
  put16(n, stock(0) + ov_core::stock::slot(2) + ov_core::stock::kAmount.offset, 6);
  ASSERT_TRUE(k::resource(n, 0));
  // Free stocks have to exceed the indicator of 15, so 9 + 6 = 15 is not enough. Without a
  // workshop there is no kind 6 either.
  EXPECT_EQ(tasks(n, 0), std::vector<Task>{task(4)});
}

// --- Searches and posts -------------------------------------------------------------------

TEST(AiKernels, ASearchComparesOnlyTheGivenRegisters) {
  MemoriaJogo m = image();
  post(m, 1, 9, {4, 5, 6});
  const u32 second = post(m, 1, 9, {4, 5, 7});
  const u32 four_five[2] = {4, 5};
  const u32 four_five_seven[3] = {4, 5, 7};
  const u32 nine[1] = {9};
  // Both tasks begin with 4, 5, so the earlier one in the list is returned. A third value is
  // needed to reach the second task.
  EXPECT_EQ(k::search(m, 1, 9, four_five).value(), 0u);
  EXPECT_EQ(k::search(m, 1, 9, four_five_seven).value(), second);
  EXPECT_EQ(k::search(m, 1, 9, nine).value(), kNone);
  // With no registers given, the kind alone decides.
  EXPECT_EQ(k::search(m, 1, 9, {}).value(), 0u);
  EXPECT_EQ(k::search(m, 0, 9, {}).value(), kNone);
  // Only the five contexts.
  expect_unported(k::search(m, 5, 9, {}), "iaProbSearchIfAlreadyOne invalid context", 0x47D99D);
  // ensure_post searches before it posts, so a bad context surfaces as the search's own error.
  expect_unported(k::ensure_post(m, 5, 9, {}), "iaProbSearchIfAlreadyOne invalid context", 0x47D99D);
  // The link to the next task is the first word of a record, so this makes the second task follow
  // itself. The search below uses kind 8, which neither task has, so no hit can end the walk
  // early.
  put32(m, solver::task_record(second), second);
  expect_unported(k::search(m, 1, 8, {}), "iaProbSearchIfAlreadyOne cyclic list", 0x47D99D);
}

TEST(AiKernels, EnsurePostFillsTheGivenRegistersAndZeroesTheRest) {
  MemoriaJogo m = image();
  // Record 0 is the one the next post takes, so its six registers are filled with junk that the
  // post has to clear.
  for (u32 r = 0; r < 6; ++r)
    put32(m, solver::task_record(0) + ov_core::ai_task::kRegisters.entry<1>().offset + 4 * r, 77);  // stale registers
  const u32 three[1] = {3};
  EXPECT_EQ(k::ensure_post(m, 2, 1, three).value(), 0u);
  // kNone here means that nothing was posted because an equal task exists; the first call returned
  // the new task's index.
  EXPECT_EQ(k::ensure_post(m, 2, 1, three).value(), kNone);
  EXPECT_EQ(tasks(m, 2), std::vector<Task>{task(1, 3)});
}

TEST(AiKernels, TheRegisterFormOfTheSearch) {
  MemoriaJogo m = image();
  post(m, 1, 5, {1, 2, 3});
  post(m, 1, 9, {1, 2, 3, 4, 5, 6});
  const u32 stack = kScratch;
  // The first value travels in ecx and the other five on the stack, starting 4 bytes above esp.
  // With ecx = 1 and 2 to 6 stored here, the full set is 1 to 6.
  for (u32 i = 1; i <= 5; ++i) put32(m, stack + 4 * i, i + 1);
  struct Case {
    u32 count;
    u32 kind;
    u32 found;
    // What edx holds on return depends on how far the search went: the number of values compared,
    // or the last kind seen when no task had the wanted one.
    u32 edx;
  };
  const Case cases[] = {
      {6, 9, 1, 6},               // all six values equal
      {2, 9, 1, 2},               // the first two
      {0, 9, 1, 0},               // the first task of the kind
      {7, 9, kNone, 6},           // more than six never matches
      {0xFFFFFFFF, 9, kNone, 0},  // a negative count finds nothing
      {1, 7, kNone, 9},           // no task of the kind: the last kind seen
  };
  for (const Case& c : cases) {
    const ov_core::state::Registers regs{.eax = 1, .edx = c.kind, .ebx = c.count, .ecx = 1, .esp = stack};
    const auto back = k::search_registers(m, regs).value();
    EXPECT_EQ(back.eax, c.found) << c.count;
    EXPECT_EQ(back.ebx, c.found) << c.count;
    EXPECT_EQ(back.ecx, c.found) << c.count;
    EXPECT_EQ(back.edx, c.edx) << c.count;
    // The routine pops its own arguments: 4 bytes of return address plus five words of 4 make 24.
    EXPECT_EQ(back.esp, stack + 24) << c.count;
  }
}

TEST(AiKernels, TheKernelsByNameOnARegisterRecord) {
  MemoriaJogo m = image();
  put32(m, ov_core::memory_map::kSideDecisionPeriod, 1000);
  put32(m, kFrame, 1);
  const ov_core::state::Registers regs{.eax = 2, .edx = 9, .esp = 0x100};
  for (const char* name : {"iagUnitNoyau", "iagVilleNoyau", "iagRessNoyau", "iagWarNoyau"}) {
    const auto back = ai_test::run_row(k::register_routines(), name, m, regs).value();
    EXPECT_EQ(back.eax, 0u) << name;
    // Just the 4-byte return address is popped, as these routines take no stack arguments.
    EXPECT_EQ(back.esp, 0x104u) << name;
    // The war kernel returns with edx cleared, while the other three hand back the caller's 9.
    EXPECT_EQ(back.edx, std::string(name) == "iagWarNoyau" ? 0u : 9u) << name;
  }
  EXPECT_EQ(ai_test::run_row(k::register_routines(), "iaSolver", m, {.eax = solver::context_address(0)}).value().eax,
            solver::kNoTaskLive);
  // A name without a row yields a null pointer, so callers can test for it.
  EXPECT_EQ(ov_core::frame::find_row(k::register_routines(), "iagMonstreNoyau"), nullptr);
}

// --- Readers ------------------------------------------------------------------------------

TEST(AiKernels, StocksCostsAndTheRandomStep) {
  MemoriaJogo m = image();
  // Reserved and stock words: resource 2 at +0 and +2, 0 at +8 and +10, 1 at +16 and +18.
  put16(m, stock(1) + ov_core::stock::slot(0) + ov_core::stock::kReserve.offset, 4);
  put16(m, stock(1) + ov_core::stock::slot(0) + ov_core::stock::kAmount.offset, 50);
  put16(m, stock(1) + ov_core::stock::slot(1) + ov_core::stock::kReserve.offset, 10);
  put16(m, stock(1) + ov_core::stock::slot(1) + ov_core::stock::kAmount.offset, 30);
  put16(m, stock(1) + ov_core::stock::slot(2) + ov_core::stock::kReserve.offset, 9);
  put16(m, stock(1) + ov_core::stock::slot(2) + ov_core::stock::kAmount.offset, 5);
  // Stocks lists resources 0, 1, 2, which lie in slots 1, 2, 0. The flag asks for the reserve to
  // be subtracted: 30 - 10 = 20, 5 - 9 = -4 which wraps to 0xFFFC, and 50 - 4 = 46.
  EXPECT_EQ(k::resources(m, 1, false).value(), (k::Stocks{30, 5, 50}));
  EXPECT_EQ(k::resources(m, 1, true).value(), (k::Stocks{20, 0xFFFC, 46}));  // modulo 2^16
  put16(m, 0x4965B0 + 50 * 3, 11);
  put16(m, 0x4965B0 + 50 * 3 + 2, 22);
  put16(m, 0x4965B0 + 50 * 3 + 4, 33);
  // The cost words are stored in the order 0, 2, 1, so the second and third change places on
  // reading.
  EXPECT_EQ(k::unit_costs(m, 3).value(), (k::Stocks{11, 33, 22}));
  put32(m, ov_core::memory_map::kAiSeed, 1);
  EXPECT_EQ(k::random(m).value(), 16807u);
  // The step is seed * 16807 modulo 2^31 - 1, computed by splitting the seed at 127773. This seed
  // has quotient 1 and remainder 0, so the raw result is -2836 and the modulus must be added back.
  put32(m, ov_core::memory_map::kAiSeed, 127773);
  EXPECT_EQ(k::random(m).value(), 0x7FFFFFFFu - 2836u);
  EXPECT_EQ(get32(m, ov_core::memory_map::kAiSeed), 0x7FFFFFFFu - 2836u);
}

}  // namespace

}  // namespace kernels_test
