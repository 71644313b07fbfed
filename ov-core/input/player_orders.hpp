// The players' selections and orders: box selection, adding to and removing
// from a selection list, selecting a structure, the orders a selection or a
// single unit is given (move, attack, harvest, mine, transport, build, pick
// up, depot), the acknowledgement voice of a unit and the volume of a sound by
// its distance to the view. The legacy routines are answered by name for the
// input code, the computer players and the unit chains; `process` carries out
// a player's order slot once per frame.
#pragma once

#include <array>
#include <string_view>

#include "frame/routine_registry.hpp"
#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::player_orders {

using memory::MemoriaJogo;

// The four argument registers of a legacy routine: eax, edx, ebx, ecx.
using Arguments = std::array<u32, 4>;

// Players 0 to 3 have a selection list and a selected structure.
inline constexpr u32 kPlayers = 4;
// Entries a selection list holds.
inline constexpr u32 kSelectionCapacity = 255;
inline constexpr u16 kNoStructure = 0xFFFF;

// Where ProcessInputGame calls the order routines by name.
namespace site {
inline constexpr u32 kBuild = 0x45EF9B;
inline constexpr u32 kMove = 0x45EFD8;
inline constexpr u32 kMine = 0x45EFF9;
inline constexpr u32 kDepot = 0x45F037;
inline constexpr u32 kHarvest = 0x45F058;
inline constexpr u32 kTransport = 0x45F076;
inline constexpr u32 kCaveUnload = 0x45F085;
inline constexpr u32 kAttack = 0x45F105;
inline constexpr u32 kPickUp = 0x45F217;
inline constexpr u32 kOrderLog = 0x45EDC0;       // the order slot is logged here
inline constexpr u32 kSelectVoice = 0x474582;    // a builder's sound stops when it is selected
inline constexpr u32 kStructureVoice = 0x41B785;  // a selected structure answers
inline constexpr u32 kUnitVoice = 0x440DE7;       // a unit answers an order
}  // namespace site

// The legacy routine `name` with its argument registers; `site` is the legacy
// address of the call, reported when nobody answers the name (and, for
// "EnginInZone", that routine's fifth argument). The result is the routine's
// eax.
Result<u32> call(MemoriaJogo& memory, std::string_view name, const Arguments& args, u32 site);

// The names `call` answers, for the routine registry. Each routine reads five
// argument words: eax, edx, ebx, ecx and the call's legacy site.
frame::ProviderTable routines();

// --- Selections ---------------------------------------------------------------------------------
// Every unit of `player` inside the box between two cells (corners in any
// order) becomes selected; the first answers by voice.
Status select(MemoriaJogo& memory, u8 player, u16 corner1, u16 corner2);
// Adds the unit to the player's selection list (strict: only a living,
// selectable, unselected unit of the player); a full list takes nothing.
Status append(MemoriaJogo& memory, u16 unit, u8 player, bool strict);
// Takes the unit out of the player's selection list and clears its flag.
Status retire(MemoriaJogo& memory, u16 unit, u8 player);
// Empties the player's selection (the selected structure stays).
Status deselect(MemoriaJogo& memory, u8 player);
Result<bool> selectable(MemoriaJogo& memory, u16 unit);
Result<bool> in_zone(MemoriaJogo& memory, u16 unit, u16 x1, u16 y1, u16 x2, u16 y2);
// Selects structure `s` for its owner when it may be selected.
Status select_structure(MemoriaJogo& memory, u16 s);
// "BatimentSelection" called from the legacy `site`: a structure index above
// 999 (low half) is refused there, any other is selected; 0.
Result<u32> select_structure_from(MemoriaJogo& memory, u32 s, u32 site);
// Whether the bag at `bag` holds a unit that lets its structure be selected:
// mode 1 any unit but vehicles and machines, mode 0 a unit of type 9.
Result<bool> bag_has(MemoriaJogo& memory, u32 bag, u32 mode);
Status set_selected_structure(MemoriaJogo& memory, u8 player, u16 s);
// Every living unit of the player's selection goes to board unit
// `transport`; the first that is not a colonist answers.
Status select_board(MemoriaJogo& memory, u8 player, u16 transport);

// --- Orders of one unit (each answers the unit's record address) ---------------------------------
Result<u32> attack(MemoriaJogo& memory, u16 unit, u8 kind, u16 target);
Result<u32> harvest_order(MemoriaJogo& memory, u16 unit, u16 cell);
Result<u32> transport_order(MemoriaJogo& memory, u16 unit, u16 cell);
Result<u32> build_order(MemoriaJogo& memory, u16 unit, u8 type, u16 cell);

// --- Orders a slot carries out itself ------------------------------------------------------------
// A trapper (type 14) sent to lay a trap on `cell`; one already laying queues
// the cell (ten at most, more are dropped).
Status set_trap(MemoriaJogo& memory, u16 unit, u16 cell);
// The trapper at record `record` goes on to its first queued cell.
Status next_trap(MemoriaJogo& memory, u16 unit, u32 record);
// A trapper's step (unit state 22): it walks to its trap cell, lays the trap
// there over twenty frames (the cell changes on the first) and goes on to its
// next queued cell, or back to where it came from. Other types are left alone.
Status calcul_piege(MemoriaJogo& memory, u16 unit);
// Idle (state 7) unless the slot is empty or the unit dying.
Status set_idle(MemoriaJogo& memory, u16 unit, u32 record);
// Every living unit of the player's selection goes to repair structure
// `target` (`kind` 3) or unit `target` (`kind` 1); the first answers.
Status repair_select(MemoriaJogo& memory, u8 player, u8 kind, u16 target);
// The player sells structure `s` (only its own): the city is told, the
// structure is given up and half of each of its two costs comes back.
Status sell_building(MemoriaJogo& memory, u16 s, u8 player);
// The player's selected structure of type 15 becomes type 20 for three goods.
Status upgrade_selected(MemoriaJogo& memory, u8 player);
// Whether the player holds at least `a`, `b` and `c` of the three resources
// the panel asks for.
Result<bool> resources(MemoriaJogo& memory, u8 player, u16 a, u16 b, u16 c);
// "BatimentPosable": 1 when a structure of `type` centred on `cell` fits on
// the map for `unit`'s owner, else 0; the footprint grid shows which cells
// fit. A type past the table, or a footprint larger than the grid, is
// refused.
Result<u32> posable(MemoriaJogo& memory, u8 type, u16 cell, u16 unit);
// Whether the unit at record `record` has less (or more) health than its type's full health.
Result<bool> wounded(MemoriaJogo& memory, u32 record);

// --- Voices --------------------------------------------------------------------------------------
// The unit's acknowledgement voice of `kind`, heard when its cell is
// discovered by the local player.
Status ask(MemoriaJogo& memory, u16 unit, u32 kind, u32 value);
// The volume of a sound at `cell`: 256 near the middle of the view, 180, 100,
// and 0 far from it.
Result<u32> volume(MemoriaJogo& memory, u16 cell);
// The volume of the unit's cell, halved unless it is a selected unit of the
// local player.
Result<u32> unit_volume(MemoriaJogo& memory, u16 unit);

// A sound request of an order or selection routine at the legacy `site`:
// request flag, the registers eax, edx, ebx, ecx and, when `with_volume`,
// the volume.
Status sound(MemoriaJogo& memory, u32 site, u32 flag, const Arguments& registers, bool with_volume, u32 volume);

// --- Order slots ---------------------------------------------------------------------------------
// ProcessInputGame for `player` (its low byte, 0 to 3): carries out the order
// in the player's slot and clears the slot; the slot's address.
Result<u32> process(MemoriaJogo& memory, u32 player);

}  // namespace ov_core::player_orders

namespace ov_core::order_selection_move {
// The move order of a player's selection to `cell`, as the move order of an
// order slot gives it.
Status order(memory::MemoriaJogo& memory, u8 player, u16 cell);
}  // namespace ov_core::order_selection_move
