// The front end's menus: the menu list (a title and up to ten items, each the
// address of a text, with one item highlighted), the menus of the main menu,
// the campaign menu and the pause menu, their clickable zones, what Escape
// leads to from each screen and what choosing an item asks for.
#pragma once

#include "state/game_modes.hpp"
#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::menus {

using memory::MemoriaJogo;

// The screens that show the menu list: the main, campaign and pause menus
// and the three save-slot lists.
constexpr bool is_menu_screen(u8 mode) {
  return mode == game_mode::kMainMenu || mode == game_mode::kCampaignMenu || mode == game_mode::kPauseLoadList ||
         mode == game_mode::kLoadList || mode == game_mode::kSaveList || mode == game_mode::kPauseMenu;
}
// The briefing, from the campaign or from the pause menu.
constexpr bool is_briefing(u8 mode) { return mode == game_mode::kBriefing || mode == game_mode::kMenuBriefing; }

// The list has room for ten items.
inline constexpr u32 kItemRoom = 10;

// Every menu's title is message 31, drawn in font 5, its items in font 1 and
// the highlighted one in font 2.
inline constexpr u32 kTitleMessage = 31;
inline constexpr u8 kTitleFont = 5;
inline constexpr u8 kItemFont = 1;
inline constexpr u8 kHighlightFont = 2;

// The kinds of request choosing an item gives (Selection::kind).
inline constexpr u8 kKindSave = 0;
inline constexpr u8 kKindLoad = 1;
inline constexpr u8 kKindScreen = 2;
inline constexpr u8 kKindCampaign = 3;
inline constexpr u8 kKindSlotResume = 5;
inline constexpr u8 kKindOther = 6;

// Where the refusals are reported.
inline constexpr u32 kItemBuildingSite = 0x468CA7;
inline constexpr u32 kZoneCounterSite = 0x4719AD;
inline constexpr u32 kSelectionSite = 0x42C3E4;

// The two layouts of the front end's zones.
inline constexpr u16 kZonesBriefing = 2;
inline constexpr u16 kZonesMenuItems = 3;

// The list: no title, no item.
Status reset(MemoriaJogo& image);
// Appends the item whose text lies at `text` and highlights the first item.
// An item past kItemRoom is refused.
Status add_item(MemoriaJogo& image, u32 text);
// 255 moves the highlight up, 1 down, within the list; other values nothing.
Status scroll(MemoriaJogo& image, u8 direction);

// The title (message 31), and the title, item and highlight fonts.
Status set_title(MemoriaJogo& image);
Status set_fonts(MemoriaJogo& image);

// Builds the menu of screen 2, 3 or 16: title message 31, the screen's items
// and the fonts 5 (title), 1 (items) and 2 (highlighted item).
Status configure(MemoriaJogo& image, u8 mode);

// "InitGameZone" of the front end: one zone per menu item (kZonesMenuItems)
// or the eight zones of the briefing screen (kZonesBriefing); the zones
// written become the active ones.
Status zones(MemoriaJogo& image, u16 layout);

// The screen Escape leads to from screen `mode`.
u8 escape_target(u8 mode);

// What choosing item `item` of screen `mode` asks for ("MenuNewSelect").
struct Selection {
  u8 kind = 0;   // kKindSave ... kKindOther
  u8 value = 0;  // the slot, the screen or the request's value
  friend bool operator==(const Selection&, const Selection&) = default;
};
// `network` is the network byte: in a network game the pause menu's items
// other than the fourth are passed on as requests of kind 6. Choosing an item
// of the campaign menu clears the network byte.
Result<Selection> selection(MemoriaJogo& image, u8 mode, u16 item);

}  // namespace ov_core::menus
