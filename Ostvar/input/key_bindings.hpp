// Which keys trigger which of the game window's 24 keyboard actions. Twenty
// actions stand for keys of the legacy game (Enter, Esc, Space, the arrows,
// Delete, X, Tab and the digits): their key presses the legacy virtual key
// inside the engine. Four are commands of the modern assistance and press no
// legacy key. A table maps each action to an ordered list of chords; it knows
// its defaults, the rules that make a table valid, and which action a key
// press triggers.
//
// Key codes are the hardware-position codes the shortcuts file keeps (the
// codes of the Mac keyboard's positions: 0 is the key of A on a US layout,
// 36 is Return); key_names.hpp maps them to and from the keyboard's own.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/expected.hpp"

namespace ostvar::input {

using u8 = std::uint8_t;
using u16 = std::uint16_t;

template <class T, class E>
using Result = ov_common::Expected<T, E>;
using ov_common::fail;

// In declaration order, which is the order of lookup, validation, the file
// and the editor's rows.
enum class Action : u8 {
  enter,
  escape,
  space,
  left,
  up,
  right,
  down,
  delete_forward,
  x,
  tab,
  digit0,
  digit1,
  digit2,
  digit3,
  digit4,
  digit5,
  digit6,
  digit7,
  digit8,
  digit9,
  last_alert,
  next_idle_worker,
  next_idle_military,
  main_structure,
};

inline constexpr std::size_t kActionCount = 24;
extern const std::array<Action, kActionCount> kAllActions;
// The four commands of the modern assistance, in order.
extern const std::array<Action, 4> kModernActions;
// The actions added after the first version of the shortcuts file, in the
// order they are filled in when a file lacks them.
extern const std::array<Action, 5> kAddedActions;

// The name the shortcuts file uses ("enter", "delete", "lastAlert", ...).
std::string_view file_name(Action action);
std::optional<Action> action_from_file_name(std::string_view name);
// The name the player reads ("Enter", "Seta para cima", ...).
std::string_view label(Action action);
// The legacy virtual key the action presses; none for a modern command.
std::optional<int> virtual_key(Action action);
inline bool is_modern(Action action) { return !virtual_key(action); }

// Modifier sets as one byte: the bits below, the application's one count of
// held modifiers (the shortcuts, the game view's input, Qt's translation);
// a stored byte may hold others, which validation refuses.
using Modifiers = u8;
// The refusal of a chord with the menu modifier (the Super key).
inline constexpr const char* kReservedForMenuText = "Combinações com Super são reservadas aos menus do app.";

inline constexpr Modifiers kShift = 1;
inline constexpr Modifiers kControl = 2;
inline constexpr Modifiers kOption = 4;  // Alt
// The menu modifier: chords holding it belong to the application's menus.
inline constexpr Modifiers kCommand = 8;
// The modifiers held in play, mirrored as the legacy keys 16, 17 and 18.
inline constexpr Modifiers kGameplayModifiers = kShift | kControl | kOption;
inline constexpr Modifiers kSupportedModifiers = kGameplayModifiers | kCommand;

struct Chord {
  u16 key_code = 0;
  Modifiers modifiers = 0;  // those that must be held
  // When set, the chord still matches with Shift, Control or Alt held in
  // addition to its own modifiers; otherwise only its exact set matches.
  bool allows_additional_gameplay_modifiers = false;
  friend bool operator==(const Chord&, const Chord&) = default;
};

// Whether the chord matches a key press with these held modifiers (never
// with the menu modifier held).
bool matches(const Chord& chord, u16 key_code, Modifiers held);
// Whether some set of gameplay modifiers held with the key would trigger both.
bool overlap(const Chord& a, const Chord& b);

// The error of the table and of its file. The description is the sentence
// the player reads; `file` and `what` say which file and what is wrong with
// it, for the file's errors.
struct BindingError {
  enum class Kind : u8 {
    unsupported_version,
    duplicate_action,
    invalid_key_code,
    conflict,
    invalid_file,
    incomplete_actions,
    invalid_modifiers,
    reserved_for_menu,
    non_file_path,
    read_failed,
    write_failed,
  };
  Kind kind = Kind::invalid_file;
  std::int64_t version = 0;       // unsupported_version
  Action first = Action::enter;   // duplicate_action, conflict
  Action second = Action::enter;  // conflict
  u16 key_code = 0;               // invalid_key_code
  std::string file;
  std::string what;

  static BindingError unsupported_version(std::int64_t version);
  static BindingError duplicate_action(Action action);
  static BindingError invalid_key_code(u16 key_code);
  static BindingError conflict(Action first, Action second);
  static BindingError of(Kind kind);

  // The sentence of the kind, with its payload.
  std::string description() const;
  // The description, then the file and what is wrong with it when known.
  std::string full_text() const;
  // Kind and payload; the file and the explanation do not count.
  friend bool operator==(const BindingError& a, const BindingError& b);
  // For test reports.
  friend void PrintTo(const BindingError& e, std::ostream* os) { *os << e.full_text(); }
};

using Table = std::map<Action, std::vector<Chord>>;

// Valid or the first error of the walk: every action present (else
// incomplete_actions), then each action in order and each of its chords in
// order: its key code, its modifiers, the menu modifier, an overlap with a
// chord accepted before it.
Result<void, BindingError> validate(const Table& table);

class KeyBindings {
 public:
  // The default table.
  KeyBindings();
  static const Table& default_table();
  static constexpr std::int64_t kFileVersion = 1;

  void reset_to_defaults();
  const Table& table() const { return table_; }
  // The action's chords; empty when the action is absent.
  const std::vector<Chord>& chords(Action action) const;
  // The action a key press triggers: the first action, in order, owning a
  // chord that matches. None with the menu modifier held.
  std::optional<Action> action(u16 key_code, Modifiers held) const;
  // The actions, in order and each once, owning a chord that overlaps this
  // one, leaving out `excluding`.
  std::vector<Action> conflicts(const Chord& chord, std::optional<Action> excluding = std::nullopt) const;
  // Gives the action these chords if the whole table stays valid; on error
  // nothing changes.
  Result<void, BindingError> rebind(Action action, std::vector<Chord> chords);
  Result<void, BindingError> replace(Table table);

  friend bool operator==(const KeyBindings&, const KeyBindings&) = default;

 private:
  Table table_;
};

}  // namespace ostvar::input
