// The AI task solver: the small cooperative programs through which the
// computer players and the monsters think. Tasks run the rule chains of the AI
// rule file, start sub-tasks, sleep and are woken; all of it lives in the image.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "frame/routine_registry.hpp"
#include "state/ai_task_record.hpp"
#include "state/memory.hpp"
#include "state/memory_map.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::task_solver {

// --- AI task records, list heads and rules (state/ai_task_record.hpp) ---------------------------
constexpr u32 kTaskCount = ai_task::kSlots;
constexpr u32 kContextCount = 5;  // the five solver contexts, one per player and the monsters'
constexpr u32 kRuleSize = ai_rule::kSize;
constexpr u32 kProblemKinds = 64;

// --- Legacy addresses and words -----------------------------------------------------------------------
constexpr u32 kRemoveAddress = 0x47D471;
constexpr u32 kTailAddress = 0x47D07A;
constexpr u32 kNoTaskLive = 0x1A1A000E;
constexpr u32 kNone = 0xFFFFFFFF;
constexpr u32 kStepBudget = 10000;
constexpr u32 kRemoveBound = 10000;
constexpr u32 kTailBound = 10001;

constexpr u32 task_record(u32 task) { return memory_map::kTasks + ai_task::kSize * task; }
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
