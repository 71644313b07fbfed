// The campaign flow of the legacy front end: the menus between missions and the
// way back into the game. This part holds the return to play from the pause
// menu and from the save-slot list (MenuInit with the target mode 18).
#pragma once

#include <vector>

#include "frame/main_loop.hpp"
#include "frontend/host_files.hpp"
#include "frontend/host_requests.hpp"
#include "frontend/menus.hpp"
#include "mission/mission_campaign.hpp"
#include "state/game_modes.hpp"
#include "state/memory.hpp"
#include "state/memory_map.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"
#include "world/campaign_screens.hpp"

namespace ov_core::campaign_flow {

using campaign_screens::kMenuInit;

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

// MenuInit(player, mode) of the legacy front end: true when the screen was
// entered, false when nothing was done (the mode is current already, or the
// player is not the local one). The introduction (1), the main menu (2), the
// campaign menu (3), the credits (10), the save-slot lists (12 to 14), the
// pause menu (16, as over play: campaign_screens::in_game_menu) and the
// briefings (17, 23) are entered here, the files they read coming from
// `files` (host_files::NoFiles where none is opened, as for the main menu);
// any other screen ends in the UnportedCallee of MenuInit.
Result<bool> menu_init(memory::MemoriaJogo& image, u8 player, u8 mode, host_files::Files& files);

// "PlayVideo": every sound stopped before the host plays a movie.
Status play_video(memory::MemoriaJogo& image);

// The introduction asked for from the main menu: the movie's screen (1), the
// movie when `play` (the host plays it), then the main menu again.
Result<bool> introduction(memory::MemoriaJogo& image, u8 player, bool play);

// A new campaign (target 17, its first briefing) or the load list (13) from
// the campaign menu: mission 1, player 0 at the machine, the four players'
// kinds, the screen opened and the next frame drawn. False, with nothing
// changed, when the screen would not open: the player is not the one at the
// machine, or the screen is current already.
Result<bool> reset_campaign(memory::MemoriaJogo& image, u8 player, u8 target, host_files::Files& files);

// After a victory acknowledged: the campaign advances (`accept` decides on the
// next stage's path); true with the next mission's briefing open (17), false
// with the end of the campaign (24).
Result<bool> next(memory::MemoriaJogo& image, const mission_campaign::Acceptance& accept, host_files::Files& files);

// One frame of the host's input on the current screen; the double-click byte
// is cleared after it.
Result<host_requests::Request> input(memory::MemoriaJogo& image, const menu_input::Keys& keys);

// Escape over play for `player`: the in-game menu (see player_input::escape).
Result<bool> escape_pause(memory::MemoriaJogo& image, u8 player);

// The common tail of every screen change.
Status finish_menu(memory::MemoriaJogo& image, u8 mode);

// The main-menu reset.
Status main_menu(memory::MemoriaJogo& image);

}  // namespace ov_core::campaign_flow
