#include "input/load_tail_input.hpp"

#include <optional>
#include <utility>

#include "state/memory_map.hpp"
#include "util/fatal.hpp"

namespace ov_core {

namespace load_tail_input {

namespace {
constexpr u32 kStartPhase = 1;
}  // namespace

Attempt attempt(memory::MemoriaJogo& image, frame::FrameInput input, player::Runtime runtime,
                const frame::PhaseRunner& runner) {
  // Only keys and flags; never over another runtime.
  if (runtime.input.mouse_valid || !runtime.input.messages.empty() || image.runtime()) {
    return Attempt{fail(EngineError::invalid_frame_phase(kStartPhase)), {}};
  }
  // The runtime of the start phase; the phase itself starts the frame
  // counters at 0.
  runtime.events.clear();
  runtime.phase = kStartPhase;
  runtime.frame = 0;
  image.attach_runtime(std::move(runtime));
  Result<frame::PhaseResult> ran = runner.run(image, kStartPhase, input);
  // The runtime comes back with the events it logged, also after a failure.
  std::optional<player::Runtime> back = image.take_runtime();
  if (!back) fatal("local load-tail Runtime");
  return Attempt{std::move(ran), std::move(back->events)};
}

Status menu_flip_effects_v1(memory::MemoriaJogo& image) {
  // Nothing to do once the counter is 0.
  OV_ASSIGN(const u8 counter, image.u8(memory_map::kFlipCounter));
  if (counter == 0) return {};
  // One permutation entry is consumed; its value is not used.
  OV_ASSIGN(const u8 index, image.u8(memory_map::kPermutationIndex));
  OV_TRY(image.u8(memory_map::kPermutation + index));
  OV_TRY(image.set_u8(memory_map::kPermutationIndex, static_cast<u8>(index + 1)));
  // The counter runs down on even frames.
  OV_ASSIGN(const u8 frame_low, image.u8(memory_map::kFrameCounter));
  if ((frame_low & 1) == 0) OV_TRY(image.set_u8(memory_map::kFlipCounter, static_cast<u8>(counter - 1)));
  return {};
}

}  // namespace load_tail_input

}  // namespace ov_core
