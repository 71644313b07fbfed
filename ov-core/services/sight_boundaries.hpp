// The players' sight over the whole range a signed word can scan: the same
// discovery, visibility and sight-counter maps, fog edges, minimap blocks and
// terrain colours as services/sight.hpp, walked as a disc of per-cell steps,
// with radii up to 32,766 cells, the per-player maps named by their pointer
// tables, and a register-form query of a map's bits.
#pragma once

#include <cstdint>

#include "state/memory.hpp"
#include "state/registers.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::sight_boundaries {

using memory::MemoriaJogo;

// The largest radius in use the disc's signed-word scan ends for.
inline constexpr u32 kRadiusLimit = 32766;

// The legacy place of the minimap's division by the map's height (the disc's
// places by mode and the division by the width are those of
// services/sight.hpp).
inline constexpr u32 kHeightDivision = 0x46A401;

// The query's legacy places: which map, which bits.
inline constexpr u32 kDiscoveredQuery = 0x4766D6;  // discovery map, bit 4
inline constexpr u32 kDiscoveredClear = 0x4766F0;  // discovery map, bits 0 to 4
inline constexpr u32 kLitQuery = 0x47693A;         // visibility map, bit 4
inline constexpr u32 kLitClear = 0x476951;         // visibility map, bits 0 to 4

// Player `player`'s sight over the disc of `radius` (its low 16 bits) around
// `cell`: mode 0 discovers the disc of radius + 1, 1 adds sight, 2 removes it.
// Another mode is UnknownRoutine carrying the mode; a radius in use above
// 32,766 is refused at the mode's legacy place.
Status area(MemoriaJogo& memory, u16 cell, u32 radius, u32 player, u32 mode);

// One cell of a disc in `mode`: discovered, or its sight counter moved with
// the fog edges, visibility and minimap following when it enters or leaves
// sight.
Status cell(MemoriaJogo& memory, u16 cell, u32 player, u32 mode);

// The four fog edges around `cell` in the map the pointer table `table`
// holds for `player`.
Status borders(MemoriaJogo& memory, u32 table, u32 player, u16 cell, bool seen);

// The bits `mask` of `cell` in that map: cleared when seen, set when not.
Status bits(MemoriaJogo& memory, u32 table, u32 player, u16 cell, u8 mask, bool seen);

// The local player's minimap block of `cell`: the seen colour in mode 2, the
// fog colour in any other. The pixel rows per cell.
Result<u32> minimap(MemoriaJogo& memory, u32 player, u32 cell, u32 mode);

// The minimap colour of a cell's terrain.
Result<u8> terrain_color(const MemoriaJogo& memory, u16 cell);

// The query at legacy place `address` (one of the four above) on the cell in
// eax's low 16 bits for the player in edx's low byte: eax's low byte 1 when
// none of the tested bits is set, else 0, its bits 8 to 15 kept and 16 to 31
// cleared; edx the map's address. Another address is UnknownRoutine.
Result<state::Registers> query(const MemoriaJogo& memory, u32 address, const state::Registers& registers);

}  // namespace ov_core::sight_boundaries
