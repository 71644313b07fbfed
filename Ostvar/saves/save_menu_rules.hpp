// What the save and load menus and the saved-games window decide without a
// window system: when a command may run, the titles of the position and
// autosave items, the naming dialog's texts and label, the slot-name list
// after a named save, and the texts of the saved-games window's alerts.
// Dates come in already formatted (the window layer formats them).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Ostvar/saves/saved_game.hpp"
#include "Ostvar/saves/slot_names.hpp"

namespace ostvar::saves {

// The positions the two submenus offer (the legacy lists and the saved-games
// window show all ten).
inline constexpr u32 kMenuPositions = 5;
// The characters of a label the legacy save and load lists show.
inline constexpr u32 kVisibleNameCharacters = 17;

inline constexpr const char* kOperationFailed = "Não foi possível concluir a operação";
inline constexpr const char* kAutosaveHint = "Conta o tempo de jogo, só com a partida em andamento";
inline constexpr const char* kStageStartItem = "Início da fase · salvamento automático";

// What the enabling of the commands reads.
struct MenuState {
  bool window = false;       // a game window exists
  bool validation = false;   // it runs a validation
  bool recording = false;    // it records input
  bool in_progress = false;  // a save, load or the saved-games window runs
  // The legacy main menu is shown: there is no game to save, and the save
  // items are off rather than refused.
  bool at_main_menu = false;

  // No window, or it validates or records.
  bool blocked() const { return !window || validation || recording; }
  // A position of "Salvar partida…", and "Salvar rápido".
  bool save_enabled() const { return !blocked() && !in_progress && !at_main_menu; }
  // A load item, "Carregar rápido": the saved game must exist (a load may
  // start from the main menu).
  bool load_enabled(bool exists) const { return !blocked() && !in_progress && exists; }
};

// What the saved-games window's availability reads, besides MenuState.
struct ManagerState {
  MenuState menus;
  bool manager_open = false;
  bool window_visible = false;
  bool window_has_sheet = false;
  std::uint32_t front_end_screen = 0;  // the legacy front end's screen (0 in play)
};
// The legacy front end's save and load lists.
bool is_save_list_screen(std::uint32_t front_end_screen);
bool manager_available(const ManagerState& state);

// "posicao-N".
std::string position_stem(u32 position);
// The label of a position: its entry in the list, or "Posição N".
std::string position_label_or_default(const SlotNames& names, u32 position);
// "LABEL · DATE", or "LABEL · vazia" without a saved game (no date).
std::string slot_title(const SlotNames& names, u32 position, const std::optional<std::string>& date);
// "Salvamento automático · dd/MM HH:mm" (the date as given), or
// "Salvamento automático · vazio".
std::string autosave_title(const std::optional<std::string>& date);
// The date of an autosave title: "dd/MM HH:mm" of a local time.
std::string autosave_date(int day, int month, int hour, int minute);

// The naming dialog of a named save.
std::string naming_message(u32 position);
std::string naming_informative(bool exists);
// What the field starts with: the position's label, or the stage being
// played and the position ("MONDE02 · posição N" for "MONDE02.ETA"), or
// "Posição N" without a stage (the legacy main menu, "MENU").
std::string naming_default(const SlotNames& names, u32 position, std::string_view mission);
// The label a player's text gives (trimmed, at most 80 characters), or
// "Posição N" when nothing is left.
std::string naming_label(std::string_view text, u32 position);
// The list with the position's label set.
SlotNames with_label(SlotNames names, u32 position, const std::string& label);

// The saved-games window's alerts.
std::string rename_message(const std::string& name);
std::string rename_informative();
std::string trash_message(const std::string& name);
// The stage, the date and what happens to the files; for the stage-start
// autosave, preceded by a warning paragraph and an empty line.
std::string trash_informative(const SavedGame& game, const std::string& date);

}  // namespace ostvar::saves
