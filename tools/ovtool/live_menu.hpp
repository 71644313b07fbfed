// The frames of a live session started at the legacy main menu (or in play
// of a stage, with the screens the world asks for opened over it), as the
// game window runs them: while a front-end screen is open, each frame hands it
// the script's events of that frame as one input, serves the request it
// raises (a screen shown with the save folder's slots, a new game, a stage
// started, the next briefing, the paused game resumed, a slot saved or
// loaded, the network game refused, quitting) and draws it (the credits
// screen plays its movie, a frame taking 33 ms); in play, the
// events are queued and the session advances, and the pause menu or the
// stage result the world then wants is opened over play.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "Ostvar/session/session.hpp"
#include "ovtool_support/input_script.hpp"
#include "ovtool_support/random_input.hpp"

namespace ovtool {

// What the run does besides the session's own work.
struct MenuPort {
  // The save folder: its "posicao-N.ovs" files fill the legacy save and load
  // lists, and a slot chosen in them is saved or loaded there.
  std::string saves;
  // Where the picture of each new screen (and of play after a screen) goes
  // as an 800 x 600 PNG; "" for none.
  std::string pictures;
  // A new session at the main menu, as the window makes one after a refused
  // menu item or a slot that cannot be loaded; null with the reason.
  std::function<ostvar::session::SessionHandle(std::string& error)> reopen;
  // With a file, the game in play is saved there after this frame.
  ov_core::u32 save_at = 0;
  std::string save_file;
  // With a file, the saved game is loaded before the first frame.
  std::string load_file;
  // The data folder, whose credits movie the credits screen plays.
  std::string data_folder;
  // With a player, each frame's events are its seeded random input instead
  // of a script's, printed before the frame.
  RandomInput* random = nullptr;
};

// Runs frames 1 to `frames` (fewer when the front end asks to quit),
// printing per frame the screen shown (or the frame counter in play) and
// the surface's digest, each request a screen raises, each stage's outcome,
// each slot saved or loaded and each picture written. 0, or 1 with the
// reason on stderr when the bridge refuses.
int run_menu_frames(ostvar::session::Session& session, const std::optional<InputScript>& script, ov_core::u32 frames,
                    const MenuPort& host);

}  // namespace ovtool
