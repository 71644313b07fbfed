// The game view's keys through the player's shortcuts: the shortcut router
// decides which legacy virtual keys are held (Shift, Control and Alt
// mirrored, menu chords left to the menus) and hands each press and release
// to a sink, which the window points at the game view's input.
#pragma once

#include <functional>
#include <vector>

#include "Ostvar/input/hotkey_router.hpp"
#include "Ostvar/input/view_input.hpp"

namespace ostvar::input {

class ShortcutKeyRouter final : public input::KeyRouter {
 public:
  using Sink = std::function<void(int virtual_key, bool down)>;

  ShortcutKeyRouter(hotkeys::KeyBindings bindings, presentation::Clock clock);
  // Where the legacy keys go; nothing is sent before one is set.
  void set_sink(Sink sink) { sink_ = std::move(sink); }
  hotkeys::HotkeyRouter& router() { return router_; }

  Disposition key_down(std::uint16_t key_code, std::uint8_t modifiers, bool repeat) override;
  Disposition key_up(std::uint16_t key_code, std::uint8_t modifiers) override;
  void synchronize_modifiers(std::uint8_t modifiers) override;
  void set_active(bool active) override;
  void release_all_held_keys() override;
  std::vector<int> held_keys() const override;

 private:
  Sink sink_;
  hotkeys::HotkeyRouter router_;
};

}  // namespace ostvar::input
