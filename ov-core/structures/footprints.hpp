// Laying structures into the map: a structure's footprint takes its terrain
// words, blocks its cells and marks them in the unit map, and its cells join the
// wall networks (touching structures share a network colour); wall pieces take
// their shape from their neighbours and gates their direction.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "state/codes.hpp"
#include "state/memory.hpp"
#include "state/structure_record.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::footprints {

using memory::MemoriaJogo;

namespace addr {

// Wall networks.
constexpr u32 kFillStackEntries = 1023;
constexpr u32 kColours = 255;
}  // namespace addr

constexpr u8 kNoGate = 255;
constexpr u16 kNoStructure = 0xFFFF;

// "PlaceBatiment": lays structure `s` into the terrain word, object, cell flag
// and unit maps by its type and reference cell, and joins its cells to the wall
// networks.
Status place(MemoriaJogo& memory, u32 s);

// The four neighbours of a cell inside the map: left, up, right, down.
Result<std::array<std::optional<u16>, 4>> neighbors(const MemoriaJogo& memory, u16 cell);
// Puts a network colour back on the free list.
Status free_color(MemoriaJogo& memory, u8 colour);
// Takes a colour from the free list; 0 when it is empty. `order` 1 writes the
// colour's flag before the count.
Result<u8> allocate_color(MemoriaJogo& memory, u32 order);
// "Remplit": recolours the network piece around `cell` with `colour`.
Status fill(MemoriaJogo& memory, u16 cell, u8 colour);
// Joins a cell to the networks around it under a fresh colour.
Status add_wall(MemoriaJogo& memory, u16 cell);
// Structure `s` takes `cell` as its solid cell number `k`.
Status tag_cell(MemoriaJogo& memory, u32 s, u16 cell, u32 k);
// Structure `s` gives `cell` back as its solid cell number `k`: the cell's
// unit-map word returns and the cell leaves its wall network, the parts it
// joined taking fresh colours. False when the cell was not s's k-th cell.
Result<bool> untag_cell(MemoriaJogo& memory, u32 s, u16 cell, u32 k);
// "ResetCheminTerrainModify": the reverse of `place` for the unit map and the
// wall networks when structure `s` goes: each solid cell still marked as the
// structure's gets its saved unit-map word back and leaves its network (the
// pieces left around it are recoloured apart). Terrain words, objects and
// cell flags are left as they are.
Status reset_terrain(MemoriaJogo& memory, u32 s);
// Whether the cell holds a wall piece or a gate.
Result<bool> wall_object(const MemoriaJogo& memory, u16 cell);
// The shape of a wall piece at `cell` from its neighbours.
Result<u16> combination(const MemoriaJogo& memory, u16 cell);
// The direction a gate at `cell` takes: 0 between walls left and right, 1
// between walls above and below, 255 none.
Result<u8> gate(const MemoriaJogo& memory, u16 cell);

// Whether `unit` covers `cell` in occupation `mode` (1 ground, 2 flying): never
// for a unit of the other layer or one lodged in a carrier (state 14); for
// unit types below 26 the answer of "EnginOccupeCase"; always for other types.
Result<bool> occupies_mode(MemoriaJogo& memory, u16 unit, u16 cell, u32 mode);

}  // namespace ov_core::footprints
