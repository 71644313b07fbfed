/*
 * Looks up one frame's script events and passes them one by one to the caller's `send` as key or
 * mouse records, stopping at the first that is refused.
 */
#include "live_input.hpp"

#include "bridge/live_session.hpp"

namespace ovtool {

int hand_to_queue(const InputScript& script, ov_core::u32 frame, const std::function<int(const QueuedInput&)>& send,
                  ov_core::u64* handed) {
  const auto events = script.frames.find(frame);
  if (events == script.frames.end()) return 0;
  using K = ScriptEvent::Kind;
  for (const ScriptEvent& e : events->second) {
    QueuedInput input;
    if (e.kind == K::KeyDown || e.kind == K::KeyUp) {
      input.key = e.key;
      input.down = e.kind == K::KeyDown;
    } else if (const auto message = mouse_message_of(e.kind)) {
      input.mouse = true;
      input.message = *message;
      input.x = e.x;
      input.y = e.y;
    } else {
      return ov_bridge::kRefused;  // a kind with no window message
    }
    if (const int rc = send(input); rc != 0) return rc;
    // The count is added to, not reset, and only after `send` accepts, so a refused event is left
    // out.
    if (handed != nullptr) ++*handed;
  }
  return 0;
}

}  // namespace ovtool
