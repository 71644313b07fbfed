// Silencing every sound when the game leaves play for a menu or a movie.
#include "mission/campaign_flow.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"

namespace ov_core::campaign_flow {

namespace {

namespace mm = memory_map;

constexpr u32 kStopRequest = 2;  // the kind of request the host reads
constexpr u32 kSilent = 0xFFFFFFFF;
constexpr u8 kPlaying = 1;
constexpr u8 kQueued = 2;
constexpr u32 kPlayingSite = 0x489E35;
constexpr u32 kQueuedSite = 0x48AF1B;

}  // namespace

Status stop_sounds(memory::MemoriaJogo& image, u32 site) {
  // The host plays the sounds: it is told to stop them.
  player::event(image, player::event_kind::kSound, site, {kStopRequest, 0, 0, 0, 0, 0, 0});
  for (u32 d = 0; d < mm::kSoundDeviceCount; ++d) {
    const u32 device = mm::kSoundDevices + mm::kSoundDeviceSize * d;
    OV_ASSIGN(const u8 state, image.u8(device + mm::kSoundDeviceState));
    if (state == 0) continue;
    if (state == kPlaying) return unported("StopAllSound active device", kPlayingSite);
    OV_ASSIGN(const u32 sample, image.u32(device + mm::kSoundDeviceSample));
    OV_ASSIGN(const u32 word, image.u32(sample));
    if (word == kSilent) continue;
    if (state == kQueued) return unported("StopAllSound queued sample", kQueuedSite);
    OV_TRY(image.set_u32(sample, kSilent));
    OV_TRY(image.set_u8(device + mm::kSoundDeviceState, 0));
    OV_TRY(image.set_u32(device + mm::kSoundDeviceWord, 0));
  }
  return {};
}

}  // namespace ov_core::campaign_flow
