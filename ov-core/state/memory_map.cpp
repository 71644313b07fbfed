/*
 * Works on the game image through its checked reads and writes: byte runs, bag records, the unit
 * table and map layers; failures are returned as errors, except that the unit table view comes
 * back empty.
 */
#include "state/memory_map.hpp"

#include "state/bag_record.hpp"
#include "state/player_records.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "util/bytes.hpp"

namespace ov_core::memory_map {

Status fill(memory::MemoriaJogo& mem, std::uint32_t address, std::uint32_t n, std::uint8_t byte) {
  return mem.fill(address, n, byte);
}

Status copy(memory::MemoriaJogo& mem, std::uint32_t destination, std::uint32_t source, std::uint32_t n) {
  // Copied out first, so overlapping ranges come out right and a failed read writes nothing.
  OV_ASSIGN(const Bytes bytes, mem.read_copy(source, n));
  return mem.write(destination, bytes);
}

// Stops at the first failed put, leaving earlier fields zeroed unless the caller rolls back.
Status bag_reset(memory::MemoriaJogo& mem, std::uint32_t record) {
  OV_TRY(mem.put(record, bag::kCount, 0));
  OV_TRY(mem.put(record, bag::kLoad, 0));
  OV_TRY(mem.put(record, bag::kFirstShown, 0));
  OV_TRY(mem.put(record, bag::kCapacity, 0));
  for (std::uint32_t k = 0; k < bag::kEntries; ++k) {
    OV_TRY(mem.put(record, bag::kValues, k, 0));
    OV_TRY(mem.put(record, bag::kCodes, k, 0));
  }
  return {};
}

UnitTableView unit_table_view(const memory::MemoriaJogo& mem) {
  const auto first = unit_record(mem, 0);
  const auto last = unit_record(mem, kUnitSlots - 1);
  if (!first || !last) return {};
  // Fails unless the whole table lies in one region.
  const auto table = mem.read(*first, std::size_t{kUnitSlots} * unit::kSize);
  if (!table) return {};
  return {*first, *table};
}

// `layer` is where the base is stored: if it holds 0x40000000, cell 5 is read at 0x40000005.
Result<std::uint8_t> layer_u8(const memory::MemoriaJogo& mem, std::uint32_t layer, std::uint32_t cell) {
  OV_ASSIGN(const std::uint32_t base, mem.u32(layer));
  return mem.u8(base + cell);
}

Status set_layer_u8(memory::MemoriaJogo& mem, std::uint32_t layer, std::uint32_t cell, std::uint8_t value) {
  OV_ASSIGN(const std::uint32_t base, mem.u32(layer));
  return mem.set_u8(base + cell, value);
}

}  // namespace ov_core::memory_map
