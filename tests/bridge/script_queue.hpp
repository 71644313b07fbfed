// An input script's events of one frame handed straight to a bridge session's
// input queue, for the tests that drive the bridge by hand.
#pragma once

#include "bridge/live_session.hpp"
#include "ovtool_support/live_input.hpp"

namespace script_queue {

inline int hand_to_queue(ov_bridge::LiveSession* session, const ovtool::InputScript& script, ov_core::u32 frame,
                         ov_core::u64* handed = nullptr) {
  return ovtool::hand_to_queue(
      script, frame,
      [session](const ovtool::QueuedInput& in) {
        return ov_bridge::live_event(session, in.mouse ? ov_bridge::kMouseEvent : ov_bridge::kKeyEvent, in.message,
                                     in.x, in.y, 0, in.key, in.down ? 1 : 0);
      },
      handed);
}

}  // namespace script_queue
