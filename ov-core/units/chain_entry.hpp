// Entry orders: a unit, or a player's whole selection, sent into a structure,
// through its door where it has one.
#pragma once

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::chain_entry {

using memory::MemoriaJogo;

// "SetEnginSelectRentreBatiment": every living unit of the player's selection
// goes into structure `s`; the first answers for the local player. A player
// above 3 (no selection list) is refused at `site`.
Status select_enter(MemoriaJogo& memory, u8 player, u16 s, u32 site);

// "SetEnginRentreBatiment": unit `unit` goes into structure `s`. A structure
// index past the table is refused at `site`, the legacy address of the call.
Status set_enter(MemoriaJogo& memory, u16 unit, u16 s, u32 site);

// The door cell of structure `s` for `unit`: hangars (type 8) and workshops
// (type 14) have one, other structures 0. Callers keep the low 16 bits.
Result<u32> entry_cell(MemoriaJogo& memory, u16 s, u16 unit, u32 site);

}  // namespace ov_core::chain_entry
