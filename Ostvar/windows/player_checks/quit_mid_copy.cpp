/*
 * Polls an import window until its progress bar reaches a given share, then clicks its quit
 * button. quit_import_mid_copy makes the first test; each test books the next with a single-shot
 * timer and passes on whether the window has been busy yet.
 */
#include "Ostvar/windows/player_checks/quit_mid_copy.hpp"

#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "Ostvar/self_checks/command_line.hpp"
#include "Ostvar/windows/import_window.hpp"

namespace ostvar::windows::player_checks {

namespace {

constexpr int kIntervalMs = 50;

void check(const QPointer<ImportWindow>& window, double fraction, bool seen_busy) {
  if (window.isNull()) return;
  QProgressBar* progress = window->progress_bar();
  // A bar from 0 to 200 standing at 50 gives 0.25; an empty range counts as 0 instead of dividing
  // by zero.
  const double done = progress->maximum() > progress->minimum()
                          ? static_cast<double>(progress->value() - progress->minimum()) /
                                static_cast<double>(progress->maximum() - progress->minimum())
                          : 0.0;
  if (window->busy() && fraction <= done) {
    window->quit_button()->click();
    return;
  }
  // An import that ended (or failed) before the fraction leaves nothing to wait for.
  if (seen_busy && !window->busy()) return;
  // Idle before any busy test means the import has not begun, so polling goes on.
  const bool busy = seen_busy || window->busy();
  QTimer::singleShot(kIntervalMs, window.data(), [window, fraction, busy] { check(window, fraction, busy); });
}

}  // namespace

std::optional<double> quit_fraction(const std::string& text) {
  const auto value = ostvar::self_checks::plain_decimal(text);
  if (!value || *value < 0 || *value > 1) return std::nullopt;
  return value;
}

void quit_import_mid_copy(ImportWindow& window, double fraction) {
  check(QPointer<ImportWindow>(&window), fraction, false);
}

}  // namespace ostvar::windows::player_checks
