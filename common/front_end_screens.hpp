// The legacy front end's screens by number: the game mode the legacy menus
// run in, which the bridge serves as the screen shown and the application
// reads back from the session's status (its "original_shell_mode"). One enum
// that keeps the legacy numbers; the numbers stay what travels between the
// engine, the bridge, the application and their reports.
#pragma once

#include <cstdint>

namespace ov_common {

enum class FrontEndScreen : std::uint32_t {
  None = 0,  // no screen open
  MainMenu = 2,
  CampaignMenu = 3,  // the single-player menu: a new game or the load list
  Credits = 10,
  PauseLoadList = 12,  // the save slots to load, from the pause menu
  LoadList = 13,       // the save slots to load, from the campaign menu
  SaveList = 14,       // the save slots to save into, from the pause menu
  PauseMenu = 16,
  Briefing = 17,
  Play = 18,
  StageResult = 19,
  MenuBriefing = 23,   // the briefing opened from the pause menu
  FinalBriefing = 24,  // the briefing after the campaign's last stage
};

// The legacy number of a screen.
constexpr std::uint32_t screen_number(FrontEndScreen screen) { return static_cast<std::uint32_t>(screen); }

// A screen number (as the session gives it) against a named screen.
constexpr bool operator==(std::uint32_t number, FrontEndScreen screen) { return number == screen_number(screen); }

// The three lists of the save slots.
constexpr bool is_save_slot_list(std::uint32_t number) {
  return number == FrontEndScreen::PauseLoadList || number == FrontEndScreen::LoadList ||
         number == FrontEndScreen::SaveList;
}

// The briefing, from the campaign or from the pause menu.
constexpr bool is_briefing(std::uint32_t number) {
  return number == FrontEndScreen::Briefing || number == FrontEndScreen::MenuBriefing;
}

constexpr bool is_save_slot_list(FrontEndScreen screen) { return is_save_slot_list(screen_number(screen)); }
constexpr bool is_briefing(FrontEndScreen screen) { return is_briefing(screen_number(screen)); }

}  // namespace ov_common
