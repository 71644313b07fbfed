// Habitations: a staffed dwelling that has received enough deliveries brings
// a new colonist into the world inside itself. The computer players have a
// variant that needs no delivery and puts the newcomer into one of their
// groups.
#pragma once

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::population {

// Where this module reports what it refuses.
inline constexpr u32 kSite = 0x426C10;
inline constexpr u32 kCheatSite = 0x482579;

// One step of habitation `s`: a new colonist once the deliveries (less the
// owner's growth bonus) reach 5, the bag has room and a unit slot is free.
Status step(memory::MemoriaJogo& memory, u16 s);

// Whether the bag at `bag` has room for one more colonist ("BagAccepte").
Result<bool> bag(memory::MemoriaJogo& memory, u32 bag);

// The computer player `ai`'s growth at structure `s`: 1 when a colonist was
// made, lodged and added to the player's new-unit group; all bits set when no
// unit slot is free or the bag has no room.
Result<u32> cheat(memory::MemoriaJogo& memory, u16 s, u32 ai);

}  // namespace ov_core::population
