// The group, pool and transfer primitives of the computer players' rules:
// members found by type, groups created and deleted, units moved between
// groups by the transfer priorities or given back to the player's pool, the
// boarding and pick-up orders of single units, the player's city, a usable
// structure of a type and the waypoint between two cells.
#pragma once

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::rule_operations {

using memory::MemoriaJogo;

// The rule operations whose bodies live here ("B_AjusteNbUnitesGroupe", and
// the unnamed look-ahead of the research).
inline constexpr u32 kReturnToPool = 0x481C9B;
inline constexpr u32 kResearchLookAhead = 0x48001E;

// The first member of `group` whose unit type is `unit_type`, or 0xFFFF.
Result<u16> find_member(MemoriaJogo& memory, u32 group, u32 unit_type);

// Frees `group` and takes it out of `player`'s list of its kind; its members
// stay chained to it. A group index of 100 or more does nothing.
Status delete_group(MemoriaJogo& memory, u32 player, u32 group);

// A new group of `kind` for `player`, or -1.
Result<u32> allocate_group(MemoriaJogo& memory, u32 player, u32 kind);

// Moves one unit of `unit_type` into `group`: from the player's pool first,
// else from the groups the transfer priorities of the group's kind name.
// 1 when a unit moved, -1 when none could.
Result<u32> transfer_unit(MemoriaJogo& memory, u32 player, u32 group, u32 unit_type);

// Gives the members of `group` beyond its capacity back to the front of the
// player's pool; the number moved, or -1 when the chain ran out first.
Result<u32> return_to_pool(MemoriaJogo& memory, u32 player, u32 group);

// The cell of the player's first type-2 structure, else of the first ghost
// site with bit 2 of its flags clear; -1 when neither exists.
Result<u32> city_position(MemoriaJogo& memory, u32 player);

// The first structure of `type` and `owner` not being dismantled, or -1.
Result<u32> available_building(MemoriaJogo& memory, u32 type, u32 owner);

// The first byte of the research item the player reaches next in its current
// branch; bit 0 says whether that research lies ahead.
Result<u8> invention_future(MemoriaJogo& memory, u32 player);

// Unit `unit` goes to pick up at cell `target`.
Status pick_up(MemoriaJogo& memory, u16 unit, u32 target);

// A cell between `from` and `to` for `player`: the first cell scanned from
// `to` toward `from` that is discovered, unlit and reachable, or undiscovered
// and free of structures; else the midpoint (a coordinate of 0 where both
// cells share it).
Result<u32> waypoint(MemoriaJogo& memory, u32 from, u32 to, u8 player);

}  // namespace ov_core::rule_operations
