// Shared by the mission commands: a stage of an installation folder loaded
// the way a mission starts (start-up, research of the earlier missions, host
// binding, mission number and variant, MONSTRE.INI, then MissionLoad),
// without the text table, by the engine's play_start.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "mission/mission_boot.hpp"
#include "mission/play_start.hpp"

namespace ovtool {

// Loads STAGE (a campaign stage name) of the folder; on failure returns nothing and sets `error`
// (an engine error is shown as the engine displays it).
std::optional<ov_core::play_start::Started> load_stage_from(const std::string& dir, std::string_view stage,
                                                            const ov_core::mission_boot::BootSettings& settings,
                                                            std::string& error);

}  // namespace ovtool
