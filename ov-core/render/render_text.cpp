// Text in the bitmap fonts: measuring, drawing centred in a box, and the
// shadow the options screen lays under its labels.
#include "render/render_text.hpp"

#include <algorithm>

#include "render/render.hpp"
#include "render/render_internal.hpp"
#include "state/memory_map.hpp"

namespace ov_core::render_text {

// The result is a view into the caller's bytes and lives no longer than they do. "AB\nCD" gives
// two bytes; a text with no terminator is returned whole.
ByteView first_line(ByteView text) {
  const auto end = std::find_if(text.begin(), text.end(), [](ov_core::u8 c) { return c == 0 || c == 10; });
  return text.first(static_cast<std::size_t>(end - text.begin()));
}

// Adds up glyph widths, so an empty line measures 0. The font is checked first because glyph
// indexes kFontBases with it, and a control byte is refused because glyph subtracts 32.
render::Result<i32> text_width(const render_assets::Assets& assets, ByteView text, ov_core::u32 font) {
  if (font < 1 || font > 6) return render::invalid("text width font outside banks 1..6");
  // Fonts go in pairs that share the widths of the odd one: font 4 is measured with font 3.
  const ov_core::u32 metric = metric_font(font);
  i32 width = 0;
  for (const ov_core::u8 c : first_line(text)) {
    if (c < 32) return render::invalid("text width control byte");
    // A space takes the width of the letter l, here and in both drawing routines; they must agree
    // or centred text would sit off centre.
    OV_ASSIGN(const render_assets::Sprite* g, assets.sprite(glyph(metric, c == ' ' ? 'l' : c)));
    width += g->width;
  }
  return width;
}

}  // namespace ov_core::render_text

namespace ov_core::render {

namespace mm = memory_map;
using render_text::glyph;
using render_text::metric_font;

// Every check on the request and the measuring come before the first paste, so a refused text
// leaves the surface untouched.
Status Context::afftext(ByteView text, i32 left, i32 top, i32 right, i32 bottom, ov_core::u32 font,
                        ov_core::u32 colour_substitution, ov_core::u32 clip_flag) {
  // Only the plain bitmap fonts are drawn.
  OV_ASSIGN(const ov_core::u32 external, u32(mm::kLoadWord1));
  if (external != 0) return stop(kAffTextFontMode, "AffText external/multibyte font mode");
  OV_ASSIGN(const ov_core::u32 multibyte, u32(mm::kLoadWord2));
  if (multibyte != 0) return stop(kAffTextFontMode, "AffText external/multibyte font mode");
  if (font < 1 || font > 6) return stop(kAffTextFontRange, "AffText font outside bitmap banks 1..6");
  if (colour_substitution != 0) return stop(kAffTextColours, "AffText colour substitution");
  if (clip_flag > 1) return stop(kAffTextClip, "AffText clip flag outside 0/1");
  const ByteView line = render_text::first_line(text);
  if (line.size() > 127 || std::any_of(line.begin(), line.end(), [](ov_core::u8 c) { return c < 32; }))
    return stop(kAffTextControl, "AffText control byte or signed cursor overflow");
  // Measure in the metric font before anything is drawn.
  const ov_core::u32 metric = metric_font(font);
  OV_ASSIGN(const render_assets::Sprite* j, sprite(glyph(metric, 'j')));
  // The letter j gives the height for every line, so the vertical position does not depend on
  // which letters the text holds.
  const i32 height = static_cast<i16>(j->height);
  i32 width = 0;
  for (const ov_core::u8 c : line) {
    OV_ASSIGN(const render_assets::Sprite* g, sprite(glyph(metric, c == ' ' ? 'l' : c)));
    width += g->width;
  }
  width = static_cast<i16>(width);
  // Centre in the box, unless the box has no width.
  const i32 l = static_cast<i16>(left), t = static_cast<i16>(top);
  const i32 r = static_cast<i16>(right), b = static_cast<i16>(bottom);
  i32 x = l, y = t;
  // Equal left and right mean a plain position: the text starts at (left, top), uncentred both
  // ways.
  if (r != l) {
    // A box from 100 to 200 with a text 41 wide starts at 100 + (59 >> 1) = 129. A text wider than
    // the box starts at its left edge and runs over the right.
    x = r - l < width ? l : s16(l + ((r - l - width) >> 1));
    y = s16(t + (b - t - height) / 2);
  }
  // Paste each glyph; spaces only advance.
  for (const ov_core::u8 c : line) {
    // The glyph comes from the requested font but the advance below from the metric font, so both
    // fonts of a pair keep the same spacing.
    if (c != ' ') OV_TRY(bob(x, y, glyph(font, c), clip_flag, 0, 0));
    OV_ASSIGN(const render_assets::Sprite* g, sprite(glyph(metric, c == ' ' ? 'l' : c)));
    x = s16(x + g->width);
  }
  return {};
}

// Repeats afftext's centring and advance so that the shadow falls under the label drawn with the
// same box; a change to one must be made in the other. Here y is centred even when the box has no
// width.
Status Context::afftext_shadow(ByteView text, i32 left, i32 top, i32 right, i32 bottom, ov_core::u32 font) {
  OV_ASSIGN(const i32 width, render_text::text_width(*assets_, text, font));
  const ov_core::u32 metric = metric_font(font);
  OV_ASSIGN(const render_assets::Sprite* j, sprite(glyph(metric, 'j')));
  const i32 height = static_cast<i16>(j->height);
  const i32 l = static_cast<i16>(left), t = static_cast<i16>(top);
  const i32 r = static_cast<i16>(right), b = static_cast<i16>(bottom);
  i32 x = r - l < width ? l : s16(l + ((r - l - width) >> 1));
  const i32 y = s16(t + (b - t - height) / 2);
  for (const ov_core::u8 c : render_text::first_line(text)) {
    OV_ASSIGN(const render_assets::Sprite* g, sprite(glyph(metric, c == ' ' ? 'l' : c)));
    if (c != ' ') {
      const ov_core::u32 id = glyph(font, c);
      // Each glyph is rastered twice at the same place, and each pass is observed as its own call.
      for (int pass = 0; pass < 2; ++pass) {
        observe("PasteOmbreCmp", kPasteOmbreCmp, {static_cast<ov_core::u32>(x), static_cast<ov_core::u32>(y), id, 1});
        OV_TRY(raster(id, x, y, 1, 0, clip_));
      }
    }
    x = s16(x + g->width);
  }
  return {};
}

}  // namespace ov_core::render
