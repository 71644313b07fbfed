// The pointer over the map while the panel or a held key has armed an input
// mode: the attack (Alt), sell (Delete), trap, spy, group (Shift) and nova
// modes. Each sets the cursor for what lies under the pointer and, on a click,
// writes an order into the player's order slot; the trap, spy and nova modes
// end themselves when they can no longer be used.
#pragma once

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::player_input {

// Cursor shapes of the armed modes (the others are the map's, pointer_on_map.hpp).
namespace shape {
inline constexpr u16 kSell = 7708;
inline constexpr u16 kTrap = 7744;
inline constexpr u16 kSpy = 7849;
inline constexpr u16 kNova = 7833;
}  // namespace shape

// Alt: attack what is under the pointer (`kind` 1 a unit, 3 a structure, 5 a
// cell, `index` the unit, structure or cell) with the selection, or with the
// selected structure; a click attacks and ends the mode.
Status attack_mode(memory::MemoriaJogo& image, u32 player, u32 kind, u32 index);

// Delete: sell the own structure under the pointer at `cell` when it may be sold.
Status sell_mode(memory::MemoriaJogo& image, u32 player, u16 cell);

// Traps: the first selected unit, a trap layer with traps left, lays one at `cell`.
Status trap_mode(memory::MemoriaJogo& image, u32 player, u16 cell);

// Spy: a selection of spies acts on the structure under the pointer.
Status spy_mode(memory::MemoriaJogo& image, u32 player);

// Shift: a click adds the unit under the pointer to the selection; over open
// ground, under the order-queue rule, it queues `cell` as a further destination.
Status group_mode(memory::MemoriaJogo& image, u32 player, u16 cell);

// Nova: goes off at `cell` on a press of the left button, or by itself when
// its countdown (one step every 32 ticks) runs out.
Status nova_mode(memory::MemoriaJogo& image, u32 player, u16 cell);

// Whether no selected trap layer of `player` can queue another trap.
Result<bool> bombs_spent(memory::MemoriaJogo& image, u32 player);

// Whether a selected wall builder of `player` has a full work list.
Result<bool> wall_complete(memory::MemoriaJogo& image, u32 player);

}  // namespace ov_core::player_input
