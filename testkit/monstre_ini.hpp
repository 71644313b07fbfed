// Builder of synthetic MONSTRE.INI files: the monster settings and raid groups
// of a mission, section "GENERAL", written the way the game's file lays them
// out (CRLF lines). Used by the tests and by the synthetic CD.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "util/bytes.hpp"

namespace ov_test {

struct MonsterSettings {
  // Keys left empty are not written, so the game's defaults apply.
  std::optional<int> human_only;         // "HumanOnly"
  std::optional<int> cave_chance_human;  // "ProbaCaveJoueur"
  std::optional<int> cave_chance_ai;     // "ProbaCaveIA"
  std::optional<int> ambush_chance;      // "ProbaEmbuscade"
  // "GROUPEg": the monster kinds (0 to 7) of raid group g, one item per monster.
  std::array<std::vector<int>, 16> groups;
  // Group lines written verbatim instead of from `groups` (for odd items).
  std::array<std::optional<std::string>, 16> raw_groups;
};

// The file's text.
std::string monstre_ini_text(const MonsterSettings& settings);

// The file's bytes.
ov_core::Bytes monstre_ini(const MonsterSettings& settings);

// A small set of raid groups for the synthetic CD: three groups of monsters
// of kinds 0 to 4 and the game's default chances written out.
MonsterSettings sample_monsters();

}  // namespace ov_test
