// Which edition this build is: the player edition (the game on the player's
// imported CD, with its menus) unless the build chose the preview edition.
#pragma once

#ifndef OSTVAR_PLAYER_EDITION
#define OSTVAR_PLAYER_EDITION 1
#endif

namespace ostvar::windows {

inline constexpr bool kPlayerEdition = OSTVAR_PLAYER_EDITION != 0;

}  // namespace ostvar::windows
