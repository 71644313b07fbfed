// What the shortcuts editor window shows, without the window: the text of a
// chord and of an action's chords, the items of the alternatives list, which
// controls are enabled in each state of the draft, and the editor's
// sentences. The window only lays these out.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ostvar/input/bindings_draft.hpp"
#include "Ostvar/input/key_bindings.hpp"

namespace ostvar::input {

// The name of a key by its code, or none (KeyNames::label in the application).
using KeyLabel = std::function<std::optional<std::string>(u16)>;

// "Ctrl + Alt + Shift + KEY", each modifier only when held, the key's
// name or "Tecla sem nome", then " (modificadores opcionais)" for a chord
// that allows additional gameplay modifiers.
std::string chord_text(const Chord& chord, const KeyLabel& key_label);
// "Sem atalho", or the action's chord texts joined with " ou ".
std::string shortcut_summary(const KeyBindings& table, Action action, const KeyLabel& key_label);
// "1. " + chord text, "2. " ...; the single item "Sem atalho" without chords.
std::vector<std::string> alternative_items(const KeyBindings& table, Action action, const KeyLabel& key_label);

// Which of the editor's controls are enabled.
struct EditorControls {
  bool alternatives = false;
  bool change = false;  // "Alterar"
  bool add = false;     // "Adicionar alternativa"
  bool remove = false;  // "Remover"
  bool cancel_capture = false;
  bool reset = false;  // "Restaurar padrões"
  bool apply = false;  // "Aplicar"
  bool cancel = true;  // "Cancelar", always
  friend bool operator==(const EditorControls&, const EditorControls&) = default;
};
EditorControls editor_controls(const BindingsDraft& draft, std::optional<Action> selected);

// The editor's sentences.
namespace editor_text {
inline constexpr std::string_view kTitle = "Atalhos de teclado";
inline constexpr std::string_view kIntro =
    "Selecione uma ação para editar seus atalhos. As alterações só entram em vigor ao aplicar. Super fica reservado "
    "aos menus do app.";
inline constexpr std::string_view kOpened =
    "Escolha uma ação. Atalhos com modificadores opcionais aceitam Shift, Ctrl e Alt.";
inline constexpr std::string_view kShown = "Escolha uma ação para editar seus atalhos.";
inline constexpr std::string_view kSelected =
    "Escolha Alterar ou Adicionar alternativa e pressione a combinação desejada.";
inline constexpr std::string_view kRecorded = "Atalho alterado no rascunho. Clique em Aplicar para confirmar.";
inline constexpr std::string_view kRemoved = "Atalho removido do rascunho. Clique em Aplicar para confirmar.";
inline constexpr std::string_view kCaptureCancelled = "Captura cancelada.";
inline constexpr std::string_view kCaptureLeft = "Captura cancelada ao sair do campo de captura.";
inline constexpr std::string_view kDefaultsRestored =
    "Padrões restaurados no rascunho. Clique em Aplicar para confirmar.";
inline constexpr std::string_view kApplied = "Atalhos aplicados e salvos.";
inline constexpr std::string_view kKeyNamesChanged = "Os nomes das teclas foram atualizados.";
inline constexpr std::string_view kRecorderIdle = "Captura de atalho";
inline constexpr std::string_view kRecorderWaiting = "Aguardando a nova combinação…";
inline constexpr std::string_view kNoShortcut = "Sem atalho";
// "Pressione a nova combinação para " + the action's label + ". Use Cancelar captura para sair."
std::string capture_started(Action action);
}  // namespace editor_text

}  // namespace ostvar::input
