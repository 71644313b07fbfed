/*
 * Writes the host's display values into the memory image, then declares the order slot blocks and
 * enters each in the slot tables; the first failing step ends it.
 */
#include "data/mission_entry.hpp"

namespace ov_core::mission_entry {

Status bind_host(memory::MemoriaJogo& mem, std::uint8_t fill_byte) {
  // Steps 1 to 4: screen, view and host flags.
  OV_TRY(mem.set_u16(kScreenWidth, 800));
  OV_TRY(mem.set_u16(kScreenHeight, 600));
  OV_TRY(mem.set_u16(kViewHeight, 17));
  OV_TRY(mem.set_u16(kViewWidth, 25));
  OV_TRY(mem.set_u32(kPitch, 800));
  OV_TRY(mem.set_u32(kWord4E179C, 1));
  OV_TRY(mem.set_u8(kHostActive, 1));
  // Step 5: the host blocks of the order slots.
  for (std::uint32_t k = 0; k < kHostBlockCount; ++k) {
    const std::uint32_t block = kHostBlocks + kHostBlockStride * k;
    OV_TRY(mem.declare(block, Bytes(kHostBlockSize, fill_byte)));
    OV_TRY(mem.set_u32(kOrderSlotSizes + 4 * k, kHostBlockSize));
    // For k = 2 the block 0x7002000 goes to 0x4E2460. Five addresses end exactly where
    // kOrderSlotSizes begins, so a larger kHostBlockCount would make the tables overlap.
    OV_TRY(mem.set_u32(kOrderSlots + 4 * k, block));
    OV_ASSIGN(const std::uint32_t total, mem.u32(kAllocationTotal));
    OV_TRY(mem.set_u32(kAllocationTotal, total + kHostBlockSize));
  }
  return {};
}

}  // namespace ov_core::mission_entry
