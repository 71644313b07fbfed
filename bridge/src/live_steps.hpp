// Steps the advance, the phase runner and the replay of saved inputs share:
// the proofs of a phase and of a frame's surface, and the collection of a
// phase's sound requests.
#pragma once

#include "bridge/live_session.hpp"

#include <string>
#include <vector>

namespace ov_bridge::live_steps {

// The engine's three phases of a frame: the load phase (once, after a start),
// then the input phase and the game phase of every frame.
inline constexpr u32 kLoadPhase = 1;
inline constexpr u32 kInputPhase = 2;
inline constexpr u32 kGamePhase = 3;
// Outside play mode, host input drives the frames from this frame count on,
// and nothing queued is delivered before the frame after it.
inline constexpr u32 kHumanInputFrom = 128;
inline constexpr u64 kFirstHumanFrame = u64{kHumanInputFrom} + 1;

// The engine's last error text when it is 1 to `limit` bytes long, else empty.
std::string engine_text(const EngineTable& engine, u32 limit);
// The longest engine text a front-end or event-movie failure quotes.
inline constexpr u32 kEngineTextLimit = 360;
// Replaces the session's error text.
inline void set_error(LiveSession& session, const std::string& text) {
  copy_text(session.error.data(), session.error.size(), text);
}

// The state proof after a phase (phase index 0 and phase 1 after the load):
// sets the status phase index and stop phase; in validation mode proves the
// state within the audit window and asks the observer. 0, or the code of the
// failure that stopped the session.
int prove_state(LiveSession& session, u32 phase_index, u32 phase, PhaseObserver observer, void* argument);
// The surface proof of the frame just drawn (validation mode).
int prove_surface(LiveSession& session);
// Copies the sound requests of the phase just run into the sound queue
// (with capture on).
void collect_sounds(LiveSession& session, u32 phase);
// Builds the gameplay background from the given `asset6.bin` bytes, or from
// the file when null; nothing when it is already built. 0, 15 for a file
// problem (in the session's error text), or the engine's code.
int decode_background(LiveSession& session, const std::vector<u8>* asset_bytes);
// Hands the world the legacy events of the session's EVENTS.INI. 0, 15 for a
// file problem (in the session's error text), or the engine's code.
int load_events(LiveSession& session);
// Opens the legacy front-end screen `screen` over the session's world and
// paints it into the session's surface and palette. 0, or the failing code
// with "<label> · ABI <code>: <engine text>" (or the file's problem) in the
// session's error text; a failure leaves no front-end session.
int open_screen(LiveSession& session, u32 screen, const char* label);
// Copies the open front-end screen's picture into the session's surface and
// palette, with the options button over it when there is an options screen.
// 0, or the engine's code with "<label> · ABI <code>: <engine text>" in the
// session's error text (15 when memory runs out).
int copy_front_end_picture(LiveSession& session, const char* label);
// "<label> · ABI <code>: <engine text>" into the session's error text, for
// front-end, options and save operations that do not stop the session;
// returns the code.
int report_front_end(LiveSession& session, const char* label, u32 code);
// Paints the open front-end screen's background and copies its picture into
// the session, as opening it does.
int paint_screen(LiveSession& session, const char* label);
// Seeds the front-end input of a screen just opened from the world: the
// cursor and the two frame counters. 0, or 12 or 3 when the world's
// projection does not hold them, 15 for memory, or the engine's code.
int seed_front_end_input(LiveSession& session);
// Builds the renderer of the session's world into `renderer`: over the
// gameplay background (copied into the surface) without a payload, or over
// a presentation's surface and terrain cache. 0, 1 for a missing asset, 15
// for a missing file, or the engine's code.
int new_renderer(LiveSession& session, const std::vector<u8>* payload);
// The current presentation: the surface and the renderer's terrain cache
// (kPresentationBytes). 0, 5 for a cache of other sizes, 15 for memory, or
// the engine's code.
int capture_presentation(LiveSession& session, std::vector<u8>& out);
// Starts a stage in place of the session's: the stage at `chosen_path` (a
// legacy path the front end chose), or without one the next stage of a won
// stage; from the open front-end screen or from play. The whole session
// changes, or nothing but its error text.
// A stage started again from its briefing reads the file the game's state
// names; when the data folder does not hold it (the stage was started by
// another file of its mission, such as its plain file), the file it was
// started from stands in.
int continue_stage(LiveSession& session, u32 difficulty, bool from_front_end, const std::string* chosen_path);
// The legacy path of the stage file the world's state names for its own
// stage, from the engine. 0, or the failing code with the error text set.
int stage_path(LiveSession& session, std::string& path);
// The paused game handed back by the open pause menu, with the picture and
// palette it was paused on; the front end closes. 0, 1 without the paused
// presentation, or the failing code (the session unchanged).
int resume_paused(LiveSession& session);
// The input queue was emptied: the frames see the keys as `key_states` now
// holds them, and no press waits for its release.
void settle_keys(LiveSession& session);
// The engine's monotonic clock of the session, in nanoseconds.
inline u64 now(const LiveSession& session) { return session.clock_ns(); }

}  // namespace ov_bridge::live_steps
