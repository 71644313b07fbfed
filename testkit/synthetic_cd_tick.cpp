#include "testkit/synthetic_cd_tick.hpp"

#include "mission/mission_entry.hpp"
#include "frame/frame_tick.hpp"

namespace ov_test {

ov_core::frame::FrameInput synthetic_frame_input() {
  ov_core::frame::FrameInput f;
  f.words[10] = kSyntheticLoopStack;
  f.words[13] = 0;  // the quit byte 0x49A059 of the synthetic executable
  return f;
}

ov_core::Result<ov_core::memory::MemoriaJogo> synthetic_tick_image(
    const ov_core::mission_boot::LegacyFiles& files, const ov_core::mission_boot::BootSettings& settings) {
  OV_ASSIGN(ov_core::memory::MemoriaJogo image, ov_core::mission_boot::startup(files, settings));
  OV_TRY(ov_core::mission_entry::bind_host(image, settings.fill_byte));
  OV_TRY(image.set_u8(ov_core::frame::loop::kGameMode, ov_core::frame::loop::kModePlay));
  return image;
}

}  // namespace ov_test
