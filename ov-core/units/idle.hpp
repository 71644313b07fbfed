// Units that have nothing left to do: a unit in state 3 turns toward its wanted
// direction and then goes to rest; an idle unit (state 6) rests in state 7 and
// lets go of the path finder's pending request if it holds it; a resting unit
// now and then changes its pose, and a resting balloon drifts.
#pragma once

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::idle {

using memory::MemoriaJogo;

inline constexpr u8 kResting = 7;

// The resting step (unit states 7 to 10, 12 and 14), where a unit past the
// table is refused.
inline constexpr u32 kPoseAddress = 0x456966;

// State 6: a living unit goes to rest; a dead one is left untouched.
Status rest(MemoriaJogo& memory, u32 unit);
// State 3: one turn step ("RotateEngin") while the facing differs from the
// wanted direction, then `rest`.
Status turn_then_rest(MemoriaJogo& memory, u32 unit);
// State 7: a balloon drifts; vehicles and boats keep still; any other unit
// changes its pose one time in 200 (one draw of the random generator).
Status pose(MemoriaJogo& memory, u32 unit);

}  // namespace ov_core::idle
