// The computer player's structure with room for one more unit, chosen by the
// room priority list of structure types.
#pragma once

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::structure_with_room {

using memory::MemoriaJogo;

inline constexpr u32 kNone = 0xFFFFFFFF;

// "I_DonneBatimentPasPlein": for each structure type, the player's structure
// whose bag takes one more unit and holds the fewest counted units (the lower
// index on a tie); the one of the first listed type that has such a structure,
// or -1.
Result<u32> not_full(MemoriaJogo& memory, u32 player);

}  // namespace ov_core::structure_with_room
