// Field cells of the map: whether a cell's object code is a crop field (an
// empty field or one carrying potatoes), as the pointer's hover text and the
// legacy routine "TerrainEstGC" ask it.
#pragma once

#include <span>

#include "frame/routine_table.hpp"
#include "state/memory.hpp"
#include "state/registers.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::field_cells {

constexpr u8 kFirstField = 29;  // 29 to 52: a field, code - 28 potatoes on it
constexpr u8 kLastField = 52;

// Whether the cell (low 16 bits) holds a field.
Result<bool> is_field(const memory::MemoriaJogo& image, u32 cell);

// "TerrainEstGC" on a register record: the cell is the low 16 bits of eax;
// eax := 1 or 0, esp := esp + 4, the other registers unchanged.
Result<state::Registers> field_test(const memory::MemoriaJogo& image, state::Registers registers);

// The routine above by its legacy name.
std::span<const frame::RegisterRow> register_routines();

}  // namespace ov_core::field_cells
