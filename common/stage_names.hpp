// The stage file names of the campaign: "MONDE" + two digits (01 to 25) +
// a variant letter where the mission has variants + ".ETA", in any letter
// case. The one grammar of a stage's name: the engine checks every stage
// file it opens with it, the command lines check a stage named on them with
// it before anything starts, and the campaign's catalogue, the saved games'
// stage titles and the front end's next stage read names with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ov_common::stage_names {

inline constexpr std::uint8_t kLastMission = 25;

struct StageName {
  std::uint8_t mission = 0;  // 1 to 25
  bool has_variant = false;
  std::uint8_t variant = 0;  // A = 0, B = 1, ...
};

// Letters a mission's variants may carry: A to D for mission 9, A to C for
// missions 10, 12 and 17, none for the others.
constexpr std::uint8_t variant_count(std::uint8_t mission) {
  if (mission == 9) return 4;
  if (mission == 10 || mission == 12 || mission == 17) return 3;
  return 0;
}

// The stage a name gives: exactly the campaign's 38 stage names, in any
// letter case; none for every other text (paths, dots, other missions or
// variants, an empty or a long text).
constexpr std::optional<StageName> parse(std::string_view name) {
  if (name.size() != 11 && name.size() != 12) return std::nullopt;
  const auto upper = [&name](std::size_t i) {
    const char c = name[i];
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  };
  constexpr std::string_view kHead = "MONDE";
  constexpr std::string_view kTail = ".ETA";
  for (std::size_t i = 0; i < kHead.size(); ++i) {
    if (upper(i) != kHead[i]) return std::nullopt;
  }
  const std::size_t tail = name.size() - kTail.size();
  for (std::size_t i = 0; i < kTail.size(); ++i) {
    if (upper(tail + i) != kTail[i]) return std::nullopt;
  }
  const char tens = name[5], ones = name[6];
  if (tens < '0' || tens > '9' || ones < '0' || ones > '9') return std::nullopt;
  StageName stage;
  stage.mission = static_cast<std::uint8_t>((tens - '0') * 10 + (ones - '0'));
  if (stage.mission < 1 || stage.mission > kLastMission) return std::nullopt;
  // The letter after the digits names the variant.
  if (name.size() == 12) {
    const char letter = upper(7);
    if (letter < 'A' || letter >= 'A' + variant_count(stage.mission)) return std::nullopt;
    stage.has_variant = true;
    stage.variant = static_cast<std::uint8_t>(letter - 'A');
  }
  return stage;
}

// The name the game forms for the stage after its last one, when that one
// is won: no stage file; the campaign ends there, as it does at any next
// stage whose file the data folder lacks.
inline constexpr std::string_view kAfterTheLastStage = "MONDE26.ETA";

// Whether `name` is a stage's name as the CD spells its files: one that
// parse() takes, in upper case.
constexpr bool spelled_as_on_the_cd(std::string_view name) {
  for (const char c : name) {
    if (c >= 'a' && c <= 'z') return false;
  }
  return parse(name).has_value();
}

}  // namespace ov_common::stage_names
