#include "live_input.hpp"

namespace ovtool {

int hand_to_queue(ov_bridge::LiveSession* s, const InputScript& script, ov_core::u32 frame, ov_core::u64* handed) {
  const auto events = script.frames.find(frame);
  if (events == script.frames.end()) return 0;
  using K = ScriptEvent::Kind;
  for (const ScriptEvent& e : events->second) {
    int rc = ov_bridge::kRefused;
    if (e.kind == K::KeyDown || e.kind == K::KeyUp)
      rc = ov_bridge::live_event(s, ov_bridge::kKeyEvent, 0, 0, 0, 0, e.key, e.kind == K::KeyDown ? 1 : 0);
    else if (const auto message = mouse_message_of(e.kind))
      rc = ov_bridge::live_event(s, ov_bridge::kMouseEvent, *message, e.x, e.y, 0, 0, 0);
    if (rc != 0) return rc;
    if (handed != nullptr) ++*handed;
  }
  return 0;
}

}  // namespace ovtool
