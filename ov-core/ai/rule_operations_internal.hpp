// What the table of rule operations shares with their bodies.
#pragma once

#include <optional>
#include <span>

#include "ai/rule_operations.hpp"

namespace ov_core::rule_operations::detail {

// The operation the register form answers itself.
inline constexpr u32 kUnitBuildingType = 0x4806DB;
// Word of the legacy argument block that holds the player.
inline constexpr u32 kBlockPlayer = 7;

// An operation's yes (1) or no (kFail).
inline u32 truth(bool b) { return b ? 1u : kFail; }
inline u16 low16(u32 v) { return static_cast<u16>(v & 0xFFFFu); }

// Runs operation `o`, whose argument count has been checked.
Result<u32> run(MemoriaJogo& memory, const Operation& o, std::span<const u32> a, u8 player);

// The structure of `owner` and `type` nearest to (x, y) by "Distance2d"; a tie
// goes to the later structure; -1.
Result<u32> nearest_structure(MemoriaJogo& memory, u32 owner, u32 type, u32 x, u32 y);

// The operations on units, groups, sites and the map, and those whose bodies
// live in the search and order modules; none for any other operation.
std::optional<Result<u32>> run_search(MemoriaJogo& memory, const Operation& o, std::span<const u32> a, u8 player);

// "I_DonneCaseLibreZoneProche": the nearest cell around the centre, square by
// square, that lies in an influence frame (frame 255 aside) and holds no unit; -1.
Result<u32> free_cell_near(const MemoriaJogo& memory, u32 centre);

}  // namespace ov_core::rule_operations::detail
