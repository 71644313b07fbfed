// MenuInit into the main menu: the screen-change checks, the common tail of a
// screen change and the main-menu reset with its five items and their zones.
#include <array>

#include "data/text.hpp"
#include "input/load_tail_input.hpp"
#include "mission/campaign_flow.hpp"
#include "mission/mission_boot.hpp"
#include "research/technology.hpp"
#include "services/event_movies.hpp"
#include "state/memory_map.hpp"
#include "state/registers.hpp"

namespace ov_core::campaign_flow {

namespace {

using memory::MemoriaJogo;

constexpr u32 kWideDevice = 0x468BFF;
constexpr u32 kFreeCredits = 0x43ECFC;
constexpr u32 kNetworkClose = 0x46CE60;
constexpr u32 kZoneCounter = 0x4719AD;

// The messages of the main menu: its title and its five items.
constexpr u32 kTitleMessage = 31;
constexpr std::array<u32, 5> kMainMenuItems = {32, 33, 34, 35, 36};

// Closes an open credits movie.
Status free_credits(MemoriaJogo& image) {
  OV_ASSIGN(const u32 handle, image.u32(memory_map::kCreditsHandle));
  if (handle == 0) return {};
  if (handle == memory_map::kFlcHeaderRegion) {
    OV_TRY(event_movies::close_handle(image));
    return image.set_u32(memory_map::kCreditsHandle, 0);
  }
  return unported("FreeCredits handle outside the FLC allocation", kFreeCredits);
}

// The main menu's list: title message 31, items 32 to 36, fonts 5, 1, 2.
Status configure_main_menu(MemoriaJogo& image) {
  OV_TRY(image.set_u32(memory_map::kMenuTitle, 0));
  OV_TRY(image.set_u16(memory_map::kMenuItemCount, 0));
  OV_ASSIGN(const u32 title, text::get(image, kTitleMessage));
  OV_TRY(image.set_u32(memory_map::kMenuTitle, title));
  for (const u32 message : kMainMenuItems) {
    OV_ASSIGN(const u32 address, text::get(image, message));
    OV_ASSIGN(const u16 count, image.u16(memory_map::kMenuItemCount));
    OV_TRY(image.set_u16(memory_map::kMenuItemCount, static_cast<u16>(count + 1)));
    OV_TRY(image.set_u32(memory_map::kMenuItems + 4u * count, address));
    OV_TRY(image.set_u16(memory_map::kMenuHighlight, 0));
  }
  OV_TRY(image.set_u8(memory_map::kMenuFonts, 5));
  OV_TRY(image.set_u8(memory_map::kMenuFonts + 1, 1));
  return image.set_u8(memory_map::kMenuFonts + 2, 2);
}

// "InitGameZone" of the front end in shell mode 3: one zone per menu item.
Status item_zones(MemoriaJogo& image) {
  OV_ASSIGN(const u16 n, image.u16(memory_map::kMenuItemCount));
  if (n >= 256) return unported("InitGameZone native byte counter cannot finish", kZoneCounter);
  for (u32 i = 0; i < n; ++i) {
    OV_ASSIGN(const u16 width, image.u16(memory_map::kScreenWidth));
    const u32 zone = i + 1;
    const std::array<u32, 4> rect = {0, 286 + 25 * i, width, 306 + 25 * i};
    for (u32 k = 0; k < 4; ++k) OV_TRY(image.set_u32(memory_map::kZones + 16 * zone + 4 * k, rect[k]));
    OV_ASSIGN(const u16 highest, image.u16(memory_map::kZoneHighest));
    if (highest < zone) OV_TRY(image.set_u16(memory_map::kZoneHighest, static_cast<u16>(zone)));
  }
  OV_TRY(image.set_u16(memory_map::kZoneFirst, 1));
  return image.set_u16(memory_map::kZoneLast, n);
}

Status clear(MemoriaJogo& image, u32 address, std::size_t n) { return image.write(address, Bytes(n, 0)); }

}  // namespace

Result<bool> menu_init(MemoriaJogo& image, u8 player, u8 mode, const NoFiles&) {
  // The in-game menu opens as it does over play.
  if (mode == kModePauseMenu) return campaign_screens::in_game_menu(image, player);
  OV_ASSIGN(const bool change, campaign_screens::screen_change(image, player, mode));
  if (!change) return false;
  // The introduction needs only the common tail.
  if (mode == kModeIntroduction) {
    OV_TRY(finish_menu(image, mode));
    return true;
  }
  // The main menu is the one screen entered here past the common tail.
  if (mode != kModeMainMenu) return unported("MenuInit unported target mode", kMenuInit);
  OV_TRY(free_credits(image));
  OV_ASSIGN(const u16 width, image.u16(memory_map::kScreenWidth));
  if (width == 640) return unported("MenuInit 640-wide device transition", kWideDevice);
  OV_TRY(event_movies::cd_audio_guard(image));
  OV_TRY(main_menu(image));
  return true;
}

Status finish_menu(MemoriaJogo& image, u8 mode) {
  OV_TRY(image.set_u8(memory_map::kGameMode, mode));
  // Keep a non-zero viewport margin aside and clear it.
  OV_ASSIGN(const u8 margin, image.u8(memory_map::kViewMargin));
  if (margin != 0) {
    const auto widened = static_cast<u16>(static_cast<i16>(static_cast<i8>(margin)));
    OV_TRY(image.set_u16(memory_map::kSavedViewportMargin, widened));
    OV_TRY(image.set_u8(memory_map::kViewMargin, 0));
  }
  OV_TRY(load_tail_input::menu_flip_effects_v1(image));
  // No menu list yet.
  OV_TRY(image.set_u32(memory_map::kMenuTitle, 0));
  return image.set_u16(memory_map::kMenuItemCount, 0);
}

Status main_menu(MemoriaJogo& image) {
  OV_TRY(finish_menu(image, kModeMainMenu));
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
  OV_TRY(configure_main_menu(image));
  OV_TRY(item_zones(image));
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
