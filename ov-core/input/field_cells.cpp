/*
 * Reads the byte layer behind the class map pointer and tests a cell's code against the field
 * range, for direct callers and, through a table row, on a register record.
 */
#include "input/field_cells.hpp"

#include "state/memory_map.hpp"

namespace ov_core::field_cells {

namespace {

Result<state::Registers> run_field_test(memory::MemoriaJogo& image, const state::Registers& registers) {
  return field_test(image, registers);
}

constexpr frame::RegisterRow kRows[] = {
    {"TerrainEstGC", run_field_test},
};

}  // namespace

Result<bool> is_field(const memory::MemoriaJogo& image, u32 cell) {
  OV_ASSIGN(const u32 map, image.u32(memory_map::kClassMap));
  // The mask keeps the low 16 bits, so cell 0x12345 reads entry 0x2345.
  OV_ASSIGN(const u8 code, image.u8(map + (cell & 0xFFFFu)));
  return code >= kFirstField && code <= kLastField;
}

Result<state::Registers> field_test(const memory::MemoriaJogo& image, state::Registers registers) {
  OV_ASSIGN(const bool field, is_field(image, registers.eax));
  registers.eax = field ? 1u : 0u;
  registers.esp += 4;
  return registers;
}

std::span<const frame::RegisterRow> register_routines() { return kRows; }

}  // namespace ov_core::field_cells
