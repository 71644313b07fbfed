// Turns the game view's key events into what the legacy game understands:
// presses and releases of its virtual keys, or commands of the modern
// assistance. A legacy key stays held for as long as any key bound to it is
// down; Shift, Control and Alt are mirrored as the legacy keys 16, 17 and 18;
// chords with the menu modifier are left to the menus; a quick second tap of
// a digit 1 to 9 centres the view on that group instead of pressing it again.
// Runs on the main thread; the clock is injected.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "Ostvar/input/key_bindings.hpp"

namespace ostvar::input {

// A legacy key going down or up.
struct KeyEvent {
  int virtual_key = 0;
  bool down = false;
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// What became of a key event (the view's key press answers with it).
enum class Disposition : u8 {
  handled,      // consumed
  unhandled,    // not for the router: the view passes it on
  native_menu,  // a menu chord: the view passes it on to the menus
};

// A command of the modern assistance: the router sends them, the view holds
// them back while the left button is down, the assistance plays them.
struct ModernCommand {
  enum class Kind : u8 { center_group, last_alert, next_idle_worker, next_idle_military, main_structure };
  Kind kind = Kind::last_alert;
  int group_key = 0;  // center_group: the digit's legacy key, 49 to 57
  friend bool operator==(const ModernCommand&, const ModernCommand&) = default;
};

// The command of a modern action; none for a legacy one.
std::optional<ModernCommand> command_for(Action action);

class HotkeyRouter {
 public:
  using Clock = std::function<double()>;  // seconds
  using KeySink = std::function<void(const KeyEvent&)>;
  using ModernSink = std::function<void(const ModernCommand&)>;
  // Adopts its table the first time it is run (see prepare_installation).
  using Installer = std::function<void()>;
  using TableCheck = std::function<Result<void, BindingError>(const KeyBindings&)>;

  // A second tap of the same digit within this many seconds centres its group.
  static constexpr double kDoubleTapInterval = 0.35;

  // Starts inactive, with modern commands off and no modern sink.
  HotkeyRouter(KeyBindings bindings, Clock clock, KeySink sink);

  // Where the presses and releases of legacy keys go from now on (none:
  // nowhere).
  void set_key_sink(KeySink sink);

  // Going inactive first releases every held key.
  void set_active(bool active);
  bool active() const { return active_; }

  Disposition key_down(u16 key_code, Modifiers modifiers, bool is_repeat);
  Disposition key_up(u16 key_code, Modifiers modifiers);
  // Brings the mirrored legacy Shift, Control and Alt in line with the set.
  void synchronize_modifiers(Modifiers modifiers);
  // Forgets every press and releases every held legacy key, in ascending
  // order (also when inactive).
  void release_all_held_keys();

  // Runs the check on the new table; on success answers an installer that,
  // the first time it runs and only when the table differs, releases every
  // held key and adopts the table. The installer must run while the router
  // lives.
  Result<Installer, BindingError> prepare_installation(KeyBindings bindings, const TableCheck& check_table = {});

  const KeyBindings& bindings() const { return bindings_; }
  bool modern_enabled() const { return modern_enabled_; }
  void set_modern_enabled(bool enabled) { modern_enabled_ = enabled; }
  void set_modern_sink(ModernSink sink) { modern_sink_ = std::move(sink); }
  const std::set<int>& held_keys() const { return held_keys_; }

 private:
  struct Press {
    std::optional<Action> action;
    bool modern = false;  // consumed as a modern command or a digit double tap
  };

  void send_modern(const ModernCommand& command);

  KeyBindings bindings_;
  bool active_ = false;
  std::set<int> held_keys_;  // legacy keys down in the game, mirrored modifiers included
  std::map<u16, Press> presses_;
  std::map<Action, int> references_;  // keys holding each action's legacy key
  KeySink sink_;                      // never empty: each press and release goes straight to it
  bool modern_enabled_ = false;
  ModernSink modern_sink_;
  Clock clock_;
  std::optional<std::pair<int, double>> last_digit_tap_;  // legacy key, time
};

}  // namespace ostvar::input
