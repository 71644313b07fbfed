// The players' selection lists and selected structures: box selection,
// adding a unit to and taking it out of a selection list, selecting a
// structure. Players 0 to 3 have a selection list and a selected structure;
// the routines refuse a player above 3 and a structure index above 999 at
// `site`, the legacy address of the call (the order slot's when the order
// slot carries the routine out).
#pragma once

#include <vector>

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::selection {

using memory::MemoriaJogo;

// Players 0 to 3 have a selection list and a selected structure.
inline constexpr u32 kPlayers = 4;
// Entries a selection list holds.
inline constexpr u32 kSelectionCapacity = 255;
inline constexpr u16 kNoStructure = 0xFFFF;

namespace site {
inline constexpr u32 kOrderLog = 0x45EDC0;  // the order slot, where it is logged
}  // namespace site

// The address of the player's selection list; players above 3 have none and
// are refused at `site`.
Result<u32> list_of(u32 player, u32 site);
// The entries of the player's selection list, in order; a count word above
// the list's 255 entries reads only those.
Result<std::vector<u16>> entries(MemoriaJogo& memory, u32 player, u32 site);

// The living units of the player's selection list, in list order.
Result<std::vector<u16>> living(MemoriaJogo& memory, u32 player, u32 site);

// "SelectionEngin": every unit of `player` inside the box between two cells
// (corners in any order) becomes selected; the first answers by voice.
Status select(MemoriaJogo& memory, u8 player, u16 corner1, u16 corner2, u32 site = site::kOrderLog);
// Adds the unit to the player's selection list (strict: only a living,
// selectable, unselected unit of the player); a full list takes nothing.
// "SelectionAddEngin" is the plain form, "EnginAddSelection" the strict one.
Status append(MemoriaJogo& memory, u16 unit, u8 player, bool strict, u32 site = site::kOrderLog);
// "RetireSelectionEngin": takes the unit out of the player's selection list
// and clears its flag.
Status retire(MemoriaJogo& memory, u16 unit, u8 player, u32 site = site::kOrderLog);
// "DeSelectionGroupe": empties the player's selection (the selected structure
// stays).
Status deselect(MemoriaJogo& memory, u8 player, u32 site = site::kOrderLog);
// "DeselectionEngin": the unit leaves its owner's selection list when it is
// selected; the unit's record address.
Result<u32> deselect_unit(MemoriaJogo& memory, u16 unit);
// "EnginSelectionnable".
Result<bool> selectable(MemoriaJogo& memory, u16 unit);
// "EnginInZone".
Result<bool> in_zone(MemoriaJogo& memory, u16 unit, u16 x1, u16 y1, u16 x2, u16 y2);
// "BatimentSelection": selects structure `s` for its owner when it may be
// selected.
Status select_structure(MemoriaJogo& memory, u16 s, u32 site = site::kOrderLog);
// Whether the bag at `bag` holds a unit that lets its structure be selected:
// mode 1 any unit but vehicles and machines, mode 0 a unit of type 9.
Result<bool> bag_has(MemoriaJogo& memory, u32 bag, u32 mode);
// The player's selected structure; "BatimentDeselectionner" sets none.
Status set_selected_structure(MemoriaJogo& memory, u8 player, u16 s, u32 site = site::kOrderLog);

}  // namespace ov_core::selection
