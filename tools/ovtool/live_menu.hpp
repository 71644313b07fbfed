// The frames of a live session started at the legacy main menu, as the game
// window runs them: while a front-end screen is open, each frame hands it
// the script's events of that frame as one input, serves the request it
// raises (a screen shown, a new game, a stage started, the next briefing,
// the paused game resumed) and draws it; in play, the events are queued and
// the session advances, and the pause menu or the stage result the world
// then wants is opened over play.
#pragma once

#include <optional>

#include "bridge/live_session.hpp"
#include "input_script.hpp"

namespace ovtool {

// Runs frames 1 to `frames`, printing per frame the screen shown (or the
// frame counter in play) and the surface's digest, each request a screen
// raises and each stage's outcome. 0, or 1 with the reason on stderr when
// the bridge refuses or a request is the application's.
int run_menu_frames(ov_bridge::LiveSession* session, const std::optional<InputScript>& script, ov_core::u32 frames);

}  // namespace ovtool
