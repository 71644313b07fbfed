/*
 * Forwards both calls straight to the engine's play_start, so ticks start from the engine's own
 * host record and image, errors included.
 */
#include "testkit/synthetic_cd_tick.hpp"

#include "mission/play_start.hpp"

namespace ov_test {

ov_core::frame::FrameInput synthetic_frame_input() { return ov_core::play_start::host_input(); }

ov_core::Result<ov_core::memory::MemoriaJogo> synthetic_tick_image(
    const ov_core::mission_boot::LegacyFiles& files, const ov_core::mission_boot::BootSettings& settings) {
  return ov_core::play_start::startup(files, settings);
}

}  // namespace ov_test
