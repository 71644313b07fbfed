/*
 * Moves every entry of one resource kind from a unit's bag to the cell it stands on, one entry per
 * pass, reaching the bag routines by name through a register record.
 */
#include "units/transport_delivery_next.hpp"

#include "state/memory_map.hpp"
#include "units/chain_bags.hpp"
#include "units/chain_cargo.hpp"

namespace ov_core::transport_delivery_next {

Result<u32> bag(memory::MemoriaJogo& memory, std::string_view name, u32 bag, u32 value) {
  state::Registers r;
  r.eax = bag;
  r.edx = value;
  r.ecx = chain_bags::code::kResource;
  OV_ASSIGN(const state::Registers out, chain_bags::body(memory, name, r));
  return out.eax;
}

Status unload_resource(memory::MemoriaJogo& memory, u16 unit, u8 kind) {
  OV_ASSIGN(const u32 record, memory_map::unit_record(memory, unit));
  OV_ASSIGN(const u16 cell, memory.u16(record + memory_map::kUnitCell));
  const u32 load = record + memory_map::kUnitBag;
  // Each pass takes one entry out, so a bag empties within its thirty slots.
  for (u32 pass = 0; pass <= memory_map::kBagEntries; ++pass) {
    // Asking first lets a bag without this kind succeed untouched; the loop's extra pass leaves
    // room for this final check after thirty removals.
    OV_ASSIGN(const u32 held, bag(memory, "BagContient", load, kind));
    if (held == 0) return {};
    OV_TRY(bag(memory, "BagRetire", load, kind));
    OV_TRY(chain_cargo::deposit(memory, cell, kind));
  }
  return {};
}

}  // namespace ov_core::transport_delivery_next
