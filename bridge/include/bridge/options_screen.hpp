// The in-game options screen: made from the application's option values,
// shown over the legacy main menu or pause menu, driven by the same input as
// the front-end screens, and drawn into the session's surface.
#pragma once

#include "bridge/live_session.hpp"

namespace ov_bridge {

// The low bits of the options input flags: activate, previous, next, close,
// decrease, increase.
inline constexpr u32 kOptionsFlagMask = 0x3F;
// The flags of the keys that change the chosen row's value.
inline constexpr u32 kOptionsDecrease = 16, kOptionsIncrease = 32;

// The options screen's flag of a legacy virtual key: Left lowers the chosen
// row's value, Right raises it; 0 for any other key.
u32 live_options_key_flag(u32 virtual_key);

// Creates the options screen from `values` (its background the legacy
// TITRE.PIE), or sets the values of the one there is. 1 for null arguments;
// 5 in validation mode or when the engine lacks the options family or has
// another version of it; 15 for a missing background or memory.
int live_options_sync(LiveSession* session, const OvOpcoesValores* values);
// 1 while the options screen exists and is shown, else 0.
int live_options_open(const LiveSession* session);
// Shows the options screen over the open main menu or pause menu and draws
// it. 5 in validation mode or without an options or front-end screen; 1
// while a front-end request is pending or over another screen; 0 when shown
// (or already shown).
int live_options_show(LiveSession* session);
// Passes one front-end input, with the options flags, to the options screen;
// `event` says what it did (kind 0, not consumed, item 0xFFFFFFFF when the
// screen saw nothing). The picture is drawn again when the input was taken,
// and its pointer becomes the last front-end input's.
int live_options_input(LiveSession* session, const OvShellInput* input, u32 flags, OvOpcoesEvento* event);
// The rectangle of the options button on the open menu (four i32); 1
// without an options or front-end screen.
int live_options_button(LiveSession* session, i32* rectangle);

}  // namespace ov_bridge
