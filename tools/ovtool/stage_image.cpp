/*
 * Loads a stage in two steps, the folder's sound manifest and then the engine's own loader; if the
 * manifest fails the stage is not attempted, and either failure returns nothing.
 */
#include "stage_image.hpp"

#include <utility>

#include "ovtool_support/startup_image.hpp"

namespace ovtool {

std::optional<ov_core::play_start::Started> load_stage_from(const std::string& dir, std::string_view stage,
                                                            const ov_core::mission_boot::BootSettings& settings,
                                                            std::string& error) {
  if (!install_sound_manifest(dir, error)) return std::nullopt;
  auto loaded = ov_core::play_start::load_stage(dir, stage, settings);
  if (!loaded) {
    error = loaded.error().message();
    return std::nullopt;
  }
  return std::move(*loaded);
}

}  // namespace ovtool
