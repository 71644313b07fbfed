// The phases of the legacy main loop are not reproduced yet: each phase number
// the loop knows ends in the UnportedCallee of the legacy routine that runs it,
// so a world step that reaches them fails cleanly and changes nothing.
#include "frame/frame.hpp"

namespace ov_core::frame {

namespace {
// The legacy routines behind the phases.
constexpr u32 kWinMainMessageLoop = 0x4601D8;  // phase 2: the message loop between frames
constexpr u32 kCalculGame = 0x42C868;          // phases 1 and 3: the game tick
}  // namespace

Result<PhaseResult> phase(memory::MemoriaJogo& /*image*/, u32 phase_number, FrameInput /*input*/) {
  switch (phase_number) {
    case 1:
    case 3:
      return unported("CalculGame", kCalculGame);
    case 2:
      return unported("WinMain", kWinMainMessageLoop);
    default:
      return fail(EngineError::invalid_frame_phase(phase_number));
  }
}

}  // namespace ov_core::frame
