// Where resources come from and how workers bring them in: mines worked from
// inside by miners, field cells harvested by field workers and sacks lying in
// piles on the map, the routines that read and change them (crediting a
// player's stock at most 9999), and the workers' harvest and delivery steps.
#pragma once

#include <span>
#include <string_view>

#include "economy/terrain_mine.hpp"
#include "frame/routine_table.hpp"
#include "state/memory.hpp"
#include "state/registers.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::harvest {

using memory::MemoriaJogo;
using state::Registers;

// Where the legacy name-keyed entry of the mine, field and stock routines
// reports a name nobody answers, and a stock it refuses to write past.
inline constexpr u32 kUnknownEntry = 0x44BC74;
inline constexpr std::string_view kUnknownText = "work leaf";
inline constexpr u32 kMineCapacityAddress = terrain_mine::kCapacitySite;  // "MineGetCapacite"
inline constexpr u16 kNoMine = 0xFFFF;
inline constexpr u16 kStockCap = 9999;

// --- Mines, fields, sacks and stocks --------------------------------------------------------
// The routines on a cell answer the legacy eax, as when called by name with
// the cell in eax and every other register 0.

// "MineGetIndice": the first mine (table order) whose four cells hold the
// cell, or kNoMine.
Result<u16> mine_index(const MemoriaJogo& memory, u16 cell);
// "MineSetWork" and "MineEndWork": a miner goes into or leaves the mine on the
// cell, counted on the sack amount map of its two top cells; the map's address,
// or kNoMine where there is no mine.
Result<u32> enter_mine(MemoriaJogo& memory, u32 cell);
Result<u32> leave_mine(MemoriaJogo& memory, u32 cell);
// "MineRecolte": one unit dug out of the mine on the cell (1), the last one
// leaving spent terrain (what was left); 0 where there is no mine.
Result<u32> dig_mine(MemoriaJogo& memory, u32 cell);
// "MineEstSurTerrain": 1 in the low byte when the cell's terrain is a mine's.
Result<u32> on_mine(const MemoriaJogo& memory, u32 cell);
// "TerrainRecolte": a ripe field grows back, any other field is used up; the
// object's address, or the object code of a cell that is no field.
Result<u32> harvest_field(MemoriaJogo& memory, u32 cell);
// "AjouteMatiere" (eax = resource, edx = player, ecx = amount): the player's
// stock of the resource raised, at most 9999, the sum taken on 16 bits as the
// legacy routine does (an amount of 0xFFFF takes one away). A player or a
// resource above 3 would write past the player's stock: refused.
Result<Registers> add_to_stock(MemoriaJogo& memory, const Registers& registers);
// "MineGetCapacite" (mine index 0 to 19): the mine's remaining capacity.
Result<u32> mine_capacity(const MemoriaJogo& memory, u32 index);
// "SacGetCapacite" (cell): 0 when no sack (object codes 66 to 68) lies on the
// cell; otherwise the sack amount map's address with its low 16 bits replaced
// by the cell's amount (so the low 16 bits are the amount).
Result<u32> sack_amount(const MemoriaJogo& memory, u16 cell);

// The routines above answered by name on a register record: eax the answer,
// the other registers as given, except "AjouteMatiere" (see above) and the
// two queries, which raise esp by 4.
std::span<const frame::RegisterRow> register_routines();

// The mine, field and stock routines by name, for the callers that still call
// them so; another name fails with UnportedCallee "work leaf".
Result<Registers> leaf(MemoriaJogo& memory, std::string_view name, const Registers& registers);

// Takes one sack off the pile on the cell and returns its resource type (0
// when no sack lay there); an emptied cell loses its object.
Result<u8> sack_take(MemoriaJogo& memory, u16 cell);

// Appends one unit of `resource` to the bag ("BagPrend" with code 2; a full
// bag refuses) and returns the slot used.
Result<u16> append(MemoriaJogo& memory, u32 bag, u16 resource);

// The drop cell of a miner delivering to the ground (by its record's
// address): its depot cell when a sack of resource 2 may lie there, else a
// cell near it holding such sacks or, failing that, an empty one (0xFFFF when
// none within ten rings). Written to the unit's depot field.
Result<u16> ground_drop(MemoriaJogo& memory, u32 unit_record);

// --- The harvest cycle -------------------------------------------------------------

// One step of a worker ("CalculWorkEngin"), by its type and delivery step:
// field workers (types 5 and 13) harvest fields and carry food, miners (type
// 7) dig inside mines, type 6 gathers resource 0 lying on the ground; each
// delivers to a drop cell (work mode 1) or a structure (work mode 2). Other
// types and steps do nothing.
Status work(MemoriaJogo& memory, u16 unit);

// Units in state 16 pick sacks up at their destination, units in state 17
// put their whole load down there.
Status pickup(MemoriaJogo& memory, u16 unit);

// Sends a full field worker toward its depot.
Status food_depot(MemoriaJogo& memory, u16 unit, u32 unit_record);

}  // namespace ov_core::harvest
