/*
 * Prepares a game image in which the task solver can run for four computer players, and lets tests
 * add tasks and read them back. image() has to come first: it chains the free task records and
 * empties each context's list, and post() and tasks() work on those links. Tasks go in through the
 * solver's own post routine, but are read straight from memory. A failed set-up or a refused post
 * aborts the test program.
 */
#include "support/ai_fixture.hpp"
#include "state/ai_task_record.hpp"

#include <cstdlib>
#include <iostream>

#include "ai/task_solver.hpp"
#include "common/session_addresses.hpp"
#include "state/ai_player_records.hpp"
#include "state/memory_map.hpp"
#include "support/map_fixture.hpp"

namespace ov_test::ai {

namespace ft = ov_core::task_solver;
using namespace ov_test::map;

MemoriaJogo image() {
  MemoriaJogo m = game_image();
  if (auto r = m.declare(kRecords, ov_core::Bytes(256, 0)); !r) {
    std::cerr << "ai fixture: " << r.error().display() << '\n';
    std::abort();
  }
  put32(m, ov_common::session_addresses::kPlayerRecords, kRecords);
  for (u32 p = 0; p < 4; ++p) put8(m, kRecords + 20 * p + 1, 2);
  // The first word of a task record is the index of the next one, so record 0 holds 1, record 1
  // holds 2, and the last holds kNone. The free list then starts at record 0.
  for (u32 i = 0; i < ft::kTaskCount; ++i) put32(m, ft::task_record(i), i + 1 < ft::kTaskCount ? i + 1 : kNone);
  put32(m, ov_core::memory_map::kFreeTasks, 0);
  put32(m, 0x5148A4, ft::kTaskCount);
  for (u32 c = 0; c < ft::kContextCount; ++c) {
    put32(m, ft::context_address(c), kNone);
    put32(m, ft::context_address(c) + 4, 100);
  }
  for (u32 kind = 1; kind < ft::kProblemKinds; ++kind) put16(m, ov_core::memory_map::kRuleEntryTable + 2 * kind, 4);
  for (u32 p = 0; p < 5; ++p) {
    for (u32 kind = 0; kind < 21; ++kind) put32(m, group_head(p, kind), kNone);
  }
  for (u32 p = 0; p < 4; ++p) {
    put32(m, build(p) + ov_core::ai_build::kCityPeriod.offset, 1);
    put32(m, res(p) + ov_core::ai_resources::kPeriod.offset, 1);
    put32(m, res(p) + ov_core::ai_resources::kWaiting.offset, kNone);
    put32(m, war(p), 1);
    for (u32 e = 0; e < 5; ++e) {
      put32(m, res(p) + ov_core::ai_resources::kFieldGroup.offset + 8 * e, kNone);
      put32(m, res(p) + ov_core::ai_resources::kFieldCell.offset + 8 * e, kNone);
    }
  }
  for (u32 g = 0; g < 100; ++g) put16(m, ov_core::memory_map::kAiGroups + 32 * g + 16, 0xFFFF);
  put32(m, ov_core::memory_map::kFieldListSize, 5);
  put32(m, ov_core::memory_map::kBuildOrderTables, kBuildOrder);
  put32(m, 0x498C28, kBuildOrder);
  put32(m, ov_core::memory_map::kAiSeed, 1);
  return m;
}

std::vector<Task> tasks(const MemoriaJogo& m, u32 context) {
  std::vector<Task> out;
  // The size limit ends the walk after 200 tasks even if the links form a loop.
  for (u32 t = get32(m, ft::context_address(context)); t != kNone && out.size() < 200;
       t = get32(m, ft::task_record(t))) {
    Task found{get16(m, ft::task_record(t) + ov_core::ai_task::kKind.offset), {}};
    // Reading begins at register entry 1, so regs[0] is that entry and regs[5] is entry 6.
    for (u32 r = 0; r < 6; ++r)
      found.regs[r] = get32(m, ft::task_record(t) + ov_core::ai_task::kRegisters.entry<1>().offset + 4 * r);
    out.push_back(found);
  }
  return out;
}

u32 post(MemoriaJogo& m, u32 p, u32 kind, std::array<u32, 6> regs) {
  const auto r = ft::post(m, std::array<u32, 8>{p, kind, regs[0], regs[1], regs[2], regs[3], regs[4], regs[5]});
  if (!r || *r == kNone) {
    std::cerr << "ai fixture: post refused\n";
    std::abort();
  }
  return *r;
}

}  // namespace ov_test::ai
