// Units that have nothing left to do: a unit in state 3 turns toward its wanted
// direction and then idles; an idle unit (state 6) rests in state 7 and lets go
// of the path finder's pending request if it holds it.
#pragma once

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::idle {

using memory::MemoriaJogo;

inline constexpr u8 kResting = 7;

// State 6: a living unit goes to rest; a dead one is left untouched.
Status idle(MemoriaJogo& memory, u32 unit);
// State 3: one turn step ("RotateEngin") while the facing differs from the
// wanted direction, then `idle`.
Status state3(MemoriaJogo& memory, u32 unit);
// The same as `idle`.
Status state6(MemoriaJogo& memory, u32 unit);

}  // namespace ov_core::idle
