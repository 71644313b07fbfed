// Qt's keyboard events in the terms of the shortcut router: the key code of
// the key-bindings file (the key's position on the keyboard, as the file's
// codes count them: 36 Return, 53 Escape, 116 Page Up ...) and the held
// modifiers (Shift, Ctrl as Control, Alt as Option, the Super key as the menu
// modifier).
#pragma once

#include <cstdint>
#include <optional>

#include <Qt>

#include "Ostvar/input/key_bindings.hpp"

class QKeyEvent;

namespace ostvar::platform {

// The key code of an event: from the key's position when the platform
// reports it, else from the key Qt names (synthetic events carry no position).
std::optional<std::uint16_t> key_code(const QKeyEvent& event);
// The key code of a key Qt names, or none for a key without one.
std::optional<std::uint16_t> key_code_of_qt_key(int key, bool keypad);
input::Modifiers modifiers_of(Qt::KeyboardModifiers modifiers);

}  // namespace ostvar::platform
