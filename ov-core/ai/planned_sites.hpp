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
#include <string_view>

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

// Whether the solver sends operation `op` here, and running it.
bool answers(u32 op);
Result<u32> operation(MemoriaJogo& memory, u32 op, std::span<const u32> arguments, u8 player, u32 task);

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

// --- The register forms: eax receives the value and esp rises by 4; on
// failure the registers are not touched ---
Result<Registers> entry(MemoriaJogo& memory, Registers registers);  // "B_ReserveGhostBatiment"
Result<Registers> enemy_zone_entry(MemoriaJogo& memory, Registers registers);
Result<Registers> near_ghost_entry(MemoriaJogo& memory, Registers registers);
Result<Registers> sort_colon_entry(MemoriaJogo& memory, Registers registers);
Result<Registers> occupied_entry(MemoriaJogo& memory, Registers registers);
Result<Registers> built_update_entry(MemoriaJogo& memory, Registers registers);
Result<Registers> repair_group_entry(MemoriaJogo& memory, Registers registers);
Result<Registers> release_ghost_entry(MemoriaJogo& memory, Registers registers);
Result<Registers> activate_group_entry(MemoriaJogo& memory, Registers registers);
Result<Registers> construct_entry(MemoriaJogo& memory, Registers registers);
Result<Registers> wait_message_entry(MemoriaJogo& memory, Registers registers);
// 0x482000 and 0x481FC4.
Result<Registers> group_rule_entry(MemoriaJogo& memory, u32 code, Registers registers);
// 0x481F2E and 0x481F4C.
Result<Registers> member_rule_entry(MemoriaJogo& memory, u32 code, Registers registers);
// "ImplantePlayerInGhost" and "GetCaseOfGhostFromCaseCentrale".
Result<Registers> leaf_entry(MemoriaJogo& memory, std::string_view name, Registers registers);

}  // namespace ov_core::planned_sites
