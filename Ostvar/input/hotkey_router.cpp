/*
 * Translates key presses and releases into legacy key events or modern commands, according to the
 * current binding table. key_down records in presses_ what each physical key did, and key_up
 * undoes exactly that, whatever the modifiers are by then. references_ counts the physical keys
 * behind an action, while held_keys_ holds what the game believes is down. Both paths bring the
 * mirrored modifiers up to date before dealing with the key itself, and a change of table or going
 * inactive drops all of this state.
 */
#include "Ostvar/input/hotkey_router.hpp"

#include <memory>
#include <vector>

#include "common/input_codes.hpp"

namespace ostvar::input {

namespace {

// The legacy keys of the mirrored modifiers.
using ov_common::as_int;
using ov_common::VirtualKey;
constexpr std::array<std::pair<Modifiers, int>, 3> kMirrored{
    {{kShift, as_int(VirtualKey::Shift)}, {kControl, as_int(VirtualKey::Control)}, {kOption, as_int(VirtualKey::Alt)}}};
constexpr int kFirstGroupKey = as_int(VirtualKey::Digit1);
constexpr int kLastGroupKey = as_int(VirtualKey::Digit9);

bool holds_menu_modifier(Modifiers modifiers) { return (modifiers & kCommand) != 0; }

// Differs from consumed only without the menu modifier, where this answers unhandled.
Disposition passed_on(Modifiers modifiers) {
  return holds_menu_modifier(modifiers) ? Disposition::native_menu : Disposition::unhandled;
}

Disposition consumed(Modifiers modifiers) {
  return holds_menu_modifier(modifiers) ? Disposition::native_menu : Disposition::handled;
}

// Swapping an empty sink for one that does nothing lets the rest of the router call sink_ without
// testing it.
HotkeyRouter::KeySink or_nowhere(HotkeyRouter::KeySink sink) {
  if (sink) return sink;
  return [](const KeyEvent&) {};
}

}  // namespace

std::optional<ModernCommand> command_for(Action action) {
  switch (action) {
    case Action::last_alert:
      return ModernCommand{ModernCommand::Kind::last_alert, 0};
    case Action::next_idle_worker:
      return ModernCommand{ModernCommand::Kind::next_idle_worker, 0};
    case Action::next_idle_military:
      return ModernCommand{ModernCommand::Kind::next_idle_military, 0};
    case Action::main_structure:
      return ModernCommand{ModernCommand::Kind::main_structure, 0};
    default:
      return std::nullopt;
  }
}

HotkeyRouter::HotkeyRouter(KeyBindings bindings, Clock clock, KeySink sink)
    : bindings_(std::move(bindings)), sink_(or_nowhere(std::move(sink))), clock_(std::move(clock)) {}

void HotkeyRouter::set_key_sink(KeySink sink) { sink_ = or_nowhere(std::move(sink)); }

void HotkeyRouter::send_modern(const ModernCommand& command) {
  if (modern_sink_) modern_sink_(command);
}

void HotkeyRouter::set_active(bool active) {
  if (!active) release_all_held_keys();
  active_ = active;
}

Disposition HotkeyRouter::key_down(u16 key_code, Modifiers modifiers, bool is_repeat) {
  // Menu chords go to the menus, active or not, and change nothing here.
  if (holds_menu_modifier(modifiers)) return Disposition::native_menu;
  // The press is not recorded, so if the router becomes active before the key comes up, its
  // release finds nothing to undo.
  if (!active_) return Disposition::unhandled;
  // A key already down: its first press decided.
  if (const auto it = presses_.find(key_code); it != presses_.end()) {
    // Tested before is_repeat, so repeats of a consumed key are consumed as well and are not
    // passed on by the view.
    return (it->second.action || it->second.modern) ? Disposition::handled : Disposition::unhandled;
  }
  // A repeat with no recorded press belongs to a key that went down while inactive or before the
  // held keys were released; it must be pressed anew to count.
  if (is_repeat) return Disposition::unhandled;
  // Mirrored modifiers reach the game before the key itself.
  synchronize_modifiers(modifiers);

  const std::optional<Action> action = bindings_.action(key_code, modifiers);
  if (action && is_modern(*action)) {
    if (!modern_enabled_) {
      // The empty press settles this key until it comes up: its repeats stay unhandled even if
      // modern commands are switched on meanwhile.
      presses_[key_code] = Press{std::nullopt, false};
      return Disposition::unhandled;
    }
    last_digit_tap_.reset();
    presses_[key_code] = Press{std::nullopt, true};
    if (const auto command = command_for(*action)) send_modern(*command);
    return Disposition::handled;
  }
  if (action) {
    const int v = *virtual_key(*action);
    if (modern_enabled_ && v >= kFirstGroupKey && v <= kLastGroupKey && modifiers == 0) {
      const double now = clock_ ? clock_() : 0.0;
      // The limit is inclusive. Taps of key 49 at 10.0 and 10.3 centre the group, while taps at
      // 10.0 and 10.4 make the second a new first tap. Clearing the tap after a match means a
      // third quick tap does not centre again.
      if (last_digit_tap_ && last_digit_tap_->first == v && now - last_digit_tap_->second <= kDoubleTapInterval) {
        // The second tap centres the group and is not pressed in the game.
        last_digit_tap_.reset();
        presses_[key_code] = Press{std::nullopt, true};
        send_modern(ModernCommand{ModernCommand::Kind::center_group, v});
        return Disposition::handled;
      }
      last_digit_tap_ = std::make_pair(v, now);
    } else {
      // Any other legacy action between two digit taps, or a digit pressed with a modifier, breaks
      // the pair.
      last_digit_tap_.reset();
    }
  }
  // A key bound to nothing leaves the last digit tap as it was.
  presses_[key_code] = Press{action, false};
  if (!action) return Disposition::unhandled;

  // Another key already holds this legacy key down.
  if (references_[*action]++ > 0) return Disposition::handled;
  const int v = *virtual_key(*action);
  held_keys_.insert(v);
  sink_(KeyEvent{v, true});
  return Disposition::handled;
}

Disposition HotkeyRouter::key_up(u16 key_code, Modifiers modifiers) {
  if (!active_) return passed_on(modifiers);
  synchronize_modifiers(modifiers);
  // Looked up by physical key rather than through the bindings: if Shift is let go before the key
  // of a Shift chord, the recorded action is still the one released.
  const auto it = presses_.find(key_code);
  if (it == presses_.end()) return passed_on(modifiers);
  const Press press = it->second;
  presses_.erase(it);
  if (press.modern) return consumed(modifiers);
  if (!press.action) return passed_on(modifiers);

  const auto count = references_.find(*press.action);
  // With two keys on one action the count is 2: the first release lowers it to 1 and sends
  // nothing, and the second sends the legacy key up.
  if (count != references_.end() && count->second > 1) {
    --count->second;
  } else {
    if (count != references_.end()) references_.erase(count);
    const int v = *virtual_key(*press.action);
    held_keys_.erase(v);
    sink_(KeyEvent{v, false});
  }
  return consumed(modifiers);
}

void HotkeyRouter::synchronize_modifiers(Modifiers modifiers) {
  if (!active_) return;
  for (const auto& [modifier, v] : kMirrored) {
    const bool held = (modifiers & modifier) != 0;
    // Comparing with what the game already has down means repeated calls with the same modifiers
    // send nothing.
    const bool down = held_keys_.count(v) != 0;
    if (held && !down) {
      held_keys_.insert(v);
      sink_(KeyEvent{v, true});
    } else if (!held && down) {
      held_keys_.erase(v);
      sink_(KeyEvent{v, false});
    }
  }
}

void HotkeyRouter::release_all_held_keys() {
  last_digit_tap_.reset();
  // With presses and counts gone, the later release of a key still physically down finds no press
  // and cannot send a second key up.
  presses_.clear();
  references_.clear();
  // Ascending order: the set's own.
  const std::vector<int> held(held_keys_.begin(), held_keys_.end());
  // Walks a copy, because the loop erases from held_keys_ as it goes; each key leaves the set
  // before the sink hears of it.
  for (const int v : held) {
    held_keys_.erase(v);
    sink_(KeyEvent{v, false});
  }
}

Result<HotkeyRouter::Installer, BindingError> HotkeyRouter::prepare_installation(KeyBindings bindings,
                                                                                 const TableCheck& check_table) {
  // A refused table returns here with the router untouched.
  if (check_table) {
    if (auto checked = check_table(bindings); !checked) return fail(std::move(checked).error());
  }
  // Copies of a std::function copy its captures, so the flag is shared through a pointer; running
  // two copies of the installer still adopts the table once.
  auto done = std::make_shared<bool>(false);
  auto table = std::make_shared<KeyBindings>(std::move(bindings));
  return Installer([this, done, table] {
    if (*done) return;
    *done = true;
    // An equal table returns early, so keys being held are not let go for nothing.
    if (*table == bindings_) return;
    // Presses made under the old table are released before the swap, so none carries over into the
    // new one.
    release_all_held_keys();
    bindings_ = *table;
  });
}

}  // namespace ostvar::input
