// The frames of a live session at the legacy main menu, as the game window
// runs them: each frame hands the script's mouse events of that frame to the
// open front-end screen and draws it; the screens' requests are printed.
#pragma once

#include <optional>

#include "bridge/live_session.hpp"
#include "input_script.hpp"

namespace ovtool {

// Runs frames 1 to `frames` of the open screen, printing per frame the
// screen shown and the surface's digest, and each request a screen raises.
// 0, or 1 with the reason on stderr when the bridge refuses or a request is
// one the bridge does not serve yet.
int run_menu_frames(ov_bridge::LiveSession* session, const std::optional<InputScript>& script, ov_core::u32 frames);

}  // namespace ovtool
