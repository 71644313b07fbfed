/*
 * Renders monster settings as INI text, the general keys first and the group lines after them, and
 * converts that text to bytes.
 */
#include "testkit/monstre_ini.hpp"

namespace ov_test {

std::string monstre_ini_text(const MonsterSettings& settings) {
  std::string out = "[GENERAL]\r\n";
  auto key = [&](const char* name, const std::optional<int>& value) {
    // Presence is tested, not the value, so a setting of 0 is still written.
    if (value) out += std::string(name) + "=" + std::to_string(*value) + "\r\n";
  };
  key("HumanOnly", settings.human_only);
  key("ProbaCaveJoueur", settings.cave_chance_human);
  key("ProbaCaveIA", settings.cave_chance_ai);
  key("ProbaEmbuscade", settings.ambush_chance);
  for (std::size_t g = 0; g < settings.groups.size(); ++g) {
    std::string items;
    // Raw text wins over the list, and even an empty raw text writes its line.
    if (settings.raw_groups[g]) {
      items = *settings.raw_groups[g];
    } else if (!settings.groups[g].empty()) {
      for (std::size_t i = 0; i < settings.groups[g].size(); ++i) {
        if (i != 0) items += ',';
        items += std::to_string(settings.groups[g][i]);
      }
    } else {
      // A skipped group does not shift the numbers: filling only 0 and 2 writes GROUPE0 and
      // GROUPE2.
      continue;
    }
    out += "GROUPE" + std::to_string(g) + "=" + items + "\r\n";
  }
  return out;
}

ov_core::Bytes monstre_ini(const MonsterSettings& settings) {
  const std::string text = monstre_ini_text(settings);
  return ov_core::Bytes(text.begin(), text.end());
}

MonsterSettings sample_monsters() {
  MonsterSettings s;
  s.human_only = 0;
  s.cave_chance_human = 5;
  s.cave_chance_ai = 2;
  s.ambush_chance = 2;
  s.groups[0] = {0, 0, 1};
  s.groups[1] = {2, 3};
  s.groups[2] = {4};
  return s;
}

}  // namespace ov_test
