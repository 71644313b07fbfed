// The input step of the human player: the host's declared input is attached
// to the memory image as the player runtime while one frame phase runs, so the
// legacy input routines read its messages, keys and mouse, and the player
// events they log are handed back with the phase's result.
#pragma once

#include <vector>

#include "frame/main_loop.hpp"
#include "state/memory.hpp"
#include "state/player.hpp"
#include "util/result.hpp"

namespace ov_core::player {

struct PhaseResult {
  std::vector<frame::FrameEvent> events;
  frame::FrameInput input;
  std::vector<PlayerEvent> player_events;
};

// Runs phase 2 or 3 with the declared input attached (any other phase is
// InvalidFramePhase). On success the runtime is detached again; on failure it
// stays attached with the events logged up to the failure, for the caller to
// take. The frame phase is reached through `runner`.
Result<PhaseResult> phase(memory::MemoriaJogo& image, u32 phase_number, frame::FrameInput input, DeclaredInput declared,
                          const frame::PhaseRunner& runner);

}  // namespace ov_core::player
