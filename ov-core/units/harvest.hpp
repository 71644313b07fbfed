// Where resources come from and how workers bring them in: mines worked from
// inside by miners, field cells harvested by field workers and sacks lying in
// piles on the map, the routines that read and change them (answered by name
// on a register record or called directly, crediting a player's stock at most
// 9999), and the workers' harvest and delivery steps.
#pragma once

#include <string_view>

#include "state/memory.hpp"
#include "state/registers.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::harvest {

using memory::MemoriaJogo;
using state::Registers;

inline constexpr u32 kUnknownEntry = 0x44BC74;  // where a name the entry does not answer is reported
inline constexpr std::string_view kUnknownText = "work leaf";
inline constexpr u16 kNoMine = 0xFFFF;
inline constexpr u16 kStockCap = 9999;

// Answers "MineGetIndice", "MineSetWork", "MineEndWork", "MineRecolte",
// "MineEstSurTerrain", "TerrainRecolte" and "AjouteMatiere": the register
// record as the routine leaves it (esp unchanged). Another name fails with
// UnportedCallee "work leaf". "AjouteMatiere" for a player above 3 or a
// resource above 3 would write past the player's stock: refused.
Result<Registers> leaf(MemoriaJogo& memory, std::string_view name, Registers registers);

// "MineEndWork": one miner fewer counted inside the mine holding the cell in
// eax; eax comes back as the routine leaves it.
Result<Registers> end_work(MemoriaJogo& memory, Registers registers);

// Runs `name` of `leaf` with eax = value and every other word 0; the
// resulting eax.
Result<u32> mine_call(MemoriaJogo& memory, std::string_view name, u32 value);

// The first mine (table order) whose four cells hold the cell, or kNoMine.
Result<u16> mine_index(const MemoriaJogo& memory, u16 cell);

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
