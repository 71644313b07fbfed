// The structure a computer player's rule finds on a cell.
#pragma once

#include <span>

#include "state/memory.hpp"
#include "state/registers.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::structure_on_cell {

using memory::MemoriaJogo;

inline constexpr u32 kOperation = 0x480ACE;  // "I_DonneBatimentSurCase"
inline constexpr u32 kNone = 0xFFFFFFFF;

// "I_DonneBatimentSurCase": the structure whose footprint holds the cell
// ("ChercheCaseBatiment"), or -1.
Result<u32> on_cell(MemoriaJogo& memory, u32 cell);

// The same with the cell as the first argument; no argument is refused.
Result<u32> from_arguments(MemoriaJogo& memory, std::span<const u32> arguments);

// The register form: the cell is the u16 at eax; the value goes to eax and esp
// grows by 4.
Result<state::Registers> on_cell_registers(MemoriaJogo& memory, state::Registers registers);

}  // namespace ov_core::structure_on_cell
