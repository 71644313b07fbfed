/*
 * Turns a stage file name into a Stage, or into an error that carries the mission name's address.
 * Both the parsing and the variant counts come from ov_common::stage_names, so this wrapper holds
 * no name rules of its own.
 */
#include "data/stage_name.hpp"
#include "state/memory_map.hpp"

#include <string_view>

#include "common/stage_names.hpp"

namespace ov_core::stage_name {

namespace {

constexpr std::string_view kStageNameError = "Mission entry requires an original MONDExx[variant].ETA filename";

Unexpected<EngineError> bad_name() { return unported(kStageNameError, memory_map::kMissionNameAddress); }

}  // namespace

std::uint8_t variant_count(std::uint8_t mission) { return ov_common::stage_names::variant_count(mission); }

Result<Stage> Stage::parse(ByteView name) {
  // The one grammar of a stage's name, shared with the command lines.
  const auto parsed =
      ov_common::stage_names::parse(std::string_view(reinterpret_cast<const char*>(name.data()), name.size()));
  // No Stage is built for a refused name, so a caller never sees default fields.
  if (!parsed) return bad_name();
  Stage stage;
  stage.has_variant = parsed->has_variant;
  stage.variant = parsed->variant;
  stage.mission = parsed->mission;
  return stage;
}

}  // namespace ov_core::stage_name
