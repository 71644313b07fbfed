// Taking a destroyed or sold structure down. While its status is 3 the
// structure step lets its occupants out one at a time, wears the ruin down at
// random with smoke on it, and finally removes it: terrain and collision
// marks, minimap, record fields, selection and lit marks are reset and rubble
// is scattered over its footprint.
#pragma once

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::dismantling {

using memory::MemoriaJogo;

// The legacy site of the dismantling's sound.
inline constexpr u32 kSoundSite = 0x41F0B9;

// One step of structure `s`, whose status is 3.
Status dismantle(MemoriaJogo& memory, u32 s);
// The smoke objects that fit the structure's type and ruin points.
Status smoke(MemoriaJogo& memory, u32 s);
// Object `object` on `cell` when the cell has none, its sack amount cleared.
Status explosion(MemoriaJogo& memory, u16 cell, u8 object);
// With `collision`: bit 0 of the collision map cleared on every solid cell of
// the footprint; without: the plain ground pattern laid on every footprint
// cell.
Status reset_terrain(MemoriaJogo& memory, u32 s, bool collision);

// The one ruin the game view's display effects recognise: an ownerless cave
// of a game played as player 0, fully built but damaged, empty, not yet
// stepped by the dismantling, with at most 200 ruin points and its door at
// frame 15 or below.
Result<bool> admits(const MemoriaJogo& memory, u32 s);

}  // namespace ov_core::dismantling
