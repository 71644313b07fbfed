// The players' selections and orders: box selection, adding to and removing
// from a selection list, selecting a structure, the orders a selection or a
// single unit is given (move, attack, harvest, mine, transport, build, pick
// up, depot). `process` carries out a player's order slot once
// per frame; the legacy names of these routines are answered by `call` for
// the routine registry and the fixtures.
#pragma once

#include <array>
#include <string_view>

#include "frame/routine_registry.hpp"
#include "services/selection_lists.hpp"
#include "state/memory.hpp"
#include "units/unit_orders.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::player_orders {

using memory::MemoriaJogo;

// The four argument registers of a legacy routine: eax, edx, ebx, ecx.
using Arguments = std::array<u32, 4>;

// Where ProcessInputGame calls the order routines by name.
namespace site {
inline constexpr u32 kBuild = unit_orders::kBuildSite;
inline constexpr u32 kMove = 0x45EFD8;
inline constexpr u32 kMine = 0x45EFF9;
inline constexpr u32 kDepot = 0x45F037;
inline constexpr u32 kHarvest = 0x45F058;
inline constexpr u32 kTransport = 0x45F076;
inline constexpr u32 kCaveUnload = 0x45F085;
inline constexpr u32 kAttack = 0x45F105;
inline constexpr u32 kPickUp = 0x45F217;
using selection::site::kOrderLog;  // the order slot is logged here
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
// The selection lists themselves are services/selection_lists.hpp.

// Every living unit of the player's selection goes to board unit
// `transport`; the first that is not a colonist answers.
Status select_board(MemoriaJogo& memory, u8 player, u16 transport);

// "EnginTravailSelectionne": whether the player's selection holds a living
// unit and every living one does work of `kind` (0 repairers of type 6, 1
// harvesters of type 5 or 13, 2 builders of type 7).
Result<bool> selection_fits_work(MemoriaJogo& memory, u8 player, u8 kind, u32 site);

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
// Every living unit of the player's selection goes to repair structure
// `target` (`kind` 3) or unit `target` (`kind` 1); the first answers.
Status repair_select(MemoriaJogo& memory, u8 player, u8 kind, u16 target);
// The player sells structure `s` (only its own): the city is told, the
// structure is given up and half of each of its two costs comes back.
Status sell_building(MemoriaJogo& memory, u16 s, u8 player);
// The player's selected structure of type 15 becomes type 20 for three goods.
Status upgrade_selected(MemoriaJogo& memory, u8 player);

// --- Order slots ---------------------------------------------------------------------------------
// ProcessInputGame for `player` (its low byte, 0 to 3): carries out the order
// in the player's slot and clears the slot; the slot's address.
Result<u32> process(MemoriaJogo& memory, u32 player);

}  // namespace ov_core::player_orders
