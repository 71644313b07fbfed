// The linked lists the computer players keep their records in (a header with
// the first element, the count, the element size and where element 0 lies;
// each element starts with the index of the next), and the wake-up of a
// sleeping AI task with the answer it waited for.
#pragma once

#include <span>

#include "frame/routine_table.hpp"
#include "state/memory.hpp"
#include "state/registers.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::task_lists {

using memory::MemoriaJogo;
using state::Registers;

// Where a chain that comes back to an element it passed is refused.
inline constexpr u32 kCyclicListAddress = 0x47D11A;

// Each takes the register record as the caller leaves it and returns it as
// the routine leaves it (esp unchanged).

// "listDeleteElem" (eax = list header, ecx = element): the element pushed at
// the head of the list; eax the element.
Result<Registers> push(MemoriaJogo& memory, const Registers& registers);

// "listUnlinkElem" (eax = list header, ecx = element): the element taken out of
// the chain, when it is in it; eax and ecx the element, or 0xFFFFFFFF when the
// chain ends without it.
Result<Registers> unlink(MemoriaJogo& memory, const Registers& registers);

// "iaProbReturnTo" (eax = task, ecx = result): the task woken with the result
// word; eax the task record, ecx the task.
Result<Registers> wake(MemoriaJogo& memory, const Registers& registers);

// The routines above answered by name on a register record.
std::span<const frame::RegisterRow> register_routines();

}  // namespace ov_core::task_lists
