/*
 * Turns chords and the draft's state into the texts and enabled flags of the shortcuts editor,
 * holding no state of its own. chord_text is the base on which the one-line summary and the
 * numbered list are built, while editor_controls reads the draft to decide what may be used.
 */
#include "Ostvar/input/bindings_editor.hpp"

namespace ostvar::input {

std::string chord_text(const Chord& chord, const KeyLabel& key_label) {
  std::string text;
  // Adds the separator only once there is text before it, so Ctrl and Shift with a key named K
  // give "Ctrl + Shift + K".
  const auto part = [&text](std::string_view word) {
    if (!text.empty()) text += " + ";
    text += word;
  };
  if ((chord.modifiers & kControl) != 0) part("Ctrl");
  if ((chord.modifiers & kOption) != 0) part("Alt");
  if ((chord.modifiers & kShift) != 0) part("Shift");
  std::optional<std::string> name;
  if (key_label) name = key_label(chord.key_code);
  // One fallback covers a missing lookup function, a key without a name and an empty name.
  part(name && !name->empty() ? *name : std::string("Tecla sem nome"));
  if (chord.allows_additional_gameplay_modifiers) text += " (modificadores opcionais)";
  return text;
}

std::string shortcut_summary(const KeyBindings& table, Action action, const KeyLabel& key_label) {
  const auto& chords = table.chords(action);
  if (chords.empty()) return std::string(editor_text::kNoShortcut);
  std::string text;
  for (const auto& chord : chords) {
    if (!text.empty()) text += " ou ";
    text += chord_text(chord, key_label);
  }
  return text;
}

std::vector<std::string> alternative_items(const KeyBindings& table, Action action, const KeyLabel& key_label) {
  const auto& chords = table.chords(action);
  if (chords.empty()) return {std::string(editor_text::kNoShortcut)};
  std::vector<std::string> items;
  for (std::size_t i = 0; i < chords.size(); ++i) {
    // Items count from 1 but draft positions from 0, so the item "2. " is position 1.
    items.push_back(std::to_string(i + 1) + ". " + chord_text(chords[i], key_label));
  }
  return items;
}

EditorControls editor_controls(const BindingsDraft& draft, std::optional<Action> selected) {
  EditorControls controls;
  // An open capture leaves only its own cancel and the general one enabled, in keeping with apply
  // refusing to run until the capture ends.
  if (draft.capture()) {
    controls.cancel_capture = true;
    return controls;
  }
  // The selection is tested before it is dereferenced; without one, add stays off too.
  const bool has_chords = selected && !draft.draft().chords(*selected).empty();
  controls.alternatives = has_chords;
  controls.change = has_chords;
  controls.remove = has_chords;
  controls.add = selected.has_value();
  controls.reset = true;
  controls.apply = draft.can_apply();
  return controls;
}

namespace editor_text {
std::string capture_started(Action action) {
  return "Pressione a nova combinação para " + std::string(label(action)) + ". Use Cancelar captura para sair.";
}
}  // namespace editor_text

}  // namespace ostvar::input
