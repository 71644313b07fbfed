/*
 * Holds the fixed facts about each keyboard action and the table of chords that trigger them, and
 * decides which action a key press means. One constant array of rows supplies the names, the
 * legacy keys and the default table. Every change to a KeyBindings table other than a reset goes
 * through replace(), which runs validate() before adopting anything. Because validation refuses
 * overlapping chords, a key press finds at most one action in a validated table. The matching rule
 * and the overlap rule are written separately and must stay in step.
 */
#include "Ostvar/input/key_bindings.hpp"

#include <utility>

#include "common/input_codes.hpp"

namespace ostvar::input {

namespace {

using ov_common::as_int;
using ov_common::VirtualKey;

// One row per action. A virtual_key of 0 is what marks a modern command: it makes virtual_key()
// return none and makes the default chord match only its exact modifiers.
struct ActionRow {
  Action action;
  std::string_view file_name;
  std::string_view label;
  int virtual_key;  // 0: none
  u16 default_key;
  std::optional<u16> second_default_key;
};

// The default keys are positions: Return and keypad Enter, Escape, Space, the
// arrows, forward delete, the keys of X and Tab, the digits of the main row,
// Home, period, comma and H.
constexpr std::array<ActionRow, kActionCount> kRows{{
    {Action::enter, "enter", "Enter", as_int(VirtualKey::Enter), 36, 76},
    {Action::escape, "escape", "Esc", as_int(VirtualKey::Escape), 53, std::nullopt},
    {Action::space, "space", "Espaço", as_int(VirtualKey::Space), 49, std::nullopt},
    {Action::left, "left", "Seta para a esquerda", as_int(VirtualKey::Left), 123, std::nullopt},
    {Action::up, "up", "Seta para cima", as_int(VirtualKey::Up), 126, std::nullopt},
    {Action::right, "right", "Seta para a direita", as_int(VirtualKey::Right), 124, std::nullopt},
    {Action::down, "down", "Seta para baixo", as_int(VirtualKey::Down), 125, std::nullopt},
    {Action::delete_forward, "delete", "Delete (à frente)", as_int(VirtualKey::Delete), 117, std::nullopt},
    {Action::x, "x", "X", as_int(VirtualKey::X), 7, std::nullopt},
    {Action::tab, "tab", "Tab (minimapa)", as_int(VirtualKey::Tab), 48, std::nullopt},
    {Action::digit0, "digit0", "0", as_int(VirtualKey::Digit0), 29, std::nullopt},
    {Action::digit1, "digit1", "1", as_int(VirtualKey::Digit1), 18, std::nullopt},
    {Action::digit2, "digit2", "2", as_int(VirtualKey::Digit2), 19, std::nullopt},
    {Action::digit3, "digit3", "3", as_int(VirtualKey::Digit3), 20, std::nullopt},
    {Action::digit4, "digit4", "4", as_int(VirtualKey::Digit4), 21, std::nullopt},
    {Action::digit5, "digit5", "5", as_int(VirtualKey::Digit5), 23, std::nullopt},
    {Action::digit6, "digit6", "6", as_int(VirtualKey::Digit6), 22, std::nullopt},
    {Action::digit7, "digit7", "7", as_int(VirtualKey::Digit7), 26, std::nullopt},
    {Action::digit8, "digit8", "8", as_int(VirtualKey::Digit8), 28, std::nullopt},
    {Action::digit9, "digit9", "9", as_int(VirtualKey::Digit9), 25, std::nullopt},
    {Action::last_alert, "lastAlert", "Último alerta (moderno)", 0, 115, std::nullopt},
    {Action::next_idle_worker, "nextIdleWorker", "Próximo trabalhador ocioso (moderno)", 0, 47, std::nullopt},
    {Action::next_idle_military, "nextIdleMilitary", "Próximo militar ocioso (moderno)", 0, 43, std::nullopt},
    {Action::main_structure, "mainStructure", "Santuário (moderno)", 0, 4, std::nullopt},
}};

// The action's numeric value is the index, so kRows must list the actions in the order of the
// enum. A row out of place would give one action another's name and keys.
const ActionRow& row(Action action) { return kRows[static_cast<std::size_t>(action)]; }

// Builds one entry per row. Enter gets two chords, {36, 0, true} and {76, 0, true}; lastAlert gets
// {115, 0, false}, which stops matching once Shift is held.
Table make_default_table() {
  Table table;
  for (const ActionRow& r : kRows) {
    // The legacy keys' chords still match with gameplay modifiers held
    // (Shift+1 is still 1); the modern commands' match only alone.
    const bool permissive = r.virtual_key != 0;
    std::vector<Chord> chords{{r.default_key, 0, permissive}};
    if (r.second_default_key) chords.push_back({*r.second_default_key, 0, permissive});
    table.emplace(r.action, std::move(chords));
  }
  return table;
}

// The modifier set that decides whether the chord fires when `held` is held.
bool triggered_by(const Chord& chord, Modifiers held) {
  // A permissive chord looks only at its own modifier bits; an exact one looks at all eight, so
  // nothing extra may be held. With Shift (1) and Control (2) held, held is 3: a permissive Shift
  // chord gives 1 & 3 == 1 and fires, while an exact one compares 3 with 1 and does not.
  const Modifiers mask = chord.allows_additional_gameplay_modifiers ? chord.modifiers : Modifiers{0xFF};
  return (mask & held) == chord.modifiers;
}

// Key codes above 127 and the modifier keys themselves (Super, Shift, Caps
// Lock, Alt, Control, their right-hand twins, Function) bind nothing.
bool bindable_key(u16 key_code) { return key_code <= 127 && !(key_code >= 54 && key_code <= 63); }

}  // namespace

// Taken from the rows, so the order of lookup, validation and saving follows kRows.
const std::array<Action, kActionCount> kAllActions = [] {
  std::array<Action, kActionCount> all{};
  for (std::size_t i = 0; i < kActionCount; ++i) all[i] = kRows[i].action;
  return all;
}();

const std::array<Action, 4> kModernActions{Action::last_alert, Action::next_idle_worker, Action::next_idle_military,
                                           Action::main_structure};

// The order matters when a file lacks several of these: an earlier action takes its default chord
// first, and a later one gets only what is still free.
const std::array<Action, 5> kAddedActions{Action::tab, Action::last_alert, Action::next_idle_worker,
                                          Action::next_idle_military, Action::main_structure};

std::string_view file_name(Action action) { return row(action).file_name; }

// The comparison is exact, including case: "lastAlert" is found, "lastalert" is not.
std::optional<Action> action_from_file_name(std::string_view name) {
  for (const ActionRow& r : kRows) {
    if (r.file_name == name) return r.action;
  }
  return std::nullopt;
}

std::string_view label(Action action) { return row(action).label; }

// Turns the row's 0 into none, so callers do not press a key numbered 0 for a modern command.
std::optional<int> virtual_key(Action action) {
  const int v = row(action).virtual_key;
  if (v == 0) return std::nullopt;
  return v;
}

bool matches(const Chord& chord, u16 key_code, Modifiers held) {
  // The gameplay bits add up to 7, so any larger value holds the menu modifier (8) or an unknown
  // bit, and no chord matches.
  if (held > kGameplayModifiers) return false;
  if (chord.key_code != key_code) return false;
  if (chord.allows_additional_gameplay_modifiers) return (held & chord.modifiers) == chord.modifiers;
  return held == chord.modifiers;
}

// Tries all eight gameplay modifier sets, 0 to 7, and looks for one that fires both chords. On the
// same key, a permissive plain chord and an exact Shift chord meet at held 1. Permissive Shift and
// permissive Control chords meet at held 3. An exact plain chord and an exact Shift chord never
// meet. A chord that needs the menu modifier overlaps nothing here, since 8 is never tried.
bool overlap(const Chord& a, const Chord& b) {
  if (a.key_code != b.key_code) return false;
  for (Modifiers held = 0; held <= kGameplayModifiers; ++held) {
    if (triggered_by(a, held) && triggered_by(b, held)) return true;
  }
  return false;
}

// --- Errors ------------------------------------------------------------------------------

BindingError BindingError::unsupported_version(std::int64_t version) {
  BindingError e = of(Kind::unsupported_version);
  e.version = version;
  return e;
}

BindingError BindingError::duplicate_action(Action action) {
  BindingError e = of(Kind::duplicate_action);
  e.first = action;
  return e;
}

BindingError BindingError::invalid_key_code(u16 key_code) {
  BindingError e = of(Kind::invalid_key_code);
  e.key_code = key_code;
  return e;
}

BindingError BindingError::conflict(Action first, Action second) {
  BindingError e = of(Kind::conflict);
  e.first = first;
  e.second = second;
  return e;
}

// The other factories start from this one and add the payload of their kind. Fields the kind does
// not use keep their defaults.
BindingError BindingError::of(Kind kind) {
  BindingError e;
  e.kind = kind;
  return e;
}

// Reads only the payload that belongs to the kind, so an error should be made by the factory of
// its kind.
std::string BindingError::description() const {
  switch (kind) {
    case Kind::unsupported_version:
      return "Versão de atalhos não compatível: " + std::to_string(version) + ".";
    case Kind::duplicate_action:
      return "A ação " + std::string(label(first)) + " está repetida.";
    case Kind::invalid_key_code:
      return "Código de tecla inválido: " + std::to_string(key_code) + ".";
    case Kind::conflict:
      return "Conflito de atalhos entre " + std::string(label(first)) + " e " + std::string(label(second)) + ".";
    case Kind::invalid_file:
      return "O arquivo de atalhos é inválido ou está incompleto.";
    case Kind::incomplete_actions:
      return "O arquivo não contém todas as ações de teclado.";
    case Kind::invalid_modifiers:
      return "A combinação contém modificadores inválidos.";
    case Kind::reserved_for_menu:
      return kReservedForMenuText;
    case Kind::non_file_path:
      return "Escolha um arquivo local para os atalhos.";
    case Kind::read_failed:
      return "Não foi possível ler o arquivo de atalhos.";
    case Kind::write_failed:
      return "Não foi possível salvar o arquivo de atalhos.";
  }
  // Reached only if kind holds a value outside the enumeration.
  return "O arquivo de atalhos é inválido ou está incompleto.";
}

std::string BindingError::full_text() const {
  std::string text = description();
  // The colon appears only when both parts are known: "(file: what)", but "(file)" or "(what)"
  // with just one, and no brackets with neither.
  if (!file.empty() || !what.empty()) {
    text += " (";
    text += file;
    if (!file.empty() && !what.empty()) text += ": ";
    text += what;
    text += ")";
  }
  return text;
}

// Kinds without a payload are equal as soon as the kinds are. A new kind that carries a payload
// needs its own case here, or the default will ignore the payload.
bool operator==(const BindingError& a, const BindingError& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case BindingError::Kind::unsupported_version:
      return a.version == b.version;
    case BindingError::Kind::duplicate_action:
      return a.first == b.first;
    case BindingError::Kind::invalid_key_code:
      return a.key_code == b.key_code;
    case BindingError::Kind::conflict:
      return a.first == b.first && a.second == b.second;
    default:
      return true;
  }
}

// --- Validation --------------------------------------------------------------------------

Result<void, BindingError> validate(const Table& table) {
  // Exactly the 24 actions, before any chord is looked at.
  bool complete = table.size() == kActionCount;
  // The size check alone would accept 24 entries with one key outside the enum. Together the two
  // checks prove that each action is present, which table.at() below relies on, as it throws on a
  // missing key. An action with an empty chord list still counts as present.
  for (const Action action : kAllActions) complete = complete && table.count(action) == 1;
  if (!complete) return fail(BindingError::of(BindingError::Kind::incomplete_actions));
  std::vector<std::pair<Action, Chord>> accepted;
  for (const Action action : kAllActions) {
    for (const Chord& chord : table.at(action)) {
      if (!bindable_key(chord.key_code)) return fail(BindingError::invalid_key_code(chord.key_code));
      // This test comes before the one for the menu modifier: 16 or more is an unknown bit and is
      // reported as invalid, while 8 to 15 is reported as reserved for the menus.
      if (chord.modifiers > kSupportedModifiers) return fail(BindingError::of(BindingError::Kind::invalid_modifiers));
      if (chord.modifiers & kCommand) return fail(BindingError::of(BindingError::Kind::reserved_for_menu));
      // The accepted list includes earlier chords of the same action, so two overlapping chords of
      // one action are a conflict too, with that action named twice.
      for (const auto& [owner, earlier] : accepted) {
        if (overlap(earlier, chord)) return fail(BindingError::conflict(owner, action));
      }
      accepted.emplace_back(action, chord);
    }
  }
  return {};
}

// --- The table ---------------------------------------------------------------------------

KeyBindings::KeyBindings() : table_(default_table()) {}

// Built on first use and kept for the whole run, so the returned reference stays valid.
const Table& KeyBindings::default_table() {
  static const Table table = make_default_table();
  return table;
}

void KeyBindings::reset_to_defaults() { table_ = default_table(); }

const std::vector<Chord>& KeyBindings::chords(Action action) const {
  // A shared empty list, so that the method can return a reference even for an absent action.
  static const std::vector<Chord> kNone;
  const auto it = table_.find(action);
  return it == table_.end() ? kNone : it->second;
}

// Most keys typed in play may belong to no action, and the result is then none.
std::optional<Action> KeyBindings::action(u16 key_code, Modifiers held) const {
  for (const Action a : kAllActions) {
    for (const Chord& chord : chords(a)) {
      if (matches(chord, key_code, held)) return a;
    }
  }
  return std::nullopt;
}

std::vector<Action> KeyBindings::conflicts(const Chord& chord, std::optional<Action> excluding) const {
  std::vector<Action> owners;
  for (const Action a : kAllActions) {
    // An empty `excluding` equals no action, so nothing is skipped then. An editor can pass the
    // action being edited, so that its own chords are not reported.
    if (excluding == a) continue;
    for (const Chord& c : chords(a)) {
      if (overlap(c, chord)) {
        owners.push_back(a);
        // One overlapping chord is enough; going on could list the same action twice.
        break;
      }
    }
  }
  return owners;
}

// Works on a copy because the new chords must be judged against the other actions' chords. An
// empty list is accepted and leaves the action without a key.
Result<void, BindingError> KeyBindings::rebind(Action action, std::vector<Chord> chords) {
  Table copy = table_;
  copy[action] = std::move(chords);
  return replace(std::move(copy));
}

Result<void, BindingError> KeyBindings::replace(Table table) {
  // Validation comes before the move, so a refused table leaves the current one as it was.
  auto valid = validate(table);
  if (!valid) return fail(std::move(valid).error());
  table_ = std::move(table);
  return {};
}

}  // namespace ostvar::input
