// The trapper (unit type 14): sent to lay traps on cells a player orders, it
// walks to each, lays the trap and goes on to the next.
#pragma once

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::traps {

using memory::MemoriaJogo;

// A trapper sent to lay a trap on `cell`; one already laying queues the cell
// (ten at most, more are dropped).
Status set_trap(MemoriaJogo& memory, u16 unit, u16 cell);
// The trapper at record `record` goes on to its first queued cell.
Status next_trap(MemoriaJogo& memory, u16 unit, u32 record);
// A trapper's step (unit state 22): it walks to its trap cell, lays the trap
// there over twenty frames (the cell changes on the first) and goes on to its
// next queued cell, or back to where it came from. Other types are left alone.
Status calcul_piege(MemoriaJogo& memory, u16 unit);

}  // namespace ov_core::traps
