// Measuring a line of text in one of the six bitmap fonts, whose glyphs are
// sprites of the catalogue. The drawing itself is the context's `afftext`.
#pragma once

#include "render/render_assets.hpp"
#include "render/render_error.hpp"
#include "util/bytes.hpp"

namespace ov_core::render_text {

inline constexpr u32 kFontBases[6] = {9173, 9397, 9621, 9845, 10069, 10293};

// The glyph of byte c in font f (1..6).
constexpr u32 glyph(u32 font, u8 c) { return kFontBases[font - 1] + c - 32; }
// The font whose glyphs give widths and the reference height: 1, 3 or 5.
constexpr u32 metric_font(u32 font) { return ((font - 1) & ~1u) + 1; }
// The bytes before the first NUL or line feed.
ByteView first_line(ByteView text);

// The first line's width in pixels in the font.
render::Result<i32> text_width(const render_assets::Assets& assets, ByteView text, u32 font);

}  // namespace ov_core::render_text
