// The one door input takes into the game in play. The live game implements
// it, and everything that gives the game input goes through it: the
// player's game view (its mouse, its page keys and the legacy keys the
// shortcuts press), the modern assistance's synthetic input, the
// self-checks' events and the frame loop's own Escape. Behind the door the
// session alone decides where an event goes (Session::accepts): to the
// game, to an open legacy screen, or nowhere.
#pragma once

#include <cstdint>
#include <optional>

#include "Ostvar/input/view_input.hpp"

namespace ostvar::input {

class GameInput {
 public:
  virtual ~GameInput() = default;
  // Main thread: one event of the player's, taken on the live queue by the
  // game or the open legacy screen, or dropped there.
  virtual void input_event(const LiveInputEvent& event) = 0;
  // Main thread: the player's held input was let go (the view lost its
  // focus, or it was cancelled).
  virtual void input_cancelled() {}
  // Live queue: an event the program gives; the frame it is due at, or none
  // when the game does not take it now (the program's input goes in only
  // while the paced play runs, never to a legacy screen).
  virtual std::optional<std::uint64_t> program_input(const LiveInputEvent& event) {
    (void)event;
    return std::nullopt;
  }
};

}  // namespace ostvar::input
