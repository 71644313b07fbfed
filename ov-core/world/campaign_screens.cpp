// The campaign flow over play: MenuInit's screen-change checks with the
// in-game menu, the result screen once a mission is decided, and silencing
// every sound when the game leaves play for a menu or a movie.
#include "world/campaign_screens.hpp"

#include "frontend/menus.hpp"
#include "frontend/screen_change.hpp"
#include "state/game_modes.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"

namespace ov_core::campaign_screens {

namespace {

namespace mm = memory_map;

constexpr u32 kStopRequest = 2;  // the kind of request the host reads
constexpr u32 kSilent = 0xFFFFFFFF;
constexpr u8 kPlaying = 1;
constexpr u8 kQueued = 2;
constexpr u32 kPlayingSite = 0x489E35;
constexpr u32 kQueuedSite = 0x48AF1B;
constexpr u32 kResultSoundSite = 0x42D4C8;

// The multiplayer screens, which MenuInit does not leave.

class CampaignScreens final : public state::Screens {
 public:
  Result<bool> open_in_game_menu(MemoriaJogo& image, u8 player) const override { return in_game_menu(image, player); }
  Status stop_sounds(MemoriaJogo& image, u32 site) const override { return campaign_screens::stop_sounds(image, site); }
};

}  // namespace

Result<bool> screen_change(MemoriaJogo& image, u8 player, u8 mode) {
  // Only the local player changes the screen, and only to another one.
  OV_ASSIGN(const u8 current, image.u8(mm::kGameMode));
  OV_ASSIGN(const u8 local, image.u8(mm::kLocalPlayer));
  if (current == mode || player != local) return false;
  // Refuse to leave the multiplayer screens.
  if (current == game_mode::kMultiplayerFirst || current == game_mode::kMultiplayerLast) {
    return unported("MenuInit multiplayer source bitmaps", mm::kMultiplayerSource);
  }
  return true;
}

Result<bool> in_game_menu(MemoriaJogo& image, u8 player) {
  OV_ASSIGN(const bool change, screen_change(image, player, game_mode::kPauseMenu));
  if (!change) return false;
  OV_TRY(screen_change::leave_for_menu(image));
  OV_TRY(screen_change::menu_screen(image, game_mode::kPauseMenu));
  return true;
}

Status result_screen(MemoriaJogo& image) {
  OV_TRY(stop_sounds(image, kResultSoundSite));
  OV_ASSIGN(const u16 width, image.u16(mm::kScreenWidth));
  if (width == 640) return unported("MenuInit result 640-wide device transition", kResultScreen);
  return screen_change::finish(image, game_mode::kStageResult);
}

Status stop_sounds(MemoriaJogo& image, u32 site) {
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

const std::shared_ptr<const state::Screens>& campaign() {
  static const std::shared_ptr<const state::Screens> screens = std::make_shared<const CampaignScreens>();
  return screens;
}

}  // namespace ov_core::campaign_screens
