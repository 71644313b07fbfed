// Game ticks on the synthetic CD: the start-up image put into play (game mode
// 18) and the host's frame record that the main loop's phases expect of it.
#pragma once

#include "mission/mission_boot.hpp"
#include "frame/frame.hpp"
#include "state/memory.hpp"
#include "util/result.hpp"

namespace ov_test {

// The legacy main loop's stack position the host frame record starts from.
inline constexpr ov_core::u32 kSyntheticLoopStack = 0x0019FE80;

// The frame record of a host resting its mouse at (0, 0): word 13's low byte
// is the synthetic executable's quit byte (0), word 10 the loop's stack.
ov_core::frame::FrameInput synthetic_frame_input();

// The start-up image of the files bound to the host (screen, view and order
// slots) with the game mode set to play.
ov_core::Result<ov_core::memory::MemoriaJogo> synthetic_tick_image(const ov_core::mission_boot::LegacyFiles& files,
                                                                   const ov_core::mission_boot::BootSettings& settings);

}  // namespace ov_test
