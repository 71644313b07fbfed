/*
 * Maps each kind of save slot to its file stem, default label and place in the listing, and words
 * the stage a saved game holds. Position file names and labels come from the bridge's slot table,
 * so the legacy lists and this library agree on them; the three automatic and quick slots have
 * fixed texts here. The `SavedGame` methods only pass their fields to the free functions.
 */
#include "Ostvar/saves/saved_game.hpp"

#include "Ostvar/session/campaign_catalog.hpp"
#include "bridge/slot_table.hpp"
#include "common/stage_names.hpp"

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
      // The extension is cut by length and not compared: "posicao-3.ovs" has 13 characters, less 4
      // leaves "posicao-3". The size test keeps the unsigned subtraction from wrapping and gives
      // an empty stem for a name too short to have one.
      return file.size() > kSaveExtension.size() ? file.substr(0, file.size() - kSaveExtension.size()) : "";
    }
    case Case::quick:
      return "rapido";
    case Case::stage_start:
      return "inicio-fase";
    case Case::periodic:
      return "autosave";
  }
  // Reached only by a value outside the enumeration. The switch has no default, so compilers that
  // check switches can point out a newly added case.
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

// The `saves::` qualifier is needed because the member of the same name hides the free function
// here.
std::string SavedGame::stage_title() const { return saves::stage_title(mission, difficulty); }

std::string stage_title(const std::optional<std::string>& mission, const std::optional<u32>& difficulty) {
  // A stage by the one grammar of stage names: its number and version letter.
  const auto stage = mission ? ov_common::stage_names::parse(*mission) : std::nullopt;
  if (!stage) return "Fase desconhecida";
  std::string title = "Fase " + std::to_string(stage->mission);
  // Variants count from 0, so mission 3 with variant 0 becomes "Fase 3A".
  if (stage->has_variant) title += static_cast<char>('A' + stage->variant);
  // A difficulty beyond the title table is left out of the text instead of being used as an index.
  if (difficulty && *difficulty < session::kDifficultyTitles.size())
    title += " · " + std::string(session::kDifficultyTitles[*difficulty]);
  return title;
}

}  // namespace ostvar::saves
