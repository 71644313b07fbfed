// The small animations of the front end and the drawing of the current
// screen for one frame: three loops of the MENU bank on the menu screens, the
// figure of the chosen research branch (INVENTE bank) on the briefing, then
// the screen's texts.
#pragma once

#include "frontend/campaign_session.hpp"
#include "frontend/menu_sprites.hpp"
#include "render/render.hpp"
#include "state/memory.hpp"

namespace ov_core::screen_animations {

using memory::MemoriaJogo;
using render::Renderer;

// Where the refusals are reported.
inline constexpr u32 kCreditsFramesSite = 0x43ED0E;

// A context over the renderer's surface that pastes the bank's sprites,
// clipped to the game's clipping rectangle.
render::Result<render::Context> context(Renderer& renderer, const MemoriaJogo& image, const menu_sprites::Bank& bank);

// The menu's loops, from the time word c = clock / 2: MENU sprite 1 + c mod 16
// at (35, 134), 17 + c mod 16 at (702, 0) and 33 + c mod 8 at (528, 315).
render::Status menu_loops(Renderer& renderer, const MemoriaJogo& image, const menu_sprites::Bank& menu);
// The same paste into a context the caller built.
render::Status paste_menu_loops(render::Context& context, u32 clock);

// The briefing's figure of the local player's chosen branch 0..3 (none for
// another value): INVENTE sprite first + (clock mod 16) at its place.
render::Status briefing_figure(Renderer& renderer, const MemoriaJogo& image, const menu_sprites::Bank& invente);

// One frame of the current screen over what the surface holds: the menus
// (2, 3, 12, 13, 14, 16) their loops and menu, the briefings (17, 23) the
// figure and the text window; the result screen and the end of the campaign
// (19, 24) nothing. The credits (10) are refused, and so is any screen the
// front end does not serve, as host_requests::current refuses it.
render::Status draw_current(Renderer& renderer, MemoriaJogo& image, const campaign_session::Presenter& banks);

// What the host paints over a drawn screen: the local player's research block
// on a briefing (17, 23), the caption on the result screen (19); nothing on
// another screen.
render::Status host_items(Renderer& renderer, const MemoriaJogo& image);

}  // namespace ov_core::screen_animations
