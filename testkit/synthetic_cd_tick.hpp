// Game ticks on the synthetic CD, through the engine's start into play
// (ov_core::play_start): the start-up image put into play (game mode 18) and
// the host's frame record that the main loop's phases expect of it.
#pragma once

#include "frame/main_loop.hpp"
#include "mission/mission_boot.hpp"
#include "state/memory.hpp"
#include "util/result.hpp"

namespace ov_test {

// The frame record of a host resting its mouse at (0, 0): word 13's low byte
// is the synthetic executable's quit byte (0), word 10 the loop's stack
// (play_start::host_input()).
ov_core::frame::FrameInput synthetic_frame_input();

// The start-up image of the files bound to the host (screen, view and order
// slots) with the game mode set to play.
ov_core::Result<ov_core::memory::MemoriaJogo> synthetic_tick_image(const ov_core::mission_boot::LegacyFiles& files,
                                                                   const ov_core::mission_boot::BootSettings& settings);

}  // namespace ov_test
