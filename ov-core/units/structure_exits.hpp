// Where units come out of a structure: the exit position of each structure
// type, a free cell beside it, the exit cell a structure keeps for the units
// it lets out, and the free cell a unit leaving a hangar or a tent takes.
#pragma once

#include <span>
#include <string_view>

#include "frame/routine_table.hpp"
#include "state/memory.hpp"
#include "state/registers.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::structure_exits {

using memory::MemoriaJogo;
using state::Registers;

// "CalculPosition", where a structure index past the table is refused, and
// where the legacy name-keyed entry of the exit and minimap routines reports
// a name nobody answers.
inline constexpr u32 kPositionAddress = 0x420698;
inline constexpr std::string_view kUnknownQuery = "Unknown vision query";
// "RechercheDecalageSortie".
inline constexpr u32 kExitCellAddress = 0x41D23D;

// "CalculPosition" (eax = structure; words 4 and 5 feed the upper half for the
// types whose exit mode reads them): the exit position of the structure, its
// exit cell in the low half; 0 for a type without an exit.
Result<u32> position(const MemoriaJogo& memory, const Registers& registers);

// "RechercheDecalageSortie" as a cell: a free cell next to the structure's exit
// position, or that position's cell; 0 for types 9, 12 and 17.
Result<u16> exit_cell(const MemoriaJogo& memory, u32 structure);

// Sets the structure's exit cell (+124) to the last free neighbour of its
// default exit cell (or that cell) and returns the default exit cell.
Result<u16> store_exit_cell(MemoriaJogo& memory, u32 structure);

// A free exit cell for `unit` in the 7 × 7 block around the default exit cell;
// none gives 0xFFFF when `none_is_refusal`, else the default exit cell.
Result<u16> exit_search(MemoriaJogo& memory, u32 structure, u32 unit, bool none_is_refusal);
Result<u16> hangar_exit(MemoriaJogo& memory, u32 structure, u32 unit);
Result<u16> tent_exit(MemoriaJogo& memory, u32 structure, u32 unit);

// "CalculPosition" and "RechercheDecalageSortie" on a register record: eax the
// routine's answer, the other registers as given. A free cell shifted from the
// exit position takes its upper half from the caller's frame (the word 30
// bytes below esp).
Result<Registers> position_registers(MemoriaJogo& memory, const Registers& registers);
Result<Registers> exit_cell_registers(MemoriaJogo& memory, const Registers& registers);

// The two routines above answered by name on a register record.
std::span<const frame::RegisterRow> register_routines();

}  // namespace ov_core::structure_exits
