#include "input/input_step.hpp"
#include "state/memory_map.hpp"

#include <utility>

namespace ov_core::player {

Result<PhaseResult> phase(memory::MemoriaJogo& image, u32 phase_number, frame::FrameInput input, DeclaredInput declared,
                          const frame::PhaseRunner& runner) {
  // Only the phases that carry host input.
  if (phase_number != 2 && phase_number != 3) return fail(EngineError::invalid_frame_phase(phase_number));

  // The frame number stamped on the events: phase 2's message loop raises
  // the frame counter at its end.
  OV_ASSIGN(const u32 counter, image.u32(memory_map::kFrameCounter));
  const u32 frame_number = phase_number == 2 ? counter + 1 : counter;

  // The cursor: the declared position, or the one the game holds.
  u32 x = declared.x;
  u32 y = declared.y;
  if (!declared.mouse_valid) {
    OV_ASSIGN(const u16 mx, image.u16(memory_map::kMouseX));
    OV_ASSIGN(const u16 my, image.u16(memory_map::kMouseY));
    x = mx;
    y = my;
  }
  input.words[0] = x;
  input.words[1] = y;

  // Attach the runtime, replacing any left over.
  Runtime runtime;
  runtime.input = std::move(declared);
  runtime.phase = phase_number;
  runtime.frame = frame_number;
  image.attach_runtime(std::move(runtime));

  // The frame phase; on failure the runtime stays attached.
  OV_ASSIGN(frame::PhaseResult ran, runner.run(image, phase_number, input));

  // Take the runtime back with its events.
  std::optional<Runtime> back = image.take_runtime();
  PhaseResult result;
  result.events = std::move(ran.events);
  result.input = ran.input;
  if (back) result.player_events = std::move(back->events);
  return result;
}

}  // namespace ov_core::player
