// Units and hangars of the trade tests.
#pragma once

#include <initializer_list>

#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "support/economy_fixture.hpp"

namespace ov_test::economy {

// A unit of player `owner` outside any computer group.
inline void trade_unit(MemoriaJogo& mem, u16 u, u8 type, u8 owner) {
  set_unit(mem, u, type);
  put8(mem, unit_record(u), owner);
  put32(mem, unit_record(u) + ov_core::unit::kGroup.offset, 0xFFFFFFFFu);
}

// Hangar s of player p, in slot `slot` of p's hangar list, holding the units.
inline void trade_hangar(MemoriaJogo& mem, u32 p, u32 slot, u16 s, std::initializer_list<u16> units) {
  set_structure(mem, s, 8, 30, units);
  put8(mem, structure_record(s) + ov_core::structure::kOwner.offset, static_cast<u8>(p));
  put16(mem, ov_core::memory_map::kHangarLists + 20 * p + 2 * slot, s);
}

}  // namespace ov_test::economy
