// The campaign flow of the legacy front end: the menus between missions and the
// way back into the game. This part holds the return to play from the pause
// menu and from the save-slot list (MenuInit with the target mode 18).
#pragma once

#include <vector>

#include "frame/frame.hpp"
#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::campaign_flow {

constexpr u32 kGameMode = 0x4E2F78;  // u8
constexpr u8 kModePauseMenu = 16;
constexpr u8 kModeSaveSlots = 14;
constexpr u32 kEveryFrame = 0x4E05A2;  // u8: draw the next frame whatever the divisor

// Legacy places of the resume checks.
constexpr u32 kResumeSourceSite = 0x4682BB;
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

constexpr u32 kLocalPlayer = 0x508041;          // u8
constexpr u32 kDeviceWidth = 0x49A018;          // u16; 640 is refused
constexpr u32 kMenuTitle = 0x4E2F70;            // u32: address of the title text
constexpr u32 kMenuItemCount = 0x4E2F40;        // u16
constexpr u32 kMenuItems = 0x4E2F44;            // u32 + 4i: address of item i's text
constexpr u32 kMenuHighlight = 0x4E2F6C;        // u16
constexpr u32 kMenuFonts = 0x4E2F74;            // u8 title, u8 items, u8 highlighted item
constexpr u32 kViewportMargin = 0x508F90;       // i8
constexpr u32 kSavedViewportMargin = 0x4E2F7A;  // u16
constexpr u32 kCdAudio = 0x4E2F29;              // u8
constexpr u32 kCdAudioPlaying = 0x4E2F28;       // u8
constexpr u32 kCreditsHandle = 0x4E1780;        // u32: 0 none, 0x7100000 open
constexpr u32 kCreditsOpen = 0x7100000;
constexpr u32 kNetworkWords[3] = {0x50803C, 0x508038, 0x508034};
constexpr u32 kStoredResearch = 0x508134;  // + 16p
constexpr u32 kCatchUp = 0x50871C;         // + p
constexpr u32 kBestUnits = 0x4E19EC;       // twenty u16
constexpr u32 kZones = 0x5099B4;           // 256 x {left, top, right, bottom} u32
constexpr u32 kZoneFirst = 0x50A9B4;       // u16
constexpr u32 kZoneLast = 0x50A9B6;        // u16
constexpr u32 kZoneHighest = 0x50A9B8;     // u16
constexpr u8 kModeIntroduction = 1;
constexpr u8 kModeMainMenu = 2;

// A file source that supplies no file: the main menu never opens one.
struct NoFiles {};

// MenuInit(player, mode) of the legacy front end: true when the menu was
// entered, false when nothing was done (the mode is current already, or the
// player is not the local one). The main menu (2) and the introduction (1)
// are entered here; the other screens end in the UnportedCallee of MenuInit.
Result<bool> menu_init(memory::MemoriaJogo& image, u8 player, u8 mode, const NoFiles& files);

// The common tail of every screen change.
Status finish_menu(memory::MemoriaJogo& image, u8 mode);

// The main-menu reset.
Status main_menu(memory::MemoriaJogo& image);

}  // namespace ov_core::campaign_flow
