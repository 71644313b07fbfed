// A shortcut router for the view's tests: Return (key code 36) holds legacy
// key 13, any key with Control is the menu's; modifiers are mirrored to the
// legacy keys 16, 17 and 18; going inactive releases every held key. Every
// call is recorded.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Ostvar/input/view_input.hpp"

namespace ostvar_test {

class FakeKeyRouter : public ostvar::input::KeyRouter {
 public:
  std::function<void(int vkey, bool down)> sink;
  std::vector<std::string> calls;
  bool active = false;

  Disposition key_down(std::uint16_t code, std::uint8_t modifiers, bool repeat) override {
    calls.push_back("down " + std::to_string(code) + " " + std::to_string(modifiers) + (repeat ? " repeat" : ""));
    if ((modifiers & ostvar::input::modifier::kCommand) != 0) return Disposition::menu;
    if (!active || code != 36) return Disposition::unhandled;
    if (!repeat && held.insert(13).second) sink(13, true);
    return Disposition::handled;
  }
  Disposition key_up(std::uint16_t code, std::uint8_t modifiers) override {
    calls.push_back("up " + std::to_string(code) + " " + std::to_string(modifiers));
    if (!active || code != 36 || held.erase(13) == 0) return Disposition::unhandled;
    sink(13, false);
    return Disposition::handled;
  }
  void synchronize_modifiers(std::uint8_t modifiers) override {
    if (!active) return;
    const int keys[] = {16, 17, 18};
    for (int i = 0; i < 3; ++i) {
      const bool now = (modifiers & (1 << i)) != 0;
      if (now && held.insert(keys[i]).second) sink(keys[i], true);
      if (!now && held.erase(keys[i]) != 0) sink(keys[i], false);
    }
  }
  void set_active(bool on) override {
    if (!on) release_all_held_keys();
    active = on;
  }
  void release_all_held_keys() override {
    const std::set<int> was = held;
    held.clear();
    for (const int k : was) sink(k, false);
  }
  std::vector<int> held_keys() const override { return {held.begin(), held.end()}; }

  std::set<int> held;
};

}  // namespace ostvar_test
