// Runs a playable stage image frame by frame as `ovtool step` does (frame 0
// the start phase, every later frame phases 2 and 3), in a given execution
// mode and with given rules, keeping each frame's revision and digest. Given
// a host input, phases 2 and 3 go through the engine's input step with it
// (as `ovtool step --input` does).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "input/host_input.hpp"
#include "state/memory.hpp"
#include "state/player.hpp"
#include "util/bytes.hpp"

namespace ov_test {

struct StageRun {
  std::vector<std::string> digests;  // frame 0 is the start phase
  std::vector<ov_core::u64> revisions;
  std::optional<std::string> error;                  // what stopped the run, with its frame and phase
  std::optional<ov_core::memory::MemoriaJogo> last;  // the image after the last frame run
};

// Plays a stage image with the player at the machine only watching (sounds
// captured, no clicks): frame 0's start phase, then `frames` frames of phases
// 2 and 3 through the input step, with rules 0. The image after the last
// frame, or in `error` what stopped the run with its frame and phase.
StageRun watch_stage(ov_core::memory::MemoriaJogo image, ov_core::u32 frames);

// The host input of a frame's phase (its lists must outlive the step), and a
// look at the image after a frame.
using HostInputOf = std::function<ov_core::host_input::Record(ov_core::u32 frame, ov_core::u32 phase)>;
using FrameSeen = std::function<void(ov_core::u32 frame, const ov_core::memory::MemoriaJogo&)>;

// `seen`, when given, looks at the image after every frame from 0 on.
StageRun run_stage(ov_core::memory::MemoriaJogo image, ov_core::u32 mode, ov_core::u32 rules, ov_core::u32 frames,
                   const std::optional<ov_core::player::DeclaredInput>& host = std::nullopt,
                   const FrameSeen& seen = {});

// Plays a stage image as `watch_stage` does, with the host input `host` gives
// each frame's phases 2 and 3 (a script's clicks and keys); `seen`, when
// given, looks at the image after every frame from 1 on.
StageRun play_stage(ov_core::memory::MemoriaJogo image, ov_core::u32 frames, const HostInputOf& host,
                    const FrameSeen& seen = {});

}  // namespace ov_test
