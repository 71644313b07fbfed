// What the live game says of its play: the status line under the picture,
// and the snapshot's fields that the session and its status give (the
// stage, its phases, the proofs, the stop). The live game adds to the
// snapshot what its own loop and parts count.
#pragma once

#include <string>

#include "Ostvar/session/live_snapshot.hpp"
#include "Ostvar/session/session.hpp"

namespace ostvar::game {

// The game's pace in words: the speed setting's label with its frames a
// second, the rate alone when no setting has it, "sem limite" for none.
std::string speed_text(double game_fps);

// The status line: the mode, the pace, the frame, whether the game runs, and
// what input, sound (`sound`: the effects' availability) and text it has.
std::string status_label(const session::Session& session, const session::Status& st, double game_fps,
                         const std::string& sound);

// Writes into `s` what the session and its status `st` say of the play.
void describe_play(const session::Session& session, const session::Status& st, session::LiveSnapshot& s);

}  // namespace ostvar::game
