// MONDE08.ETA of the synthetic CD: builders at work. Player 0's first builder
// walks to its site and opens it there (the stock pays the structure's
// costs); a second works on a barracks nearly raised and goes back once it
// stands; a third finishes a wall piece beside a standing one and goes on to
// the two further pieces of its list, each joining the wall as it is laid.
// Computer player 1 owns a structure but no living unit, so it is out of the
// game from the load. Builders begin at their work: the first frame, which
// some execution modes run without a player at the machine, may not step
// them, so a freeze holds each still for that frame (EFFECTS/MONDE08.ETA,
// which `ovtool --effects` puts on them after the load).
#pragma once

#include <vector>

#include "mission/play_start.hpp"
#include "state/memory.hpp"
#include "testkit/stage_file.hpp"
#include "util/result.hpp"

namespace ov_test {

// The stage's file name on the CD.
inline constexpr const char* kBuildStageName = "MONDE08.ETA";

// Unit slots of the builders: going to its site, finishing a barracks,
// laying walls.
inline constexpr u16 kBuildWalker = 0;
inline constexpr u16 kBuildFinisher = 1;
inline constexpr u16 kBuildWaller = 2;

StageFile synthetic_stage_build();

// The freeze of one frame on every builder of the stage.
std::vector<ov_core::play_start::LastingEffect> build_effects();

// The stage loaded on the synthetic CD's start-up image the way `ovtool step
// --stage MONDE08.ETA --effects` loads it, put into play, its builders frozen
// for the first frame.
ov_core::Result<ov_core::memory::MemoriaJogo> synthetic_stage_build_image();

}  // namespace ov_test
