// The legacy pause screen as the pause, save-and-load and menu-trace
// self-checks see it: the replies to "live-status" they wait for, the
// screens' modes, the picture pixels of the pause screen's save and load
// entries and of the first slot of its lists, the legacy options screen
// awaited, and a click at a picture pixel.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "Ostvar/windows/preview/save_checks/save_check_run.hpp"
#include "common/front_end_screens.hpp"

namespace ostvar::windows::save_checks {

using ov_common::FrontEndScreen;

struct PicturePoint {
  double x;
  double y;
};
// The pause screen's save entry; its load entry, which is also the first
// slot of either list.
inline constexpr PicturePoint kSaveEntry{400, 321};
inline constexpr PicturePoint kLoadEntry{400, 296};
inline constexpr PicturePoint kFirstSlot{400, 296};

// More than 9 frames have advanced and the game runs.
bool started(const Json& status);
// No legacy screen, the game runs and more than 9 frames have advanced.
bool playing(const Json& status);
// No legacy screen and the game runs, whatever the frames.
bool resumed(const Json& status);
// The legacy screen `mode` is up.
std::function<bool(const Json&)> at_screen(FrontEndScreen screen);

// A left click at a picture pixel; whether it was sent.
bool click(LiveWindow* window, PicturePoint at);

// The legacy options screen awaited open, Escape pressed and released in
// the game view, the screen awaited closed: the check `opened` says whether
// it opened, `escaped` whether the Escape reached the view and the screen
// then closed; `then` follows unless the run finished by then.
void options_then_escape(Run& run, std::string_view opened, std::string_view escaped, std::function<void()> then);

// Whether the legacy options screen's state became `open` within 100 tries
// 0.1 s apart; `then` gets it on the main thread.
void wait_for_options(LiveWindow* window, bool open, std::function<void(bool)> then);

}  // namespace ostvar::windows::save_checks
