// Key presses made by a self-check: the key codes the modes name (the
// key-bindings file's codes: 36 Return, 53 Escape, 123 to 126 the arrows)
// turned into Qt keys by one table, and sent to the game view through Qt's
// event dispatch as a key-down and a key-up, like a real press.
#pragma once

#include <Qt>

#include <cstdint>
#include <optional>
#include <span>

#include <QString>

#include "Ostvar/platform/game_view.hpp"

namespace ostvar::windows::self_checks {

// The keys the self-checks press, by key code.
enum class KeyCode : std::uint16_t {
  space = 49,
  return_key = 36,
  escape = 53,
  left = 123,
  right = 124,
  down = 125,
  up = 126,
};

struct SyntheticKey {
  KeyCode code;
  Qt::Key qt;
  const char* text;  // the characters the key types ("\r" for Return, U+001B for Escape)
};

// The one table from key codes to Qt keys.
std::span<const SyntheticKey> synthetic_keys();
// The row of a key code; none for a code the table lacks.
std::optional<SyntheticKey> synthetic_key(std::uint16_t code);

// Sends the press (down, then up; no modifiers, not a repeat) to the view
// through Qt's event dispatch. False, with nothing sent, for a code the
// table lacks. The view takes it as a player's press only while its window
// is active and it has the focus (see SelfCheckRun::press_key).
bool send_key_press(platform::GameView& view, KeyCode code);

}  // namespace ostvar::windows::self_checks
