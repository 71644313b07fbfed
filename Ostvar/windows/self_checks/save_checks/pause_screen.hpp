// The legacy pause screen as the pause, save-and-load and menu-trace
// self-checks see it: the picture pixels of the pause screen's save and load
// entries and of the first slot of its lists, the legacy options screen
// awaited, and a click at a picture pixel.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "Ostvar/self_checks/save_rules.hpp"
#include "Ostvar/self_checks/status_reading.hpp"
#include "Ostvar/windows/self_checks/save_checks/save_check_run.hpp"
#include "common/front_end_screens.hpp"

namespace ostvar::windows::save_checks {

using ov_common::FrontEndScreen;
using sc::at_screen;
using sc::play_resumed;
using sc::play_started;
using sc::playing;

struct PicturePoint {
  double x;
  double y;
};
// The pause screen's save entry; its load entry, which is also the first
// slot of either list.
inline constexpr PicturePoint kSaveEntry{400, 321};
inline constexpr PicturePoint kLoadEntry{400, 296};
inline constexpr PicturePoint kFirstSlot{400, 296};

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
