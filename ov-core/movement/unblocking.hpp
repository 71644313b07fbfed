// Frees the way of a unit that cannot move: a unit of the same owner standing
// idle on the next cell towards the blocked unit's destination is sent to a free
// neighbouring cell, and the blocked unit starts its move again.
#pragma once

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::unblocking {

using memory::MemoriaJogo;

// "UnblockFreeNeighbor": a passable cell of the 3 × 3 block around `cell` for `unit`, or 0xFFFF.
Result<u16> free_neighbor(MemoriaJogo& memory, u16 cell, u16 unit);
// "EnginDebloqueNextCase": true when a blocking unit was ordered away.
Result<bool> unblock(MemoriaJogo& memory, u16 unit);

}  // namespace ov_core::unblocking
