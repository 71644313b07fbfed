// The image of the ghost-site and group-order tests: the computer players'
// groups and tasks as at mission start, player records, a structure type and
// seven ghost sites, and a legacy argument block to call the register forms
// with.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "ai/task_solver.hpp"
#include "ai_group_fixture.hpp"
#include "common/session_addresses.hpp"
#include "state/registers.hpp"
#include "support/cells.hpp"

namespace ov_test::ghost_sites {

using namespace ov_test::groups;
using ov_core::state::Registers;
using ov_test::cell;
using Args = std::vector<u32>;

constexpr u32 kRecords = 0x3000000;  // five 20-byte player records
constexpr u32 kBlock = 0x3001000;    // a legacy argument block

// Groups and tasks as at mission start, player records with no alliances,
// a 3 × 2 structure type 3 and ghost sites 0 to 6 at cells 100 × (i + 1),
// site 5 where a type-3 structure centred on (41, 31) stands.
inline MemoriaJogo world() {
  MemoriaJogo m = image();
  EXPECT_TRUE(m.declare(kRecords, ov_core::Bytes(100, 0)));
  EXPECT_TRUE(m.declare(kBlock, ov_core::Bytes(64, 0)));
  put32(m, ov_common::session_addresses::kPlayerRecords, kRecords);
  plant_structure_type(m, 3, 3, 2);
  put16(m, mm::kGhostCount, 7);
  for (u32 i = 0; i < 7; ++i) {
    put16(m, mm::kGhostCells + 2 * i, 100 * (i + 1));
    put8(m, mm::kGhostOwners + i, 255);
  }
  put16(m, mm::kGhostCells + 10, cell(40, 30));
  return m;
}

inline u32 run(MemoriaJogo& m, u32 op, Args args, u8 player = 0, u32 task = kNone) {
  auto r = ov_core::task_solver::operation(m, op, args, player, task);
  EXPECT_TRUE(r) << std::hex << op << ": " << r.error().display();
  return r.value_or(0xDEAD);
}

inline Registers block(MemoriaJogo& m, Args words, u32 player = 0, u32 task = 0) {
  for (u32 i = 0; i < words.size(); ++i) put32(m, kBlock + 4 * i, words[i]);
  put32(m, kBlock + 28, player);
  put32(m, kBlock + 32, task);
  Registers r;
  r.eax = kBlock;
  r.ecx = 0x55;
  r.esp = 0x200;
  return r;
}

}  // namespace ov_test::ghost_sites
