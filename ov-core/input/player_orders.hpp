// The players' selections and orders: box selection, adding to and removing
// from a selection list, selecting a structure, the orders a selection or a
// single unit is given (move, attack, harvest, mine, transport, build, pick
// up, depot), the acknowledgement voice of a unit and the volume of a sound by
// its distance to the view. `process` carries out a player's order slot once
// per frame; the legacy names of these routines are answered by `call` for
// the routine registry and the fixtures.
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
inline constexpr u32 kOrderLog = 0x45EDC0;        // the order slot is logged here
inline constexpr u32 kSelectVoice = 0x474582;     // a builder's sound stops when it is selected
inline constexpr u32 kStructureVoice = 0x41B785;  // a selected structure answers
inline constexpr u32 kUnitVoice = 0x440DE7;       // a unit answers an order
}  // namespace site

// The legacy routine `name` with its argument registers; `site` is the legacy
// address of the call, reported when nobody answers the name or when the
// routine refuses its player or structure (and, for "EnginInZone", that
// routine's fifth argument). The result is the routine's eax. Code that knows
// which routine it wants calls its function below.
Result<u32> call(MemoriaJogo& memory, std::string_view name, const Arguments& args, u32 site);

// The names `call` answers, for the routine registry. Each routine reads five
// argument words: eax, edx, ebx, ecx and the call's legacy site.
frame::ProviderTable routines();

// --- Selections ---------------------------------------------------------------------------------
// Players above 3 have no selection list and structure indices above 999 no
// record: the routines refuse them at `site`, the legacy address of the call
// (the order slot's when the order slot carries the routine out).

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
// Every living unit of the player's selection goes to board unit
// `transport`; the first that is not a colonist answers.
Status select_board(MemoriaJogo& memory, u8 player, u16 transport);

// "EnginTravailSelectionne": whether the player's selection holds a living
// unit and every living one does work of `kind` (0 repairers of type 6, 1
// harvesters of type 5 or 13, 2 builders of type 7).
Result<bool> selection_fits_work(MemoriaJogo& memory, u8 player, u8 kind, u32 site);

// --- Orders of one unit (each answers the unit's record address) ---------------------------------
Result<u32> attack(MemoriaJogo& memory, u16 unit, u8 kind, u16 target);     // "SetAttaqueEngin"
Result<u32> harvest_order(MemoriaJogo& memory, u16 unit, u16 cell);         // "SetRecolteEngin"
Result<u32> transport_order(MemoriaJogo& memory, u16 unit, u16 cell);       // "SetTransporteEngin"
Result<u32> build_order(MemoriaJogo& memory, u16 unit, u8 type, u16 cell);  // "SetEnginConstruitBatiment"

// --- Orders of a player's selection ----------------------------------------------------------------
// Each living unit of the player's selection list takes the order; the first
// that may speak answers when the player is the local one.

// "SetDeplaceEnginSelect": the player's own units walk to `cell` (machines
// without a word); under the modern path rule the group spreads around it.
Status move_selection(MemoriaJogo& memory, u8 player, u16 cell, u32 site);
// "SetRecolteEnginSelect": the player's own units harvest the field at `cell`.
Status harvest_selection(MemoriaJogo& memory, u8 player, u16 cell, u32 site);
// "SetTransporteEnginSelect": every unit of the list, whoever owns it,
// carries to `cell`.
Status transport_selection(MemoriaJogo& memory, u8 player, u16 cell, u32 site);
// "SetConstruitBatimentSelect": the player's builders (type 7) build a
// structure of `type` at `cell`.
Status build_selection(MemoriaJogo& memory, u8 player, u8 type, u16 cell, u32 site);
// "SetAttaqueEnginSelect": the player's own units attack `target` of `kind`.
Status attack_selection(MemoriaJogo& memory, u8 player, u8 kind, u16 target, u32 site);
// "SetMineEnginSelect": the player's own units mine the mine at `cell`,
// worked from the cell below it.
Status mine_selection(MemoriaJogo& memory, u8 player, u16 cell, u32 site);
// "SetRamasseEnginSelect": the player's own units pick up what lies at `cell`.
Status pick_up_selection(MemoriaJogo& memory, u8 player, u16 cell, u32 site);
// "SetDepotEnginSelect": every unit of the list, whoever owns it, delivers to
// the depot of `kind` and `target` (`value` with it); nobody answers.
Status depot_selection(MemoriaJogo& memory, u8 player, u8 kind, u16 target, u8 value, u32 site);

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
// Whether the unit at record `record` has less (or more) health than its type's full health.
Result<bool> wounded(MemoriaJogo& memory, u32 record);

// --- Voices --------------------------------------------------------------------------------------
// "EnginAsk": the unit's acknowledgement voice of `kind`, heard when its cell
// is discovered by the local player.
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
