// What the table of rule operations shares with their bodies: the helpers of
// the bodies and the bodies themselves, one for each operation the rules name.
// The table pairs each body with the operation's code address and legacy name.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "ai/rule_operations.hpp"

namespace ov_core::rule_operations::detail {

using Args = std::span<const u32>;

// The operation the register form answers itself.
inline constexpr u32 kUnitBuildingType = 0x4806DB;
// Word of the legacy argument block that holds the player.
inline constexpr u32 kBlockPlayer = 7;

// An operation's yes (1) or no (kFail).
inline u32 truth(bool b) { return b ? 1u : kFail; }
inline u16 low16(u32 v) { return static_cast<u16>(v & 0xFFFFu); }
// Argument `i`, 0 past the end of the list.
inline u32 arg(Args a, std::size_t i) { return i < a.size() ? a[i] : 0u; }

// The structure of `owner` and `type` nearest to (x, y) by "Distance2d"; a tie
// goes to the later structure; -1.
Result<u32> nearest_structure(MemoriaJogo& memory, u32 owner, u32 type, u32 x, u32 y);

// "I_DonneCaseLibreZoneProche": the nearest cell around the centre, square by
// square, that lies in an influence frame (frame 255 aside) and holds no unit; -1.
Result<u32> free_cell_near(const MemoriaJogo& memory, u32 centre);

// --- Players ---
Result<u32> either_allied(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> ally(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> own_alliances(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> alliances_of(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> sympathy_toward(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> change_sympathy(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> declare_war(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> most_liked(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> least_liked(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> liked_non_ally(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> make_alliance(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> refuse_alliance(MemoriaJogo&, const Operation&, Args, u8 player);

// --- Resources ---
Result<u32> knows_structure_type(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> knows_unit_type(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> unit_cost(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> structure_cost(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> enough_resource(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> stone_stock_full(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> colonists_on(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> colonists_off(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> colonists_produced(MemoriaJogo&, const Operation&, Args, u8 player);

// --- Structures ---
Result<u32> structure_state(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> serving_structure_type(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> colonists_in_structure(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> recruit_unit(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> structure_position(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> structure_of_unit(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> trade_structure(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> structure_owner(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> under_construction(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> one_more_under_construction(MemoriaJogo&, const Operation&, Args, u8 player);

// --- Groups, pool and transfers ---
Result<u32> research_ahead(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> find_waypoint(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> usable_structure(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> own_city_cell(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> new_group_of_kind(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> free_group(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> transfer_one(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> trim_group(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> colonist_cheat(MemoriaJogo&, const Operation&, Args, u8 player);

// --- Units ---
Result<u32> group_strength(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> nation_strength(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> zone_strength(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> type_of_unit(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> move_unit(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> attach_group_to_war(MemoriaJogo&, const Operation&, Args, u8 player);

// --- Orders to groups ---
Result<u32> complete(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> enter_structure(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> empty_carriers(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> board_carrier(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> set_capacity(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> gather_field(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> carry_sacks(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> go_home(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> put_down(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> pick_up_at(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> transfer_fastest(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> everyone_eats(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> set_behaviour(MemoriaJogo&, const Operation&, Args, u8 player);

// --- Mines and sacks ---
Result<u32> sack_value(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> sack_left(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> mine_value(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> forbid_mine(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> restore_mine(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> cave_near_sack(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> find_sack(MemoriaJogo&, const Operation&, Args, u8 player);

// --- Searches on the map ---
Result<u32> free_cell_in_zone(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> foreign_structure_in_zone(MemoriaJogo&, const Operation&, Args, u8 player);
Result<u32> find_civilian(MemoriaJogo&, const Operation&, Args, u8 player);

}  // namespace ov_core::rule_operations::detail
