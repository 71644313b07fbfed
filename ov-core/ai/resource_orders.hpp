// The group orders of a computer player's resource chain: harvest a field or
// dig a mine for a structure, and bring the loads to a cave or depot.
#pragma once

#include <span>

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::resource_orders {

using memory::MemoriaJogo;

inline constexpr u32 kHarvest = 0x482020;  // "V_Recolter"
inline constexpr u32 kShuttle = 0x4820E7;  // "V_SetNavetteCaveToCulture"
inline constexpr u32 kMine = 0x48213C;     // "V_ExploiteMine"

// "V_Recolter" (mine false) and "V_ExploiteMine" (mine true), arguments (cell,
// structure, group): every member of the group that is not empty, dying or
// already working goes to work the cell (a mine's miners stand one row below
// its top-left cell) for the structure. Answers 1.
Result<u32> issue(MemoriaJogo& memory, std::span<const u32> arguments, bool mine);

// "V_SetNavetteCaveToCulture", arguments (structure to unload at, structure,
// group): every member that is not empty or dying goes to unload there. Answers 1.
Result<u32> shuttle(MemoriaJogo& memory, std::span<const u32> arguments);

}  // namespace ov_core::resource_orders
