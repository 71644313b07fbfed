/*
 * Answers which structure covers a map cell, or kNone if there is none; the entry points for rule
 * arguments and for registers both go through on_cell.
 */
#include "ai/structure_on_cell.hpp"

#include "units/structure_cells.hpp"

namespace ov_core::structure_on_cell {

namespace {
constexpr u32 kNoStructure = 0xFFFF;
}  // namespace

Result<u32> on_cell(MemoriaJogo& m, u32 cell) {
  state::Registers r;
  r.eax = cell & 0xFFFFu;
  OV_ASSIGN(const state::Registers back, structure_cells::covering(m, r));
  return back.eax == kNoStructure ? kNone : back.eax;
}

Result<u32> from_arguments(MemoriaJogo& m, std::span<const u32> a) {
  if (a.empty()) return unported("I_DonneBatimentSurCase missing cell", kOperation);
  return on_cell(m, a[0]);
}

// On entry eax is the address of the cell word; on return it holds the answer, and esp is four
// higher.
Result<state::Registers> on_cell_registers(MemoriaJogo& m, state::Registers r) {
  OV_ASSIGN(const u16 cell, m.u16(r.eax));
  OV_ASSIGN(const u32 value, on_cell(m, cell));
  r.eax = value;
  r.esp += 4;
  return r;
}

}  // namespace ov_core::structure_on_cell
