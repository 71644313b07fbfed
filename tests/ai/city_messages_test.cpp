/*
 * Checks how a city of a computer player reacts to messages about its structures, by reading the
 * game memory before and after. Each test starts from world(), which lays down players, free tasks
 * and empty lists; structure() and wait_list() then fill records, and a message is sent. The
 * matching waiters should leave their player's list with an answer in their task record, while the
 * others stay asleep and linked in order. Later tests reach the same lists through task rules, a
 * call by name and register blocks, and check which errors are returned when a request cannot be
 * queued.
 */
#include "ai/city_messages.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "ai/ai_turn.hpp"
#include "ai/task_solver.hpp"
#include "common/session_addresses.hpp"
#include "state/ai_player_records.hpp"
#include "state/ai_task_record.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "support/map_fixture.hpp"
#include "testkit/rule_assembler.hpp"

namespace city_messages_test {

namespace {

using ov_core::Bytes;
using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;
using ov_core::u64;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
using ov_core::state::Registers;
using namespace ov_test::map;
namespace city = ov_core::city_messages;
namespace tasks = ov_core::task_solver;

// Serves both as the end mark of task lists and as the answer -1 that a woken task receives when
// what it waited for can no longer happen.
constexpr u32 kNone = 0xFFFFFFFF;
constexpr u32 kRecords = 0x3000000;  // five 20-byte player records
constexpr u32 kBlock = 0x3001000;

// The four 124-byte build records end exactly where the resource records start: 0x51B84C + 4 * 124
// = 0x51BA3C. An index of 4 would therefore land in player 0's resources.
u32 build(u32 p) { return 0x51B84C + 124 * p; }
// Counts by type are 16 bits wide, so type 6 of player 2 lies 12 bytes into that player's build
// record.
u32 built(u32 p, u32 type) { return build(p) + 2 * type; }
u32 waiting(u32 p) { return build(p) + 104; }
u32 resources(u32 p) { return 0x51BA3C + 168 * p; }
u32 cave_slot(u32 p, u32 i) { return resources(p) + 140 + 2 * i; }
u32 task(u32 t, u32 offset) { return tasks::task_record(t) + offset; }

// Players 1 and 2 computers, 0 and 3 human; task tables as at mission start;
// every cave slot free and every waiting list empty.
MemoriaJogo world() {
  MemoriaJogo m = game_image();
  EXPECT_TRUE(m.declare(kRecords, Bytes(100, 0)));
  EXPECT_TRUE(m.declare(kBlock, Bytes(64, 0)));
  put32(m, ov_common::session_addresses::kPlayerRecords, kRecords);
  // Byte 1 of a player record tells the two sorts of player apart: 2 for a computer, 1 for a
  // human.
  for (u32 p = 0; p < 4; ++p) put8(m, kRecords + 20 * p + 1, p == 1 || p == 2 ? 2 : 1);
  // The first word of a free task holds the index of the next free one, so the records form a
  // chain 0, 1, 2 and so on, closed by kNone. Posting needs this chain and the head written below.
  for (u32 t = 0; t < tasks::kTaskCount; ++t)
    put32(m, tasks::task_record(t), t + 1 < tasks::kTaskCount ? t + 1 : kNone);
  put32(m, ov_core::memory_map::kFreeTasks, 0);
  put32(m, 0x5148A4, 100);
  for (u32 k = 0; k < tasks::kContextCount; ++k) {
    put32(m, tasks::context_address(k), kNone);
    put32(m, tasks::context_address(k) + 4, 100);
  }
  for (u32 p = 0; p < 4; ++p) {
    put32(m, waiting(p), kNone);
    put32(m, resources(p) + 68, kNone);
    // A cave slot is 16 bits wide, so its free mark is 0xFFFF and not the 32-bit kNone.
    for (u32 i = 0; i < 8; ++i) put16(m, cave_slot(p, i), 0xFFFF);
  }
  return m;
}

void structure(MemoriaJogo& m, u32 s, u32 owner, u32 type) {
  put8(m, structure_record(s) + ov_core::structure::kOwner.offset, owner);
  put8(m, structure_record(s) + ov_core::structure::kStatus.offset, 1);
  put8(m, structure_record(s) + ov_core::structure::kType.offset, type);
}

// Chains tasks into player p's building wait list, each waiting for (value, kind).
struct Waiter {
  u32 task, value;
  u8 kind;
};
void wait_list(MemoriaJogo& m, u32 p, std::vector<Waiter> waiters) {
  // link is the address of the word to fill next: first the list head, then the next field of the
  // task just added. The final write of kNone closes the list, and with no waiters it simply
  // leaves the head empty.
  u32 link = waiting(p);
  for (const Waiter& w : waiters) {
    put32(m, link, w.task);
    put32(m, task(w.task, ov_core::ai_task::kAwaited.offset), w.value);
    put8(m, task(w.task, ov_core::ai_task::kWaitKind.offset), w.kind);
    put8(m, task(w.task, ov_core::ai_task::kSleeping.offset), 1);
    link = task(w.task, ov_core::ai_task::kNextWaiter.offset);
  }
  put32(m, link, kNone);
}

std::vector<u32> listed(const MemoriaJogo& m, u32 head) {
  std::vector<u32> out;
  // The limit of 200 entries makes the walk stop even if a faulty unlink leaves the list circular,
  // so a test fails instead of hanging.
  for (u32 t = get32(m, head); t != kNone && out.size() < 200;
       t = get32(m, task(t, ov_core::ai_task::kNextWaiter.offset)))
    out.push_back(t);
  return out;
}

// A proper wake-up changes four fields together: woken set, sleeping cleared, the answer stored
// and the wait kind put back to 255, the value of a task that waits for nothing.
bool woken_with(const MemoriaJogo& m, u32 t, u32 value) {
  return get8(m, task(t, ov_core::ai_task::kWoken.offset)) == 1 &&
         get8(m, task(t, ov_core::ai_task::kSleeping.offset)) == 0 &&
         get32(m, task(t, ov_core::ai_task::kResult.offset)) == value &&
         get8(m, task(t, ov_core::ai_task::kWaitKind.offset)) == 255;
}
bool asleep(const MemoriaJogo& m, u32 t) { return get8(m, task(t, ov_core::ai_task::kSleeping.offset)) == 1; }

// Message 0x101 acts as message 1, completion, so the low byte selects it. Wait kind 2 compares
// the structure's type: tasks 5 and 8 await type 3 and wake, and task 7 awaits type 4. Task 6 also
// holds 3 but under kind 4, which does not answer to a type, so it stays. Slot 0 is taken, hence
// cave 30 goes to slot 1.
TEST(CityMessage, ACompletedCaveTakesASlotAndWakesTheTasksWaitingForItsType) {
  MemoriaJogo m = world();
  structure(m, 30, 1, 3);
  put16(m, cave_slot(1, 0), 12);
  wait_list(m, 1, {{5, 3, 2}, {6, 3, 4}, {7, 4, 2}, {8, 3, 2}});
  ASSERT_TRUE(city::send(m, 30, 0x101, 0).has_value());
  EXPECT_EQ(get16(m, cave_slot(1, 0)), 12u);
  EXPECT_EQ(get16(m, cave_slot(1, 1)), 30u);
  EXPECT_TRUE(woken_with(m, 5, 1));
  EXPECT_TRUE(woken_with(m, 8, 1));
  EXPECT_TRUE(asleep(m, 6));
  EXPECT_TRUE(asleep(m, 7));
  EXPECT_EQ(listed(m, waiting(1)), (std::vector<u32>{6, 7}));
}

// Message 2 reports a loss and matches waiters by structure number, here 57. The same event is a
// success for wait kind 4, answered 1, and a failure for kind 8, answered -1. The count for type 6
// drops from 3 to 2 and the total from 9 to 8.
TEST(CityMessage, ALostStructureWakesItsWaiterWithTheWaitKindsAnswer) {
  struct Case {
    u8 kind;
    u32 value;
  };
  for (const Case c : {Case{4, 1}, Case{8, kNone}}) {
    MemoriaJogo m = world();
    structure(m, 57, 2, 6);
    put16(m, built(2, 6), 3);
    put32(m, build(2) + ov_core::ai_build::kTotalBuilt.offset, 9);
    wait_list(m, 2, {{11, 57, c.kind}});
    ASSERT_TRUE(city::send(m, 57, 2, 0).has_value());
    EXPECT_TRUE(woken_with(m, 11, c.value)) << int{c.kind};
    EXPECT_EQ(get32(m, waiting(2)), kNone);
    EXPECT_EQ(get16(m, built(2, 6)), 2u);
    EXPECT_EQ(get32(m, build(2) + ov_core::ai_build::kTotalBuilt.offset), 8u);
  }
}

// The built counts do not wrap below nothing: a structure lost that was never
// counted leaves them at 0.
TEST(CityMessage, ALostStructureNeverCountedLeavesTheCountsAtZero) {
  MemoriaJogo m = world();
  structure(m, 40, 1, 3);
  // The slots before this one are free, so the loss must find the cave by its number. The slot is
  // released even though there was no count to lower.
  put16(m, cave_slot(1, 4), 40);
  ASSERT_TRUE(city::send(m, 40, 2, 0).has_value());
  EXPECT_EQ(get16(m, built(1, 3)), 0u);
  EXPECT_EQ(get32(m, build(1) + ov_core::ai_build::kTotalBuilt.offset), 0u);
  EXPECT_EQ(get16(m, cave_slot(1, 4)), 0xFFFFu);
}

// Message 3 answers 1 to wait kind 8 and -1 to kind 16. Tasks 4 and 9 are neighbours in the list,
// so removing the first must not make the search skip the second; task 3 has to end up linked
// straight to task 2.
TEST(CityMessage, TwoMatchingTasksBehindANonMatchingHeadLeaveTogether) {
  MemoriaJogo m = world();
  structure(m, 57, 1, 6);
  wait_list(m, 1, {{3, 56, 8}, {4, 57, 8}, {9, 57, 16}, {2, 58, 8}});
  ASSERT_TRUE(city::send(m, 57, 3, 0).has_value());
  EXPECT_TRUE(woken_with(m, 4, 1));
  EXPECT_TRUE(woken_with(m, 9, kNone));
  EXPECT_EQ(listed(m, waiting(1)), (std::vector<u32>{3, 2}));
  EXPECT_EQ(get32(m, task(3, ov_core::ai_task::kNextWaiter.offset)), 2u);
}

TEST(CityMessage, MessagesThatNoComputerCityHears) {
  MemoriaJogo m = world();
  // Slots 0 to 7 taken: a ninth cave is not recorded.
  for (u32 i = 0; i < 8; ++i) put16(m, cave_slot(1, i), static_cast<u16>(100 + i));
  structure(m, 30, 1, 3);
  structure(m, 31, 4, 3);
  structure(m, 32, 0, 3);
  structure(m, 33, 200, 3);
  // From here the memory records its changes, so an empty set proves that none of these messages
  // wrote anything. Owners 4 and 200 have no build record, player 0 is human, and message 9 has no
  // effect on structure 30.
  m.begin();
  for (const u32 s : {30u, 31u, 32u, 33u}) ASSERT_TRUE(city::send(m, s, 1, 0).has_value()) << s;
  ASSERT_TRUE(city::send(m, 31, 2, 0).has_value());
  ASSERT_TRUE(city::send(m, 32, 2, 0).has_value());
  ASSERT_TRUE(city::send(m, 30, 9, 0).has_value());
  EXPECT_TRUE(m.changes().empty());
  m.rollback();
  EXPECT_EQ(city::send(m, 1000, 1, 0).error(),
            EngineError::unported_callee("iagVilleSendMessage invalid structure", 0x484808));
}

TEST(CityMessage, AnAttackIsAnsweredWithTheWarQuery) {
  MemoriaJogo m = world();
  structure(m, 30, 2, 5);
  const auto answer = city::send(m, 30, 4, 17);
  ASSERT_FALSE(answer.has_value());
  EXPECT_TRUE(city::is_war_query(answer.error()));
  // The same routine name and address do not make an error a war query, so callers must use
  // is_war_query rather than compare the text.
  EXPECT_FALSE(city::is_war_query(EngineError::unported_callee("iagVilleSendMessage war query", 0x484808)));
  // A human player's structure is attacked in silence; so is the descriptor form's kind 1.
  structure(m, 31, 3, 5);
  EXPECT_TRUE(city::send(m, 31, 4, 17).has_value());
  // The descriptor holds the message from bit 48 and the structure from bit 32. Structure 30
  // belongs to computer player 2, so message 4 gives the query here too.
  EXPECT_TRUE(city::is_war_query(city::descriptor(m, (u64{4} << 48) | (u64{30} << 32) | 0xFFFF).error()));
}

TEST(CityMessage, TheFrameRoutineTellsAComputerCityOfARecruitment) {
  MemoriaJogo m = world();
  structure(m, 21, 1, 9);
  wait_list(m, 1, {{6, 21, 8}});
  const std::array<u32, 2> args = {21, 3};
  ASSERT_EQ(ov_core::ai_turn::call(m, "iagVilleSendMessage", args).value(), 0u);
  EXPECT_TRUE(woken_with(m, 6, 1));
}

// Posts a task whose first two arguments land in registers r1 and r2, and returns its index in the
// task table.
u32 post(MemoriaJogo& m, u32 player, u32 kind, u32 r1 = 0, u32 r2 = 0) {
  const std::array<u32, 8> args = {player, kind, r1, r2, 0, 0, 0, 0};
  return tasks::post(m, args).value();
}
// Registers are words starting 20 bytes into the task record, so r3 is at offset 32.
u32 task_register(const MemoriaJogo& m, u32 t, u32 k) { return get32(m, task(t, 20 + 4 * k)); }

// A rule waits for a structure type to be completed and carries on when the
// city hears of it.
TEST(CityMessage, ARuleWaitsForAStructureAndGoesOnWhenItIsBuilt) {
  MemoriaJogo m = world();
  ov_test::load_rules(m, R"(
    symbol AttendreType 0x482679
    symbol AttendreMessage 0x482697
    kind 4 wait
    wait:  AttendreType r1 -> r3 ? built : gone
    built: 0x4812F4 7 -> r4 ? end
    gone:  0x4812F4 8 -> r4 ? end
    kind 5 watch
    watch: AttendreMessage r1 r2 -> r3 ? built : gone
  )");
  const u32 t = post(m, 1, 4, 6);
  const u32 w = post(m, 1, 5, 40, 8);  // lost (kind 2) answers -1 to wait kind 8
  ASSERT_TRUE(tasks::solve(m, tasks::context_address(1)).has_value());
  EXPECT_EQ(listed(m, waiting(1)), (std::vector<u32>{t, w}));
  EXPECT_EQ(get8(m, task(t, ov_core::ai_task::kWaitKind.offset)), 2u);
  // Another type does not wake it; type 6 does.
  structure(m, 39, 1, 5);
  structure(m, 40, 1, 6);
  ASSERT_TRUE(city::send(m, 39, 1, 0).has_value());
  ASSERT_TRUE(tasks::solve(m, tasks::context_address(1)).has_value());
  EXPECT_TRUE(asleep(m, t));
  ASSERT_TRUE(city::send(m, 40, 1, 0).has_value());
  ASSERT_TRUE(city::send(m, 40, 2, 0).has_value());
  EXPECT_EQ(get32(m, waiting(1)), kNone);
  EXPECT_EQ(tasks::solve(m, tasks::context_address(1)).value(), tasks::kNoTaskLive);
  // Both tasks have ended by now, yet their records still hold the registers they finished with.
  EXPECT_EQ(task_register(m, t, 3), 1u);
  EXPECT_EQ(task_register(m, t, 4), 7u);
  EXPECT_EQ(task_register(m, w, 4), 8u);
}

TEST(CityMessage, ARuleWaitsForResources) {
  MemoriaJogo m = world();
  ov_test::load_rules(m, R"(
    symbol Demande 0x485D53
    kind 4 ask
    ask: Demande r1 r2 ? end
  )");
  // Requests add to the amount already asked for: 5 + 20 + 0 + 3 = 28. The request for 0 does not
  // sleep, so task b ends at once and two live tasks remain.
  put32(m, resources(2) + 32 + 4, 5);
  const u32 a = post(m, 2, 4, 1, 20);
  const u32 b = post(m, 2, 4, 1, 0);  // nothing to wait for
  const u32 c = post(m, 2, 4, 1, 3);
  ASSERT_TRUE(tasks::solve(m, tasks::context_address(2)).has_value());
  EXPECT_EQ(listed(m, resources(2) + 68), (std::vector<u32>{a, c}));
  EXPECT_EQ(get32(m, resources(2) + 36), 28u);
  EXPECT_EQ(get8(m, task(c, ov_core::ai_task::kWaitKind.offset)), 1u);
  EXPECT_EQ(get32(m, task(c, ov_core::ai_task::kAwaited.offset)), 3u);
  EXPECT_TRUE(asleep(m, a));
  EXPECT_EQ(get8(m, task(b, ov_core::ai_task::kWaitKind.offset)), 255u);
  EXPECT_EQ(get32(m, ov_core::memory_map::kLiveTasks), 2u);
}

TEST(CityMessage, WaitingOperationsRefuseWhatHasNoPlaceToWait) {
  MemoriaJogo m = world();
  struct Case {
    u32 op;
    std::vector<u32> args;
    u8 player;
    u32 task;
    const char* text;
    u32 address;
  };
  const Case cases[] = {
      {0x482679, {}, 1, 0, "iagVilleAttendMessage missing arguments", 0x482679},
      {0x482697, {4}, 1, 0, "iagVilleAttendMessage missing arguments", 0x482697},
      {0x485D53, {1}, 1, 0, "iagRessRequest missing arguments", 0x485D53},
      {0x482679, {3}, 4, 0, "iagVilleAttendMessage player without a build record", 0x482679},
      {0x485D53, {1, 5}, 4, 0, "iagRessRequest player without a resource record", 0x485D53},
      {0x485D53, {3, 5}, 1, 0, "iagRessRequest resource outside the requested amounts", 0x485D53},
      {0x482679, {3}, 1, 100, "iagVilleAttendMessage task outside the task table", 0x482679},
  };
  // Each refusal must come before the first write, so that a failed operation leaves neither a
  // half-linked task nor a changed amount.
  m.begin();
  for (const Case& c : cases) {
    EXPECT_EQ(tasks::operation(m, c.op, c.args, c.player, c.task).error(),
              EngineError::unported_callee(c.text, c.address))
        << c.text;
  }
  EXPECT_TRUE(m.changes().empty());
  m.rollback();
  // A list that does not end.
  put32(m, waiting(1), 7);
  put32(m, task(7, ov_core::ai_task::kNextWaiter.offset), 7);
  EXPECT_EQ(tasks::operation(m, 0x482679, std::vector<u32>{3}, 1, 0).error(),
            EngineError::unported_callee("iagVilleAttendMessage bounded wait list", 0x484959));
  structure(m, 8, 1, 3);
  // Task 7 awaits 9 while structure 8 is lost, so it never matches and the search would go round
  // its own link for ever.
  put32(m, task(7, ov_core::ai_task::kAwaited.offset), 9);
  EXPECT_EQ(city::send(m, 8, 2, 0).error(),
            EngineError::unported_callee("iagVilleSendMessage bounded wait list", 0x4849C5));
}

TEST(CityMessage, RegisterForms) {
  MemoriaJogo m = world();
  // The register forms take their input from the block at eax: the arguments in the first words,
  // the player at offset 28 and the task at 32. The kind 0x104 is stored as 4, its low byte.
  put32(m, kBlock, 6);
  put32(m, kBlock + 4, 0x104);
  put32(m, kBlock + 28, 2);
  put32(m, kBlock + 32, 9);
  Registers r;
  r.eax = kBlock;
  r.ecx = 0x55;
  const Registers out = city::wait_building_registers(m, 0x482697, r).value();
  EXPECT_EQ(out.eax, 1u);
  EXPECT_EQ(out.ecx, 0x55u);
  EXPECT_EQ(out.esp, 4u);
  EXPECT_EQ(listed(m, waiting(2)), (std::vector<u32>{9}));
  EXPECT_EQ(get8(m, task(9, ov_core::ai_task::kWaitKind.offset)), 4u);
  // With an amount of 0 the resource form answers 1 at once and queues nothing, although the
  // resource word still holds 6.
  put32(m, kBlock + 4, 0);
  EXPECT_EQ(city::wait_resource_registers(m, r).value().eax, 1u);
  EXPECT_EQ(get32(m, resources(2) + 68), kNone);
}

}  // namespace

}  // namespace city_messages_test
