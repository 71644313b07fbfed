// Spell orders of the players: which casters accept an order to cast. Here the
// unit record lookup the spell order code shares with the behaviour chains.
#pragma once

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::spell_order_acceptance {

// The legacy address of unit `index`'s record (its low 16 bits count).
Result<u32> record(const memory::MemoriaJogo& memory, u32 index);

}  // namespace ov_core::spell_order_acceptance
