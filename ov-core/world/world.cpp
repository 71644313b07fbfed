// The world's creation, projection, replace and the frame and input steps of
// execution mode 0.
#include "world/world.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "input/host_input.hpp"
#include "input/input_step.hpp"
#include "util/fatal.hpp"
#include "world/campaign_screens.hpp"

namespace ov_core::world {

using memory::MemoriaJogo;

namespace {
__extension__ typedef unsigned __int128 U128;
}  // namespace

u32 Clock::milliseconds() const noexcept {
  if (rate == 0) return base_ms;  // never for a world's clock: every entry refuses rate 0
  // ticks × 1000 needs up to 74 bits: taken exactly, then cut to 32 bits.
  const U128 quotient = static_cast<U128>(ticks) * 1000u / rate;
  return base_ms + static_cast<u32>(quotient);
}

// --- Creation ------------------------------------------------------------------

Result<World> World::create(u32 tick_rate, u32 base_ms) {
  if (tick_rate == 0) return fail(EngineError::invalid_tick_rate());
  World w;
  w.image_.set_record_all(true);
  w.set_screens(nullptr);
  OV_ASSIGN(state::Inspection inspected, state::GameState::inspect(w.image_));
  w.state_ = std::move(inspected.state);
  w.shape_ = inspected.shape;
  w.clock_ = Clock{0, base_ms, tick_rate};
  w.stage_start_ = 0;
  return w;
}

Result<World> World::load(MemoriaJogo image, Clock clock) {
  if (clock.rate == 0) return fail(EngineError::invalid_tick_rate());
  OV_ASSIGN(state::Inspection inspected, state::GameState::inspect(image));
  World w;
  w.image_ = std::move(image);
  w.image_.set_record_all(true);
  w.set_screens(nullptr);
  w.state_ = std::move(inspected.state);
  w.shape_ = inspected.shape;
  w.clock_ = clock;
  w.stage_start_.reset();
  return w;
}

Result<World> World::load_with_rules(MemoriaJogo image, Clock clock, u32 rules) {
  if (rules > 3) return fail(EngineError::invalid_rules(rules));
  OV_ASSIGN(World w, load(std::move(image), clock));
  w.rules_ = rules;
  return w;
}

void World::set_screens(std::shared_ptr<const state::Screens> screens) {
  screens_ = screens ? std::move(screens) : campaign_screens::campaign();
  image_.set_screens(screens_);
}

void World::require_usable() const {
  if (!usable_) fatal("world left unusable by an interrupted in-place step");
}

// --- Projection and replace ----------------------------------------------------

Result<MemoriaJogo> World::projection() const {
  // The game state written back into a copy of the image.
  OV_ASSIGN(MemoriaJogo copy, state_.project(image_, shape_));
  // The world's engine values.
  copy.set_rules(rules_);
  copy.set_plain_rules(plain_rules_);
  copy.set_order_queue(order_queue_);
  copy.set_path_work(0);
  return copy;
}

// A mode-0 step on the world's own image: the projection is written into the
// image under its undo transaction and the step runs there, so that no copy
// of the image is made. Until the step is committed, whatever ends it (an
// engine error, or a fatal error unwinding through it) rolls the image back
// and gives it back the engine values it carried, so the world is as it was.
// Only if the rollback itself cannot complete is the world marked unusable.
class World::ProjectedStep {
 public:
  explicit ProjectedStep(World& world)
      : world_(world),
        queue_(world.image_.order_queue()),
        rules_(world.image_.rules()),
        path_work_(world.image_.path_work()),
        record_all_(world.image_.record_all()) {
    world_.image_.begin();
  }
  ProjectedStep(const ProjectedStep&) = delete;
  ProjectedStep& operator=(const ProjectedStep&) = delete;

  ~ProjectedStep() {
    if (!open_) return;
    try {
      abandon();
    } catch (...) {
      world_.usable_ = false;
    }
  }

  // The projection, as project_into writes it into a copy.
  Status project() {
    MemoriaJogo& image = world_.image_;
    OV_TRY(world_.state_.project_into(image, world_.shape_));
    image.set_rules(world_.rules_);
    image.set_plain_rules(world_.plain_rules_);
    image.set_order_queue(world_.order_queue_);
    image.set_path_work(0);
    image.set_record_all(true);
    return {};
  }

  // Rolls the step back and hands over the player runtime it left attached.
  std::optional<player::Runtime> abandon() {
    open_ = false;
    MemoriaJogo& image = world_.image_;
    std::optional<player::Runtime> runtime = image.take_runtime();
    try {
      image.rollback();
    } catch (...) {
      world_.usable_ = false;
      throw;
    }
    image.set_order_queue(std::move(queue_));
    image.set_rules(rules_);
    image.set_path_work(path_work_);
    image.set_record_all(record_all_);
    return runtime;
  }

  // The step stands: the world of the image as the step left it, with the
  // order queue the step left. On a failure to inspect the image the step
  // is rolled back.
  Result<World> commit() {
    MemoriaJogo& image = world_.image_;
    OV_ASSIGN(state::Inspection inspected, state::GameState::inspect(image));
    open_ = false;
    image.commit();
    order_queue::OrderQueue queue = std::move(image.order_queue());
    image.set_order_queue(order_queue::OrderQueue{});
    World next = world_.replaced_by(std::move(image), std::move(inspected));
    next.order_queue_ = std::move(queue);
    return next;
  }

 private:
  World& world_;
  bool open_ = true;
  // What the image carried beside its memory before the step.
  order_queue::OrderQueue queue_;
  u32 rules_;
  u32 path_work_;
  bool record_all_;
};

Result<MemoriaJogo> World::project() const {
  MemoriaJogo copy;
  OV_TRY(project_into(copy));
  return copy;
}

Status World::project_into(MemoriaJogo& copy) const {
  copy = image_;
  // The game state written back into it, then the world's engine values.
  OV_TRY(state_.project_into(copy, shape_));
  copy.set_rules(rules_);
  copy.set_plain_rules(plain_rules_);
  copy.set_order_queue(order_queue_);
  copy.set_path_work(0);
  // In the in-place modes the image is the authority: the typed state must
  // still describe it.
  if (mode_ != 0 && !(copy == image_)) return fail(EngineError::execution_projection_mismatch());
  return {};
}

Result<const MemoriaJogo*> World::open_projection() {
  if (image_.in_transaction() || image_.runtime()) return nullptr;
  image_.begin();
  if (Status written = state_.project_into(image_, shape_); !written) {
    image_.rollback();
    return fail(written.error());
  }
  if (mode_ == 0) return &image_;
  // In the in-place modes the projection must have left every byte as it
  // was. Writes are logged only when they change a byte, but a later write
  // may put a byte back: the ranges written are compared, as projected,
  // with the image rolled back.
  bool same = !image_.layout_changed();
  std::vector<std::pair<u32, std::size_t>> written;
  if (same) written = image_.changes();
  Bytes projected;
  for (const auto& [address, length] : written) {
    const Result<ByteView> bytes = image_.read(address, length);
    if (!bytes) fatal("projection range");
    projected.insert(projected.end(), bytes->begin(), bytes->end());
  }
  image_.rollback();
  std::size_t at = 0;
  for (const auto& [address, length] : written) {
    const Result<ByteView> bytes = image_.read(address, length);
    if (!bytes) fatal("projection range");
    same = same && std::equal(bytes->begin(), bytes->end(), projected.begin() + static_cast<std::ptrdiff_t>(at));
    at += length;
  }
  if (!same) return fail(EngineError::execution_projection_mismatch());
  return &image_;
}

void World::close_projection() noexcept {
  if (!image_.in_transaction()) return;
  try {
    image_.rollback();
  } catch (...) {
    usable_ = false;
  }
}

Result<World> World::replaced(MemoriaJogo image) const {
  // Inspect the new image.
  OV_ASSIGN(state::Inspection inspected, state::GameState::inspect(image));
  World next = replaced_by(std::move(image), std::move(inspected));
  // An in-place mode carries over while the game still has a frame state.
  if (mode_ != 0 && next.state_.frame) OV_TRY(next.carry_mode_over(mode_));
  return next;
}

World World::replaced_by(MemoriaJogo image, state::Inspection inspected) const {
  // The new world keeps the clock, mouse, order queue, rules word, screens
  // and stage-start marker; everything tied to the old image starts afresh.
  World next;
  next.image_ = std::move(image);
  next.image_.set_record_all(true);
  next.set_screens(screens_);
  next.state_ = std::move(inspected.state);
  next.shape_ = inspected.shape;
  next.clock_ = clock_;
  next.revision_ = revision_ + 1;
  next.mouse_x_ = mouse_x_;
  next.mouse_y_ = mouse_y_;
  next.order_queue_ = order_queue_;
  next.rules_ = rules_;
  next.plain_rules_ = plain_rules_;
  next.stage_start_ = stage_start_;
  return next;
}

Status World::carry_mode_over(u32 mode) {
  // The new world is in mode 0 here, so its projection needs no equality test.
  OV_TRY(state_.project_into(image_, shape_));
  image_.set_rules(rules_);
  image_.set_plain_rules(plain_rules_);
  image_.set_order_queue(order_queue_);
  image_.set_path_work(0);
  baseline_ = mission_snapshot::FrameDelta::create(*state_.frame);
  mode_ = mode;
  image_.set_record_all(mode != 1);
  frame_events_.clear();
  player_events_.clear();
  freed_ = MemoriaJogo{};
  return {};
}

Status World::replace_memory(MemoriaJogo image) {
  require_usable();
  OV_ASSIGN(World next, replaced(std::move(image)));
  // The new world takes the old one's place.
  *this = std::move(next);
  return {};
}

// --- Steps ---------------------------------------------------------------------

Result<frame::FrameInput> World::frame_step(u32 phase, frame::FrameInput input, const frame::PhaseRunner& runner) {
  require_usable();
  // Phases 2 and 3 of the in-place modes run on the world's own image.
  if (phase != 1 && mode_ != 0) {
    OV_ASSIGN(const frame::FrameInput out, play_phase(phase, input, std::nullopt, runner));
    stage_start_.reset();
    return out;
  }
  frame::PhaseResult ran;
  std::optional<World> stepped;
  if (mode_ == 0) {
    // The projection written into the image, and the phase run there.
    ProjectedStep step(*this);
    OV_TRY(step.project());
    OV_ASSIGN(ran, runner.run(image_, phase, input));
    OV_ASSIGN(stepped, step.commit());
  } else {
    // The start phase of an in-place mode runs on a projected copy.
    OV_ASSIGN(MemoriaJogo work, project());
    work.set_record_all(mode_ != 1);
    OV_ASSIGN(ran, runner.run(work, phase, input));
    // The order queue leaves with the projection's commit.
    order_queue::OrderQueue queue = std::move(work.order_queue());
    work.set_order_queue(order_queue::OrderQueue{});
    OV_ASSIGN(stepped, replaced(std::move(work)));
    stepped->order_queue_ = std::move(queue);
  }
  World& next = *stepped;
  // What the step leaves behind.
  next.stage_start_.reset();
  next.last_phase_ = phase;
  next.frame_events_ = std::move(ran.events);
  next.freed_ = std::move(ran.freed);
  // The start phase and the game tick advance the clock.
  if (phase == 1 || phase == 3) next.clock_.ticks += 1;
  *this = std::move(next);
  return ran.input;
}

Result<frame::FrameInput> World::input_step(u32 phase, frame::FrameInput input, player::DeclaredInput declared,
                                            const frame::PhaseRunner& runner) {
  require_usable();
  // Input the legacy input code cannot take is refused before anything runs
  // (a phase other than 2 or 3 is the player phase's own refusal).
  if (phase == 2 || phase == 3) OV_TRY(host_input::check(phase, declared));
  // The in-place modes.
  if (mode_ != 0) {
    OV_ASSIGN(const frame::FrameInput out, play_phase(phase, input, std::move(declared), runner));
    stage_start_.reset();
    return out;
  }
  // A missing cursor is where the last input step left it.
  if (!declared.mouse_valid) {
    declared.x = mouse_x_;
    declared.y = mouse_y_;
    declared.mouse_valid = true;
  }
  const u32 x = declared.x;
  const u32 y = declared.y;
  // The projection written into the image, and the input phase run there.
  ProjectedStep step(*this);
  OV_TRY(step.project());
  Result<player::PhaseResult> ran = player::phase(image_, phase, input, std::move(declared), runner);
  if (!ran) {
    // Only the player events up to the failure stay.
    std::optional<player::Runtime> runtime = step.abandon();
    if (runtime) {
      player_events_ = std::move(runtime->events);
    } else {
      player_events_.clear();
    }
    return fail(ran.error());
  }
  OV_ASSIGN(World next, step.commit());
  // What the step leaves behind, with the cursor it read.
  next.stage_start_.reset();
  next.last_phase_ = phase;
  next.frame_events_ = std::move(ran->events);
  next.player_events_ = std::move(ran->player_events);
  next.mouse_x_ = x;
  next.mouse_y_ = y;
  // Only the game tick advances the clock.
  if (phase == 3) next.clock_.ticks += 1;
  *this = std::move(next);
  return ran->input;
}

Result<ImageRef> World::render_memory() const {
  if (mode_ != 0) return ImageRef::borrowed(image_);
  OV_ASSIGN(MemoriaJogo copy, project());
  return ImageRef::owned(std::move(copy));
}

state::GameState& World::state_mut() {
  receipt_.reset();
  stage_start_.reset();
  mode_ = 0;
  baseline_.reset();
  image_.set_record_all(true);
  return state_;
}

std::vector<u16> World::queued_cells(u16 unit) const {
  const order_queue::Waypoints* w = order_queue_.find(unit);
  if (w == nullptr) return {};
  return w->cells;
}

}  // namespace ov_core::world
