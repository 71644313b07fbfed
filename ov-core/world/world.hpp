// The world: the engine's unit of game state. One memory image with the typed
// game state read from it, the event logs of the last step, the clock, the
// revision, the order queue, the rules word, the execution mode and the
// screens the game opens over play. Every step is a transaction: it runs under the image's undo transaction, on the
// projection written into the image (mode 0) or in place (modes 1 and 2), and a step that fails leaves the world as it
// was.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "frame/main_loop.hpp"
#include "state/game_state.hpp"
#include "state/memory.hpp"
#include "state/mission_snapshot.hpp"
#include "state/order_queue.hpp"
#include "state/player.hpp"
#include "state/registers.hpp"
#include "state/screens.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"
#include "world/tick_routines.hpp"

namespace ov_core::event_movies {
struct Declared;
struct State;
}  // namespace ov_core::event_movies

namespace ov_core::render {
struct Outcome;
}  // namespace ov_core::render

namespace ov_core::world {

// The world clock: its time in milliseconds is base + ticks × 1000 / rate.
// The rate is never 0: every way a clock enters a world refuses it.
struct Clock {
  u64 ticks = 0;
  u32 base_ms = 0;
  u32 rate = 1;

  // The clock as the host reads it: ticks × 1000 / rate taken exactly,
  // rounded down and cut to its low 32 bits, plus base, modulo 2^32.
  u32 milliseconds() const noexcept;

  friend bool operator==(const Clock&, const Clock&) = default;
};

// What the last published render changed in the random sources, and from what
// (kept so that a frame drawn twice advances them once).
struct RenderReceipt {
  bool rand_part = false;
  u32 rand_address = 0;
  u32 rand_before = 0;
  u32 rand_after = 0;
  u64 revision = 0;
  u8 render_kind = 0;
  u8 index_before = 0;
  u8 index_after = 0;

  friend bool operator==(const RenderReceipt&, const RenderReceipt&) = default;
};

// An image that is either the world's own (borrowed) or a projection (owned).
class ImageRef {
 public:
  static ImageRef borrowed(const memory::MemoriaJogo& image) { return ImageRef(&image); }
  static ImageRef owned(memory::MemoriaJogo image) { return ImageRef(std::move(image)); }

  const memory::MemoriaJogo& get() const noexcept { return owned_ ? *owned_ : *borrowed_; }
  bool is_owned() const noexcept { return owned_.has_value(); }
  // A writable image; a borrowed one is copied first, so the world's own
  // image is never changed through it.
  memory::MemoriaJogo& make_owned() {
    if (!owned_) owned_ = borrowed_->clone();
    return *owned_;
  }

 private:
  explicit ImageRef(const memory::MemoriaJogo* image) : borrowed_(image) {}
  explicit ImageRef(memory::MemoriaJogo image) : owned_(std::move(image)) {}

  const memory::MemoriaJogo* borrowed_ = nullptr;
  std::optional<memory::MemoriaJogo> owned_;
};

// Four decimal digit bytes in memory order: units, tens, hundreds, thousands
// (one value per byte, not packed; thousands can exceed 9).
struct BcdDigits {
  std::array<u8, 4> digits{};

  // The four bytes at address .. address + 3, each read on its own.
  static Result<BcdDigits> load(const memory::MemoriaJogo& image, u32 address);
  static BcdDigits encode(u16 number);
  // Writes thousands, hundreds, tens, then units.
  Status project(memory::MemoriaJogo& image, u32 address) const;
  // The digits read from `digits_address` summed into a 16-bit word at
  // `destination` that starts at 0: a digit byte inside that word reads the
  // word as it stands at that moment.
  static u16 decode_aliasing(const BcdDigits& digits, u32 digits_address, u32 destination);

  friend bool operator==(const BcdDigits&, const BcdDigits&) = default;
};

class World {
 public:
  // --- Creation ------------------------------------------------------------
  // An empty world (the engine's "new"); tick rate 0 is InvalidTickRate.
  static Result<World> create(u32 tick_rate, u32 base_ms);
  // A world of a finished image; the game state is inspected from it. A clock
  // with rate 0 is InvalidTickRate (its time would divide by zero).
  static Result<World> load(memory::MemoriaJogo image, Clock clock);
  // As load, with a rules word of 0 to 3 (InvalidRules above).
  static Result<World> load_with_rules(memory::MemoriaJogo image, Clock clock, u32 rules);

  // --- Transactions --------------------------------------------------------
  // The working copy of a step: the image with the game state written back,
  // the rules word, a copy of the order queue and a path work counter of 0.
  // In the in-place modes it must equal the image (ExecutionProjectionMismatch).
  Result<memory::MemoriaJogo> project() const;
  // The same written over `copy`, whose regions' buffers are refilled where
  // their sizes allow: a caller projecting again and again keeps one copy.
  Status project_into(memory::MemoriaJogo& copy) const;
  // The projection's memory read where it stands, without a copy of the
  // image: the game state is written into the world's own image under its
  // undo transaction, `look` reads the image so written, then the
  // transaction is rolled back and the image is as it was. In the in-place
  // modes the projection must equal the image (ExecutionProjectionMismatch),
  // so `look` reads the image itself. `look` sees the memory's regions and
  // bytes only, not the engine values a projection carries (rules word,
  // order queue, path work). An image already in a transaction or with a
  // player runtime attached is projected into a copy instead. The errors of
  // project_into, or `look`'s own.
  template <class Look>
  Status with_projection(Look&& look);
  // Commits an image as the world's new one (revision + 1, logs emptied, last
  // phase 0, the execution mode kept when the image has a frame state).
  Status replace_memory(memory::MemoriaJogo image);
  // One frame phase.
  Result<frame::FrameInput> frame_step(u32 phase, frame::FrameInput input,
                                       const frame::PhaseRunner& runner = tick_routines::legacy_phase());
  // One input phase with the host's declared input.
  Result<frame::FrameInput> input_step(u32 phase, frame::FrameInput input, player::DeclaredInput declared,
                                       const frame::PhaseRunner& runner = tick_routines::legacy_phase());
  // The image the renderer and the front end read: the world's own in the
  // in-place modes, a projection in mode 0.
  Result<ImageRef> render_memory() const;
  // Direct access to the game state; leaves the in-place modes.
  state::GameState& state_mut();

  // --- Execution modes -----------------------------------------------------
  // 0 steps on projections; 1 and 2 step in place (1 records only the
  // published events, 2 records everything). Above 2, or 1/2 without a frame
  // state, is InvalidExecutionMode.
  Status set_execution_mode(u32 mode);
  // A phase 2 or 3 run in place under the image's undo transaction, with the
  // game state brought up to date incrementally.
  Result<frame::FrameInput> play_phase(u32 phase, frame::FrameInput input,
                                       std::optional<player::DeclaredInput> declared,
                                       const frame::PhaseRunner& runner = tick_routines::legacy_phase());

  // --- The start phase with held keys (world_start_phase.cpp) -------------
  // Phase 1 of a stage just loaded in mode 1, with the keys held at the start
  // (a declared input without messages or mouse) attached as the player
  // runtime. Refused with InvalidFramePhase (1) in another mode or after a
  // committed step; a failure is run once more recording everything, to keep
  // the player events that led to it.
  Result<frame::FrameInput> start_phase_with_keys(frame::FrameInput input, player::DeclaredInput declared,
                                                  const frame::PhaseRunner& runner = tick_routines::legacy_phase());

  // --- Screens over play ----------------------------------------------------
  // What the game opens over play when a player asks for it: the in-game
  // menu and the silence that comes with it. A world answers as the campaign
  // flow does (campaign_screens::campaign()) until its host gives screens of
  // its own; null gives the campaign flow's back. The world's image and every
  // working copy of a step carry them, and a world made from this one by a
  // step or a mission load keeps them.
  void set_screens(std::shared_ptr<const state::Screens> screens);
  const std::shared_ptr<const state::Screens>& screens() const noexcept { return screens_; }

  // --- Routine runner ------------------------------------------------------
  // Runs one of the small legacy routines on a projection and commits it:
  // 0 Park-Miller "Random", 1 and 2 the runtime library's rand, 3 number to
  // four digit bytes, 4 and above digit bytes to number.
  Result<state::RunnerRegisters> step(u8 routine, state::RunnerRegisters registers);

  // --- Host inputs and the event movie (world_loaders.cpp) -----------------
  // Each runs on a projection and commits it: the revision rises by 1 and the
  // event logs are emptied. A failure leaves the world as it was.
  // EVENTS.INI as the events region at 0x6200000.
  Status load_events(ByteView file);
  // TEXTES.TXT as the text region at 0x6000000; only language 0 is accepted.
  Status load_texts(ByteView file, u32 language);
  // The host's event-movie table as the region at 0x6300000.
  Status load_event_flc(std::span<const event_movies::Declared> movies);
  // The host has played the running event movie.
  Status event_finish();
  // The state of the running event movie; the world does not change.
  Result<event_movies::State> event_state() const;

  // --- Render boundary and receipt (render_boundary.cpp) -------------------
  // The image a render of this kind (0 or 1) draws from: the render image
  // with a pending receipt's changes undone, so that the same frame drawn
  // again starts from the same memory. The world's own image never changes.
  Result<ImageRef> render_boundary_memory(u8 render_kind) const;
  // Takes a render's effects on the random sources over into the world and
  // records them as the pending receipt; the same effects published again
  // change nothing. Everything is checked before anything is written.
  Status publish_render_effects(const render::Outcome& outcome);
  // Whether a pending receipt still describes the world
  // (ExecutionProjectionMismatch otherwise).
  Status validate_render_receipt() const;

  // --- Reads ---------------------------------------------------------------
  const memory::MemoriaJogo& memory() const noexcept { return image_; }
  const state::GameState& state() const noexcept { return state_; }
  const state::GameShape& shape() const noexcept { return shape_; }
  const std::vector<frame::FrameEvent>& frame_events() const noexcept { return frame_events_; }
  const memory::MemoriaJogo& freed() const noexcept { return freed_; }
  const std::vector<player::PlayerEvent>& player_events() const noexcept { return player_events_; }
  const std::optional<mission_snapshot::FrameDelta>& baseline() const noexcept { return baseline_; }
  const std::optional<RenderReceipt>& render_receipt() const noexcept { return receipt_; }
  const Clock& clock() const noexcept { return clock_; }
  u64 ticks() const noexcept { return clock_.ticks; }
  u32 milliseconds() const noexcept { return clock_.milliseconds(); }
  u64 revision() const noexcept { return revision_; }
  std::pair<u32, u32> mouse() const noexcept { return {mouse_x_, mouse_y_}; }
  const order_queue::OrderQueue& order_queue() const noexcept { return order_queue_; }
  // The cells queued for a unit, in order; empty when it has none.
  std::vector<u16> queued_cells(u16 unit) const;
  u32 last_phase() const noexcept { return last_phase_; }
  u32 execution_mode() const noexcept { return mode_; }
  u32 rules() const noexcept { return rules_; }
  // Whether the steps run the plain rules instead of their fast paths
  // (memory::MemoriaJogo::plain_rules); play runs the fast paths.
  bool plain_rules() const noexcept { return plain_rules_; }
  std::optional<u64> stage_start() const noexcept { return stage_start_; }
  // False after an in-place step was cut short by a fatal error and its undo
  // could not be completed; every later step of such a world is fatal.
  bool usable() const noexcept { return usable_; }

  // --- Changes made by the engine interface and the mission set-up ---------
  // Adds ticks to the clock; false, the clock unchanged, when the count
  // would pass the largest u64 and so wrap back.
  [[nodiscard]] bool add_ticks(u64 ticks) noexcept {
    if (ticks > ~u64{0} - clock_.ticks) return false;
    clock_.ticks += ticks;
    return true;
  }
  void set_stage_start(std::optional<u64> ticks) noexcept { stage_start_ = ticks; }
  // The plain rules instead of the fast paths from the next step on, for a
  // test or a maintainer to compare the two; kept by the worlds that replace
  // this one, not saved.
  void set_plain_rules(bool on) noexcept { plain_rules_ = on; }
  void set_mouse(u32 x, u32 y) noexcept {
    mouse_x_ = x;
    mouse_y_ = y;
  }
  std::optional<RenderReceipt>& render_receipt_mut() noexcept { return receipt_; }

  // --- Restoring a saved game (the parts the image does not hold) ----------
  void restore_counters(u64 revision, u32 last_phase, u32 mouse_x, u32 mouse_y) noexcept {
    revision_ = revision;
    last_phase_ = last_phase;
    mouse_x_ = mouse_x;
    mouse_y_ = mouse_y;
  }
  void restore_logs(std::vector<frame::FrameEvent> frame_events, std::vector<player::PlayerEvent> player_events,
                    memory::MemoriaJogo freed) {
    frame_events_ = std::move(frame_events);
    player_events_ = std::move(player_events);
    freed_ = std::move(freed);
  }
  // A rules word above 3 is InvalidRules.
  Status restore_rules(u32 rules) {
    if (rules > 3) return fail(EngineError::invalid_rules(rules));
    rules_ = rules;
    return {};
  }
  void restore_order_queue(order_queue::OrderQueue queue) { order_queue_ = std::move(queue); }

 private:
  class InPlaceTransaction;
  class ProjectedStep;

  World() = default;

  // The projection without the in-place equality test.
  Result<memory::MemoriaJogo> projection() const;
  // The two ends of with_projection: the image with the projection written
  // in (mode 0: under the open transaction; in-place modes: checked equal
  // and rolled back already), or null when it must be projected into a copy;
  // then the rollback of what is still open.
  Result<const memory::MemoriaJogo*> open_projection();
  void close_projection() noexcept;
  // Puts a world just built by replace into the old world's in-place mode:
  // what set_execution_mode does, with the projection written straight into
  // the new world's own image (no one else holds it, and an error drops it).
  Status carry_mode_over(u32 mode);
  // The world that replacing the image would give; this world is untouched.
  Result<World> replaced(memory::MemoriaJogo image) const;
  // The same for an image already inspected, before an in-place mode is
  // carried over (which replaced does).
  World replaced_by(memory::MemoriaJogo image, state::Inspection inspected) const;
  // Brings the game state up to date after an in-place step, before commit.
  Status update_state();
  void require_usable() const;

  memory::MemoriaJogo image_;
  state::GameShape shape_;
  std::vector<frame::FrameEvent> frame_events_;
  memory::MemoriaJogo freed_;
  std::vector<player::PlayerEvent> player_events_;
  state::GameState state_;
  std::optional<mission_snapshot::FrameDelta> baseline_;
  std::optional<RenderReceipt> receipt_;
  Clock clock_;
  u64 revision_ = 0;
  u32 mouse_x_ = 0;
  u32 mouse_y_ = 0;
  order_queue::OrderQueue order_queue_;
  u32 last_phase_ = 0;
  u32 mode_ = 0;
  u32 rules_ = 0;
  bool plain_rules_ = false;
  std::shared_ptr<const state::Screens> screens_;
  std::optional<u64> stage_start_ = 0;
  bool usable_ = true;
};

template <class Look>
Status World::with_projection(Look&& look) {
  OV_ASSIGN(const memory::MemoriaJogo* in_place, open_projection());
  if (in_place == nullptr) {
    OV_ASSIGN(const memory::MemoriaJogo copy, project());
    return look(copy);
  }
  // Rolled back however `look` ends.
  struct Close {
    World& world;
    ~Close() { world.close_projection(); }
  } close{*this};
  return look(*in_place);
}

}  // namespace ov_core::world
