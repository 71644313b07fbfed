// The stretch of the legacy main loop between two frames while the host's
// input is attached: AffGame, the order marker, the button edges, every queued
// window message through the window procedure, the frame counters and the
// cursor. Each legacy call is recorded as frame events and, when the image
// records everything, as player events.
#pragma once

#include "frame/main_loop.hpp"
#include "state/memory.hpp"
#include "util/result.hpp"

namespace ov_core::between_frames {

// Phase 2 with a player runtime attached (the frame phase calls it only then).
// The loop never waits for a message and never quits: those legacy paths are
// refused.
Result<frame::PhaseResult> between(memory::MemoriaJogo& image, frame::FrameInput input);

}  // namespace ov_core::between_frames
