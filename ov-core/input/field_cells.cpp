#include "input/field_cells.hpp"
#include "state/memory_map.hpp"

namespace ov_core::field_cells {

Result<bool> terrain_est_gc(const memory::MemoriaJogo& image, u32 cell) {
  OV_ASSIGN(const u32 map, image.u32(memory_map::kClassMap));
  OV_ASSIGN(const u8 code, image.u8(map + (cell & 0xFFFFu)));
  return code >= kFirstField && code <= kLastField;
}

Result<state::Registers> entry(const memory::MemoriaJogo& image, state::Registers registers) {
  OV_ASSIGN(const bool field, terrain_est_gc(image, registers.eax));
  registers.eax = field ? 1u : 0u;
  registers.esp += 4;
  return registers;
}

}  // namespace ov_core::field_cells
