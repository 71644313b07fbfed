// Runs a playable stage image frame by frame as `ovtool step` does (frame 0
// the start phase, every later frame phases 2 and 3), in a given execution
// mode and with given rules, keeping each frame's revision and digest.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "state/memory.hpp"
#include "util/bytes.hpp"

namespace ov_test {

struct StageRun {
  std::vector<std::string> digests;  // frame 0 is the start phase
  std::vector<ov_core::u64> revisions;
  std::optional<std::string> error;                  // what stopped the run, with its frame and phase
  std::optional<ov_core::memory::MemoriaJogo> last;  // the image after the last frame run
};

StageRun run_stage(ov_core::memory::MemoriaJogo image, ov_core::u32 mode, ov_core::u32 rules, ov_core::u32 frames);

}  // namespace ov_test
