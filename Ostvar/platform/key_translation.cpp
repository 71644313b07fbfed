/*
 * Turns Qt key events into the shortcut router's key codes and modifiers. key_code tries the key's
 * physical position first, where the platform gives one, and falls back to key_code_of_qt_key,
 * which looks the named key up in fixed tables. Codes taken from the position do not depend on the
 * keyboard layout, while the fallback follows the symbol Qt reports.
 */
#include "Ostvar/platform/key_translation.hpp"

#include <QGuiApplication>
#include <QKeyEvent>

#include <array>
#include <utility>

#include "Ostvar/input/key_codes.hpp"
#include "Ostvar/input/key_names.hpp"

namespace ostvar::platform {

std::optional<std::uint16_t> key_code_of_qt_key(int key, bool keypad) {
  // Qt gives keypad digits the same names as the top row, so this test must come first: Key_8
  // gives 91 with keypad set and 28 without. The keypad codes skip 90.
  if (keypad && key >= Qt::Key_0 && key <= Qt::Key_9) {
    constexpr std::array<std::uint16_t, 10> kPad{82, 83, 84, 85, 86, 87, 88, 89, 91, 92};
    return kPad[static_cast<std::size_t>(key - Qt::Key_0)];
  }
  if (key >= Qt::Key_0 && key <= Qt::Key_9) {
    constexpr std::array<std::uint16_t, 10> kDigits{29, 18, 19, 20, 21, 23, 22, 26, 28, 25};
    return kDigits[static_cast<std::size_t>(key - Qt::Key_0)];
  }
  // Indexed by the distance from Key_A, so Key_C gives 8. Key_A gives 0, a real code: callers must
  // test for a value, not for non-zero.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) {
    constexpr std::array<std::uint16_t, 26> kLetters{0,  11, 8,  2,  14, 3, 5,  4,  34, 38, 40, 37, 46,
                                                     45, 31, 35, 12, 15, 1, 17, 32, 9,  13, 7,  16, 6};
    return kLetters[static_cast<std::size_t>(key - Qt::Key_A)];
  }
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) {
    constexpr std::array<std::uint16_t, 12> kF{122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111};
    return kF[static_cast<std::size_t>(key - Qt::Key_F1)];
  }
  constexpr std::array<std::pair<int, std::uint16_t>, 24> kNamed{{
      {Qt::Key_Return, 36},  {Qt::Key_Enter, 76},     {Qt::Key_Escape, 53},    {Qt::Key_Space, 49},
      {Qt::Key_Left, 123},   {Qt::Key_Up, 126},       {Qt::Key_Right, 124},    {Qt::Key_Down, 125},
      {Qt::Key_Delete, 117}, {Qt::Key_Backspace, 51}, {Qt::Key_Tab, 48},       {Qt::Key_Backtab, 48},
      {Qt::Key_Home, 115},   {Qt::Key_End, 119},      {Qt::Key_PageUp, 116},   {Qt::Key_PageDown, 121},
      {Qt::Key_Insert, 114}, {Qt::Key_Period, 47},    {Qt::Key_Comma, 43},     {Qt::Key_Minus, 27},
      {Qt::Key_Equal, 24},   {Qt::Key_Slash, 44},     {Qt::Key_Semicolon, 41}, {Qt::Key_Apostrophe, 39},
  }};
  for (const auto& [qt, code] : kNamed) {
    if (qt == key) return code;
  }
  return std::nullopt;
}

std::optional<std::uint16_t> key_code(const QKeyEvent& event) {
  // X11 and Wayland report the key's position as the evdev scan code plus 8.
  const QString platform = QGuiApplication::platformName();
  // The lower bound keeps the unsigned subtraction from wrapping and sends events without a scan
  // code to the fallback.
  if (event.nativeScanCode() > 8 && (platform == "xcb" || platform == "wayland")) {
    if (auto code = input::key_code_of_scan(event.nativeScanCode() - 8)) return code;
  }
  return key_code_of_qt_key(event.key(), event.modifiers().testFlag(Qt::KeypadModifier));
}

input::Modifiers modifiers_of(Qt::KeyboardModifiers modifiers) {
  // The four flags go by position, so a swapped pair would still compile.
  return input::modifiers_held(modifiers.testFlag(Qt::ShiftModifier), modifiers.testFlag(Qt::ControlModifier),
                               modifiers.testFlag(Qt::AltModifier), modifiers.testFlag(Qt::MetaModifier));
}

}  // namespace ostvar::platform
