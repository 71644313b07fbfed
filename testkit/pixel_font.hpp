// A small pixel font for the synthetic CD's pictures: printable ASCII in five
// rows, each glyph one to five columns wide, so that texts drawn with it keep
// their letters apart and glyphs have widths of their own.
#pragma once

#include <array>
#include <string_view>

#include "util/bytes.hpp"

namespace ov_test::pixel_font {

inline constexpr int kRows = 5;

// The glyph of a byte: five rows of '#' (ink) and '.', all of one width.
// Lower-case letters share the capitals' shapes; the accented letters of the
// Windows code page (0xC0 to 0xFF) their base letters' and its middle dot
// (0xB7) a dot at mid-height; other bytes outside printable ASCII show a
// solid block, unlike any letter or digit.
std::array<std::string_view, kRows> glyph(ov_core::u8 c);
// Its width in columns (the longest row).
int width(ov_core::u8 c);

}  // namespace ov_test::pixel_font
