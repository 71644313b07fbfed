/*
 * Hands a frame's scripted events to a live session in script order, stopping at the first refusal
 * and returning its code.
 */
#include "live_input.hpp"

namespace ovtool {

namespace {

// The window message of a mouse event.
ov_core::u32 mouse_message(ScriptEvent::Kind kind) {
  using K = ScriptEvent::Kind;
  switch (kind) {
    case K::Move:
      return 0x200;
    case K::LeftDown:
      return 0x201;
    case K::LeftUp:
      return 0x202;
    case K::LeftDouble:
      return 0x203;
    case K::RightDown:
      return 0x204;
    // Catches every kind not named above, keys included, so callers must sort out key events
    // first, as hand_to_queue does.
    default:
      return 0x205;
  }
}

}  // namespace

int hand_to_queue(ov_bridge::LiveSession* s, const InputScript& script, ov_core::u32 frame, ov_core::u64* handed) {
  const auto events = script.frames.find(frame);
  // A frame without events counts as success.
  if (events == script.frames.end()) return 0;
  using K = ScriptEvent::Kind;
  for (const ScriptEvent& e : events->second) {
    const bool key = e.kind == K::KeyDown || e.kind == K::KeyUp;
    const int rc = key ? ov_bridge::live_event(s, ov_bridge::kKeyEvent, 0, 0, 0, 0, e.key, e.kind == K::KeyDown ? 1 : 0)
                       : ov_bridge::live_event(s, ov_bridge::kMouseEvent, mouse_message(e.kind), e.x, e.y, 0, 0, 0);
    if (rc != 0) return rc;
    // Counts accepted events only, adding to the caller's total without resetting it.
    if (handed != nullptr) ++*handed;
  }
  return 0;
}

}  // namespace ovtool
