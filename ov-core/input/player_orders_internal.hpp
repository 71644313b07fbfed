// Shared pieces of the order routines: unit record fields, checked access to
// a player's selection list and structure records, and the sound request.
#pragma once

#include <vector>

#include "input/player_orders.hpp"
#include "state/memory_map.hpp"
#include "state/record_field.hpp"

namespace ov_core::player_orders::detail {

namespace field {
constexpr u32 kMaxQueuedCells = 10;  // the unit's queue of cells to work
}  // namespace field

// Unit states written here.
namespace unit_state {
}  // namespace unit_state

constexpr u32 kSilent = 0xFFFFFFFF;

// The address of the player's selection list; players above 3 have none and
// are refused at `site`.
Result<u32> list_of(u32 player, u32 site);
// The entries of the player's selection list, in order; a count word above
// the list's 255 entries reads only those.
Result<std::vector<u16>> entries(MemoriaJogo& m, u32 player, u32 site);

Result<u32> unit_record(MemoriaJogo& m, u32 unit);
Result<u32> structure_record(u32 s, u32 site);
// A byte field of unit `unit`'s record.
Result<u8> unit_u8(MemoriaJogo& m, u32 unit, record::Field<u8> field);
Status set_unit_u8(MemoriaJogo& m, u32 unit, record::Field<u8> field, u8 v);

Result<u8> local_player(MemoriaJogo& m);

}  // namespace ov_core::player_orders::detail
