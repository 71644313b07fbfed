/*
 * Tests status replies for the states the pause runs wait on, and sends clicks or options waits to
 * the game window. The tests read nothing but the reply they are given, so they can serve as poll
 * conditions.
 */
#include "Ostvar/windows/preview/save_checks/pause_screen.hpp"

#include <optional>
#include <utility>

#include "Ostvar/self_checks/status_reading.hpp"
#include "Ostvar/windows/live_window.hpp"

namespace ostvar::windows::save_checks {

namespace {
// Compared with a strict greater-than: 9 frames fail and 10 pass.
constexpr std::uint64_t kFramesAbove = 9;
constexpr int kOptionsTries = 100;
}  // namespace

bool started(const Json& status) {
  return self_checks::frames(status) > kFramesAbove && self_checks::bool_at(status, "native_running") == true;
}

bool resumed(const Json& status) {
  return self_checks::no_legacy_screen(status) && self_checks::bool_at(status, "native_running") == true;
}

bool playing(const Json& status) { return resumed(status) && self_checks::frames(status) > kFramesAbove; }

std::function<bool(const Json&)> at_screen(std::uint32_t mode) {
  return [mode](const Json& status) { return self_checks::shell_mode(status) == std::optional<std::uint32_t>(mode); };
}

bool click(ModeWindow& window, PicturePoint at) {
  LiveWindow* w = window.live();
  return w != nullptr && w->benchmark_click(at.x, at.y, false, 1);
}

void wait_for_options(ModeWindow& window, bool open, std::function<void(bool)> then) {
  LiveWindow* w = window.live();
  front_end::FrontEndHost* host = w != nullptr ? w->game().front_end() : nullptr;
  // Without a window or front end, then is called at once, before this function returns, so
  // callers must be ready for that.
  if (host == nullptr) {
    then(false);
    return;
  }
  host->wait_options(open, kOptionsTries, std::move(then));
}

}  // namespace ostvar::windows::save_checks
