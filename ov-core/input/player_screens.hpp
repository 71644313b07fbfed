// The screens over play that the player's input opens: the in-game menu
// (Escape, or a menu order) and the silence that comes with it. The input
// asks the screens the memory image carries (state/screens.hpp), which the
// World stepping it gives; an image outside a World carries none, and each
// request then ends in the UnportedCallee of what it asks for.
#pragma once

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::player_screens {

using memory::MemoriaJogo;

// The in-game menu opened for `player`: true when the screen changed. With
// no screens it ends in UnportedCallee `missing` at `site`.
Result<bool> in_game_menu(MemoriaJogo& image, u8 player, const char* missing, u32 site);

// StopAllSound, called from `site`. With no screens it ends in UnportedCallee
// "StopAllSound" at `site`.
Status stop_sounds(MemoriaJogo& image, u32 site);

}  // namespace ov_core::player_screens
