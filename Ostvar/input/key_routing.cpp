/*
 * Adapts the shortcut router to the interface through which the game view delivers its keys. Calls
 * go down to the router with their arguments unchanged, and its answer comes back translated for
 * the view. The virtual keys it presses and releases travel separately, through a callback to the
 * sink.
 */
#include "Ostvar/input/key_routing.hpp"

#include <utility>

namespace ostvar::input {

namespace {

// The view and the router count modifiers with the same bits.
static_assert(input::modifier::kShift == hotkeys::kShift && input::modifier::kControl == hotkeys::kControl &&
              input::modifier::kOption == hotkeys::kOption && input::modifier::kCommand == hotkeys::kCommand);

input::KeyRouter::Disposition view_disposition(hotkeys::Disposition d) {
  switch (d) {
    case hotkeys::Disposition::handled:
      return input::KeyRouter::Disposition::handled;
    case hotkeys::Disposition::native_menu:
      return input::KeyRouter::Disposition::menu;
    case hotkeys::Disposition::unhandled:
      break;
  }
  return input::KeyRouter::Disposition::unhandled;
}

}  // namespace

// The callback captures this, so the object must stay at one address while the router can call it.
// sink_ is declared before router_ and therefore already exists, empty, when the router is built.
ShortcutKeyRouter::ShortcutKeyRouter(hotkeys::KeyBindings bindings, presentation::Clock clock)
    : router_(std::move(bindings), std::move(clock), [this](const hotkeys::KeyEvent& e) {
        if (sink_) sink_(e.virtual_key, e.down);
      }) {}

input::KeyRouter::Disposition ShortcutKeyRouter::key_down(std::uint16_t key_code, std::uint8_t modifiers, bool repeat) {
  return view_disposition(router_.key_down(key_code, modifiers, repeat));
}

input::KeyRouter::Disposition ShortcutKeyRouter::key_up(std::uint16_t key_code, std::uint8_t modifiers) {
  return view_disposition(router_.key_up(key_code, modifiers));
}

void ShortcutKeyRouter::synchronize_modifiers(std::uint8_t modifiers) { router_.synchronize_modifiers(modifiers); }

void ShortcutKeyRouter::set_active(bool active) { router_.set_active(active); }

void ShortcutKeyRouter::release_all_held_keys() { router_.release_all_held_keys(); }

std::vector<int> ShortcutKeyRouter::held_keys() const {
  const auto& held = router_.held_keys();
  return {held.begin(), held.end()};
}

}  // namespace ostvar::input
