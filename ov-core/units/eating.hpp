// The eating half of a unit's hunger cycle: a hungry unit (state 19) checks
// that the work it left still stands, walks to its food sack or cave, eats,
// and goes back to what it was doing. Also the small routines around it: a
// sack taken off the map, units sent to unload at a cave or depot (state 20)
// one by one or a player's whole selection, the destination they walk to,
// and what a player pays out of the stock.
#pragma once

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::eating {

using memory::MemoriaJogo;

// The step of a hungry unit (unit state 19), where its refusals are reported.
inline constexpr u32 kHungerStep = 0x4554DB;
// "BatimentEnleveMatiere".
inline constexpr u32 kDebitAddress = 0x423635;

// The hunger handler (unit state 19): the checks of the saved work, the walk
// to the meal, the meal, and the way back to the saved state.
Status hunger(MemoriaJogo& memory, u16 unit);

// "EnginRestaureEtat": the unit takes up again the state it saved when it went
// to eat.
Status restore(MemoriaJogo& memory, u16 unit);

// A sound of unit `unit` (its type's sound `word`) asked for at the legacy
// `site`, when the local player has discovered the unit's cell and the unit
// has no sound playing.
Status sound_at(MemoriaJogo& memory, u16 unit, u32 word, u32 site);

// "TerrainRetireMatiere": takes one sack off a cell holding sacks (the last
// one clears the cell's object code). The cell with its low byte replaced by
// the kind of the sack taken (0 when none was).
Result<u16> retire_food(MemoriaJogo& memory, u16 cell);

// A saved target structure is still the unit's: refused ("EstadoFome" at
// `site`) when it is being destroyed or belongs to another owner than the
// byte at `owner_address`.
Status valid(MemoriaJogo& memory, u32 owner_address, u16 structure, u32 site);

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

}  // namespace ov_core::eating
