/*
 * Looks up a unit's record by handing the index straight to memory_map::unit_record.
 */
#include "input/spell_order_acceptance.hpp"

#include "state/memory_map.hpp"

namespace ov_core::spell_order_acceptance {

Result<u32> record(const memory::MemoriaJogo& memory, u32 index) { return memory_map::unit_record(memory, index); }

}  // namespace ov_core::spell_order_acceptance
