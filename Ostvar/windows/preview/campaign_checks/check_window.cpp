/*
 * Connects the checks to Qt and the game window. Delayed work runs on Qt timers, command text is
 * parsed and answered with the status as JSON, and key presses, window pictures and the final
 * report with its quit are made here. Key presses and pictures tell success by their result, a
 * command through its reply.
 */
#include "Ostvar/windows/preview/campaign_checks/check_window.hpp"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>

#include <iostream>
#include <utility>

#include "Ostvar/session/commands.hpp"
#include "Ostvar/session/live_snapshot.hpp"
#include "Ostvar/windows/window_picture.hpp"

namespace ostvar::windows::campaign_checks {

void TimerScheduler::after(int milliseconds, std::function<void()> work) {
  if (context_.isNull()) return;
  // The context object ties the timer to itself: pending work is dropped when it is destroyed.
  QTimer::singleShot(milliseconds, context_.data(), std::move(work));
}

void WindowCommands::perform(std::string_view command, std::function<void(const Json& status)> reply) {
  const std::optional<session::Command> parsed = session::parse_command(std::string(command));
  // Text that does not parse, or a window that is gone, ends the call without a reply.
  if (!parsed || window_.isNull()) return;
  window_->perform(*parsed, [reply = std::move(reply)](const session::LiveSnapshot& snapshot) {
    if (reply) reply(session::to_json(snapshot));
  });
}

namespace {

struct KeyFacts {
  int qt_key;
  const char* text;
};

KeyFacts facts_of(Key key) {
  switch (key) {
    case Key::down:
      return {Qt::Key_Down, ""};
    case Key::enter:
      return {Qt::Key_Return, "\r"};
    case Key::escape:
      return {Qt::Key_Escape, "\x1b"};
  }
  return {Qt::Key_Escape, "\x1b"};
}

}  // namespace

bool press(LiveWindow& window, Key key) {
  window.show();
  window.raise();
  window.activateWindow();
  platform::GameView& view = window.view();
  if (view.isHidden() || !view.isEnabled() || view.focusPolicy() == Qt::NoFocus) return false;
  view.setFocus(Qt::OtherFocusReason);
  const KeyFacts facts = facts_of(key);
  const QString text = QString::fromLatin1(facts.text);
  QKeyEvent down(QEvent::KeyPress, facts.qt_key, Qt::NoModifier, text);
  // sendEvent delivers before it returns and takes no ownership, so the events can live on the
  // stack. The true result below means both were sent, not that the game acted on them.
  QCoreApplication::sendEvent(&view, &down);
  QKeyEvent up(QEvent::KeyRelease, facts.qt_key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(&view, &up);
  return true;
}

// write_window_png gives a value that tests true on failure, hence the negation.
bool capture_window(LiveWindow& window, const std::string& path) { return !write_window_png(window, path); }

void write_and_quit(self_checks::Mode mode, const std::string& path, const Json& report,
                    const std::function<void()>& quit) {
  self_checks::write_report(mode, path, report, std::cerr);
  if (quit) {
    quit();
  } else {
    QCoreApplication::quit();
  }
}

}  // namespace ostvar::windows::campaign_checks
