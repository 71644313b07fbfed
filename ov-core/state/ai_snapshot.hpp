// The computer players' working state as a typed snapshot: the AI task table,
// the task list heads of the solver, the AI group table and the scalars of
// group allocation and monster raids. The frame state carries it, projects it
// back before each step and reloads it when a step wrote into its tables.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "state/memory.hpp"
#include "state/memory_map.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::ai_snapshot {

using memory::MemoriaJogo;

// --- Legacy addresses of the AI runtime -----------------------------------------
constexpr u32 kTaskRecordSize = 96;
constexpr u32 kTaskSlots = 100;
constexpr u32 kListHeadSize = 16;
constexpr u32 kSolverContextCount = 5;
constexpr u32 kGroupRecordSize = 32;
constexpr u32 kGroupSlots = 100;
constexpr u32 kGroupListCount = 120;
constexpr u32 kRaidGroupSlots = 16;

// The half-open address ranges of the runtime: a step that wrote into any of
// them makes the incremental update reload the runtime.
struct AddressRange {
  u32 begin;
  u32 end;
};
constexpr std::array<AddressRange, 6> kRanges{{{memory_map::kTasks, memory_map::kFreeTasks},
                                               {memory_map::kFreeTasks, memory_map::kRuleRecords + 4},
                                               {memory_map::kAiGroups, memory_map::kAiGroupCursor},
                                               {memory_map::kAiGroupCursor, memory_map::kUnitCursor + 2},
                                               {memory_map::kStoredActionCount, memory_map::kActions},
                                               {memory_map::kPendingCount, memory_map::kRaidWord17C}}};

// Whether [address, address + length) overlaps one of the runtime's ranges.
bool touches_runtime(u32 address, std::size_t length) noexcept;

// What the writes of a step reached of the runtime: the task and group
// records, one bit per slot, and whether any other of its fields (the list
// heads, the group lists, the scalars) was written.
struct RuntimeWrites {
  std::array<u64, (kTaskSlots + 63) / 64> tasks{};
  std::array<u64, (kGroupSlots + 63) / 64> groups{};
  bool rest = false;

  // Adds the bytes [address, address + length); an empty range reaches nothing.
  void mark(u64 address, u64 length) noexcept;

  friend bool operator==(const RuntimeWrites&, const RuntimeWrites&) = default;
};

// One 96-byte AI task record. The words at +8 and +16 and the byte at +93 are
// not carried. A next or parent word of all ones is none.
struct TaskState {
  std::optional<u32> next;          // +0
  std::optional<u32> parent;        // +4
  u32 rule = 0;                     // +12
  std::array<u32, 16> registers{};  // +20, register 0 the sleep counter
  u32 result = 0;                   // +84
  u16 word88 = 0;                   // +88
  u16 word90 = 0;                   // +90
  u8 byte92 = 0;                    // +92
  u8 sleeping = 0;                  // +94
  u8 woken = 0;                     // +95

  static Result<TaskState> load(const MemoriaJogo& memory, u32 address);
  Status project(MemoriaJogo& memory, u32 address) const;

  friend bool operator==(const TaskState&, const TaskState&) = default;
};

// One 16-byte task list head: the free list or a solver context. Its words at
// +8 (record size) and +12 (table address) are the runtime's bindings.
struct TaskListHead {
  std::optional<u32> first;  // +0, none when the list is empty
  u32 count = 0;             // +4

  static Result<TaskListHead> load(const MemoriaJogo& memory, u32 address);
  Status project(MemoriaJogo& memory, u32 address) const;

  friend bool operator==(const TaskListHead&, const TaskListHead&) = default;
};

// One 32-byte AI group record. The words at +20 and +22, the byte at +26 and
// the double word at +28 are not carried.
struct GroupState {
  std::optional<u32> next;        // +0, next group in the owner's list
  std::optional<u32> dword4;      // +4
  std::optional<u32> dword8;      // +8
  std::optional<u32> dword12;     // +12
  std::optional<u16> first_unit;  // +16, further units chained through unit +264
  u16 word18 = 0;                 // +18
  u8 in_use = 0;                  // +24
  u8 byte25 = 0;                  // +25
  u8 byte27 = 0;                  // +27

  static Result<GroupState> load(const MemoriaJogo& memory, u32 address);
  Status project(MemoriaJogo& memory, u32 address) const;

  friend bool operator==(const GroupState&, const GroupState&) = default;
};

using Bindings = std::array<u32, 12>;

struct RuntimeState {
  std::vector<TaskState> tasks;    // 100, slot order
  std::vector<GroupState> groups;  // 100, slot order
  TaskListHead free_list;
  std::array<TaskListHead, kSolverContextCount> contexts{};  // players 0..3, then the monsters
  u32 task_count = 0;
  u32 group_cursor = 0;
  std::vector<std::optional<u32>> group_lists;  // 120
  u32 group_walk = 0;
  std::optional<u16> unit_cursor;
  u32 stored_action_count = 0;
  std::array<std::optional<u32>, kRaidGroupSlots> raid_groups{};
  u8 raid_group_list_length = 0;
  u32 raid_group_count = 0;
  // Words +8 and +12 of the free list and the five contexts, in that order.
  Bindings binding_words{};

  // Whether every region of the runtime is declared. An access error other
  // than an undeclared one is returned.
  static Result<bool> layout(const MemoriaJogo& memory);
  // The runtime, or nothing when its regions are not declared.
  static Result<std::optional<RuntimeState>> load(const MemoriaJogo& memory);
  // Re-reads every field in place. Missing regions: ProjectionFieldMismatch
  // at the task table. On error the runtime may be partly re-read.
  Status reload(const MemoriaJogo& memory);
  // Re-reads in place only what `writes` reached: the task and group records
  // it marks and, when it marks the rest, every other field. When the
  // runtime held the image's fields before those writes, the result is
  // reload()'s. Fails where reload() would, with nothing re-read.
  Status reload_written(const MemoriaJogo& memory, const RuntimeWrites& writes);
  // Writes the runtime into an image whose list heads carry the same
  // bindings; ProjectionFieldMismatch at the task table otherwise, with
  // nothing written.
  Status project(MemoriaJogo& memory) const;
  // The twelve binding words the image holds.
  static Result<Bindings> bindings(const MemoriaJogo& memory);

  friend bool operator==(const RuntimeState&, const RuntimeState&) = default;
};

}  // namespace ov_core::ai_snapshot
