// The game mode byte (memory_map::kGameMode): which screen the legacy game
// runs. The front-end screens take their numbers from the one list of
// common/front_end_screens.hpp; the modes only the engine meets are named
// beside them. One name for each mode.
#pragma once

#include "common/front_end_screens.hpp"
#include "util/bytes.hpp"

namespace ov_core::game_mode {

// The mode of a front-end screen.
constexpr u8 of(ov_common::FrontEndScreen screen) { return static_cast<u8>(ov_common::screen_number(screen)); }

inline constexpr u8 kMainMenu = of(ov_common::FrontEndScreen::MainMenu);
inline constexpr u8 kCampaignMenu = of(ov_common::FrontEndScreen::CampaignMenu);
inline constexpr u8 kCredits = of(ov_common::FrontEndScreen::Credits);
inline constexpr u8 kPauseLoadList = of(ov_common::FrontEndScreen::PauseLoadList);
inline constexpr u8 kLoadList = of(ov_common::FrontEndScreen::LoadList);
inline constexpr u8 kSaveList = of(ov_common::FrontEndScreen::SaveList);
// The pause menu; under it a network game goes on being played.
inline constexpr u8 kPauseMenu = of(ov_common::FrontEndScreen::PauseMenu);
inline constexpr u8 kBriefing = of(ov_common::FrontEndScreen::Briefing);
inline constexpr u8 kPlay = of(ov_common::FrontEndScreen::Play);
inline constexpr u8 kStageResult = of(ov_common::FrontEndScreen::StageResult);
inline constexpr u8 kMenuBriefing = of(ov_common::FrontEndScreen::MenuBriefing);
inline constexpr u8 kFinalBriefing = of(ov_common::FrontEndScreen::FinalBriefing);

// --- Modes the engine alone meets ----------------------------------------------------
inline constexpr u8 kIntroduction = 1;  // the introduction movie
// The screens of the main menu's second and last items, which the front end
// hands to its host without serving them (their requests carry no more);
// Escape on the second item's screen leads back to the main menu, and the one
// under it (5) back to it.
inline constexpr u8 kSecondItemScreen = 4;
inline constexpr u8 kUnderSecondItemScreen = 5;
inline constexpr u8 kLastItemScreen = 21;
inline constexpr u8 kMultiplayerFirst = 6;  // the multiplayer screens, 6 and 7, which MenuInit does not leave
inline constexpr u8 kMultiplayerLast = 7;
inline constexpr u8 kUnreachable = 20;  // a mode the game never enters; the front end refuses it by name
inline constexpr u8 kEventMovie = 22;   // an event movie over the game

}  // namespace ov_core::game_mode
