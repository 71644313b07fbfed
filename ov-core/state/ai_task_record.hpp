// The AI task record: one of the 100 tasks through which the computer players and the monsters think,
// 96 bytes each at memory_map::kTasks + 96 × task: the rule it is at, its registers, what it waits for and the task
// that started it. The tasks are chained in lists, each with a 16-byte head (the free tasks', and one
// solver context per player 0..4). The rules the tasks run are 20-byte records of their own.
#pragma once

#include <cstdint>

#include "state/record_field.hpp"

namespace ov_core::ai_task {

using record::Array;
using record::Field;

inline constexpr std::uint32_t kSize = 96;
inline constexpr std::uint32_t kSlots = 100;

inline constexpr Field<u32> kNext{0};            // next task of the same list, 0xFFFFFFFF the last
inline constexpr Field<u32> kParent{4};          // the task that started this one, 0xFFFFFFFF none
inline constexpr Field<u32> kNextWaiter{8};      // next task waiting on the same thing
inline constexpr Field<u32> kRule{12};           // the rule it is at
inline constexpr Field<u32> kAwaited{16};        // what it waits for (a structure, a group ...)
inline constexpr Array<u32, 16> kRegisters{20};  // register 0 is the sleep counter
inline constexpr Field<u32> kResult{84};         // the value handed by the sub-task or the waker
inline constexpr Field<u16> kPendingSub{88};     // problem kind of the sub-task waited for, 0 none
inline constexpr Field<u16> kKind{90};           // its problem kind
inline constexpr Field<u8> kPlayer{92};          // the player it thinks for
inline constexpr Field<u8> kWaitKind{93};        // what kind of thing it waits for
inline constexpr Field<u8> kSleeping{94};
inline constexpr Field<u8> kWoken{95};

static_assert(kWoken.end() == kSize);

}  // namespace ov_core::ai_task

// A task list head: 16 bytes, the free tasks' at memory_map::kFreeTasks and the solver contexts' at
// memory_map::kSolverContexts + 16 × player.
namespace ov_core::task_list {

using record::Field;

inline constexpr std::uint32_t kSize = 16;

inline constexpr Field<u32> kFirst{0};       // first task of the list, 0xFFFFFFFF none
inline constexpr Field<u32> kCount{4};       // tasks in the list
inline constexpr Field<u32> kRecordSize{8};  // the size of a task record (96)
inline constexpr Field<u32> kRecords{12};    // the address of the task table

static_assert(kRecords.end() == kSize);

}  // namespace ov_core::task_list

// An AI rule: 20 bytes, read from the AI rule file: the operation it runs and the rules that follow.
namespace ov_core::ai_rule {

using record::Field;

inline constexpr std::uint32_t kSize = 20;

inline constexpr Field<u32> kOperation{0};  // the rule operation, by legacy code address
inline constexpr Field<u32> kFlags{4};
inline constexpr Field<u32> kSuccess{8};     // the rule after a success
inline constexpr Field<u32> kFailure{12};    // the rule after a failure
inline constexpr Field<u32> kImmediate{16};  // the operation's immediate argument

static_assert(kImmediate.end() == kSize);

}  // namespace ov_core::ai_rule

// The argument block a rule operation's register form receives at eax: its two arguments and, further on,
// the player it thinks for.
namespace ov_core::rule_arguments {

using record::Field;

inline constexpr Field<u32> kFirst{0};    // argument 0 (a type)
inline constexpr Field<u32> kSecond{4};   // argument 1 (a cell, a point's address)
inline constexpr Field<u32> kPlayer{28};  // the player

}  // namespace ov_core::rule_arguments
