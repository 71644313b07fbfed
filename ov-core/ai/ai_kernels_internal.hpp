// What the kernels' files share: the per-player records of the computer
// players they address.
#pragma once

#include "ai/mission_ai.hpp"
#include "state/memory_map.hpp"
#include "util/bytes.hpp"

namespace ov_core::ai_kernels::detail {

inline constexpr u32 kStructureTypes = 22;

constexpr u32 status_record(u32 p) { return memory_map::kAiStatusRecord + mission_ai::kStatusSize * p; }
constexpr u32 resource_record(u32 p) { return memory_map::kAiResources + mission_ai::kResourcesSize * p; }
constexpr u32 war_record(u32 p) { return memory_map::kMissionAiWar + mission_ai::kWarSize * p; }
constexpr i32 as_signed(u32 v) { return static_cast<i32>(v); }

}  // namespace ov_core::ai_kernels::detail
