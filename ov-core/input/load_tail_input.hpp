// The first frame of a stage loaded for in-place play: phase 1 runs with the
// keys the player holds at the start attached as the player runtime (the
// load-tail input), so the start phase's key reads see them. Also the menu
// flip-effect step that the front end's menus and the game display share.
#pragma once

#include <vector>

#include "frame/main_loop.hpp"
#include "state/memory.hpp"
#include "state/player.hpp"
#include "util/result.hpp"

namespace ov_core::load_tail_input {

// What one attempt of the start phase gives: the phase's result or its error,
// and the player events the runtime logged (up to the failure when it failed;
// none when the attempt was refused before the phase ran).
struct Attempt {
  Result<frame::PhaseResult> phase;
  std::vector<player::PlayerEvent> player_events;
};

// Runs phase 1 on `image` with `runtime` attached (with no events, phase 1)
// and detaches it again. A runtime with a mouse position or input messages, or
// an image that already carries a runtime, is InvalidFramePhase (1).
Attempt attempt(memory::MemoriaJogo& image, frame::FrameInput input, player::Runtime runtime,
                const frame::PhaseRunner& runner);

// One menu flip-effect step: while the counter is not 0, consumes one
// permutation entry and, on an even frame, lowers the counter by one.
Status menu_flip_effects_v1(memory::MemoriaJogo& image);

}  // namespace ov_core::load_tail_input
