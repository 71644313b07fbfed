// The campaign flow of the legacy front end: the menus between missions and the
// way back into the game. This part holds the return to play from the pause
// menu and from the save-slot list (MenuInit with the target mode 18).
#pragma once

#include <vector>

#include "frame/main_loop.hpp"
#include "state/memory.hpp"
#include "state/memory_map.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"
#include "world/campaign_screens.hpp"

namespace ov_core::campaign_flow {

using campaign_screens::kMenuInit;
using campaign_screens::kModePauseMenu;
constexpr u8 kModeSaveSlots = 14;

// Where the resume from the save-slot list is refused.
constexpr u32 kSaveSlotSourceSite = 0x42C58B;

// Returns to play from a menu: MenuInit(18) in its resume form on a new event
// log that records everything, then the menu flip-effect step when no host
// input is attached. The log's events.
Result<std::vector<frame::FrameEvent>> menu_init_in_game(memory::MemoriaJogo& image, const frame::FrameInput& input);

// Resume from the pause menu (game mode 16 only).
Result<std::vector<frame::FrameEvent>> resume_game(memory::MemoriaJogo& image, const frame::FrameInput& input);

// Resume from the save-slot list (game mode 14 only); the next frame is drawn
// whatever the divisor.
Result<std::vector<frame::FrameEvent>> save_slot_resume(memory::MemoriaJogo& image, const frame::FrameInput& input);

// --- MenuInit: entering the main menu ------------------------------------------------

// Closed last to first.
constexpr u32 kNetworkWords[3] = {memory_map::kNetworkConnections + 8, memory_map::kNetworkConnections + 4,
                                  memory_map::kNetworkConnections};
constexpr u8 kModeIntroduction = 1;
constexpr u8 kModeMainMenu = 2;

// A file source that supplies no file: the main menu never opens one.
struct NoFiles {};

// MenuInit(player, mode) of the legacy front end: true when the menu was
// entered, false when nothing was done (the mode is current already, or the
// player is not the local one). The main menu (2), the campaign menu (3) and
// the introduction (1) are entered here, the in-game menu (16) as over play
// (campaign_screens::in_game_menu); the other screens end in the
// UnportedCallee of MenuInit.
Result<bool> menu_init(memory::MemoriaJogo& image, u8 player, u8 mode, const NoFiles& files);

// The common tail of every screen change.
Status finish_menu(memory::MemoriaJogo& image, u8 mode);

// The main-menu reset.
Status main_menu(memory::MemoriaJogo& image);

}  // namespace ov_core::campaign_flow
