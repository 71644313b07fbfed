// The engine's own routines for the main loop: the routine table the frame's
// phases run the legacy routines through, and the phase runner a world step
// uses unless a caller hands it one of its own.
#pragma once

#include "frame/main_loop.hpp"
#include "frame/tick_routines.hpp"
#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::tick_routines {

// The engine's routines: calls by name go to frame::call, the other
// operations to the input, display and front-end modules that run them.
const frame::Routines& legacy_routines();

// The frame phase on the engine's routines.
class LegacyPhase final : public frame::PhaseRunner {
 public:
  Result<frame::PhaseResult> run(memory::MemoriaJogo& image, u32 phase_number, frame::FrameInput input) const override {
    return frame::phase(image, phase_number, input, legacy_routines());
  }
};

inline const frame::PhaseRunner& legacy_phase() {
  static const LegacyPhase runner;
  return runner;
}

}  // namespace ov_core::tick_routines
