// The screens the campaign flow shows over the game when the player's input
// asks for them: the in-game menu and the silence that comes with it. An
// application that runs worlds in play installs them once at start.
#pragma once

#include "input/player_screens.hpp"

namespace ov_core::play_screens {

// The campaign flow's answers to the input's requests.
const player_screens::Screens& screens();

// Installs them for every world's input.
void install();

}  // namespace ov_core::play_screens
