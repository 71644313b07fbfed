// The frame runner shared by `ovtool step`, `save` and `resume`: their common
// options, the image a run boots, and the loop that runs the start phase and
// the frames, printing one line per frame.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "arguments.hpp"
#include "event_movie_player.hpp"
#include "frame_lines.hpp"
#include "input_script.hpp"
#include "mission/mission_boot.hpp"
#include "mission/play_start.hpp"
#include "world/save.hpp"
#include "world/world.hpp"

namespace ovtool {

struct RunOptions {
  std::string dir;
  std::string out;    // `save` only: the file to write
  std::string stage;  // empty: the start-up image
  ov_core::u32 frames = 0;
  ov_core::mission_boot::BootSettings settings;
  ov_core::u32 mode = 0;
  ov_core::u32 rules = 0;             // bit 0 the modern path finder, bit 1 the order queue
  ov_core::u32 difficulty = 1;        // easy 0, normal 1, hard 2
  bool projectiles = false;           // the projectiles of DIR/PROJECTILES/STAGE planted after the load
  bool effects = false;               // the lasting effects of DIR/EFFECTS/STAGE put on units after the load
  bool events = false;                // the EVENTS host bound to DIR/INSTALHD/EVENTS.INI after the load
  bool plain_rules = false;           // the plain rules instead of their fast paths (the same frames, slower)
  std::optional<InputScript> script;  // --input: the host input of the frames
};

// DIR [OUT] --frames N [--mode 0|1|2] [--rules 0-3] [--difficulty 0|1|2] [--stage STAGE [--projectiles] [--effects]]
// [--events] [--plain-rules] [--input SCRIPT] and the boot options, read as
// arguments.hpp says; nothing with `error` saying which argument is wrong.
std::optional<RunOptions> parse_run_options(const Args& args, bool wants_out, std::string& error);

// The world a run starts from (ov_core::play_start): the start-up image bound
// to the host, or a stage loaded on it, put into play, at the difficulty and
// in the execution mode asked for. Reports a failure on stderr under the
// tool's name.
std::optional<ov_core::world::World> start_world(const char* tool, const RunOptions& options);

// Where a run's lines go: by default one line per frame on stdout.
struct FrameSink {
  bool print = true;                                    // the frame lines and a failure line on stdout
  std::vector<FrameLine>* lines = nullptr;              // also kept here
  std::function<void(ov_core::u32 frame)> after_frame;  // called after each frame's line
  const InputScript* script = nullptr;                  // frames 1 on run as input steps with its input
  // A frame's line, and the image digest it carries, only every this many
  // frames and at the last one; 0: no line at all.
  ov_core::u32 digest_every = 1;
  // A failed phase is shown to have left the world unchanged, at the cost of
  // a copy of the image before every phase that follows no digest; off, a
  // failure line says " unchecked" where the digest before cannot tell.
  bool prove_unchanged = true;
  // Called after after_frame; false stops the run there (run_frames then
  // returns false, and the caller says why).
  std::function<bool(ov_core::u32 frame)> go_on;
  // The host of the event movies, kept from one call to the next when the
  // frames are run a few at a time; by default each call has its own.
  EventMoviePlayer* movies = nullptr;
};

// Reads and parses an input script holding the keys `keys` takes; nothing
// with `error` naming the option and saying why ("--input PATH:LINE: ...").
std::optional<InputScript> read_input_script(const std::string& path, std::string& error, const KeyFilter& keys = {});

// Runs frames `first` to `last` (frame 0 is the start phase, every later frame
// the loop between frames and one game tick, with a pending input run first
// when one is queued) and gives one line per frame to `sink`. False after
// reporting a failure, whose line also says whether the world was left
// unchanged (on stdout when the sink prints, on stderr otherwise). An event
// movie that starts is played as a host plays it, and its start and end are
// lines of their own before the frame's line.
bool run_frames(const char* tool, ov_core::world::World& world, ov_core::save::ResumeState& resume, ov_core::u32 first,
                ov_core::u32 last, const FrameSink& sink = {});

}  // namespace ovtool
