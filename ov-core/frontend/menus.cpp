// The menu list and the menus, zones, Escape targets and item choices of the
// front-end screens.
#include "frontend/menus.hpp"

#include <array>

#include "data/text.hpp"
#include "services/core_routines.hpp"
#include "state/game_modes.hpp"
#include "state/memory_map.hpp"

namespace ov_core::menus {

namespace {

namespace mm = memory_map;

constexpr std::array<u32, 5> kMainMenuItems = {32, 33, 34, 35, 36};
constexpr std::array<u32, 2> kCampaignMenuItems = {37, 38};
// Six items but only five targets below: the last, message 12, has none, and selection() turns it
// into a return to play.
constexpr std::array<u32, 6> kPauseMenuItems = {5, 6, 10, 20, 11, 12};

// The screens the main menu's and the pause menu's items lead to.
constexpr std::array<u8, 5> kMainMenuTargets = {game_mode::kCampaignMenu, game_mode::kSecondItemScreen,
                                                game_mode::kIntroduction, game_mode::kCredits,
                                                game_mode::kLastItemScreen};
constexpr std::array<u8, 5> kPauseMenuTargets = {game_mode::kPauseLoadList, game_mode::kSaveList,
                                                 game_mode::kMenuBriefing, game_mode::kMainMenu, game_mode::kBriefing};
// Counted from 0: index 3 is message 20 and leads to the main menu, the one target still honoured
// directly in a network game.
constexpr u16 kPauseMenuQuitItem = 3;

// The briefing screen's zones: the four research branches, start (or back),
// the text's scroll buttons and back.
struct Rect {
  u32 left, top, right, bottom;
};
constexpr std::array<Rect, 8> kBriefingZones = {{{402, 486, 480, 547},
                                                 {506, 473, 579, 555},
                                                 {620, 471, 691, 564},
                                                 {727, 468, 776, 545},
                                                 {290, 512, 334, 540},
                                                 {270, 162, 289, 182},
                                                 {299, 162, 321, 182},
                                                 {66, 45, 126, 87}}};
// Branch 3 is offered from this mission on; before, its zone is out of reach.
constexpr u8 kFirstMissionWithFourthBranch = 7;
// Takes the place of a withheld zone, so that the zones after it keep their numbers.
constexpr Rect kNoZone = {0, 0, 0, 1};

// Stops at the first text or item that fails; the items appended before it stay in the list.
template <std::size_t N>
Status add_messages(MemoriaJogo& image, const std::array<u32, N>& messages) {
  for (const u32 message : messages) {
    OV_ASSIGN(const u32 address, text::get(image, message));
    OV_TRY(add_item(image, address));
  }
  return {};
}

}  // namespace

// Clears only the title and the count. The old addresses stay in the item slots, so the count
// alone says which slots hold current items.
Status reset(MemoriaJogo& image) {
  OV_TRY(image.set_u32(mm::kMenuTitle, 0));
  return image.set_u16(mm::kMenuItemCount, 0);
}

Status add_item(MemoriaJogo& image, u32 text) {
  OV_ASSIGN(const u16 count, image.u16(mm::kMenuItemCount));
  // The list's room ends at the highlight word: an eleventh item would land on it.
  if (count >= kItemRoom) return fail(EngineError::invalid_input("menu list full", count));
  // The new item's slot comes from the count before the increase: with two items present, the
  // third address goes to kMenuItems + 8.
  OV_TRY(image.set_u16(mm::kMenuItemCount, static_cast<u16>(count + 1)));
  OV_TRY(image.set_u32(mm::kMenuItems + 4u * count, text));
  return image.set_u16(mm::kMenuHighlight, 0);
}

// The ends do not wrap: at 0 an upward move changes nothing, and with five items a downward move
// at 4 changes nothing, since 4 + 1 equals the count.
Status scroll(MemoriaJogo& image, u8 direction) {
  OV_ASSIGN(const u16 highlight, image.u16(mm::kMenuHighlight));
  if (direction == 255) {
    if (highlight != 0) OV_TRY(image.set_u16(mm::kMenuHighlight, static_cast<u16>(highlight - 1)));
  } else if (direction == 1) {
    OV_ASSIGN(const u16 count, image.u16(mm::kMenuItemCount));
    if (highlight + 1 != count) OV_TRY(image.set_u16(mm::kMenuHighlight, static_cast<u16>(highlight + 1)));
  }
  return {};
}

// Refuses other modes before writing, so the menu in memory survives a refusal. The reset must
// come before the title and items, because it zeroes the title and the count that add_item builds
// on.
Status configure(MemoriaJogo& image, u8 mode) {
  if (mode != game_mode::kMainMenu && mode != game_mode::kCampaignMenu && mode != game_mode::kPauseMenu) {
    return unported("MenuInit item-building mode", kItemBuildingSite);
  }
  OV_TRY(reset(image));
  OV_TRY(set_title(image));
  if (mode == game_mode::kMainMenu) OV_TRY(add_messages(image, kMainMenuItems));
  if (mode == game_mode::kCampaignMenu) OV_TRY(add_messages(image, kCampaignMenuItems));
  if (mode == game_mode::kPauseMenu) OV_TRY(add_messages(image, kPauseMenuItems));
  return set_fonts(image);
}

Status set_title(MemoriaJogo& image) {
  OV_ASSIGN(const u32 title, text::get(image, kTitleMessage));
  return image.set_u32(mm::kMenuTitle, title);
}

Status set_fonts(MemoriaJogo& image) {
  OV_TRY(image.set_u8(mm::kMenuFonts, kTitleFont));
  OV_TRY(image.set_u8(mm::kMenuFonts + 1, kItemFont));
  return image.set_u8(mm::kMenuFonts + 2, kHighlightFont);
}

// Zone numbers start at 1, so item or rectangle i becomes zone i + 1. The active range is written
// last, after each zone call has succeeded; a failure midway leaves the previous range in force.
Status zones(MemoriaJogo& image, u16 layout) {
  u16 last = 0;
  if (layout == kZonesMenuItems) {
    OV_ASSIGN(const u16 n, image.u16(mm::kMenuItemCount));
    // A byte counter wraps to 0 after 255 and could never reach such a count, so the layout is
    // refused instead of looped over.
    if (n >= 256) return unported("InitGameZone native byte counter cannot finish", kZoneCounterSite);
    for (u32 i = 0; i < n; ++i) {
      OV_ASSIGN(const u16 width, image.u16(mm::kScreenWidth));
      // Each item gets a strip from x 0 to the screen width, 20 pixels high and 25 below the one
      // before: item 2 runs from y 336 to 356.
      OV_TRY(core_routines::zone(image, i + 1, 0, 286 + 25 * i, width, 306 + 25 * i));
    }
    last = n;
  } else if (layout == kZonesBriefing) {
    OV_ASSIGN(const u8 mission, image.u8(mm::kMissionNumber));
    for (u32 i = 0; i < kBriefingZones.size(); ++i) {
      // Index 3 is zone 4. In mission 6 it receives kNoZone, while from mission 7 on it receives
      // its real rectangle.
      const bool unreachable = i == 3 && mission < kFirstMissionWithFourthBranch;
      const Rect& r = unreachable ? kNoZone : kBriefingZones[i];
      OV_TRY(core_routines::zone(image, i + 1, r.left, r.top, r.right, r.bottom));
    }
    last = static_cast<u16>(kBriefingZones.size());
  } else {
    return unported("InitGameZone shell mode", core_routines::kInitGameZone);
  }
  // Both ends count: five menu items give 1 to 5. An empty list gives a last zone of 0, below the
  // first.
  OV_TRY(image.set_u16(mm::kZoneFirst, 1));
  return image.set_u16(mm::kZoneLast, last);
}

// A mode without a case leads to itself, so Escape leaves such a screen where it is.
u8 escape_target(u8 mode) {
  switch (mode) {
    case game_mode::kCampaignMenu:
    case game_mode::kSecondItemScreen:
    case game_mode::kCredits:
    case game_mode::kBriefing:
      return game_mode::kMainMenu;
    case game_mode::kUnderSecondItemScreen:
      return game_mode::kSecondItemScreen;
    case game_mode::kPauseLoadList:
    case game_mode::kSaveList:
    case game_mode::kPlay:
    case game_mode::kMenuBriefing:
      return game_mode::kPauseMenu;
    case game_mode::kLoadList:
      return game_mode::kCampaignMenu;
    case game_mode::kPauseMenu:
      return game_mode::kPlay;
    case 6:
    case 7:
    case 8:
    case 9:
      return game_mode::kUnderSecondItemScreen;
    default:
      return mode;
  }
}

// The item counts from 0. Where it is passed on as a value only its low byte survives, so item 300
// would become 44.
Result<Selection> selection(MemoriaJogo& image, u8 mode, u16 item) {
  const auto low = static_cast<u8>(item);
  switch (mode) {
    case game_mode::kMainMenu:
      if (item < kMainMenuTargets.size()) return Selection{kKindScreen, kMainMenuTargets[item]};
      return Selection{kKindOther, low};
    case game_mode::kCampaignMenu:
      // Happens before the item is looked at, so a choice outside the two items clears the byte
      // too. The pause menu later reads this byte to tell a network game.
      OV_TRY(image.set_u8(mm::kNetworkByte, 0));
      if (item == 0) return Selection{kKindCampaign, game_mode::kBriefing};
      if (item == 1) return Selection{kKindCampaign, game_mode::kLoadList};
      return Selection{kKindOther, 6};
    case game_mode::kPauseLoadList:
      return Selection{kKindSave, low};
    case game_mode::kLoadList:
      return Selection{kKindLoad, low};
    case game_mode::kSaveList:
      return Selection{kKindSlotResume, low};
    case game_mode::kPauseMenu: {
      // Tested before the network byte is read, so item 5 and anything above it return to play in
      // a network game as well.
      if (item >= kPauseMenuTargets.size()) return Selection{kKindScreen, game_mode::kPlay};
      OV_ASSIGN(const u8 network, image.u8(mm::kNetworkByte));
      if (network == 0 || item == kPauseMenuQuitItem) return Selection{kKindScreen, kPauseMenuTargets[item]};
      // Only items 0, 1, 2 and 4 get here, and the mask leaves those values unchanged.
      return Selection{kKindOther, static_cast<u8>(item & 7)};
    }
    default:
      return unported("MenuNewSelect shell dispatch mode", kSelectionSite);
  }
}

}  // namespace ov_core::menus
