// The in-place execution modes: frame and input phases 2 and 3 run on the
// world's own image under its undo transaction, and the typed game state is
// brought up to date from the records the step wrote.
#include <utility>

#include "input/host_input.hpp"
#include "input/input_step.hpp"
#include "state/memory_map.hpp"
#include "state/mission_snapshot.hpp"
#include "util/fatal.hpp"
#include "world/world.hpp"

namespace ov_core::world {

using memory::MemoriaJogo;

// The undo transaction of an in-place step. Whatever ends the step early, an
// engine error or a fatal error unwinding through it, the image is rolled back
// and the player runtime detached before the world is seen again. Only if the
// rollback itself cannot complete is the world marked unusable.
class World::InPlaceTransaction {
 public:
  explicit InPlaceTransaction(World& world) : world_(world) { world_.image_.begin(); }
  InPlaceTransaction(const InPlaceTransaction&) = delete;
  InPlaceTransaction& operator=(const InPlaceTransaction&) = delete;

  ~InPlaceTransaction() {
    if (!open_) return;
    try {
      abandon();
    } catch (...) {
      world_.usable_ = false;
    }
  }

  // Rolls the step back and hands over the runtime the step left attached.
  std::optional<player::Runtime> abandon() {
    open_ = false;
    std::optional<player::Runtime> runtime = world_.image_.take_runtime();
    try {
      world_.image_.rollback();
    } catch (...) {
      world_.usable_ = false;
      throw;
    }
    return runtime;
  }

  void commit() {
    open_ = false;
    world_.image_.commit();
  }

 private:
  World& world_;
  bool open_ = true;
};

namespace {

// The frame phase or the input phase, as one shape of result.
struct Ran {
  std::vector<frame::FrameEvent> events;
  frame::FrameInput input;
  MemoriaJogo freed;
  std::vector<player::PlayerEvent> player_events;
};

Result<Ran> run_phase(MemoriaJogo& image, u32 phase, frame::FrameInput input,
                      std::optional<player::DeclaredInput> declared, const frame::PhaseRunner& runner) {
  Ran out;
  if (declared) {
    OV_ASSIGN(player::PhaseResult r, player::phase(image, phase, input, std::move(*declared), runner));
    out.events = std::move(r.events);
    out.input = r.input;
    out.player_events = std::move(r.player_events);
  } else {
    OV_ASSIGN(frame::PhaseResult r, runner.run(image, phase, input));
    out.events = std::move(r.events);
    out.input = r.input;
    out.freed = std::move(r.freed);
  }
  return out;
}

}  // namespace

Status World::set_execution_mode(u32 mode) {
  require_usable();
  // Modes 0, 1 and 2 only.
  if (mode > 2) return fail(EngineError::invalid_execution_mode(mode));
  if (mode != 0) {
    // Only a loaded mission can run in place; the projection becomes the
    // image, and a baseline is built from the state.
    if (!state_.frame) return fail(EngineError::invalid_execution_mode(mode));
    OV_ASSIGN(MemoriaJogo work, project());
    mission_snapshot::FrameDelta baseline = mission_snapshot::FrameDelta::create(*state_.frame);
    image_ = std::move(work);
    baseline_ = std::move(baseline);
  } else {
    // Back to projections: no baseline.
    baseline_.reset();
  }
  // The new mode starts with empty logs.
  mode_ = mode;
  image_.set_record_all(mode != 1);
  frame_events_.clear();
  player_events_.clear();
  freed_ = MemoriaJogo{};
  return {};
}

Result<frame::FrameInput> World::play_phase(u32 phase, frame::FrameInput input,
                                            std::optional<player::DeclaredInput> declared,
                                            const frame::PhaseRunner& runner) {
  require_usable();
  // Only the input and tick phases run in place.
  if (phase != 2 && phase != 3) return fail(EngineError::invalid_frame_phase(phase));
  // Input the legacy input code cannot take is refused before anything runs.
  if (declared) OV_TRY(host_input::check(phase, *declared));
  // A missing cursor is where the last input step left it.
  if (declared && !declared->mouse_valid) {
    declared->x = mouse_x_;
    declared->y = mouse_y_;
    declared->mouse_valid = true;
  }
  const u32 x = declared ? declared->x : mouse_x_;
  const u32 y = declared ? declared->y : mouse_y_;
  // The input as given, for the replay of mode 1 when the failed run left no
  // runtime to read it back from.
  std::optional<player::DeclaredInput> given;
  if (declared && mode_ == 1) given = *declared;
  const bool with_input = declared.has_value();

  // The image carries the world's engine values.
  image_.set_record_all(mode_ != 1);
  image_.set_rules(rules_);
  image_.set_plain_rules(plain_rules_);
  image_.set_order_queue(order_queue_);
  image_.set_path_work(0);

  // The step, in place.
  Ran ran;
  {
    InPlaceTransaction txn(*this);
    Result<Ran> result = run_phase(image_, phase, input, std::move(declared), runner);
    if (!result) {
      // Back to the image as it was.
      const EngineError error = result.error();
      std::optional<player::Runtime> runtime = txn.abandon();
      if (!with_input) return fail(error);
      if (mode_ == 2) {
        player_events_ = runtime ? std::move(runtime->events) : std::vector<player::PlayerEvent>{};
        return fail(error);
      }
      // Mode 1 recorded nothing: run the step again, recording, to learn
      // which player events led to the failure.
      player::DeclaredInput again = runtime ? std::move(runtime->input) : std::move(*given);
      image_.set_record_all(true);
      image_.set_path_work(0);
      image_.set_order_queue(order_queue_);
      Result<Ran> replay = fail(error);
      std::optional<player::Runtime> replay_runtime;
      {
        InPlaceTransaction again_txn(*this);
        replay = run_phase(image_, phase, input, std::move(again), runner);
        replay_runtime = again_txn.abandon();
      }
      image_.set_record_all(false);
      if (!replay && replay.error() == error) {
        player_events_ = replay_runtime ? std::move(replay_runtime->events) : std::vector<player::PlayerEvent>{};
        return fail(error);
      }
      return fail(EngineError::execution_replay_mismatch());
    }
    ran = std::move(*result);
    // The typed state follows the image.
    OV_TRY(update_state());
    // The step stands.
    txn.commit();
  }

  // What the step leaves behind.
  order_queue_ = image_.order_queue();
  revision_ += 1;
  receipt_.reset();
  last_phase_ = phase;
  frame_events_ = std::move(ran.events);
  freed_ = std::move(ran.freed);
  if (with_input) {
    player_events_ = std::move(ran.player_events);
    mouse_x_ = x;
    mouse_y_ = y;
  }
  // Only the game tick advances the clock.
  if (phase == 3) clock_.ticks += 1;
  return ran.input;
}

Status World::update_state() {
  // Only a loaded mission has a frame state.
  if (!state_.frame) fatal("play frame state");
  // Where the rand seed lies now.
  OV_ASSIGN(const std::optional<u32> rand_address, state::GameState::find_rand_seed_address(image_));
  // A changed layout, a moved unit table or a moved rand seed needs the
  // whole state read again.
  bool full = image_.layout_changed();
  if (!full) {
    OV_ASSIGN(const u32 unit_table, image_.u32(memory_map::kUnitTablePtr));
    full = unit_table != state_.frame->unit_table || rand_address != shape_.rand_seed_address;
  }

  if (!full) {
    // The delta path: only what the step wrote is read again.
    std::optional<u32> park_miller;
    if (state_.park_miller_seed) {
      OV_ASSIGN(const u32 seed, image_.u32(memory_map::kRandomSeed));
      park_miller = seed;
    }
    std::optional<u32> rand;
    if (state_.rand_seed && rand_address) {
      OV_ASSIGN(const u32 seed, image_.u32(*rand_address));
      rand = seed;
    }
    if (!baseline_) fatal("play semantic scratch");
    OV_TRY(mission_snapshot::update_in_place(*state_.frame, image_, *baseline_));
    state_.park_miller_seed = park_miller;
    state_.rand_seed = rand;
    return {};
  }

  // The full path.
  OV_ASSIGN(state::Inspection inspected, state::GameState::inspect(image_));
  std::optional<mission_snapshot::FrameDelta> baseline;
  if (inspected.state.frame) baseline = mission_snapshot::FrameDelta::create(*inspected.state.frame);
  if (!inspected.state.frame) {
    mode_ = 0;
    image_.set_record_all(true);
  }
  baseline_ = std::move(baseline);
  state_ = std::move(inspected.state);
  shape_ = inspected.shape;
  return {};
}

}  // namespace ov_core::world
