// The computer players' orders to their groups: every member of a group
// sent to build, repair or enter a structure or to move; the member of a
// type and the first group of a list with room; and a group's task waiting
// for a message or for a unit of a type, which a colonist let out of a
// structure comes to fill. Each operation has a list form for the task solver
// and a register form over a legacy argument block.
#pragma once

#include <span>

#include "frame/routine_table.hpp"
#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::group_orders {

using memory::MemoriaJogo;

// Legacy code addresses of the operations.
enum : u32 {
  kConstruct = 0x481CE3,
  kRepairGroup = 0x481D7E,
  kActivateGroup = 0x481E4F,
  kWaitMessage = 0x481F1A,
  kFindGroupKind = 0x481F2E,
  kMoveGroup = 0x481F4C,
  kWaitDispatcher = 0x481FC4,
  kNotFull = 0x482000,
};

// --- Orders to the members (list form: the rule's arguments) ---
Result<u32> construct(MemoriaJogo& memory, std::span<const u32> arguments);
Result<u32> repair_group(MemoriaJogo& memory, std::span<const u32> arguments);
Result<u32> activate_group(MemoriaJogo& memory, std::span<const u32> arguments);
Result<u32> move_group(MemoriaJogo& memory, std::span<const u32> arguments);
Result<u32> find_group_kind(MemoriaJogo& memory, std::span<const u32> arguments);
Result<u32> not_full(MemoriaJogo& memory, std::span<const u32> arguments, u8 player);

// --- Waiting ---
Result<u32> wait_message(MemoriaJogo& memory, std::span<const u32> arguments, u32 task);
Result<u32> wait_dispatcher(MemoriaJogo& memory, std::span<const u32> arguments, u8 player, u32 task);

// A colonist that a structure let out leaves its owner's colonist group and
// goes to the group waiting for its type, else to the owner's group list 11.
Status released_colonist(MemoriaJogo& memory, u16 unit);

// Hands `unit` to its owner's first group waiting for its type (waking the
// group's task with 1), else to group `fallback`, out of the group it is in
// (a unit that went into a structure from its group comes out still in it).
Status assign_released(MemoriaJogo& memory, u16 unit, u32 fallback);

// The register forms by legacy name: the operations above read the legacy
// argument block at eax; eax receives the value and esp rises by 4; on failure
// the registers are not touched.
std::span<const frame::RegisterRow> register_routines();

}  // namespace ov_core::group_orders
