// What the two halves of the map handler share (pointer_on_map.cpp: the
// hover, the cell questions, the input modes and the box selection;
// map_click_orders.cpp: what a click orders in the normal mode): the frame
// counters the cursors animate by, small reads of the input globals and of a
// structure record, and the order a click writes.
#pragma once

#include <array>

#include "state/codes.hpp"
#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::player_input::map_pointer {

struct Counters {
  u32 two = 0;    // the every-second-frame counter
  u32 three = 0;  // the every-third-frame counter
};

Result<Counters> counters(const memory::MemoriaJogo& image);
Result<u16> input_mode(const memory::MemoriaJogo& image);
// Whether the byte at `address` is non-zero.
Result<bool> byte_set(const memory::MemoriaJogo& image, u32 address);
// Whether the player has units selected.
Result<bool> has_selection(memory::MemoriaJogo& image, u32 player);
// A field of structure `s`'s record, 1 or 2 bytes wide.
Result<u32> structure_field(const memory::MemoriaJogo& image, u16 s, u32 offset, u32 width);
Result<u8> structure_owner(const memory::MemoriaJogo& image, u16 s);
Result<u8> structure_type(const memory::MemoriaJogo& image, u16 s);
// A click writes the order; with `marker` it also starts the order marker.
Status on_click(memory::MemoriaJogo& image, u32 player, OrderTag order_tag, std::array<u32, 4> words, u32 at,
                u16 marker_cell, bool marker);

}  // namespace ov_core::player_input::map_pointer
