/*
 * Turns the self-checks' key codes into Qt key events through one fixed table and delivers them
 * straight to the game view.
 */
#include "Ostvar/windows/self_checks/synthetic_keys.hpp"

#include <QApplication>
#include <QKeyEvent>

#include <array>

#include "Ostvar/platform/game_view.hpp"

namespace ostvar::windows::self_checks {

namespace {

// The arrow keys have empty text because they type no character.
constexpr std::array<SyntheticKey, 7> kKeys{{
    {KeyCode::return_key, Qt::Key_Return, "\r"},
    {KeyCode::escape, Qt::Key_Escape, "\x1b"},
    {KeyCode::space, Qt::Key_Space, " "},
    {KeyCode::left, Qt::Key_Left, ""},
    {KeyCode::right, Qt::Key_Right, ""},
    {KeyCode::down, Qt::Key_Down, ""},
    {KeyCode::up, Qt::Key_Up, ""},
}};

}  // namespace

std::span<const SyntheticKey> synthetic_keys() { return kKeys; }

// A linear search of the table: 36 gives the Return row, while 37 matches none and gives nullopt.
std::optional<SyntheticKey> synthetic_key(std::uint16_t code) {
  for (const SyntheticKey& key : kKeys) {
    if (static_cast<std::uint16_t>(key.code) == code) return key;
  }
  return std::nullopt;
}

bool send_key_press(platform::GameView& view, KeyCode code) {
  const auto key = synthetic_key(static_cast<std::uint16_t>(code));
  if (!key) return false;
  const QString text = QString::fromLatin1(key->text);
  QKeyEvent down(QEvent::KeyPress, key->qt, Qt::NoModifier, text, false, 1);
  // sendEvent delivers before it returns, so the events can live on the stack and the release
  // follows a press already handled. The result says that both were sent, not that the view
  // accepted them.
  QApplication::sendEvent(&view, &down);
  QKeyEvent up(QEvent::KeyRelease, key->qt, Qt::NoModifier, text, false, 1);
  QApplication::sendEvent(&view, &up);
  return true;
}

}  // namespace ostvar::windows::self_checks
