/*
 * Checks the words and button states a shortcut editor shows, without opening a window. Chords
 * become text through a label function passed in by the caller, and editor_controls derives the
 * enabled buttons from a BindingsDraft and the selected action. The last tests walk one draft
 * through idle, capturing, changed and unbound, so their steps depend on each other.
 */
#include "Ostvar/input/bindings_editor.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Ostvar/input/key_names.hpp"

namespace bindings_editor_test {
namespace {

using namespace ostvar::input;

constexpr u16 kA = 0, kQ = 12, kX = 7, kReturn = 36, kUnnamed = 300;

// Loads the layout once and shares it between calls. If it can't be loaded, every key is left
// without a label.
std::optional<std::string> us_label(u16 code) {
  static const auto names = KeyNames::from_layout("us");
  return names ? names->label(code) : std::nullopt;
}

TEST(BindingsEditorTexts, ChordTexts) {
  const struct {
    Chord chord;
    const char* text;
  } cases[] = {
      {{kQ, kShift, false}, "Shift + Q"},
      {{kA, kControl | kOption | kShift, false}, "Ctrl + Alt + Shift + A"},
      {{kReturn, 0, true}, "Enter (modificadores opcionais)"},
      {{kX, kOption, true}, "Alt + X (modificadores opcionais)"},
      {{kUnnamed, 0, false}, "Tecla sem nome"},
  };
  // Modifiers come out in the fixed order Ctrl, Alt, Shift, and kOption reads "Alt". The suffix
  // appears when the chord's last field is true.
  for (const auto& c : cases) EXPECT_EQ(chord_text(c.chord, us_label), c.text) << c.text;
  // A layout naming nothing, or an empty name, gives the same fallback.
  EXPECT_EQ(chord_text({kQ, kShift, false}, {}), "Shift + Tecla sem nome");
  EXPECT_EQ(chord_text({kQ, 0, false}, [](u16) { return std::optional<std::string>(""); }), "Tecla sem nome");
}

TEST(BindingsEditorTexts, SummaryAndAlternativesOfTheDefaultsAndOfAnUnboundAction) {
  KeyBindings table;
  EXPECT_EQ(shortcut_summary(table, Action::enter, us_label),
            "Enter (modificadores opcionais) ou Enter numérico (modificadores opcionais)");
  // The rows are numbered from 1 for the reader, while the draft's positions start at 0: "2." is
  // position 1.
  EXPECT_EQ(
      alternative_items(table, Action::enter, us_label),
      (std::vector<std::string>{"1. Enter (modificadores opcionais)", "2. Enter numérico (modificadores opcionais)"}));
  ASSERT_TRUE(table.rebind(Action::x, {}));
  EXPECT_EQ(shortcut_summary(table, Action::x, us_label), "Sem atalho");
  // The placeholder still takes up one row, though the action has no chord at position 0.
  EXPECT_EQ(alternative_items(table, Action::x, us_label), std::vector<std::string>{"Sem atalho"});
}

TEST(BindingsEditorTexts, ControlsFollowTheDraft) {
  // This test never calls apply, so neither the path nor the installer is used.
  BindingsDraft draft(KeyBindings(), "/nonexistent/atalhos.json",
                      [](const KeyBindings&) -> Result<HotkeyRouter::Installer, BindingError> {
                        return HotkeyRouter::Installer([] {});
                      });
  EditorControls idle;
  idle.alternatives = idle.change = idle.add = idle.remove = idle.reset = true;
  EXPECT_EQ(editor_controls(draft, Action::x), idle);

  // Without a selected action only the reset remains, as it concerns the whole table.
  EditorControls nothing_selected;
  nothing_selected.reset = true;
  EXPECT_EQ(editor_controls(draft, std::nullopt), nothing_selected);

  ASSERT_TRUE(draft.begin_capture(Action::x, std::nullopt));
  EditorControls capturing;
  capturing.cancel_capture = true;
  EXPECT_EQ(editor_controls(draft, Action::x), capturing);

  // Recording a chord ends the capture and makes the draft differ.
  ASSERT_TRUE(draft.record(kQ, kShift, false));
  EditorControls changed = idle;
  changed.apply = true;
  EXPECT_EQ(editor_controls(draft, Action::x), changed);

  // An action left without chords keeps only "Adicionar alternativa".
  ASSERT_TRUE(draft.remove_alias(Action::x, 1));
  ASSERT_TRUE(draft.remove_alias(Action::x, 0));
  EditorControls unbound;
  // Apply stays enabled because an empty list still differs from the applied default.
  unbound.add = unbound.reset = unbound.apply = true;
  EXPECT_EQ(editor_controls(draft, Action::x), unbound);
}

TEST(BindingsEditorTexts, CaptureSentenceNamesTheAction) {
  EXPECT_EQ(editor_text::capture_started(Action::escape),
            "Pressione a nova combinação para Esc. Use Cancelar captura para sair.");
}

}  // namespace
}  // namespace bindings_editor_test
