/*
 * Creates the run and gives the checks their ways into the game window: work on its live queue,
 * single key events, the options action and slot paths. Live-queue work comes in two halves, a
 * read on the queue and a follow-up posted back to the application's thread. Key events go
 * straight to the view, and can be compared with the keys it then reports as held.
 */
#include "Ostvar/windows/self_checks/save_checks/save_check_run.hpp"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <algorithm>
#include <utility>
#include <vector>

#include "Ostvar/saves/game_saves.hpp"
#include "Ostvar/settings/menu_rules.hpp"
#include "Ostvar/windows/application_shell.hpp"
#include "Ostvar/windows/live_window.hpp"
#include "Ostvar/windows/menu_bar.hpp"
#include "Ostvar/windows/self_checks/player_checks/menu_driving.hpp"
#include "Ostvar/windows/self_checks/synthetic_keys.hpp"

namespace ostvar::windows::save_checks {

namespace window_checks = ostvar::windows::self_checks;

Run* begin_run(sc::Mode mode, ApplicationShell& shell, std::string report, window_checks::FinalCapture capture,
               std::optional<std::string> screenshot) {
  auto setup = window_checks::shell_setup(shell, mode, std::move(report), capture, std::move(screenshot));
  return new Run(std::move(setup), &shell);
}

void on_live_queue(Run& run, std::function<std::function<void()>(LiveWindow& window)> read) {
  LiveWindow* window = run.game_window();
  if (window == nullptr || run.finished()) return;
  // The run may be destroyed before the follow-up's turn comes, so it is reached through a guarded
  // pointer that is tested on the main thread.
  QPointer<Run> self(&run);
  window->on_live_queue([window, self, read = std::move(read)]() mutable {
    std::function<void()> then = read(*window);
    QMetaObject::invokeMethod(
        qApp,
        [self, then = std::move(then)] {
          // Everything is tested again here, since the run may have finished or lost its window in
          // the meantime; an empty follow-up is allowed and does nothing.
          if (self && !self->finished() && self->game_window() != nullptr && then) then();
        },
        Qt::QueuedConnection);
  });
}

bool send_key_states(LiveWindow* window, KeyCode code, std::initializer_list<bool> states, std::optional<int> held) {
  const auto key = window_checks::synthetic_key(static_cast<std::uint16_t>(code));
  if (window == nullptr || !key) return false;
  window->raise();
  window->activateWindow();
  window->view().setFocus(Qt::OtherFocusReason);
  const QString text = QString::fromLatin1(key->text);
  for (const bool down : states) {
    // Tested before each event, because handling the previous one may have moved the focus. A
    // false answer can therefore come after part of the sequence was sent.
    if (!window->isActiveWindow() || window->focusWidget() != &window->view()) return false;
    QKeyEvent event(down ? QEvent::KeyPress : QEvent::KeyRelease, key->qt, Qt::NoModifier, text);
    QApplication::sendEvent(&window->view(), &event);
    if (!held) continue;
    const std::vector<int> keys = window->view().input().held_keys();
    // The key's presence among the held keys must equal `down`. With 27 held, a key-down gives
    // true against true and goes on, while a key-up gives true against false and fails.
    if ((std::find(keys.begin(), keys.end(), *held) != keys.end()) != down) return false;
  }
  return true;
}

bool show_options(ApplicationShell& shell) {
  const QAction* item = shell.menus().item(settings::MenuAction::show_options);
  return item != nullptr && shell.live() != nullptr && player_checks::choose(shell.menus(), item->text()) != nullptr;
}

std::string save_path(LiveWindow* window, const std::string& stem) {
  if (window == nullptr || window->game().saves() == nullptr) return {};
  return window->game().saves()->path_of(stem);
}

}  // namespace ostvar::windows::save_checks
