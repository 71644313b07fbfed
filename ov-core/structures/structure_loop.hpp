// The structure loop of a game tick ("CalculBatimentNextEtape"): every
// standing structure is counted for its owner and stepped, or dismantled
// while it is being taken down, then the other players discover it and see
// it or lose sight of it. The rule is loop_plain (structure_loop.cpp); play
// runs loop, its fast path (structure_loop_fast.cpp), which writes the same
// bytes.
#pragma once

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::structure_step {

using memory::MemoriaJogo;

// "CalculBatimentNextEtape": counts and steps structures 0 to 999; the
// plain rule when the image asks for it (MemoriaJogo::plain_rules).
Result<u32> loop(MemoriaJogo& mem);
// The same rule read top to bottom through the record fields.
Result<u32> loop_plain(MemoriaJogo& mem);

}  // namespace ov_core::structure_step
