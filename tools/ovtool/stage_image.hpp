// Shared by the mission commands: the image of a stage loaded from a CD
// folder the way a mission starts (start-up, research of the earlier
// missions, host binding, mission number and variant, MONSTRE.INI, then
// MissionLoad), without the text table.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "mission/mission_boot.hpp"
#include "mission/mission_load.hpp"
#include "state/memory.hpp"

namespace ovtool {

struct LoadedStage {
  ov_core::memory::MemoriaJogo image;
  ov_core::mission_load::Loaded loaded;
};

// Loads STAGE (a campaign stage name) of the CD folder; on failure returns nothing and sets `error`
// (an engine error is shown as the engine displays it).
std::optional<LoadedStage> load_stage_from(const std::filesystem::path& dir, std::string_view stage,
                                           const ov_core::mission_boot::BootSettings& settings, std::string& error);

}  // namespace ovtool
