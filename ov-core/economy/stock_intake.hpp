// A player's stock as units bring their loads in: a resource delivered at a
// structure goes into its owner's stock as far as the player's caves hold it;
// a depot counts deliveries instead, and what the caves cannot hold is dropped
// as sacks beside a barracks or a store, or lost.
#pragma once

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::stock_intake {

using memory::MemoriaJogo;

// "BatimentAjouteMatiere", where a division by a cave capacity of 0 and a
// player or resource past the stock tables are refused.
inline constexpr u32 kCreditAddress = 0x423501;

// "BatimentAjouteMatiere": `amount` units of resource `resource` delivered at
// structure `s` go into player `owner`'s stock as far as the caves hold them;
// the rest is dropped beside the structure or lost.
Status credit(MemoriaJogo& memory, u8 resource, u16 amount, u8 owner, u16 s);

// The entries of `resource` in the unit's bag at `unit_bag` go one by one into
// player `owner`'s stock through structure `s`.
Status unload(MemoriaJogo& memory, u32 unit_bag, u8 resource, u8 owner, u16 s);

}  // namespace ov_core::stock_intake
