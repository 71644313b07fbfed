// Gates: structures standing in a wall line that the local player opens and
// closes by clicking them. A click sets the whole straight run of gate cells
// moving; each gate then turns its leaf frame by frame and, once at rest,
// blocks or frees its cell and joins or leaves its wall network.
#pragma once

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::gates {

// Leaf frames: 0 closed, 1..14 opening, 15 open, 16..30 closing, 31 closed too.
constexpr u8 kClosed = 0;
constexpr u8 kOpen = 15;
constexpr u8 kClosedToo = 31;

constexpr u8 kClickable = 5;  // the status of a gate that answers clicks

constexpr u16 kNone = 0xFFFF;

// The step of gate `structure`: handles the frame's click (once per structure
// pass), then turns this gate's leaf.
Status next(memory::MemoriaJogo& mem, u32 structure);

// The clickable gate of `player` under the mouse, or kNone.
Result<u16> under_mouse(const memory::MemoriaJogo& mem, u32 player);

// Sets every gate of the run through `cell` moving one frame on.
Status toggle_line(memory::MemoriaJogo& mem, u16 cell, u32 structure);

// Sets every gate of the run through `cell` moving one frame on, unless a cell
// of the run is blocked (a unit or a closed gate stands in it).
Status toggle_chain(memory::MemoriaJogo& mem, u16 cell, u32 structure);

}  // namespace ov_core::gates
