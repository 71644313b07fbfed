#include "Ostvar/saves/saved_game.hpp"

#include "Ostvar/session/campaign_catalog.hpp"
#include "bridge/slot_table.hpp"

namespace ostvar::saves {

std::vector<SavedGame::Kind> listing_order() {
  std::vector<SavedGame::Kind> kinds;
  for (u32 position = 1; position <= kNamedSlots; ++position) kinds.push_back(SavedGame::Kind::named(position));
  kinds.push_back(SavedGame::Kind::quick());
  kinds.push_back(SavedGame::Kind::stage_start());
  kinds.push_back(SavedGame::Kind::periodic());
  return kinds;
}

std::string slot_stem(SavedGame::Kind kind) {
  using Case = SavedGame::Kind::Case;
  switch (kind.value) {
    case Case::named: {
      // The legacy lists name a position's file; its stem is that name less ".ovs".
      const std::string file = ov_bridge::position_file_name(kind.position);
      return file.size() > kSaveExtension.size() ? file.substr(0, file.size() - kSaveExtension.size()) : "";
    }
    case Case::quick:
      return "rapido";
    case Case::stage_start:
      return "inicio-fase";
    case Case::periodic:
      return "autosave";
  }
  return {};
}

std::string default_name(SavedGame::Kind kind) {
  using Case = SavedGame::Kind::Case;
  switch (kind.value) {
    case Case::named:
      return ov_bridge::position_default_label(kind.position);
    case Case::quick:
      return "Salvamento rápido";
    case Case::stage_start:
      return "Início da fase · salvamento automático";
    case Case::periodic:
      return "Salvamento automático";
  }
  return {};
}

std::string SavedGame::slot() const { return slot_stem(kind); }

std::string SavedGame::stage_title() const { return saves::stage_title(mission, difficulty); }

std::string stage_title(const std::optional<std::string>& mission, const std::optional<u32>& difficulty) {
  const std::string unknown = "Fase desconhecida";
  if (!mission || mission->size() <= 10) return unknown;
  const std::string& name = *mission;
  // The stage number: the two digits after "MONDE".
  const char tens = name[5], ones = name[6];
  if (tens < '0' || tens > '9' || ones < '0' || ones > '9') return unknown;
  const int number = (tens - '0') * 10 + (ones - '0');
  // The version letter: from the eighth character to the next dot.
  const std::size_t dot = name.find('.', 7);
  const std::string suffix = name.substr(7, dot == std::string::npos ? std::string::npos : dot - 7);
  std::string title = "Fase " + std::to_string(number) + suffix;
  if (difficulty && *difficulty < session::kDifficultyTitles.size())
    title += " · " + std::string(session::kDifficultyTitles[*difficulty]);
  return title;
}

}  // namespace ostvar::saves
