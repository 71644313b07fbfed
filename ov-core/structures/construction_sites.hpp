// Opening construction sites: a structure of a type is placed for a player
// where a builder stands, the stock pays its two costs, a free record takes it
// and its footprint is laid into the map; whether a type fits at a cell, the
// free cell next to a site, and the wall pieces reshaped around a new one.
#pragma once

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::construction_sites {

using memory::MemoriaJogo;

// "CreerBatiment": opens a construction site of type `t` for player `p`
// whose footprint ends at cell `c` (bottom-right): the lowest free record,
// both costs paid from the stock, the structure laid into the map with
// progress 1. 0xFFFF, with nothing changed, when no record is free or the
// stock does not hold both costs. Only walls, gates and habitations belong to
// the player at once; other structures stay neutral until lodged in.
Result<u16> create(MemoriaJogo& memory, u16 c, u8 t, u8 p);
// Whether type `t` fits with its bottom-right at `c` for builder `u`: a gate
// needs a wall piece of the builder's player; other types no blocked cell but
// where the builder itself stands.
Result<bool> constructible(MemoriaJogo& memory, u8 t, u16 c, u16 u);
// The first cell around `c` that unit `u` may step on, 0xFFFF when none.
Result<u16> free_adjacent(MemoriaJogo& memory, u16 u, u16 c);
// Takes `n` of resource `k` from both stock words of player `p`, never below 0.
Status debit(MemoriaJogo& memory, u32 p, u32 k, u16 n);
// Refreshes player `p`'s stock indicator (nothing without caves); `site` is
// reported when its scale is 0.
Status indicator(MemoriaJogo& memory, u32 p, u32 site);
// Empties the bag record at `bag` and gives it `capacity`.
Status reset_bag(MemoriaJogo& memory, u32 bag, u16 capacity);
// "SetMurAllentour": the wall pieces next to `cell` take their shapes anew.
Status wall_surround(MemoriaJogo& memory, u16 cell);
// The wall piece covering `cell` gives way to a gate: its record is freed and
// its cell returns to the unit map and leaves its network.
Status gate_replaces_wall(MemoriaJogo& memory, u16 cell);

}  // namespace ov_core::construction_sites
