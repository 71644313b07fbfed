// Units sent to unload at a cave or depot (state 20), one by one or a
// player's whole selection, and the destination they walk to.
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

}  // namespace ov_core::chain_restore
