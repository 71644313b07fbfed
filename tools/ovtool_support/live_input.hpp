// An input script's events handed to a live session's input queue, as the
// game view hands over the player's mouse and key events.
#pragma once

#include "bridge/live_session.hpp"
#include "input_script.hpp"

namespace ovtool {

// Hands the script's events of `frame` to the session, in order; 0, or the
// bridge's refusal (the session stopped with its reason), or `kRefused` for
// an event of a kind with no window message. `handed` counts
// the events handed over.
int hand_to_queue(ov_bridge::LiveSession* session, const InputScript& script, ov_core::u32 frame,
                  ov_core::u64* handed = nullptr);

}  // namespace ovtool
