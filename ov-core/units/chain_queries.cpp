/*
 * Looks a cell up in two byte maps, whose base addresses are themselves read from game memory; the
 * amount is read only once the object code is a sack's.
 */
#include "units/chain_queries.hpp"

#include "state/memory_map.hpp"

namespace ov_core::chain_queries {

namespace {
constexpr u8 kFirstSack = 66;
constexpr u8 kLastSack = 68;
}  // namespace

Result<u32> sack(const memory::MemoriaJogo& image, u16 cell) {
  OV_ASSIGN(const u32 objects, image.u32(memory_map::kClassMap));
  OV_ASSIGN(const u8 code, image.u8(objects + cell));
  if (code < kFirstSack || code > kLastSack) return u32{0};
  OV_ASSIGN(const u32 amounts, image.u32(memory_map::kObjectMap));
  OV_ASSIGN(const u8 amount, image.u8(amounts + cell));
  // A map at 0x00512340 and an amount of 7 give 0x00510007.
  return (amounts & 0xFFFF0000u) + amount;
}

}  // namespace ov_core::chain_queries
