// The computer players' side of the entry fixture's world, for the tests of
// battles and unit messages: players 1 and 2 are computers, the task tables
// stand as at mission start with rules for every problem kind, every group
// chain, war list, waiting list and cave slot is empty, and units and structures are marked
// on the unit map.
#pragma once

#include <array>

#include "ai/raids.hpp"
#include "ai/task_solver.hpp"
#include "state/ai_task_record.hpp"
#include "state/group_record.hpp"
#include "state/memory_map.hpp"
#include "state/unit_record.hpp"
#include "support/entry_fixture.hpp"
#include "support/map_fixture.hpp"

namespace ov_test::war {

using namespace ov_test::entry;
namespace mm = ov_core::memory_map;
namespace raid = ov_core::raids;
namespace tasks = ov_core::task_solver;

constexpr u32 kNone = 0xFFFFFFFF;

constexpr u32 war_list(u32 p, u32 k) { return mm::kWarLists + 4420 * p + 272 * k; }
constexpr u32 enemy_entry(u32 p, u32 k, u32 i) { return war_list(p, k) + 16 + 8 * i; }
constexpr u32 cave_slot(u32 p, u32 i) { return mm::kAiResources + 168 * p + 140 + 2 * i; }
constexpr u32 task_word(u32 t, u32 offset) { return tasks::task_record(t) + offset; }
constexpr u32 task_register(u32 t, u32 i) {
  return tasks::task_record(t) + ov_core::ai_task::kRegisters.offset + 4 * i;
}

inline MemoriaJogo ai_world() {
  MemoriaJogo m = ov_test::entry::world();
  for (u32 p = 1; p <= 2; ++p) sb(m, kPlayerRecords + 20 * p + 1, 2);
  for (u32 t = 0; t < tasks::kTaskCount; ++t) sd(m, tasks::task_record(t), t + 1 < tasks::kTaskCount ? t + 1 : kNone);
  sd(m, mm::kFreeTasks, 0);
  sd(m, mm::kFreeTasks + 4, tasks::kTaskCount);
  for (u32 k = 0; k < tasks::kContextCount; ++k) sd(m, tasks::context_address(k), kNone);
  for (u32 kind = 1; kind < tasks::kProblemKinds; ++kind) sw(m, mm::kRuleEntryTable + 2 * kind, 1);
  for (u32 p = 0; p < raid::kAiPlayers; ++p) {
    for (u32 k = 0; k < raid::kKinds; ++k) sd(m, raid::chain_head(p, k), kNone);
    for (u32 k = 0; k < 16; ++k) {
      sd(m, war_list(p, k) + 4, kNone);
      sd(m, war_list(p, k) + 8, kNone);
    }
  }
  for (u32 p = 0; p < 4; ++p) {
    for (u32 i = 0; i < 8; ++i) sw(m, cave_slot(p, i), 0xFFFF);
    sd(m, mm::kMissionAiBuild + 124 * p + 104, kNone);  // building wait list
    sd(m, mm::kAiResources + 168 * p + 68, kNone);      // resource wait list
  }
  for (u32 g = 0; g < raid::kGroupCount; ++g)
    sw(m, raid::group_record(g) + ov_core::group::kFirstMember.offset, 0xFFFF);
  return m;
}

// A unit standing on `at`, marked on the unit map, in no group.
inline void soldier(MemoriaJogo& m, u16 u, u8 owner, u8 type, u16 at, u8 state = 7) {
  put_unit(m, u, owner, type, at, state);
  sd(m, unit(u) + ov_core::unit::kGroup.offset, kNone);
  sw(m, ov_test::map::kUnitMap + 2 * at, 0x4000u | (u32{u} << 3));
}

// A structure whose top-left cell `origin` is marked on the unit map.
inline void building(MemoriaJogo& m, u16 s, u8 owner, u8 type, u16 origin, u8 status = 5) {
  put_structure(m, s, owner, type, origin, status);
  sw(m, ov_test::map::kUnitMap + 2 * origin, 0x8000u | (u32{s} << 5));
}

// War list k of player p keyed on `key` with `radius`, for group `group`.
inline void battle_zone(MemoriaJogo& m, u32 p, u32 k, u16 key, u16 radius, u32 group = kNone) {
  sd(m, war_list(p, k), group);
  sd(m, war_list(p, k) + 4, key);
  sw(m, war_list(p, k) + 12, radius);
}

// The tasks live in player p's context, in order: (kind, registers 1 to 6).
struct Posted {
  u32 kind;
  std::array<u32, 6> words;
  friend bool operator==(const Posted&, const Posted&) = default;
};
inline std::vector<Posted> posted(const MemoriaJogo& m, u32 p) {
  std::vector<Posted> out;
  for (u32 t = d(m, tasks::context_address(p)); t != kNone && out.size() < tasks::kTaskCount;
       t = d(m, tasks::task_record(t))) {
    Posted task{w(m, task_word(t, ov_core::ai_task::kKind.offset)), {}};
    for (u32 i = 0; i < 6; ++i) task.words[i] = d(m, task_register(t, i + 1));
    out.push_back(task);
  }
  return out;
}

}  // namespace ov_test::war
