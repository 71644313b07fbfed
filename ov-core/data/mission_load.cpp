/*
 * Fills, copies and clears ranges of the memory image, handing back the image's own error when an
 * access fails.
 */
#include "data/mission_load.hpp"

#include <cstddef>

namespace ov_core::mission_load {

Status fill(memory::MemoriaJogo& mem, std::uint32_t address, std::uint32_t n, std::uint8_t byte) {
  const Bytes bytes(static_cast<std::size_t>(n), byte);
  return mem.write(address, bytes);
}

Status copy(memory::MemoriaJogo& mem, std::uint32_t destination, std::uint32_t source, std::uint32_t n) {
  OV_ASSIGN(const Bytes bytes, mem.read_copy(source, n));
  return mem.write(destination, bytes);
}

Status bag_reset(memory::MemoriaJogo& mem, std::uint32_t bag) {
  OV_TRY(mem.set_u16(bag + kBagCount, 0));
  OV_TRY(mem.set_u16(bag + kBagLoad, 0));
  OV_TRY(mem.set_u16(bag + kBagWord4, 0));
  OV_TRY(mem.set_u16(bag + kBagCapacity, 0));
  // Values take offsets 6 to 65 and codes 66 to 95; offsets 96 to 101 are not written and keep
  // what they held.
  for (std::uint32_t k = 0; k < kBagEntries; ++k) {
    OV_TRY(mem.set_u16(bag + kBagValues + 2 * k, 0));
    OV_TRY(mem.set_u8(bag + kBagCodes + k, 0));
  }
  return {};
}

}  // namespace ov_core::mission_load
