// MONDE03.ETA of the synthetic CD: a small stage whose game ticks run whole
// on the engine as built today. Player 0 has idle units of low types and
// structures whose step does nothing; computer player 1 owns structures but
// no living unit, so it is out of the game from the load; no monster spots,
// raids, mines or housed units.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "state/memory.hpp"
#include "testkit/stage_file.hpp"
#include "testkit/synthetic_cd.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_test {

// The stage's file name on the CD.
inline constexpr const char* kTickStageName = "MONDE03.ETA";

StageFile synthetic_stage_tick();

// What the stage holds, per player (0 and 1).
std::array<StagePopulation, 2> synthetic_stage_tick_population();

// The stage loaded on the synthetic CD's start-up image the way `ovtool step
// --stage MONDE03.ETA` loads it (research of the earlier missions, host
// binding, mission number and variant, MONSTRE.INI, the stage), put into play.
ov_core::Result<ov_core::memory::MemoriaJogo> synthetic_stage_tick_image();

// The synthetic CD's start-up image with `stage_file` loaded as the stage
// named `stage_name` (its mission's research and variant first), put into
// play: what `ovtool step --stage` runs.
ov_core::Result<ov_core::memory::MemoriaJogo> playable_stage_image(const SyntheticCd& cd, std::string_view stage_name,
                                                                   ov_core::ByteView stage_file);

// SHA-256 (hex) of an image's blocks, each as base, size and bytes: the digest
// `ovtool step` prints per frame.
std::string image_sha256(const ov_core::memory::MemoriaJogo& mem);

}  // namespace ov_test
