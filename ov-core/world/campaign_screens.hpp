// The campaign flow's answers to what the game asks for over play, and the
// screens a World gives its images when its host gives none: StopAllSound
// silences the sound devices, and MenuInit's checks decide whether the
// in-game menu is to open. The campaign flow's other screens (mission/
// campaign_flow.hpp) start from the same checks.
#pragma once

#include <memory>

#include "frontend/menus.hpp"
#include "state/front_end_sites.hpp"
#include "state/game_modes.hpp"
#include "state/memory.hpp"
#include "state/memory_map.hpp"
#include "state/screens.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::campaign_screens {

using memory::MemoriaJogo;

// The game mode of the in-game (pause) menu.

// MenuInit: where its refusals are reported.
inline constexpr u32 kMenuInit = front_end_sites::kMenuInit;

// MenuInit's first steps towards screen `mode`: false when nothing is to be
// done (the mode is current already, or the player is not the local one),
// true when the screen is to change. Leaving the multiplayer screens is
// refused.
Result<bool> screen_change(MemoriaJogo& image, u8 player, u8 mode);

// MenuInit(player, 16) over no files: the in-game menu. Once the checks let
// it open, the credits movie and the CD audio are closed and the pause menu
// gets its six items and their zones.
Result<bool> in_game_menu(MemoriaJogo& image, u8 player);

// Where the result screen is refused.
inline constexpr u32 kResultScreen = 0x468ACF;

// The result screen after a decided mission (game mode 19): every sound is
// silenced first.
Status result_screen(MemoriaJogo& image);

// StopAllSound, called from `site`: logged as a sound request of kind 2 for
// the host, then every stopped sound device with a live sample is silenced.
// A device still playing or queued cannot be silenced here and is refused.
Status stop_sounds(MemoriaJogo& image, u32 site);

// The campaign flow's screens, shared by every World that answers with them.
const std::shared_ptr<const state::Screens>& campaign();

}  // namespace ov_core::campaign_screens
