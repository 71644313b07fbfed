// The computer players' planned and built structures: the ghost sites of a
// stage they reserve for a structure and release, the free cell near a ghost
// site and the strength of the enemies around a place, the structures their
// colonists occupy or leave, and their counts of structures built and under
// construction. Each operation has a list form for the task solver and a
// register form over a legacy argument block.
#pragma once

#include <span>

#include "frame/routine_table.hpp"
#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::planned_sites {

using memory::MemoriaJogo;

// Legacy code addresses of the operations.
enum : u32 {
  kEnemyZone = 0x47FE9B,
  kNearGhost = 0x480617,
  kSortColon = 0x480712,
  kOccupied = 0x480760,
  kReserve = 0x480816,
  kReleaseGhost = 0x480842,
  kBuiltUpdate = 0x482630,
};

// --- The operations (list form: the rule's arguments) ---
Result<u32> enemy_zone(MemoriaJogo& memory, std::span<const u32> arguments, u8 player);
Result<u32> near_ghost(MemoriaJogo& memory, std::span<const u32> arguments, u8 player);
Result<u32> sort_colon(MemoriaJogo& memory, u32 structure);
Result<u32> sort_colon_from_arguments(MemoriaJogo& memory, std::span<const u32> arguments);
Result<u32> occupied(MemoriaJogo& memory, u32 least, u8 player);
Result<u32> occupied_from_arguments(MemoriaJogo& memory, std::span<const u32> arguments, u8 player);
Result<u32> reserve(MemoriaJogo& memory, u32 centre, u32 type, u8 player);
Result<u32> reserve_from_arguments(MemoriaJogo& memory, std::span<const u32> arguments, u8 player);
Result<u32> release_ghost(MemoriaJogo& memory, std::span<const u32> arguments);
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

// The register forms by legacy name: the operations above read the legacy
// argument block at eax; eax receives the value and esp rises by 4; on failure
// the registers are not touched. "ImplantePlayerInGhost" and
// "GetCaseOfGhostFromCaseCentrale" take eax and edx.
std::span<const frame::RegisterRow> register_routines();

}  // namespace ov_core::planned_sites
