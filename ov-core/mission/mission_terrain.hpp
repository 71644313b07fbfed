// Terrain of a loaded mission: the region labels of the unit map that tell the
// path finder which cells a unit can reach from which ("Chemin_Remap"), and
// the placement of the stage's units and structures into the collision, sight
// and minimap layers, with each unit's carrying capacity.
#pragma once

#include <cstdint>

#include "state/codes.hpp"
#include "state/memory.hpp"
#include "state/structure_record.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::mission_terrain {

// --- Map layers (each the address held at the given global) ---------------------
constexpr u32 kObstacleTiles = 702;
constexpr u32 kMapCells = 65536;
constexpr u32 kMapSide = 256;

// --- Path finder state cleared by the remap --------------------------------------------
constexpr u16 kOccupantBits = 0xC000;  // labels with these bits read as occupants

// Class bytes whose cells take their kind from the collision map.
constexpr u8 kWallClassFirst = 1;
constexpr u8 kWallClassLast = 11;

// --- Where a failed check is reported -------------------------------------------------------
constexpr u32 kRemapAddress = 0x42F0E2;  // "Chemin_Remap map dimensions"

// --- Records read by placement ----------------------------------------------------------------

// Chemin_Remap: clears the path finder's work tables and writes the region
// label of every cell into the unit map. Answers whether every label stayed
// below 0x4000. A map wider or taller than 256 cells is refused.
Result<bool> remap(memory::MemoriaJogo& mem);

// Placement of the loaded units and structures: collision marks, sight discs,
// minimap marks, carrying capacities, structure footprints and the set-up of
// inhabited structures.
Status place(memory::MemoriaJogo& mem);

// The carrying capacity of unit type `type` before the owner's bonus.
constexpr u16 base_capacity(u32 type) {
  constexpr u8 kCapacity[13] = {1, 1, 1, 0, 0, 0, 1, 2, 5, 1, 3, 1, 6};  // types 5 to 17
  return type >= 5 && type <= 17 ? kCapacity[type - 5] : 0;
}

}  // namespace ov_core::mission_terrain
