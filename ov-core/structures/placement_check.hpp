// Whether a structure may be placed: every cell of its footprint, centred on
// the pointed cell, is tested for the builder's owner, and the footprint grid
// the placement ghost draws shows which cells fit.
#pragma once

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::placement_check {

using memory::MemoriaJogo;

// Where the placement test is asked for, and reports what it refuses.
inline constexpr u32 kPosableSite = 0x42A002;

// "BatimentPosable": 1 when a structure of `type` centred on `cell` fits on
// the map for `unit`'s owner, else 0; the footprint grid shows which cells
// fit. A type past the table, or a footprint larger than the grid, is
// refused.
Result<u32> placeable(MemoriaJogo& memory, u8 type, u16 cell, u16 unit);

}  // namespace ov_core::placement_check
