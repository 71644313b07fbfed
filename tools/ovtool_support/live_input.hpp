// An input script's events handed to a live session's input queue, as the
// game view hands over the player's mouse and key events: each event of a
// frame as one queued input in window-message terms, given to `send`, which
// hands it to the session (ovtool through the application's session, the
// bridge's tests straight to the bridge).
#pragma once

#include <functional>

#include "input_script.hpp"

namespace ovtool {

// One event as the session's input queue takes it: a mouse event (its
// window message and position) or a key (its virtual key, pressed or let go).
struct QueuedInput {
  bool mouse = false;
  ov_core::u32 message = 0;
  ov_core::u32 x = 0;
  ov_core::u32 y = 0;
  ov_core::u32 key = 0;
  bool down = false;
};

// Hands the script's events of `frame` to `send`, in order; 0, or the first
// refusal `send` returns (the session stopped with its reason), or the
// bridge's `kRefused` for an event of a kind with no window message.
// `handed` counts the events handed over.
int hand_to_queue(const InputScript& script, ov_core::u32 frame, const std::function<int(const QueuedInput&)>& send,
                  ov_core::u64* handed = nullptr);

}  // namespace ovtool
