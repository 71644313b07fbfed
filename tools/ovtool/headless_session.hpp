// The live session `ovtool live --menu` drives: the application's session
// on the tool's own thread (it posts nothing; its clock stands still), and
// an input script's events of a frame handed to a session as the game view
// hands the player's mouse and key events.
#pragma once

#include <string>

#include "Ostvar/session/session.hpp"
#include "Ostvar/session/stepped_threads.hpp"
#include "ovtool_support/input_script.hpp"

namespace ovtool {

struct HeadlessSession {
  ostvar::session::SteppedClock clock;
  ostvar::session::SteppedQueue queue{clock};
  ostvar::session::Session live{clock, queue};
};

// Hands the script's events of `frame` to the session, in order; 0, or the
// session's refusal (it stopped with its reason).
int hand_to_session(ostvar::session::Session& session, const InputScript& script, ov_core::u32 frame);

// The SHA-256 of the session's surface as hexadecimal.
std::string surface_hex(const ostvar::session::Session& session);

}  // namespace ovtool
