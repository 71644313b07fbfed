// Moving the front end from one screen to another: the common tail of every
// change, what is closed before a menu opens and the menus that need nothing
// but their list and zones (the campaign menu and the pause menu).
#pragma once

#include "frontend/host_files.hpp"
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

// Opens a save-slot list (12, 13 or 14): the common tail, the ten slots'
// names read through `files`, title message 31, the fonts and one zone per
// slot.
Status slot_list(MemoriaJogo& image, u8 mode, host_files::Files& files);

// Opens a briefing (17 before a mission, 23 from the pause menu): the victory
// flag cleared, the mission's briefing text read through `files`, the eight
// briefing zones, the research recomputed before a mission, then the common
// tail.
Status briefing(MemoriaJogo& image, u8 mode, host_files::Files& files);

// Opens the credits (10): their movie read through `files`, then the common tail.
Status credits(MemoriaJogo& image, host_files::Files& files);

}  // namespace ov_core::screen_change
