// Shared by the mission commands: the image of a stage loaded from a CD
// folder (start-up, host binding, mission number and variant, MONSTRE.INI,
// then MissionLoad), and the stage name's mission and variant.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "data/mission_boot.hpp"
#include "data/mission_load.hpp"
#include "state/memory.hpp"

namespace ovtool {

// The mission and variant of a stage file name ("MONDE09B.ETA", any case).
struct StageName {
  ov_core::u8 mission = 0;
  std::optional<ov_core::u8> variant;
};
std::optional<StageName> parse_stage_name(std::string_view name);

struct LoadedStage {
  ov_core::memory::MemoriaJogo image;
  ov_core::mission_load::Loaded loaded;
};

// Loads STAGE of the CD folder; on failure returns nothing and sets `error`
// (an engine error is shown as the engine displays it).
std::optional<LoadedStage> load_stage_from(const std::filesystem::path& dir, std::string_view stage,
                                           const ov_core::mission_boot::BootSettings& settings, std::string& error);

}  // namespace ovtool
