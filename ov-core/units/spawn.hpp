// The spawn provider: creating units, changing their type and owner, giving
// them a move order or taking it back, telling whether two cells are joined by a
// path, and the unit marks of the minimap. It ends the chain of calls by name:
// a name it does not answer is a routine the engine does not reproduce.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "frame/routine_registry.hpp"
#include "state/codes.hpp"
#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::spawn {

using memory::MemoriaJogo;

// --- Legacy globals and tables ---------------------------------------------------
namespace addr {
constexpr u16 kNoUnit = 0xFFFF;

constexpr u32 kNoOwner = 200;  // owner code of nobody's units
constexpr u8 kNoOwnerColour = 30;
constexpr u32 kMonsters = 4;  // owner code of the monsters

// The legacy path finder's single pending request.
constexpr u32 kProviderAddress = 0x457E6C;  // the spawn provider's legacy address
}  // namespace addr

// --- Tables ------------------------------------------------------------------------

// The carrying capacity base of a unit type ("EnginTypeGetCapacite").
u32 capacity_base(u32 type) noexcept;

// --- Calls by name -----------------------------------------------------------------

// Runs the spawn routine `name` with its argument words (a0 = eax, a1 = edx,
// a2 = ebx, a3 = ecx). "EnginGetType" goes to the core provider; any other name
// the provider does not answer fails with "Core raid spawn provider". A list
// shorter than the routine reads is a programming error (fatal).
Result<u32> call(MemoriaJogo& memory, std::string_view name, std::span<const u32> args);

// Whether `name` is one of the spawn provider's names.
bool answers(std::string_view name) noexcept;

// The spawn routines by name and the refusal of a name nobody answers, for
// the routine registry.
frame::ProviderTable routines();

// --- Unit creation -----------------------------------------------------------------

// Address of unit record `index` (modulo 65,536); AddressOverflow when the
// record would not fit below 2^32.
Result<u32> unit(const MemoriaJogo& memory, u32 index);

// "EnginGetCase": the cell unit `index` is entering (+124) in the low half,
// the high half of the unit table's address above it.
Result<u32> unit_cell(const MemoriaJogo& memory, u32 index);

// "CreerEngin": takes the lowest free unit slot and makes a unit of `type` for
// `owner` at `cell`, idle and not yet on the map; the slot, or 0xFFFF when every
// slot is taken.
Result<u32> create(MemoriaJogo& memory, u32 cell, u32 value, u32 type, u32 owner);
// "EnginSetType": gives unit `index` the type, its characteristics and an empty
// bag of the type's capacity at `cell`; the capacity.
Result<u32> set_type(MemoriaJogo& memory, u32 index, u32 cell, u32 value, u32 type);
// "EnginSetTypeCaract": writes the characteristics of the unit's type.
Result<u32> characteristics(MemoriaJogo& memory, u32 index);
// "EnginEnArret": the rest frame of the unit's type.
Result<u32> en_arret(MemoriaJogo& memory, u32 index);
// "EnginEstVivant": 1 when the slot holds a unit that is not dying, else 0;
// a slot past the table is refused (core_routines::alive).
Result<u32> alive(const MemoriaJogo& memory, u32 index);
// "EnginSetPlayer": gives the unit, and the units a carrier holds, to `owner`.
Result<u32> set_player(MemoriaJogo& memory, u32 index, u32 owner);

// --- Collision bits ------------------------------------------------------------------

// "ResetCollision": clears the low byte of `bits` in the collision byte of the cell.
Result<u32> reset_collision(MemoriaJogo& memory, u32 cell, u32 bits);
// "TerrainEnCollision": 1 when the cell's collision byte shares a bit with `bits`.
Result<u32> terrain_collision(const MemoriaJogo& memory, u32 cell, u32 bits);

// --- Minimap ---------------------------------------------------------------------------

// "SetMiniMap" (player, cell, mode): mode 4 draws a unit's mark on the cell's
// minimap pixels, mode 5 repaints the terrain under it; the sight and structure
// modes 1, 2, 3, 6 and 7 are the player sight code's. The pixel rows per cell.
Result<u32> minimap(MemoriaJogo& memory, u32 player, u32 cell, u32 mode);

// --- Placement and cell search ------------------------------------------------------------

// "PlaceEngin": puts a created unit on the map: collision marks, sight for its
// owner and its minimap mark; the result of the minimap mark.
Result<u32> place(MemoriaJogo& memory, u32 index);
// "GetFreeCell": the nearest cell around `cell` where a unit of `type` fits, or 0xFFFF.
Result<u32> free_cell(const MemoriaJogo& memory, u32 cell, u32 type);
// "GetRandCaseChamps": a random field cell (class 28), or 0xFFFF.
Result<u32> random_field(MemoriaJogo& memory);
// "GetCaseIndiceBatiment": the reference cell of a structure with legacy high bits.
Result<u32> structure_cell(const MemoriaJogo& memory, u32 structure);
// "GetNumIndiceTypeBatiment": the first structure from `first` on of `type` and `owner`, or 0xFFFF.
Result<u32> find_structure(const MemoriaJogo& memory, u32 first, u32 type, u32 owner);
// "GetRandCaseTypeBatPlayer": the cell of a random structure of `owner` and `type`, or 0xFFFF.
Result<u32> random_structure(MemoriaJogo& memory, u32 owner, u32 type);

// --- Orders and path regions -----------------------------------------------------------

// Frees the legacy path finder's pending request when unit `index` holds it.
Status release(MemoriaJogo& memory, u32 index);
// "ResetOrdre": the unit rests on its own cell and lets go of what its order held.
Status reset_order(MemoriaJogo& memory, u32 index);
// "SetDeplaceEngin": a move order to `cell`; U(index).
Result<u32> order(MemoriaJogo& memory, u32 index, u32 cell);
// The passability region of a cell, seen through the unit or structure on it.
Result<u16> region(const MemoriaJogo& memory, u32 cell);
// "Chemin_Accessible" and "Chemin_MemeZone": both cells on the map and in one region.
Result<bool> accessible(const MemoriaJogo& memory, u32 a, u32 b);

}  // namespace ov_core::spawn
