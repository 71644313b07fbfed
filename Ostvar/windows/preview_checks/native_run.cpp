/*
 * Small helpers for the native preview checks: a clock, the way out, the keys common to their
 * reports, and the reading back of the window's picture.
 */
#include "Ostvar/windows/preview_checks/native_run.hpp"

#include <QTimer>

#include <chrono>
#include <utility>

#include "Ostvar/self_checks/report.hpp"
#include "Ostvar/windows/application_shell.hpp"
#include "Ostvar/windows/live_window.hpp"

namespace ostvar::windows::preview_checks {

double now_seconds(const NativePlace& place) {
  // A clock given by the place wins. The steady clock otherwise used does not jump with the system
  // time, but its zero is arbitrary, so only differences between two readings mean anything.
  if (place.now) return place.now();
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void quit(const NativePlace& place) {
  if (place.shell != nullptr) {
    place.shell->quit();
  }
}

void set_run_keys(Json& report, ostvar::self_checks::Mode mode, const NativePlace& place, const LiveWindow* window) {
  ostvar::self_checks::set_commit(mode, report, place.commit);
  // A missing window is reported as not visible instead of leaving the key out.
  report["native_window_visible"] = window != nullptr && window->isVisible();
}

// Both outcomes go through `marked`, so a missing window also counts as an unwritten picture, and
// `done` gets an error object in place of a capture result.
void read_back(LiveWindow* window, const std::string& path, std::function<void(const Json& result)> done) {
  // A picture that is not written fails the program's end.
  auto marked = [done = std::move(done)](const Json& result) {
    if (!ostvar::self_checks::readback_succeeded(result)) ostvar::self_checks::note_unwritten_output();
    done(result);
  };
  if (window == nullptr) {
    // Later, like the window's own answer.
    QTimer::singleShot(0, [marked = std::move(marked)] { marked(Json{{"error", "NativePixelsUnavailable"}}); });
    return;
  }
  window->capture(path, std::move(marked));
}

}  // namespace ostvar::windows::preview_checks
