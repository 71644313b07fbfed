// One frame of input on a menu screen.
#include "frontend/menu_input.hpp"

#include "frontend/briefing_text.hpp"
#include "input/player_input.hpp"
#include "state/game_modes.hpp"
#include "state/memory_map.hpp"
#include "state/research_records.hpp"

namespace ov_core::menu_input {

namespace {

namespace mm = memory_map;

// 255 is -1 held in a byte, the opposite of the step down.
constexpr u8 kUp = 255;
constexpr u8 kDown = 1;

// The highlighted item is chosen.
Result<Outcome> activate(MemoriaJogo& image, u8 mode) {
  OV_ASSIGN(const u16 highlight, image.u16(mm::kMenuHighlight));
  OV_ASSIGN(const menus::Selection chosen, menus::selection(image, mode, highlight));
  return Outcome{Outcome::Kind::Choice, chosen, 0};
}

}  // namespace

// Enter returns before the mouse is looked at, and so does Escape, which counts only when neither
// arrow key is set. An arrow key falls through instead, so an item under the mouse takes the
// highlight back in the same frame.
Result<Outcome> menu(MemoriaJogo& image, const Keys& keys) {
  OV_ASSIGN(const u8 mode, image.u8(mm::kGameMode));
  if (!menus::is_menu_screen(mode)) return unported("CalculGame selection input mode", kSelectionInputSite);
  if (mode == game_mode::kPauseMenu) {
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
  // Zones count from 1 and items from 0, with zone 0 meaning no item: zone 3 highlights item 2,
  // while zone 0 leaves the highlight alone.
  if (zone != 0) OV_TRY(image.set_u16(mm::kMenuHighlight, static_cast<u16>((zone - 1) & 0xFF)));
  // A click on an item chooses it. A click beside the items (the title, the
  // row of the options button under them, the empty screen) chooses nothing:
  // it would otherwise choose whatever the pointer last highlighted.
  OV_ASSIGN(const u8 down, image.u8(mm::kLeftDown));
  OV_ASSIGN(const u8 up, image.u8(mm::kLeftReleased));
  if (zone != 0 && down != 0 && up != 0) return activate(image, mode);
  return Outcome{};
}

namespace {

// Indexed by zone - 1; the middle two are crossed, so zone 2 gives branch 2 and zone 3 gives
// branch 1.
constexpr u8 kBranchOfZone[4] = {0, 2, 1, 3};
constexpr u16 kZoneStart = 5;
constexpr u16 kZoneTextUp = 6;
constexpr u16 kZoneTextDown = 7;
constexpr u16 kZoneBack = 8;
constexpr u32 kScrollEvery = 10;
constexpr u16 kPageLines = briefing_text::kPageLines;

}  // namespace

// The redraw flag is cleared first and set again only when the page really moves; direction 0 just
// clears it.
Status scroll_text(MemoriaJogo& image, int direction) {
  OV_TRY(image.set_u8(mm::kBriefingRedraw, 0));
  if (direction == 0) return {};
  OV_ASSIGN(const u16 first, image.u16(mm::kBriefingFirstLine));
  if (direction < 0) {
    if (first != 0) {
      // Relies on the first line being a multiple of 18: 36 goes to 18, then to 0, where the test
      // above stops it.
      OV_TRY(image.set_u16(mm::kBriefingFirstLine, static_cast<u16>(first - kPageLines)));
      OV_TRY(image.set_u8(mm::kBriefingRedraw, 1));
    }
    return {};
  }
  OV_ASSIGN(const u16 lines, image.u16(mm::kBriefingLastLine));
  // Moves only if a line exists past this page. With 40 lines the first line goes 0, 18, 36 and
  // stays there, since 54 is not below 40.
  if (first + kPageLines < lines) {
    OV_TRY(image.set_u16(mm::kBriefingFirstLine, static_cast<u16>(first + kPageLines)));
    OV_TRY(image.set_u8(mm::kBriefingRedraw, 1));
  }
  return {};
}

Result<Outcome> briefing(MemoriaJogo& image, const Keys& keys) {
  OV_ASSIGN(const u8 screen, image.u8(mm::kGameMode));
  if (!menus::is_briefing(screen)) {
    return unported("CalculGame briefing input mode", kBriefingInputSite);
  }
  const bool before_mission = screen == game_mode::kBriefing;
  OV_ASSIGN(const u8 down, image.u8(mm::kLeftDown));
  if (down != 0) {
    OV_ASSIGN(const u16 zone, player_input::zone(image));
    OV_TRY(image.set_u16(mm::kMouseZone, zone));
    if (before_mission && zone >= 1 && zone <= 4) {
      OV_ASSIGN(const u8 local, image.u8(mm::kLocalPlayer));
      OV_TRY(
          image.put(mm::kResearch + player_research::kSize * local, player_research::kBranch, kBranchOfZone[zone - 1]));
    } else if (before_mission && zone == kZoneStart) {
      // Holding the button is enough to start, with no release needed, and the function still runs
      // on to return Nothing.
      OV_TRY(image.set_u8(mm::kGameMode, 0));
    } else if (zone == kZoneTextUp || zone == kZoneTextDown) {
      // A page every tenth frame while the button is held.
      OV_ASSIGN(const u32 counter, image.u32(mm::kFrameCounter));
      if (counter % kScrollEvery == 0) OV_TRY(scroll_text(image, zone == kZoneTextUp ? -1 : 1));
    } else if (zone == kZoneBack || zone == kZoneStart) {
      // The start zone gets here only on the reopened briefing, because the earlier branch takes
      // it before a mission. Unlike the zones above, this one waits for the release.
      OV_ASSIGN(const u8 up, image.u8(mm::kLeftReleased));
      if (up != 0)
        return Outcome{Outcome::Kind::Screen, {}, before_mission ? game_mode::kMainMenu : game_mode::kPauseMenu};
    }
  }
  // Enter is served with or without the button held, but after the mouse, so a completed click on
  // back wins over it.
  if (keys.enter) {
    if (!before_mission) return Outcome{Outcome::Kind::Screen, {}, game_mode::kPauseMenu};
    OV_TRY(image.set_u8(mm::kGameMode, 0));
  }
  return Outcome{};
}

Result<bool> victory(const MemoriaJogo& image, const Keys& keys) {
  if (keys.enter) return true;
  OV_ASSIGN(const u8 down, image.u8(mm::kLeftDown));
  OV_ASSIGN(const u8 up, image.u8(mm::kLeftReleased));
  return down != 0 && up != 0;
}

}  // namespace ov_core::menu_input
