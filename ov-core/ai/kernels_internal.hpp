// What the kernels' files share: the per-player records of the computer
// players they address.
#pragma once

#include "ai/ai_setup.hpp"
#include "state/ai_player_records.hpp"
#include "state/memory_map.hpp"
#include "util/bytes.hpp"

namespace ov_core::kernels::detail {

constexpr u32 status_record(u32 p) { return memory_map::kAiStatusRecord + ai_status::kSize * p; }
constexpr u32 resource_record(u32 p) { return memory_map::kAiResources + ai_setup::kResourcesSize * p; }
constexpr u32 war_record(u32 p) { return memory_map::kMissionAiWar + ai_setup::kWarSize * p; }
constexpr i32 as_signed(u32 v) { return static_cast<i32>(v); }

}  // namespace ov_core::kernels::detail
