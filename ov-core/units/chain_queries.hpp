// Small queries the behaviour chains and the input code ask about the ground:
// here the amount of resource in a sack lying on a cell.
#pragma once

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::chain_queries {

// "SacGetCapacite" (cell): 0 when no sack (object codes 66 to 68) lies on the
// cell; otherwise the sack amount map's address with its low 16 bits replaced
// by the cell's amount (so the low 16 bits are the amount).
Result<u32> sack(const memory::MemoriaJogo& image, u16 cell);

}  // namespace ov_core::chain_queries
