// The legacy game's window messages and virtual keys: the codes the host
// sends the engine (through the bridge and the engine interface), the engine's
// window procedure takes, and the application, the input scripts and the test
// kit write. Enums that keep the legacy numbers.
#pragma once

#include <cstdint>

namespace ov_common {

// The window messages the legacy window procedure takes from the host.
enum class WindowMessage : std::uint32_t {
  KeyDown = 0x100,
  KeyUp = 0x101,
  MouseMove = 0x200,
  LeftDown = 0x201,
  LeftUp = 0x202,
  LeftDoubleClick = 0x203,
  RightDown = 0x204,
  RightUp = 0x205,
};

// The bits of a mouse message's wParam that say which modifier keys are held.
enum class MouseMessageKey : std::uint32_t {
  Shift = 0x4,
  Control = 0x8,
};

// The legacy virtual keys the game reads (its key-state queries and its
// window procedure), by their legacy numbers; a letter or a digit is its
// upper-case character.
enum class VirtualKey : std::uint32_t {
  Tab = 9,
  Enter = 13,
  Shift = 16,
  Control = 17,
  Alt = 18,
  Escape = 27,
  Space = 32,
  Left = 37,
  Up = 38,
  Right = 39,
  Down = 40,
  Delete = 46,
  Digit0 = 48,
  Digit1 = 49,
  Digit2 = 50,
  Digit3 = 51,
  Digit4 = 52,
  Digit5 = 53,
  Digit6 = 54,
  Digit7 = 55,
  Digit8 = 56,
  Digit9 = 57,
  E = 69,
  X = 88,
  KeypadPlus = 0x6B,
  KeypadMinus = 0x6D,
  F1 = 0x70,
  F4 = 0x73,
  F5 = 0x74,
  F11 = 0x7A,
  F12 = 0x7B,
};

// The legacy number of a message or a key.
constexpr std::uint32_t code(WindowMessage message) { return static_cast<std::uint32_t>(message); }
constexpr std::uint32_t code(VirtualKey key) { return static_cast<std::uint32_t>(key); }
// The same number as an int, as the application's input events carry it.
constexpr int as_int(WindowMessage message) { return static_cast<int>(message); }
constexpr int as_int(VirtualKey key) { return static_cast<int>(key); }
constexpr int as_int(MouseMessageKey bit) { return static_cast<int>(bit); }

// Whether the legacy window procedure takes this message from the host.
constexpr bool known_message(std::uint32_t message) {
  return message == code(WindowMessage::KeyDown) || message == code(WindowMessage::KeyUp) ||
         (message >= code(WindowMessage::MouseMove) && message <= code(WindowMessage::RightUp));
}

// Whether a message is one of the mouse's (a move or a button).
constexpr bool mouse_message(std::uint32_t message) {
  return message >= code(WindowMessage::MouseMove) && message <= code(WindowMessage::RightUp);
}

}  // namespace ov_common
