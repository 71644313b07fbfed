/*
 * Turns slot names, dates and menu state into the yes/no answers and Portuguese texts the save
 * interface shows. Nothing is kept between calls: each function works from its arguments alone, so
 * the caller must bring a current slot-name list and state. A named save takes its suggestion from
 * `naming_default`, passes the typed text through `naming_label`, and puts the result in the list
 * with `with_label`; storing that list is left to the caller.
 */
#include "Ostvar/saves/save_menu_rules.hpp"

#include <cstdio>

#include "Ostvar/saves/label_text.hpp"
#include "common/front_end_screens.hpp"

namespace ostvar::saves {

namespace {}  // namespace

bool is_save_list_screen(std::uint32_t front_end_screen) { return ov_common::is_save_slot_list(front_end_screen); }

// `at_main_menu` is not consulted, so the window can open from the main menu, where saving is off.
// The legacy save and load lists do rule it out, as does a sheet already attached to the window.
bool manager_available(const ManagerState& state) {
  return !state.menus.blocked() && !state.menus.in_progress && !state.manager_open && state.window_visible &&
         !state.window_has_sheet && !is_save_list_screen(state.front_end_screen);
}

std::string position_stem(u32 position) { return "posicao-" + std::to_string(position); }

std::string position_label_or_default(const SlotNames& names, u32 position) {
  if (const std::string* label = position_label(names, position)) return *label;
  return "Posição " + std::to_string(position);
}

std::string slot_title(const SlotNames& names, u32 position, const std::optional<std::string>& date) {
  const std::string label = position_label_or_default(names, position);
  return date ? label + " · " + *date : label + " · vazia";
}

std::string autosave_title(const std::optional<std::string>& date) {
  return date ? "Salvamento automático · " + *date : std::string("Salvamento automático · vazio");
}

// The numbers are printed as given, so a month taken from `std::tm` needs 1 added first. Day 5,
// month 3, 9:07 gives "05/03 09:07", which is 11 characters; `snprintf` would cut longer output to
// fit the buffer.
std::string autosave_date(int day, int month, int hour, int minute) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d %02d:%02d", day, month, hour, minute);
  return text;
}

std::string naming_message(u32 position) { return "Salvar partida · posição " + std::to_string(position); }

std::string naming_informative(bool exists) {
  return exists ? "O salvamento desta posição será substituído. Dê um nome à partida:" : "Dê um nome à partida:";
}

std::string naming_default(const SlotNames& names, u32 position, std::string_view mission) {
  if (const std::string* label = position_label(names, position)) return *label;
  // Without a dot `find` returns `npos` and `substr` keeps the whole name, which is how a plain
  // "MENU" reaches the test below.
  const std::string_view stage = mission.substr(0, mission.find('.'));
  if (stage.empty() || stage == "MENU") return position_label_or_default(names, position);
  return std::string(stage) + " · posição " + std::to_string(position);
}

// The fallback is the numbered default, not the label already stored for the position, so clearing
// the field resets the name.
std::string naming_label(std::string_view text, u32 position) {
  std::string label = label_of(text);
  return label.empty() ? "Posição " + std::to_string(position) : label;
}

// The list is taken by value, so the caller's own copy keeps its old label until it adopts the
// returned one, for instance after a successful write.
SlotNames with_label(SlotNames names, u32 position, const std::string& label) {
  names[std::to_string(position)] = label;
  return names;
}

std::string rename_message(const std::string& name) { return "Renomear “" + name + "”"; }

std::string rename_informative() {
  return "É o nome que as listas Salvar e Carregar do jogo mostram. Elas exibem os primeiros " +
         std::to_string(kVisibleNameCharacters) + " caracteres, seguidos da data.";
}

std::string trash_message(const std::string& name) { return "Apagar “" + name + "”?"; }

std::string trash_informative(const SavedGame& game, const std::string& date) {
  std::string text = game.stage_title() + " · " + date +
                     ". A partida vai para a Lixeira; enquanto a Lixeira não for esvaziada, ela pode ser recuperada "
                     "pelo gerenciador de arquivos, junto do arquivo .view.";
  // The general text is built first and the warning put in front of it, so both alerts share the
  // same wording about the Trash.
  if (game.is_stage_start()) {
    text =
        "Este é o salvamento automático do início da fase. Sem ele, Carregar partida ▸ Início da fase fica "
        "indisponível até a próxima fase começar.\n\n" +
        text;
  }
  return text;
}

}  // namespace ostvar::saves
