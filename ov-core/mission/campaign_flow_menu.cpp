// MenuInit into the main menu and the campaign menu: the screen-change checks
// and the main-menu reset.
#include "frontend/menus.hpp"
#include "frontend/screen_change.hpp"
#include "mission/campaign_flow.hpp"
#include "mission/mission_boot.hpp"
#include "research/technology.hpp"
#include "state/game_modes.hpp"
#include "state/memory_map.hpp"
#include "state/registers.hpp"

namespace ov_core::campaign_flow {

namespace {

using memory::MemoriaJogo;

constexpr u32 kNetworkClose = memory_map::kNetworkCloseAddress;  // "mpClose"

Status clear(MemoriaJogo& image, u32 address, std::size_t n) { return image.write(address, Bytes(n, 0)); }

}  // namespace

Result<bool> menu_init(MemoriaJogo& image, u8 player, u8 mode, host_files::Files& files) {
  // The in-game menu opens as it does over play.
  if (mode == game_mode::kPauseMenu) return campaign_screens::in_game_menu(image, player);
  OV_ASSIGN(const bool change, campaign_screens::screen_change(image, player, mode));
  if (!change) return false;
  switch (mode) {
    case game_mode::kIntroduction:
      // The movie's screen needs only the common tail.
      OV_TRY(finish_menu(image, mode));
      return true;
    case game_mode::kMainMenu:
      OV_TRY(screen_change::leave_for_menu(image));
      OV_TRY(main_menu(image));
      return true;
    case game_mode::kCampaignMenu:
      OV_TRY(screen_change::leave_for_menu(image));
      OV_TRY(screen_change::menu_screen(image, mode));
      return true;
    case game_mode::kPauseLoadList:
    case game_mode::kLoadList:
    case game_mode::kSaveList:
      OV_TRY(screen_change::leave_for_menu(image));
      OV_TRY(screen_change::slot_list(image, mode, files));
      return true;
    case game_mode::kBriefing:
    case game_mode::kMenuBriefing:
      OV_TRY(screen_change::briefing(image, mode, files));
      return true;
    case game_mode::kCredits:
      OV_TRY(screen_change::credits(image, files));
      return true;
    default:
      return unported("MenuInit unported target mode", kMenuInit);
  }
}

Status finish_menu(MemoriaJogo& image, u8 mode) { return screen_change::finish(image, mode); }

Status main_menu(MemoriaJogo& image) {
  OV_TRY(finish_menu(image, game_mode::kMainMenu));
  // Refuse to close a live network connection.
  for (const u32 word : kNetworkWords) {
    OV_ASSIGN(const u32 connection, image.u32(word));
    if (connection != 0) return unported("mpClose live network", kNetworkClose);
  }
  // Clear the four blocks the main menu starts without.
  OV_TRY(clear(image, memory_map::kMenuBlock507E7C, 424));
  OV_TRY(clear(image, memory_map::kMenuBlock507E6C, 16));
  OV_TRY(clear(image, memory_map::kMenuWord507E68, 4));
  OV_TRY(clear(image, memory_map::kMenuBlock508024, 16));
  OV_TRY(menus::configure(image, game_mode::kMainMenu));
  OV_TRY(menus::zones(image, menus::kZonesMenuItems));
  // Clear the stored research and the catch-up counts.
  for (u32 p = 0; p < 4; ++p) {
    OV_TRY(clear(image, memory_map::kStoredResearch + 16 * p, 5));
    OV_TRY(image.set_u32(memory_map::kStoredResearch + 16 * p + 8, 0));
    OV_TRY(image.set_u32(memory_map::kStoredResearch + 16 * p + 12, 0));
    OV_TRY(image.set_u8(memory_map::kInventionCount + p, 0));
  }
  OV_TRY(technology::reset_bonuses(image, state::Registers{}));
  // Every best-unit slot empty.
  for (u32 i = 0; i < 20; ++i) OV_TRY(image.set_u16(memory_map::kBestUnits + 2 * i, 0x00FF));
  // The players start afresh.
  return mission_boot::players(image);
}

}  // namespace ov_core::campaign_flow
