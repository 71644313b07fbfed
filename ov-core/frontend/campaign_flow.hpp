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

}  // namespace ov_core::campaign_flow
