// The AI task solver: the small cooperative programs through which the
// computer players and the monsters think. Tasks run the rule chains of the AI
// rule file, start sub-tasks, sleep and are woken; all of it lives in the image.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "frame/routine_registry.hpp"
#include "state/memory.hpp"
#include "state/memory_map.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::task_solver {

// --- AI task records: 100 records of 96 bytes ---------------------------------------------------
constexpr u32 kTaskCount = 100;
constexpr u32 kTaskSize = 96;
constexpr u32 kTaskNext = 0;         // u32: next task of the same list, -1 end
constexpr u32 kTaskParent = 4;       // u32: task that started this one, -1 none
constexpr u32 kTaskNextWaiter = 8;   // u32
constexpr u32 kTaskRule = 12;        // u32: current rule
constexpr u32 kTaskAwaited = 16;     // u32
constexpr u32 kTaskRegisters = 20;   // 16 × u32; register 0 is the sleep counter
constexpr u32 kTaskResult = 84;      // u32
constexpr u32 kTaskPendingSub = 88;  // u16: kind of the sub-task waited for, 0 none
constexpr u32 kTaskKind = 90;        // u16
constexpr u32 kTaskPlayer = 92;      // u8
constexpr u32 kTaskWaitKind = 93;    // u8
constexpr u32 kTaskSleeping = 94;    // u8
constexpr u32 kTaskWoken = 95;       // u8

// --- List heads: the free list and the five solver contexts (16 bytes each) ----------------------
constexpr u32 kContextCount = 5;
constexpr u32 kHeadFirst = 0;  // u32
constexpr u32 kHeadCount = 4;  // u32

// --- AI rules: 20-byte records, and the entry rule of each problem kind ----------------------------
constexpr u32 kRuleSize = 20;
constexpr u32 kRuleOperation = 0;
constexpr u32 kRuleFlags = 4;
constexpr u32 kRuleSuccess = 8;
constexpr u32 kRuleFailure = 12;
constexpr u32 kRuleImmediate = 16;
constexpr u32 kProblemKinds = 64;

// --- Legacy addresses and words -----------------------------------------------------------------------
constexpr u32 kRemoveAddress = 0x47D471;
constexpr u32 kTailAddress = 0x47D07A;
constexpr u32 kNoTaskLive = 0x1A1A000E;
constexpr u32 kNone = 0xFFFFFFFF;
constexpr u32 kStepBudget = 10000;
constexpr u32 kRemoveBound = 10000;
constexpr u32 kTailBound = 10001;

constexpr u32 task_record(u32 task) { return memory_map::kTasks + kTaskSize * task; }
constexpr u32 context_address(u32 k) { return memory_map::kSolverContexts + 16 * k; }
constexpr u32 rule_record(u32 rule) { return memory_map::kRuleRecords + kRuleSize * rule; }

// Creates a task of problem kind `kind` at its entry rule; -1 when the kind
// has no rules or no task is free.
Result<u32> new_task(memory::MemoriaJogo& mem, u32 kind);

// "iaProbPost": creates a task (player, kind, registers 1 to 6) and appends it
// to the player's context; -1 when none could be created.
Result<u32> post(memory::MemoriaJogo& mem, std::span<const u32, 8> args);

// Puts a task to sleep for `count` solver visits (0 or less: until woken).
Result<u32> sleep(memory::MemoriaJogo& mem, u32 task, u32 count);

// Wakes a task and hands it `value`.
Result<u32> wake(memory::MemoriaJogo& mem, u32 task, u32 value);

// Ends a task of the context at `context`: wakes its parent, unlinks it and
// gives its record back to the free list.
Status remove(memory::MemoriaJogo& mem, u32 context, u32 task);

// "iaSolver": runs the tasks of the context at `context` once; answers
// 0x1A1A000E when no task is live afterwards, else 0.
Result<u32> solve(memory::MemoriaJogo& mem, u32 context);

// Runs one rule operation (a legacy code address) with its arguments, the
// task's player and the task's index.
Result<u32> operation(memory::MemoriaJogo& mem, u32 op, std::span<const u32> args, u8 player, u32 task);

// The task routines by legacy name: "iaSolver", "RaidRule", "iaProbNew",
// "iaProbPost" and "iaProbSleep". Their argument lists come from the rule
// data, so a short one is refused with an UnportedCallee, not a fatal error.
Result<u32> call(memory::MemoriaJogo& mem, std::string_view name, std::span<const u32> args);
// The same routines and the refusal of other names, for the routine registry.
frame::ProviderTable routines();

}  // namespace ov_core::task_solver
