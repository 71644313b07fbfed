// Units sent to unload at a cave or depot (state 20), one by one or a
// player's whole selection, the destination they walk to, and what a player
// pays out of the stock.
#pragma once

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::chain_restore {

using memory::MemoriaJogo;

inline constexpr u8 kUnloadState = 20;

// The unit's destination: it walks to `cell` from the start of a new path.
Status target(MemoriaJogo& memory, u16 unit, u16 cell);

// "SetDechargeCaveEngin": the unit goes to unload at structure `s`; the unit's
// record address. A structure index past the table is refused at `site`.
Result<u32> unload(MemoriaJogo& memory, u16 unit, u16 s, u32 site);

// "SetDechargeCaveEnginSelect": every living unit of the player's selection
// goes to unload at structure `s`; the first answers for the local player.
// A player above 3 (no selection list) is refused at `site`.
Status select_unload(MemoriaJogo& memory, u8 player, u16 s, u32 site);

// "BatimentEnleveMatiere": takes `amount` of resource `resource` from both of
// player `player`'s stock counters, never below 0, and refreshes the cave
// stock level of a player who has caves. Players and resources above 3 have
// no stock and are refused.
Status debit(MemoriaJogo& memory, u8 resource, u16 amount, u8 player);

}  // namespace ov_core::chain_restore
