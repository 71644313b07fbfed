/*
 * Gives a self-check run its hold on the game window: delayed work, commands, reads on the live
 * queue, synthetic keys, menu access, pictures and the final report. The window is looked up
 * through a guarded pointer, so once it is gone the calls return false, null or empty, or drop
 * their callbacks. Work for the session goes to the live queue and its answer is posted back to
 * the main thread. Keys need the game view to have focus, so focus_game comes before send_key.
 */
#include "Ostvar/windows/preview/save_checks/mode_window.hpp"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <array>
#include <iostream>
#include <utility>
#include <vector>

#include "Ostvar/session/commands.hpp"
#include "Ostvar/session/live_snapshot.hpp"
#include "Ostvar/settings/menu_rules.hpp"
#include "Ostvar/windows/application_shell.hpp"
#include "Ostvar/windows/live_window.hpp"
#include "Ostvar/windows/menu_bar.hpp"
#include "Ostvar/windows/save_menus.hpp"
#include "Ostvar/windows/window_picture.hpp"

namespace ostvar::windows::save_checks {

namespace {

struct KeyOfCode {
  int code;
  int qt_key;
};
constexpr std::array<KeyOfCode, 6> kKeys = {{
    {kReturnKeyCode, Qt::Key_Return},
    {kEscapeKeyCode, Qt::Key_Escape},
    {123, Qt::Key_Left},
    {124, Qt::Key_Right},
    {kDownArrowKeyCode, Qt::Key_Down},
    {126, Qt::Key_Up},
}};

// The text a key event carries besides its key: a carriage return for Return, the escape character
// for Escape, none for the arrows.
QString key_text(int qt_key) {
  if (qt_key == Qt::Key_Return) return QStringLiteral("\r");
  if (qt_key == Qt::Key_Escape) return QString(QChar(0x1B));
  return {};
}

}  // namespace

std::optional<int> qt_key_of(int key_code) {
  for (const KeyOfCode& k : kKeys) {
    if (k.code == key_code) return k.qt_key;
  }
  return std::nullopt;
}

// The shell becomes the QObject parent and so deletes this run. The game window is taken once,
// here; one the shell opens later is not picked up.
ModeWindow::ModeWindow(self_checks::Mode mode, ApplicationShell& shell, std::string report)
    : QObject(&shell), mode_(mode), shell_(shell), report_(std::move(report)), live_(shell.live()) {}

ModeWindow::~ModeWindow() = default;

LiveWindow* ModeWindow::live() const { return live_.data(); }

SaveMenus& ModeWindow::save_menus() { return shell_.save_menus(); }

// With this object as the timer's context, Qt drops the call when the run is destroyed first.
// Negative delays become 0.
void ModeWindow::after(int milliseconds, std::function<void()> work) {
  QTimer::singleShot(std::max(0, milliseconds), this, std::move(work));
}

void ModeWindow::perform(std::string_view command, std::function<void(const Json& status)> reply) {
  LiveWindow* w = live();
  const auto parsed = session::parse_command(command);
  // An unknown command ends here too, without a reply, so a caller cannot count on being called
  // back.
  if (w == nullptr || !parsed) return;
  QPointer<ModeWindow> self(this);
  w->perform(*parsed, [self, reply = std::move(reply)](const session::LiveSnapshot& snapshot) {
    if (self && reply) reply(session::to_json(snapshot));
  });
}

void ModeWindow::on_live_queue(std::function<Json(LiveWindow& window)> read,
                               std::function<void(const Json& answer)> then) {
  LiveWindow* w = live();
  if (w == nullptr) return;
  QPointer<ModeWindow> self(this);
  w->on_live_queue([w, self, read = std::move(read), then = std::move(then)]() mutable {
    Json answer = read(*w);
    // Posted through the application object because this code runs on the live queue; the run and
    // its window are then tested on the main thread, where they belong.
    QMetaObject::invokeMethod(
        qApp,
        [self, then = std::move(then), answer = std::move(answer)] {
          if (self && self->live() != nullptr && then) then(answer);
        },
        Qt::QueuedConnection);
  });
}

bool ModeWindow::focus_game() {
  LiveWindow* w = live();
  if (w == nullptr) return false;
  w->raise();
  w->activateWindow();
  w->view().setFocus(Qt::OtherFocusReason);
  // Checked at once, although the system may grant activation later, so a first call can give
  // false and a later one true.
  return w->isActiveWindow() && w->focusWidget() == &w->view();
}

bool ModeWindow::send_key(int key_code, bool down) {
  LiveWindow* w = live();
  const auto key = qt_key_of(key_code);
  if (w == nullptr || !key) return false;
  // Refusing here is what lets a true result mean that the view had the keys when the event was
  // sent.
  if (!w->isActiveWindow() || w->focusWidget() != &w->view()) return false;
  QKeyEvent event(down ? QEvent::KeyPress : QEvent::KeyRelease, *key, Qt::NoModifier, key_text(*key));
  // sendEvent delivers before it returns, so the event may live on the stack and escape can read
  // the held keys straight afterwards.
  QApplication::sendEvent(&w->view(), &event);
  return true;
}

// For {true, false} the press must leave key 27 held and the release must clear it. The first
// mismatch ends the sequence, so a failed press sends no release.
bool ModeWindow::escape(std::initializer_list<bool> states) {
  if (!focus_game()) return false;
  LiveWindow* w = live();
  for (const bool down : states) {
    if (w == nullptr || !send_key(kEscapeKeyCode, down)) return false;
    const std::vector<int> held = w->view().input().held_keys();
    const bool holds = std::find(held.begin(), held.end(), kEscapeVirtualKey) != held.end();
    if (holds != down) return false;
  }
  return true;
}

bool ModeWindow::capture_window(const std::string& path) {
  LiveWindow* w = live();
  // The writer returns an error when it fails, so an empty result means the picture was written.
  return w != nullptr && !write_window_png(*w, path).has_value();
}

QMenu* ModeWindow::game_menu() const {
  LiveWindow* w = live();
  if (w == nullptr) return nullptr;
  for (QAction* top : w->menuBar()->actions()) {
    if (top->menu() != nullptr && top->menu()->title() == QStringLiteral("Jogo")) return top->menu();
  }
  return nullptr;
}

QAction* ModeWindow::item_titled(const QMenu* menu, std::string_view title) {
  if (menu == nullptr) return nullptr;
  // Built with an explicit length, since a string_view need not end in a null character.
  const QString wanted = QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
  for (QAction* item : menu->actions()) {
    if (item->text() == wanted) return item;
  }
  return nullptr;
}

bool ModeWindow::show_options() {
  QAction* item = shell_.menus().item(settings::MenuAction::show_options);
  if (item == nullptr || live() == nullptr) return false;
  // Brings the enabled state up to date before it is tested; triggering a disabled action would do
  // nothing.
  shell_.menus().validate();
  if (!item->isEnabled()) return false;
  item->trigger();
  return true;
}

std::string ModeWindow::save_path(const std::string& stem) const {
  LiveWindow* w = live();
  if (w == nullptr || w->game().saves() == nullptr) return {};
  return w->game().saves()->path_of(stem);
}

std::string ModeWindow::commit() const { return shell_.place().source_commit; }

bool ModeWindow::window_visible() const {
  LiveWindow* w = live();
  return w != nullptr && w->isVisible();
}

void ModeWindow::write_and_quit(const Json& report) {
  self_checks::write_report(mode_, report_, report, std::cerr);
  // Comes after the report is written, and is skipped when the shell has no quit handler set.
  if (shell_.quit) shell_.quit();
}

}  // namespace ostvar::windows::save_checks
