// The routines the main loop's phases call, gathered behind one table so that
// the order of a game tick can be watched call by call: the engine runs the
// legacy routines (tick_routines::legacy_routines() in world/), a test can
// hand the phases a table that records each call instead. Also the legacy
// globals of the main loop.
#pragma once

#include <span>
#include <string_view>

#include "common/session_addresses.hpp"
#include "common/sound_addresses.hpp"
#include "frame/main_loop.hpp"
#include "state/game_modes.hpp"
#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::frame {

// --- Legacy globals of the main loop -------------------------------------------
namespace loop {
constexpr u16 kCursorShapeGame = 7640;
}  // namespace loop

// --- Sites of the recorded events ------------------------------------------------
// The boundary code of the tick's CD music request.
constexpr u8 kCodeMusic = 'f';
namespace site {
constexpr u32 kMusic = ov_common::sound_addresses::kIdleMusicSite;              // 'f': CD music request of the tick
constexpr u32 kBeforeMessages = ov_common::session_addresses::kBeforeMessages;  // 'g'
constexpr u32 kAfterMessages = 0x460225;                                        // 'h'
constexpr u32 kPeekMessage = 0x4601D8;                                          // binding 6
constexpr u32 kFrameCounters = 0x47504B;                                        // binding 7
constexpr u32 kCalculGameMouse = 0x42C8A5;                                      // binding 8
constexpr u32 kQuitPath = 0x460227;                                             // WinMain's quit path (not reproduced)
constexpr u32 kWaitMessage = 0x460214;  // WinMain's WaitMessage path (not reproduced)
}  // namespace site

// Codes of the boundary events recorded around the message loop.
constexpr u8 kCodeBeforeMessages = 'g';
constexpr u8 kCodeAfterMessages = 'h';

// The routines the phases reach. Calls by legacy name go through `call`; the
// others are the operations of the input, display and front-end modules that
// the phases run directly.
class Routines {
 public:
  virtual ~Routines() = default;

  // A legacy routine by name (frame::call).
  virtual Result<u32> call(memory::MemoriaJogo& image, std::string_view name, std::span<const u32> args) const = 0;

  // Phase 1: the terrain flip effects over the scene's terrain domain.
  virtual Status stage_flip_effects(memory::MemoriaJogo& image) const = 0;
  // Phase 1: the in-game MenuInit (game zone, margin, bank, flip effects).
  virtual Status menu(memory::MemoriaJogo& image, const FrameInput& input, EventLog& log,
                      memory::MemoriaJogo& freed) const = 0;
  // Phase 2 with a player runtime: the message loop over the runtime's input.
  virtual Result<PhaseResult> between(memory::MemoriaJogo& image, FrameInput input) const = 0;
  // Phase 3 in game mode 22: the event movie's tick.
  virtual Status event_movie_tick(memory::MemoriaJogo& image) const = 0;

  // The input pass of the local player without a player runtime.
  virtual Status input_game(memory::MemoriaJogo& image, u8 player, EventLog& log) const = 0;
  // The same three routines with the player runtime attached.
  virtual Status runtime_input(memory::MemoriaJogo& image, u8 player) const = 0;
  virtual Status runtime_process(memory::MemoriaJogo& image, u8 player) const = 0;
  virtual Status runtime_icons(memory::MemoriaJogo& image) const = 0;
  // The order queue's per-tick step.
  virtual Status order_queue_tick(memory::MemoriaJogo& image) const = 0;

  // Mission end: a message box entry, and the result screen.
  virtual Status message_box_set(memory::MemoriaJogo& image, u32 kind, u32 number) const = 0;
  virtual Status result_screen(memory::MemoriaJogo& image) const = 0;
};

// Runs phase 1, 2 or 3 of the legacy main loop on the image with the routines
// given; any other phase number is InvalidFramePhase.
Result<PhaseResult> phase(memory::MemoriaJogo& image, u32 phase_number, FrameInput input, const Routines& routines);

// The mouse buttons' edges between two frames: a button released ends its
// press, so that a press and its release each stay visible for one whole
// frame. Both ways of playing the loop between frames ask it.
Status button_edges(memory::MemoriaJogo& image);
// One game tick ("CalculGame" in game mode 18) with `value` as its value word.
Status body(memory::MemoriaJogo& image, EventLog& log, u32 value, const Routines& routines);
// End-of-mission bookkeeping of one played tick, given the result byte of
// "TestFinDeMission": the mission-6 closing event once, then the result screen
// from the hundredth decided tick on.
Status mission_end(memory::MemoriaJogo& image, u8 result, const Routines& routines);

}  // namespace ov_core::frame
