// Drawing the front end's screens into the renderer's 800 x 600 surface: the
// menu (title and items), the briefing text window, the research block of the
// briefing screen and the caption of the result screen, from the menu block
// and the briefing text the game keeps in its memory.
//
// What was drawn before an error stays on the surface; callers that need all
// or nothing draw on a copy of the renderer.
#pragma once

#include "render/render.hpp"
#include "state/memory.hpp"
#include "state/registers.hpp"
#include "util/bytes.hpp"

namespace ov_core::screen_drawing {

using memory::MemoriaJogo;
using render::Context;
using render::Renderer;
using state::Registers;

// Where the refusals are reported.
inline constexpr u32 kObjectivesFontSite = 0x47C738;
inline constexpr u32 kStringFontSite = 0x4591FE;
inline constexpr u32 kStringOverflowSite = 0x4591E1;
inline constexpr u32 kResearchProgressSite = 0x468760;
inline constexpr u32 kResearchCostSite = 0x4687B2;

// Geometry of the menu: the title's band and the first item's band, items
// 25 pixels apart, each band 20 pixels high (the title 30).
inline constexpr i32 kTitleTop = 246;
inline constexpr i32 kTitleBottom = 276;
inline constexpr i32 kFirstItemTop = 286;
inline constexpr i32 kItemStep = 25;
inline constexpr i32 kItemHeight = 20;

// The longest text the menus read, terminator included.
inline constexpr u32 kTextBound = 129;

struct Box {
  i32 left = 0;
  i32 top = 0;
  i32 right = 0;
  i32 bottom = 0;
  friend bool operator==(const Box&, const Box&) = default;
};

// The clipping rectangle of the game's screen, from its four words.
render::Result<render::Clip> clip(const MemoriaJogo& image);

// The first line of the text at `address` (read within 129 bytes) in `font`,
// centred in the box over the whole surface; the byte that ended the line
// (10, or 0 at the end of the text).
render::Result<u8> text(Context& context, const MemoriaJogo& image, u32 address, const Box& box, u32 font);

// The menu: its title and items in their fonts, the highlighted item in the
// highlight font. eax becomes the line under the last item (nothing is drawn
// and eax kept for an empty menu); esp rises by 4.
render::Result<Registers> menu(Renderer& renderer, const MemoriaJogo& image, Registers registers);

// "AffObjectif": the briefing text window, 18 lines from the first line
// shown, each centred in font 1 over a box of colour 42, while the redraw flag
// is set. The clipping rectangle is kept in the saved-clip words meanwhile
// and put back; eax becomes its bottom; esp rises by 4.
render::Result<Registers> objectives(Renderer& renderer, MemoriaJogo& image, Registers registers);

// "AffString"'s glyph loop in font 1: the first line of the text at
// `address` from (x, y); the byte after the line and the line's length.
struct LineEnd {
  u8 end = 0;
  u32 length = 0;
  friend bool operator==(const LineEnd&, const LineEnd&) = default;
};
render::Result<LineEnd> string_line(Context& context, const MemoriaJogo& image, u32 address, i32 x, i32 y,
                                    bool clipped);

// "AffString" in its register form: the text at edx from x = eax, y = ecx,
// clipped when ebx is not 0.
render::Result<Registers> string(Renderer& renderer, const MemoriaJogo& image, Registers registers);

// The research bars of a player's four branches in the player's colour and
// the progress on the branch under study as a percentage.
render::Status research_block(Renderer& renderer, const MemoriaJogo& image, u8 player);

// The caption of the result screen (message 116 in font 3).
render::Status result_caption_block(Renderer& renderer, const MemoriaJogo& image);

}  // namespace ov_core::screen_drawing
