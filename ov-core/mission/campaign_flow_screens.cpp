// The campaign's transitions between screens: the introduction, a new
// campaign, the next mission after a victory, and the host's input on the
// front end.
#include "frontend/menus.hpp"
#include "frontend/screen_change.hpp"
#include "input/player_input.hpp"
#include "mission/campaign_flow.hpp"
#include "state/game_modes.hpp"
#include "state/memory_map.hpp"
#include "state/player_records.hpp"

namespace ov_core::campaign_flow {

namespace {

namespace mm = memory_map;
using memory::MemoriaJogo;

constexpr u32 kVideoSoundSite = 0x47C83A;
constexpr u32 kSoundLibrarySite = 0x48AA0E;
constexpr u32 kIntroductionMenuInitSite = 0x4682DA;
// (player, kind) of the four players of a new campaign: the one at the
// machine, then three computer players.
constexpr u8 kCampaignPlayers[4][2] = {{0, 1}, {1, 2}, {2, 2}, {3, 2}};

}  // namespace

Status play_video(MemoriaJogo& image) {
  OV_TRY(campaign_screens::stop_sounds(image, kVideoSoundSite));
  OV_ASSIGN(const u8 library, image.u8(mm::kSoundLibraryOpen));
  if (library != 0) return unported("PlayVideo FreeSoundLib on an opened sound library", kSoundLibrarySite);
  OV_ASSIGN(const u32 word, image.u32(mm::kVideoWord522228));
  if (word == 0) OV_TRY(image.set_u32(mm::kVideoWord522224, 0));
  return {};
}

Result<bool> introduction(MemoriaJogo& image, u8 player, bool play) {
  OV_ASSIGN(const u8 mode, image.u8(mm::kGameMode));
  if (mode != game_mode::kMainMenu) return unported("Introduction request outside the main menu", kMenuInit);
  host_files::NoFiles none;
  OV_ASSIGN(const bool shown, menu_init(image, player, game_mode::kIntroduction, none));
  if (!shown) return unported("Introduction MenuInit(1) not applied", kIntroductionMenuInitSite);
  if (play) OV_TRY(play_video(image));
  OV_ASSIGN(const u8 local, image.u8(mm::kLocalPlayer));
  return menu_init(image, local, game_mode::kMainMenu, none);
}

Result<bool> reset_campaign(MemoriaJogo& image, u8 player, u8 target, host_files::Files& files) {
  if (target != game_mode::kLoadList && target != game_mode::kBriefing) {
    return unported("MenuNewSelect campaign target", menus::kSelectionSite);
  }
  // The screen opens for player 0, the one the reset puts at the machine: the
  // first briefing for `player` only when it is that one, the load list
  // always; neither when it is current already. Otherwise nothing is done.
  OV_ASSIGN(const u8 current, image.u8(mm::kGameMode));
  const u8 opener = target == game_mode::kBriefing ? player : 0;
  if (opener != 0 || current == target) return false;
  OV_TRY(image.set_u8(mm::kMissionNumber, 1));
  OV_TRY(image.set_u8(mm::kLocalPlayer, 0));
  OV_ASSIGN(const u32 records, image.u32(mm::kPlayerRecordsCurrent));
  for (u32 p = 0; p < 4; ++p) {
    OV_TRY(image.put(records + alliance::kSize * p, alliance::kPlayer, kCampaignPlayers[p][0]));
    OV_TRY(image.put(records + alliance::kSize * p, alliance::kPlayerType, kCampaignPlayers[p][1]));
  }
  OV_ASSIGN(const bool opened, menu_init(image, opener, target, files));
  if (!opened) return false;
  OV_TRY(image.set_u8(mm::kEventPending, 1));
  return true;
}

Result<bool> next(MemoriaJogo& image, const mission_campaign::Acceptance& accept, host_files::Files& files) {
  OV_ASSIGN(const bool further, mission_campaign::advance_after_victory(image, accept));
  if (further) {
    OV_TRY(screen_change::briefing(image, game_mode::kBriefing, files));
    return true;
  }
  OV_TRY(screen_change::leave_for_menu(image));
  OV_TRY(finish_menu(image, game_mode::kFinalBriefing));
  return false;
}

Result<host_requests::Request> input(MemoriaJogo& image, const menu_input::Keys& keys) {
  OV_ASSIGN(host_requests::Request request, host_requests::input(image, keys));
  OV_TRY(image.set_u8(mm::kDoubleClick, 0));
  return request;
}

Result<bool> escape_pause(MemoriaJogo& image, u8 player) { return player_input::escape(image, player); }

}  // namespace ov_core::campaign_flow
