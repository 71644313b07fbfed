// One frame of input on a menu screen.
#include "frontend/menu_input.hpp"

#include "input/player_input.hpp"
#include "state/memory_map.hpp"

namespace ov_core::menu_input {

namespace {

namespace mm = memory_map;

constexpr u8 kUp = 255;
constexpr u8 kDown = 1;

bool is_menu_screen(u8 mode) {
  return mode == menus::kModeMainMenu || mode == menus::kModeCampaignMenu || mode == menus::kModeSaveList ||
         mode == menus::kModeLoadList || mode == menus::kModeSaveSlots || mode == menus::kModePauseMenu;
}

// The highlighted item is chosen.
Result<Outcome> activate(MemoriaJogo& image, u8 mode) {
  OV_ASSIGN(const u16 highlight, image.u16(mm::kMenuHighlight));
  OV_ASSIGN(const menus::Selection chosen, menus::selection(image, mode, highlight));
  return Outcome{Outcome::Kind::Choice, chosen, 0};
}

}  // namespace

Result<Outcome> menu(MemoriaJogo& image, const Keys& keys) {
  OV_ASSIGN(const u8 mode, image.u8(mm::kGameMode));
  if (!is_menu_screen(mode)) return unported("CalculGame selection input mode", kSelectionInputSite);
  if (mode == menus::kModePauseMenu) {
    OV_ASSIGN(const u8 network, image.u8(mm::kNetworkByte));
    if (network != 0) return unported("CalculGame network pause continues gameplay", kNetworkPauseSite);
  }
  if (keys.enter) return activate(image, mode);
  if (keys.previous) {
    OV_TRY(menus::scroll(image, kUp));
  } else if (keys.next) {
    OV_TRY(menus::scroll(image, kDown));
  } else if (keys.escape) {
    return Outcome{Outcome::Kind::Screen, {}, menus::escape_target(mode)};
  }
  // The item under the mouse is highlighted.
  OV_ASSIGN(const u16 zone, player_input::zone(image));
  OV_TRY(image.set_u16(mm::kMouseZone, zone));
  if (zone != 0) OV_TRY(image.set_u16(mm::kMenuHighlight, static_cast<u16>((zone - 1) & 0xFF)));
  // A click chooses it.
  OV_ASSIGN(const u8 down, image.u8(mm::kLeftDown));
  OV_ASSIGN(const u8 up, image.u8(mm::kLeftReleased));
  if (down != 0 && up != 0) return activate(image, mode);
  return Outcome{};
}

}  // namespace ov_core::menu_input
