/*
 * Checks the rules that decide about planned structures: the distance test between candidate
 * places, whether a type still needs a colonist, who owns the structure on a cell, and the abort
 * that wakes waiting tasks. Each test builds a small memory image with world(), plants the few
 * records its rule reads, and calls the rule by its number through run(). Refusals go through
 * solver::operation directly, because run() expects success. The same routines are then called by
 * name through their register rows, where arguments and results travel in registers or in an
 * argument block.
 */
#include "ai/planned_sites_building.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "ai/task_solver.hpp"
#include "ai_group_fixture.hpp"
#include "common/session_addresses.hpp"
#include "register_rows.hpp"
#include "state/ai_player_records.hpp"
#include "state/ai_task_record.hpp"
#include "state/structure_record.hpp"
#include "support/fixture.hpp"

namespace planned_sites_building_test {

namespace {

using namespace ov_test::groups;
using ov_core::EngineError;
using ov_core::i32;
using ov_core::state::Registers;
namespace building = ov_core::planned_sites_building;
namespace solver = ov_core::task_solver;
using ai_test::run_row;
using Args = std::vector<u32>;

using ov_test::unported;

// The fixture's image leaves these two regions out, so world() declares them: the player records,
// reached through a pointer, and the argument block used by the register forms.
constexpr u32 kRecords = 0x3000000;
constexpr u32 kBlock = 0x3001000;

MemoriaJogo world() {
  MemoriaJogo m = image();
  EXPECT_TRUE(m.declare(kRecords, ov_core::Bytes(100, 0)));
  EXPECT_TRUE(m.declare(kBlock, ov_core::Bytes(64, 0)));
  put32(m, ov_common::session_addresses::kPlayerRecords, kRecords);
  // Each wait list must start with the end mark. The declared bytes are 0, and a head of 0 would
  // name task 0 as a waiter.
  for (u32 p = 0; p < 4; ++p) put32(m, build(p) + ov_core::ai_build::kWaiting.offset, kNone);
  return m;
}

// The expectation is not fatal, so a refused rule is reported with its error and the test goes on
// with 0xDEAD, a value that none of the tests here expects.
u32 run(MemoriaJogo& m, u32 op, Args a, u8 player = 0) {
  auto r = solver::operation(m, op, a, player, 0);
  EXPECT_TRUE(r) << std::hex << op << ": " << r.error().display();
  return r.value_or(0xDEAD);
}

// The rule answers 1 when the quotient of the two distances is above 10. From 0, a distance of 33
// over 3 gives 11 and passes, while 30 over 3 gives exactly 10 and fails. Two negative distances
// behave like two positive ones. Equal first and second values would mean dividing by zero, so the
// answer is kNone.
TEST(PlannedSitesBuilding, DistanceTest) {
  struct Case {
    i32 a, b, c;
    u32 expected;
  };
  const Case cases[] = {
      {100, 100, 5000, kNone},  // no distance to compare with
      {0, 3, 33, 1},            // quotient 11
      {0, 3, 30, kNone},        // quotient 10
      {0, -3, -33, 1},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = world();
    const Args args = {static_cast<u32>(c.a), static_cast<u32>(c.b), static_cast<u32>(c.c), 2};
    EXPECT_EQ(run(m, building::kChoose, args), c.expected) << c.a << " " << c.b << " " << c.c;
  }
}

// Capacity starts from byte 18 of the type record, and some types are corrected afterwards. Type
// 19 has the hospital beds taken off, 2 - 5 = -3, and type 14 comes to 0 although its byte is 1.
TEST(PlannedSitesBuilding, ColonistCapacities) {
  MemoriaJogo m = world();
  put8(m, structure_type(14) + 18, 1);
  put8(m, structure_type(19) + 18, 2);
  put8(m, mm::kHospitalBeds, 5);
  put8(m, structure_type(4) + 18, 3);
  EXPECT_EQ(building::capacity(m, 14).value(), 0);
  EXPECT_EQ(building::capacity(m, 19).value(), -3);
  EXPECT_EQ(run(m, building::kNeedsColonist, {14}), kNone);
  // A negative capacity counts as a need too: the rule answers 1 for anything but zero, so -3
  // passes just as type 4 does with 3.
  EXPECT_EQ(run(m, building::kNeedsColonist, {19}), 1u);
  EXPECT_EQ(run(m, building::kNeedsColonist, {4}), 1u);
  EXPECT_EQ(run(m, building::kNeedsColonist, {5}), kNone);
  EXPECT_EQ(solver::operation(m, building::kNeedsColonist, Args{22}, 0, 0).error(),
            unported("GetTypeBatimentCapacite structure type outside the type table", 0x480ABD));
}

TEST(PlannedSitesBuilding, OwnerOfTheStructureOnACell) {
  MemoriaJogo m = world();
  plant_structure_type(m, 6, 2, 2);
  // The 2 × 2 structure has its origin at 0x0A0A, so 0x0B0B is its far corner and 0x0C0C lies just
  // outside it. Asking for the corner shows that the whole footprint is searched and not only the
  // origin.
  plant_structure(m, 3, 6, 0x0A0A);
  put8(m, structure_record(3) + ov_core::structure::kStatus.offset, 1);
  put8(m, structure_record(3) + ov_core::structure::kOwner.offset, 200);
  // The owner byte comes back as stored, even when, like 200, it is no player number.
  EXPECT_EQ(run(m, building::kEnemy, {0x0B0B}), 200u);
  EXPECT_EQ(run(m, building::kEnemy, {0x0C0C}), kNone);
}

// Tasks 5, 6, 7 and 8 in player 1's building wait list; `waits` says which
// wait for structure type 9.
void waiting(MemoriaJogo& m, std::vector<std::pair<u32, bool>> tasks_in_order) {
  // `link` holds the address of the word that must name the next task: first the list head, then
  // the next field of the task just written. For 5, 6, 7 the head gets 5, task 5 gets 6 and task 6
  // gets 7.
  u32 link = build(1) + 104;
  for (const auto& [t, wants] : tasks_in_order) {
    put32(m, link, t);
    put8(m, task_record(t) + ov_core::ai_task::kWaitKind.offset, 2);
    put32(m, task_record(t) + ov_core::ai_task::kAwaited.offset, wants ? 9 : 4);
    link = task_record(t) + 8;
  }
  // The last link written closes the list. With no tasks at all this is the head itself, so the
  // list is empty.
  put32(m, link, kNone);
}

// Aborting a type does two things: it lowers the player's count under construction for that type,
// and it unlinks every waiter for it from the list. The three blocks cover removal at the head,
// removal in the middle, and a list without an end.
TEST(PlannedSitesBuilding, AbortWakesEveryTaskWaitingForTheType) {
  {  // two matching tasks right after the head
    MemoriaJogo m = world();
    put16(m, build(1) + ov_core::ai_build::kUnderConstruction.entry<0>().offset + 2 * 9, 2);
    waiting(m, {{5, true}, {6, true}, {7, false}});
    EXPECT_EQ(run(m, building::kAbort, {9}, 1), 1u);
    EXPECT_EQ(get16(m, build(1) + ov_core::ai_build::kUnderConstruction.entry<0>().offset + 2 * 9), 1u);
    // Both removals happen at the head, so the head has to move twice, from 5 to 6 and then to 7.
    EXPECT_EQ(get32(m, build(1) + ov_core::ai_build::kWaiting.offset), 7u);
    for (const u32 t : {5u, 6u}) {
      EXPECT_EQ(get32(m, task_record(t) + ov_core::ai_task::kResult.offset), kNone);  // resumes on its failure link
      EXPECT_EQ(get8(m, task_record(t) + ov_core::ai_task::kWaitKind.offset), 255u);
    }
    EXPECT_EQ(get8(m, task_record(7) + ov_core::ai_task::kWaitKind.offset), 2u);
  }
  {  // a task that stays, then two that go
    MemoriaJogo m = world();
    waiting(m, {{5, false}, {6, true}, {7, true}, {8, false}});
    EXPECT_EQ(run(m, building::kAbort, {9}, 1), 1u);
    EXPECT_EQ(get32(m, build(1) + ov_core::ai_build::kWaiting.offset), 5u);
    // Two neighbours leave the middle of the list, so task 5 must be linked past both of them,
    // straight to 8.
    EXPECT_EQ(get32(m, task_record(5) + ov_core::ai_task::kNextWaiter.offset), 8u);
    EXPECT_EQ(get16(m, build(1) + ov_core::ai_build::kUnderConstruction.entry<0>().offset + 2 * 9),
              0xFFFFu);  // lowered even from 0
  }
  {  // a list that loops
    MemoriaJogo m = world();
    waiting(m, {{5, false}, {6, false}});
    // Task 6 now points back to task 5 and neither waits for type 9, so nothing would ever shorten
    // the walk. The rule has to give an error instead of running on.
    put32(m, task_record(6) + ov_core::ai_task::kNextWaiter.offset, 5);
    EXPECT_EQ(solver::operation(m, building::kAbort, Args{9}, 1, 0).error(),
              unported("iagVilleAbortWaitingProblems nonprogress", 0x484A9F));
  }
}

TEST(PlannedSitesBuilding, RegisterForms) {
  MemoriaJogo m = world();
  Registers r;
  r.eax = 1;
  r.edx = 9;
  r.ebx = 0x33;
  r.esp = 0x300;
  put16(m, build(1) + ov_core::ai_build::kUnderConstruction.entry<0>().offset + 2 * 9, 4);
  // Here the player travels in eax and the type in edx. The caller's `r` keeps its values, since
  // the result is a separate copy; that is why the later calls still start from esp 0x300 and end
  // at 0x304.
  const Registers dec = run_row(building::register_routines(), "iagVilleDecBatEnCours", m, r).value();
  EXPECT_EQ(get16(m, build(1) + ov_core::ai_build::kUnderConstruction.entry<0>().offset + 2 * 9), 3u);
  EXPECT_EQ(dec.eax, 9u);
  EXPECT_EQ(dec.edx, 124u);
  EXPECT_EQ(dec.esp, 0x304u);
  put8(m, structure_type(9) + 18, 4);
  r.eax = 9;
  EXPECT_EQ(run_row(building::register_routines(), "GetTypeBatimentCapacite", m, r).value().eax, 4u);
  // The abort in the block form leaves every register but eax and esp.
  waiting(m, {{5, true}});
  // In the block form eax points at the block: the type is its first word and the player stands at
  // +28.
  put32(m, kBlock, 9);
  put32(m, kBlock + 28, 1);
  r.eax = kBlock;
  const Registers aborted =
      run_row(building::register_routines(), "V_BatimentNestPlusEnConstructionWithAbort", m, r).value();
  EXPECT_EQ(aborted.eax, 1u);
  EXPECT_EQ(aborted.edx, 9u);
  EXPECT_EQ(aborted.ebx, 0x33u);
  EXPECT_EQ(aborted.esp, 0x304u);
  EXPECT_EQ(get32(m, build(1) + ov_core::ai_build::kWaiting.offset), kNone);
  // The count began at 4; the plain decrement took it to 3 and this abort to 2.
  EXPECT_EQ(get16(m, build(1) + ov_core::ai_build::kUnderConstruction.entry<0>().offset + 2 * 9), 2u);
  // The distance test reads q as a byte at +12.
  for (u32 i = 0; i < 4; ++i) put32(m, kBlock + 4 * i, std::array<u32, 4>{0, 3, 33, 0x1FF}[i]);
  EXPECT_EQ(run_row(building::register_routines(), "B_ChoixPlaceLibre", m, r).value().eax, 1u);
  // Rows are found by their whole name, so a prefix of an existing name finds nothing.
  EXPECT_EQ(ov_core::frame::find_row(building::register_routines(), "B_ChoixPlace"), nullptr);
}

// The list form checks the number of arguments before it runs a rule: four for the distance test,
// one for the owner. A number that belongs to no rule is refused with that number in the error.
TEST(PlannedSitesBuilding, ListForm) {
  MemoriaJogo m = world();
  EXPECT_EQ(solver::operation(m, building::kChoose, Args{1, 2, 3}, 0, 0).error(),
            unported("MONDE25 ghost chain missing arguments", building::kChoose));
  EXPECT_EQ(solver::operation(m, building::kEnemy, Args{}, 0, 0).error(),
            unported("MONDE25 ghost chain missing arguments", building::kEnemy));
  EXPECT_EQ(solver::operation(m, 0x480ABE, Args{1}, 0, 0).error(), unported("iaSolver unported rule", 0x480ABE));
  EXPECT_EQ(solver::operation(m, building::kChoose, Args{0, 3, 33, 0}, 0, 0).value(), 1u);
}

}  // namespace

}  // namespace planned_sites_building_test
