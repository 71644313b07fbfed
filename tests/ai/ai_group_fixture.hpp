// Groups, units and tasks of the computer players for the group and ghost
// site tests: every group list and waiting list empty, the group records free,
// the task tables as at mission start.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "ai/raids.hpp"
#include "ai/task_solver.hpp"
#include "state/group_record.hpp"
#include "state/memory_map.hpp"
#include "state/unit_record.hpp"
#include "support/map_fixture.hpp"

namespace ov_test::groups {

using namespace ov_test::map;
namespace raid = ov_core::raids;
namespace tasks = ov_core::task_solver;
namespace mm = ov_core::memory_map;

constexpr u32 kNone = 0xFFFFFFFF;
constexpr u32 kNoUnit = 0xFFFF;

inline u32 group_record(u32 g) { return raid::group_record(g); }
inline u32 list_head(u32 player, u32 kind) { return raid::chain_head(player, kind); }
inline u32 waiting_head(u32 player) { return mm::kAiGroupWaiting + 96 * player; }
inline u32 build(u32 player) { return mm::kMissionAiBuild + 124 * player; }
inline u32 task_record(u32 t) { return tasks::task_record(t); }

inline MemoriaJogo image() {
  MemoriaJogo m = game_image();
  for (u32 p = 0; p < raid::kAiPlayers; ++p) {
    for (u32 k = 0; k < raid::kKinds; ++k) put32(m, list_head(p, k), kNone);
    put32(m, waiting_head(p), kNone);
  }
  for (u32 g = 0; g < raid::kGroupCount; ++g) {
    put32(m, group_record(g) + ov_core::group::kNext.offset, kNone);
    put32(m, group_record(g) + ov_core::group::kWaitingNext.offset, kNone);
    put32(m, group_record(g) + ov_core::group::kTask.offset, kNone);
    put16(m, group_record(g) + ov_core::group::kFirstMember.offset, kNoUnit);
    put8(m, group_record(g) + ov_core::group::kWanted.offset, 255);
  }
  for (u32 t = 0; t < tasks::kTaskCount; ++t) put32(m, task_record(t), t + 1 < tasks::kTaskCount ? t + 1 : kNone);
  return m;
}

// A unit slot: owner, type, state (1 alive) and cell.
inline void unit(MemoriaJogo& m, u32 u, u32 owner, u32 type, u32 state = 1, u32 cell = 0) {
  put8(m, unit_record(u) + ov_core::unit::kOwner.offset, owner);
  put8(m, unit_record(u) + ov_core::unit::kType.offset, type);
  put8(m, unit_record(u) + ov_core::unit::kState.offset, state);
  put16(m, unit_record(u) + ov_core::unit::kCell.offset, cell);
  put16(m, unit_record(u) + ov_core::unit::kNextCell.offset, cell);  // where the unit is counted on the map
  put16(m, unit_record(u) + ov_core::unit::kNextMember.offset, kNoUnit);
}

// A new group of `player` and `kind` holding `members`, the first listed first.
inline u32 group(MemoriaJogo& m, u32 player, u32 kind, std::initializer_list<u32> members = {}) {
  const u32 g = raid::new_group(m, player, kind).value();
  const u32* last = members.end();
  while (last != members.begin()) {
    --last;
    EXPECT_TRUE(raid::add_unit(m, g, *last).has_value());
  }
  return g;
}

// The members of a group in chain order (at most 50).
inline std::vector<u32> members(const MemoriaJogo& m, u32 g) {
  std::vector<u32> out;
  u32 u = get16(m, group_record(g) + ov_core::group::kFirstMember.offset);
  while (u != kNoUnit && out.size() < 50) {
    out.push_back(u);
    u = get16(m, unit_record(u) + ov_core::unit::kNextMember.offset);
  }
  return out;
}

inline u32 count(const MemoriaJogo& m, u32 g) { return get16(m, group_record(g) + ov_core::group::kMembers.offset); }

}  // namespace ov_test::groups
