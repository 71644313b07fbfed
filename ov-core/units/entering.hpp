// Units going into structures and carriers. The orders and tests: whether a
// player's selection may go in, the order that sends a unit or a whole
// selection in (through the door of a hangar or workshop), a structure's door,
// central and adjacent cells and whether it has room. The arrival: the unit
// states 13 and 21 walk the unit there and, when it arrives, the structure
// lodges it, takes what it carries into its owner's stock, is taken over when
// it was nobody's, opens trade or hears an alliance proposal, stocks it in a
// hangar or starts mending it. Units boarding a carrier go the same way.
#pragma once

#include "state/memory.hpp"
#include "state/registers.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::entering {

using memory::MemoriaJogo;
using state::Registers;

// Legacy addresses where these routines report what they refuse.
namespace site {
inline constexpr u32 kWalkInByDoor = 0x4558B4;      // the walk in through a hangar's door (unit state 21)
inline constexpr u32 kWalkIn = 0x4558E4;            // the walk into a structure or onto a carrier (unit state 13)
inline constexpr u32 kCentralOffset = 0x423B27;     // "GetCaseCentrale"
inline constexpr u32 kLodgeSound = 0x41FAEB;        // a structure taken over answers
inline constexpr u32 kRetire = 0x457058;            // "RetireEngin"
inline constexpr u32 kStockDeselect = 0x449627;     // a unit stocked through a hangar's door
inline constexpr u32 kLodgedDeselect = 0x449BE6;    // a unit lodged
inline constexpr u32 kAllianceSpent = 0x449AF6;     // an envoy spent on an alliance proposal
inline constexpr u32 kWorkshopDeselect = 0x44A1E9;  // a vehicle taken into a workshop
}  // namespace site

// --- Orders and tests -------------------------------------------------------------------------

// "EnginSelectPeutEntrer": whether player `player`'s selection may go into the
// target, a unit (`kind` 1) or a structure (`kind` 3). A player above 3 (no
// selection list) is refused.
Result<bool> can_enter(MemoriaJogo& memory, u8 player, u16 target, u8 kind);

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

// "BatimentAdjacent": whether `cell` lies on or next to a solid tile of
// structure `s`.
Result<bool> adjacent(MemoriaJogo& memory, u16 s, u16 cell);

// "GetCaseCentrale": the middle cell of structure `s`'s footprint.
Result<u32> central_offset(MemoriaJogo& memory, u16 s);

// "PlaceLibre" on a register record (eax structure, edx size, ecx unit): eax's
// and ecx's low bytes 1 when the structure has a place for the unit.
Result<Registers> place_free(MemoriaJogo& memory, Registers registers);

// --- Arrival ----------------------------------------------------------------------------------

// Unit state 13: on the way into a structure or onto a carrier.
Status walk_in(MemoriaJogo& memory, u32 unit, u32 record);
// Unit state 21: going into a hangar through its door.
Status walk_in_by_door(MemoriaJogo& memory, u32 unit, u32 record);

// "CalculEntreBatiment": one step of the unit toward its target structure and,
// when it is there, its arrival.
Status calculate(MemoriaJogo& memory, u16 unit);
// One step of a unit boarding the carrier unit that is its order target.
Status calculate_unit(MemoriaJogo& memory, u16 unit);

// "BatimentLogeEngin": structure `s` takes `unit` in (true) or refuses it.
Result<bool> lodge(MemoriaJogo& memory, u16 s, u16 unit);

// A hangar takes the unit at its door in (true), or is busy or full.
Result<bool> stock_unit(MemoriaJogo& memory, u16 s, u16 unit);
// Structure `s` starts mending `unit`.
Status repair_start(MemoriaJogo& memory, u16 s, u16 unit);

// "RetireEngin": takes the unit off the map (collision marks, minimap mark and
// sight) and out of the selections.
Status retire(MemoriaJogo& memory, u16 unit);
// "EnginResetType": the unit becomes a colonist (type 9) with an empty bag.
Status reset_type(MemoriaJogo& memory, u16 unit);
// An envoy of player `a` at player `b`'s barracks: an alliance proposal.
Status propose_alliance(MemoriaJogo& memory, u8 a, u8 b);

}  // namespace ov_core::entering
