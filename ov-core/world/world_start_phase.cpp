// The world's first step of a stage loaded for in-place play: phase 1 with the
// keys the player holds at the start attached as the load-tail input.
#include <utility>

#include "input/host_input.hpp"
#include "input/load_tail_input.hpp"
#include "world/world.hpp"

namespace ov_core {

namespace world {

Result<frame::FrameInput> World::start_phase_with_keys(frame::FrameInput input, player::DeclaredInput declared,
                                                       const frame::PhaseRunner& runner) {
  require_usable();
  // Only the first step of a stage loaded for in-place play, and only keys.
  if (mode_ != 1 || last_phase_ != 0 || declared.mouse_valid || !declared.messages.empty()) {
    return fail(EngineError::invalid_frame_phase(1));
  }
  // The held keys follow the rules of every host input: at most 256, each
  // below 256.
  OV_TRY(host_input::check(3, declared));
  // The projection, recording only what is published.
  OV_ASSIGN(memory::MemoriaJogo work, project());
  work.set_record_all(false);
  // The keys and flags of the declared input as the runtime.
  player::Runtime runtime;
  runtime.input.keys = declared.keys;
  runtime.input.capture_texts = declared.capture_texts;
  runtime.input.capture_sounds = declared.capture_sounds;
  load_tail_input::Attempt first = load_tail_input::attempt(work, input, std::move(runtime), runner);

  if (!first.phase) {
    // Run it again recording everything, to keep the player events that
    // led to the failure.
    const EngineError error = first.phase.error();
    OV_ASSIGN(memory::MemoriaJogo again, project());
    again.set_record_all(true);
    player::Runtime replay;
    replay.input = std::move(declared);
    load_tail_input::Attempt second = load_tail_input::attempt(again, input, std::move(replay), runner);
    if (!second.phase && second.phase.error() == error) {
      player_events_ = std::move(second.player_events);
      return fail(error);
    }
    return fail(EngineError::execution_replay_mismatch());
  }

  // Commit the projection, with the order queue the phase left.
  frame::PhaseResult ran = std::move(*first.phase);
  order_queue::OrderQueue queue = std::move(work.order_queue());
  work.set_order_queue(order_queue::OrderQueue{});
  OV_ASSIGN(World next, replaced(std::move(work)));
  next.order_queue_ = std::move(queue);
  next.stage_start_.reset();
  next.last_phase_ = 1;
  next.frame_events_ = std::move(ran.events);
  next.freed_ = std::move(ran.freed);
  next.player_events_ = std::move(first.player_events);
  next.clock_.ticks += 1;
  *this = std::move(next);
  return ran.input;
}

}  // namespace world

}  // namespace ov_core
