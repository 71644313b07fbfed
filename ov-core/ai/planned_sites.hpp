// The computer players' primitives on groups, ghost sites, build counters and
// colonists: reserving and releasing the planned structure sites of a stage,
// sending a group to build, repair or enter a structure, moving a group,
// waiting for a group message or for a unit of a type, counting structures as
// built, and handing a colonist let out of a structure to the group that
// waits for it. Each operation has a list form for the task solver and a
// register form over a legacy argument block.
#pragma once

#include <array>
#include <span>

#include "frame/routine_table.hpp"
#include "state/memory.hpp"
#include "state/registers.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::planned_sites {

using memory::MemoriaJogo;
using state::Registers;

// Legacy code addresses of the operations.
enum : u32 {
  kEnemyZone = 0x47FE9B,
  kNearGhost = 0x480617,
  kSortColon = 0x480712,
  kOccupied = 0x480760,
  kReserve = 0x480816,
  kReleaseGhost = 0x480842,
  kConstruct = 0x481CE3,
  kRepairGroup = 0x481D7E,
  kActivateGroup = 0x481E4F,
  kWaitMessage = 0x481F1A,
  kFindGroupKind = 0x481F2E,
  kMoveGroup = 0x481F4C,
  kWaitDispatcher = 0x481FC4,
  kNotFull = 0x482000,
  kBuiltUpdate = 0x482630,
};

// A legacy argument block: u32 arguments at +0, +4, ..., the player at +28
// and the task at +32.
struct Block {
  std::array<u32, 4> arguments{};
  u32 player = 0;
  u32 task = 0;
};
Result<Block> read_block(const MemoriaJogo& memory, u32 address);

// --- The operations (list form) ---
Result<u32> enemy_zone(MemoriaJogo& memory, std::span<const u32> arguments, u8 player);
Result<u32> near_ghost(MemoriaJogo& memory, std::span<const u32> arguments, u8 player);
Result<u32> sort_colon(MemoriaJogo& memory, u32 structure);
Result<u32> sort_colon_from_arguments(MemoriaJogo& memory, std::span<const u32> arguments);
Result<u32> occupied(MemoriaJogo& memory, u32 least, u8 player);
Result<u32> occupied_from_arguments(MemoriaJogo& memory, std::span<const u32> arguments, u8 player);
Result<u32> reserve(MemoriaJogo& memory, u32 centre, u32 type, u8 player);
Result<u32> from_arguments(MemoriaJogo& memory, std::span<const u32> arguments, u8 player);
Result<u32> release_ghost(MemoriaJogo& memory, std::span<const u32> arguments);
Result<u32> construct(MemoriaJogo& memory, std::span<const u32> arguments);
Result<u32> repair_group(MemoriaJogo& memory, std::span<const u32> arguments);
Result<u32> activate_group(MemoriaJogo& memory, std::span<const u32> arguments);
Result<u32> wait_message(MemoriaJogo& memory, std::span<const u32> arguments, u32 task);
Result<u32> find_group_kind(MemoriaJogo& memory, std::span<const u32> arguments);
Result<u32> move_group(MemoriaJogo& memory, std::span<const u32> arguments);
Result<u32> wait_dispatcher(MemoriaJogo& memory, std::span<const u32> arguments, u8 player, u32 task);
Result<u32> not_full(MemoriaJogo& memory, std::span<const u32> arguments, u8 player);
Result<u32> built_update(MemoriaJogo& memory, std::span<const u32> arguments, u8 player);

// --- Further routines ---

// "ImplantePlayerInGhost": writes `player` as the owner of the first ghost
// site whose cell is `cell`. `index` is the site written, or the site count.
struct Implant {
  bool found = false;
  u32 index = 0;
};
Result<Implant> implant(MemoriaJogo& memory, u32 player, u32 cell);

// The top-left cell of the footprint of a structure of `type` centred on `centre`.
Result<u32> ghost_origin(const MemoriaJogo& memory, u32 centre, u32 type);

// One more structure of `type` built by `player`, and one more in all.
Status increment_built(MemoriaJogo& memory, u32 player, u32 type);

// A colonist that a structure let out leaves its owner's colonist group and
// goes to the group waiting for its type, else to the owner's group list 11.
Status released_colonist(MemoriaJogo& memory, u16 unit);

// Hands `unit` to its owner's first group waiting for its type (waking the
// group's task with 1), else to group `fallback`.
Status assign_released(MemoriaJogo& memory, u16 unit, u32 fallback);

// The register forms by legacy name: the operations above read the legacy
// argument block at eax; eax receives the value and esp rises by 4; on failure
// the registers are not touched. "ImplantePlayerInGhost" and
// "GetCaseOfGhostFromCaseCentrale" take eax and edx.
std::span<const frame::RegisterRow> register_routines();

}  // namespace ov_core::planned_sites
