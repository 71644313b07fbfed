/*
 * Waits for the options screen through the front end's driver, and chains two such waits around
 * one Escape press. Each step runs in the callback of the one before it, so Escape goes out when
 * the first wait has ended, whether or not the screen opened.
 */
#include "Ostvar/windows/self_checks/save_checks/pause_screen.hpp"

#include <optional>
#include <string>
#include <utility>

#include "Ostvar/windows/live_window.hpp"
#include "common/front_end_screens.hpp"

namespace ostvar::windows::save_checks {

namespace {
constexpr int kOptionsTries = 100;
}  // namespace

bool click(LiveWindow* window, PicturePoint at) {
  return window != nullptr && window->benchmark_click(at.x, at.y, false, 1);
}

void wait_for_options(LiveWindow* window, bool open, std::function<void(bool)> then) {
  front_end::FrontEndDriver* host = window != nullptr ? window->game().front_end() : nullptr;
  if (host == nullptr) {
    // Without a window or front end the answer is false and comes at once, inside this call, even
    // when the closed screen was awaited.
    then(false);
    return;
  }
  host->wait_options(open, kOptionsTries, std::move(then));
}

void options_then_escape(Run& run, std::string_view opened, std::string_view escaped, std::function<void()> then) {
  wait_for_options(
      run.game_window(), true,
      [&run, opened = std::string(opened), escaped = std::string(escaped), then = std::move(then)](bool open) {
        if (run.finished()) return;
        run.check(opened, open);
        const bool sent = escape(run.game_window(), {true, false});
        wait_for_options(run.game_window(), false, [&run, escaped, then, sent](bool closed) {
          if (run.finished()) return;
          run.check(escaped, sent && closed);
          then();
        });
      });
}

}  // namespace ostvar::windows::save_checks
