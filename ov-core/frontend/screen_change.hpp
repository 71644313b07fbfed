// Moving the front end from one screen to another: the common tail of every
// change, what is closed before a menu opens and the menus that need nothing
// but their list and zones (the campaign menu and the pause menu).
#pragma once

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::screen_change {

using memory::MemoriaJogo;

// Where the refusals are reported.
inline constexpr u32 kWideDeviceSite = 0x468BFF;
inline constexpr u32 kFreeCreditsSite = 0x43ECFC;

// The common tail: the game mode becomes `mode`, a viewport margin is put
// aside, the menu flip effects run and the menu list is emptied.
Status finish(MemoriaJogo& image, u8 mode);

// Closes an open credits movie.
Status free_credits(MemoriaJogo& image);

// What every menu screen closes first: the credits movie, the 640-wide
// display device (refused) and the CD audio.
Status leave_for_menu(MemoriaJogo& image);

// Opens the campaign menu (3) or the pause menu (16): the common tail, the
// screen's list and one zone per item.
Status menu_screen(MemoriaJogo& image, u8 mode);

}  // namespace ov_core::screen_change
