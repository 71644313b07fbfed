#include "data/stage_name.hpp"
#include "state/memory_map.hpp"

#include <array>
#include <string_view>

namespace ov_core::stage_name {

namespace {

constexpr std::string_view kStageNameError = "Mission entry requires an original MONDExx[variant].ETA filename";

Unexpected<EngineError> bad_name() { return unported(kStageNameError, memory_map::kMissionNameAddress); }

std::uint8_t upper(std::uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 32) : c; }
bool digit(std::uint8_t c) { return c >= '0' && c <= '9'; }

}  // namespace

std::uint8_t variant_count(std::uint8_t mission) {
  if (mission == 9) return 4;
  if (mission == 10 || mission == 12 || mission == 17) return 3;
  return 0;
}

Result<Stage> Stage::parse(ByteView name) {
  if (name.empty()) return bad_name();
  // "MONDE", two digits, a variant letter or none, ".ETA", in any case.
  if (name.size() != 11 && name.size() != 12) return bad_name();
  std::array<std::uint8_t, 12> n{};
  for (std::size_t i = 0; i < name.size(); ++i) n[i] = upper(name[i]);
  constexpr std::string_view kHead = "MONDE";
  constexpr std::string_view kTail = ".ETA";
  for (std::size_t i = 0; i < kHead.size(); ++i) {
    if (n[i] != static_cast<std::uint8_t>(kHead[i])) return bad_name();
  }
  const std::size_t tail = name.size() - kTail.size();
  for (std::size_t i = 0; i < kTail.size(); ++i) {
    if (n[tail + i] != static_cast<std::uint8_t>(kTail[i])) return bad_name();
  }
  if (!digit(n[5]) || !digit(n[6])) return bad_name();
  Stage stage;
  stage.mission = static_cast<std::uint8_t>((n[5] - '0') * 10 + (n[6] - '0'));
  // The letter after the digits names the variant.
  if (name.size() == 12) {
    stage.has_variant = true;
    stage.variant = static_cast<std::uint8_t>(n[7] - 'A');
  }
  // Only known missions and their variants.
  if (stage.mission < 1 || stage.mission > kLastMission) return bad_name();
  if (stage.has_variant && stage.variant >= variant_count(stage.mission)) return bad_name();
  return stage;
}

}  // namespace ov_core::stage_name
