// Shared pieces of the order routines: unit record fields, checked access to
// a player's structure records, and the services and single-unit orders the
// routines call by their short names.
#pragma once

#include "input/player_orders.hpp"
#include "services/selection_lists.hpp"
#include "services/unit_voices.hpp"
#include "state/memory_map.hpp"
#include "state/record_field.hpp"
#include "units/unit_orders.hpp"

namespace ov_core::player_orders::detail {

using selection::append;
using selection::deselect;
using selection::deselect_unit;
using selection::entries;
using selection::in_zone;
using selection::kNoStructure;
using selection::kPlayers;
using selection::kSelectionCapacity;
using selection::list_of;
using selection::retire;
using selection::select;
using selection::select_structure;
using selection::selectable;
using selection::set_selected_structure;
using unit_orders::attack;
using unit_orders::build_order;
using unit_orders::harvest_order;
using unit_orders::transport_order;
using unit_voices::ask;
using unit_voices::kSilent;
using unit_voices::sound;
using unit_voices::unit_volume;
using unit_voices::volume;

Result<u32> unit_record(MemoriaJogo& m, u32 unit);
Result<u32> structure_record(u32 s, u32 site);
// A byte field of unit `unit`'s record.
Result<u8> unit_u8(MemoriaJogo& m, u32 unit, record::Field<u8> field);
Status set_unit_u8(MemoriaJogo& m, u32 unit, record::Field<u8> field, u8 v);

Result<u8> local_player(MemoriaJogo& m);

}  // namespace ov_core::player_orders::detail
