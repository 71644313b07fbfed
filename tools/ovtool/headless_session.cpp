/*
 * Turns a frame's scripted inputs into session events, delivered one at a time through a callback,
 * and gives the session's surface digest as text.
 */
#include "headless_session.hpp"

#include "Ostvar/input/view_input.hpp"
#include "common/sha256.hpp"
#include "ovtool_support/live_input.hpp"

namespace ovtool {

int hand_to_session(ostvar::session::Session& session, const InputScript& script, ov_core::u32 frame) {
  using Event = ostvar::input::LiveInputEvent;
  return hand_to_queue(script, frame, [&session](const QueuedInput& in) {
    // Built as a key event first; a mouse input replaces it whole, so no key fields linger.
    Event event = Event::key(static_cast<int>(in.key), in.down);
    if (in.mouse) {
      event = Event();
      event.kind = Event::Kind::mouse;
      event.msg = static_cast<int>(in.message);
      event.x = static_cast<int>(in.x);
      event.y = static_cast<int>(in.y);
    }
    const ostvar::session::Answer<> taken = session.deliver(event);
    // The queue expects a number: 0 for taken, otherwise the refusal's code.
    return taken ? 0 : taken.error().code;
  });
}

std::string surface_hex(const ostvar::session::Session& session) {
  const auto digest = session.surface_digest();
  // Without a digest the result is "-", which no hexadecimal digest can equal.
  return digest ? ov_common::sha256::hex(*digest) : std::string("-");
}

}  // namespace ovtool
