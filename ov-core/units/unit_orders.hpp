// The orders one unit is given, by a player's order slot, a computer
// player's group or the unit's own routines: attack, harvest, transport and
// build, each answering the unit's record address; and the walk to a cell
// that begins a unit's work.
#pragma once

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::unit_orders {

using memory::MemoriaJogo;

// Where ProcessInputGame calls "SetEnginConstruitBatiment": a structure type
// past the table is refused there, whoever gives the order.
inline constexpr u32 kBuildSite = 0x45EF9B;

// The unit at record `record` sent to `cell` in state `state`: the order
// cell and the phase bytes reset.
Status send(MemoriaJogo& memory, u32 unit, u32 record, u16 cell, u8 state);

Result<u32> attack(MemoriaJogo& memory, u16 unit, u8 kind, u16 target);     // "SetAttaqueEngin"
Result<u32> harvest_order(MemoriaJogo& memory, u16 unit, u16 cell);         // "SetRecolteEngin"
Result<u32> transport_order(MemoriaJogo& memory, u16 unit, u16 cell);       // "SetTransporteEngin"
Result<u32> build_order(MemoriaJogo& memory, u16 unit, u8 type, u16 cell);  // "SetEnginConstruitBatiment"

}  // namespace ov_core::unit_orders
