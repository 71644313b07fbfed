// Where a computer player's building is blocked: the free ghost site for a
// structure type whose footprint a foreign structure covers, nearest to a
// reference cell, and the structure that blocks it.
#pragma once

#include "state/memory.hpp"
#include "state/registers.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::blocked_site {

using memory::MemoriaJogo;

// The rule operation that searches a blocked site (a0 the type, a1 the
// reference cell).
inline constexpr u32 kOperation = 0x4800F1;

inline constexpr u32 kNone = 0xFFFFFFFF;
inline constexpr u32 kNoCell = 0xFFFF;
inline constexpr u8 kNeutral = 200;  // the owner of structures no player owns

// The first cell of the footprint of `type` around the centre that `player`
// cannot build on (a gate needs a wall piece that takes a gate; other types
// are blocked by a structure of another owner or a neutral one); 0xFFFF.
Result<u32> occupied_cell(MemoriaJogo& memory, u32 type, u32 centre, u32 player);

// The cell of the structure blocking the free site for `type` nearest to the
// reference cell (a tie goes to the later site); -1 when every free site is clear.
Result<u32> search(MemoriaJogo& memory, u32 type, u32 reference, u32 player);

// The register form: type at [eax], reference cell at [eax + 4], player at
// [eax + 28]; the value goes to eax and esp grows by 4.
Result<state::Registers> search_registers(MemoriaJogo& memory, state::Registers registers);

}  // namespace ov_core::blocked_site
