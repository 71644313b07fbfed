// What the table of rule operations shares with their bodies.
#pragma once

#include <span>

#include "ai/ai_rules.hpp"

namespace ov_core::ai_rules::detail {

// The operation the register form answers itself.
inline constexpr u32 kUnitBuildingType = 0x4806DB;
// Word of the legacy argument block that holds the player.
inline constexpr u32 kBlockPlayer = 7;

// Runs operation `o`, whose argument count has been checked.
Result<u32> run(MemoriaJogo& memory, const Operation& o, std::span<const u32> a, u8 player);

}  // namespace ov_core::ai_rules::detail
