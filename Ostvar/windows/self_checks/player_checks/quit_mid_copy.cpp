/*
 * Polls an import window until its progress bar reaches the fraction, then presses its quit
 * button. Each poll books the next with a single-shot timer, and the failure handler is connected
 * before the first poll.
 */
#include "Ostvar/windows/self_checks/player_checks/quit_mid_copy.hpp"

#include <QCoreApplication>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

#include "Ostvar/windows/import_window.hpp"
#include "common/shown_text.hpp"

namespace ostvar::windows::player_checks {

namespace {

constexpr int kIntervalMs = 50;
constexpr int kImportFailedStatus = 1;

void check(const QPointer<ImportWindow>& window, double fraction, bool seen_busy) {
  if (window.isNull()) return;
  QProgressBar* progress = window->progress_bar();
  // Share of the bar's range: 50 in a range of 0 to 200 gives 0.25. An empty range counts as 0,
  // which avoids a division by zero.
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
  // Stays true once busy was seen, so polls continue while the import has not begun and stop when
  // it has ended.
  const bool busy = seen_busy || window->busy();
  QTimer::singleShot(kIntervalMs, window.data(), [window, fraction, busy] { check(window, fraction, busy); });
}

}  // namespace

void quit_import_mid_copy(ImportWindow& window, double fraction) {
  QObject::connect(&window, &ImportWindow::import_failed, &window, [](const QString& description) {
    std::fprintf(stderr, "ostvar: %s\n", ov_common::shown_text::masked(description.toStdString()).c_str());
    QCoreApplication::exit(kImportFailedStatus);
  });
  check(QPointer<ImportWindow>(&window), fraction, false);
}

}  // namespace ostvar::windows::player_checks
