// What the game view's palette shader shows, computed on the processor: the
// reference a read-back of the view is checked against, pixel for pixel.
// A target pixel (x, y) of a w x h picture shows the surface pixel
// (min(floor((x + 0.5) * 800 / w), 799), min(floor((y + 0.5) * 600 / h), 599)).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "Ostvar/presentation/surface.hpp"

namespace ostvar::presentation {

struct SurfacePixel {
  int x = 0;
  int y = 0;
  friend bool operator==(const SurfacePixel&, const SurfacePixel&) = default;
};

// The surface pixel that target pixel (x, y) of a width x height picture shows
// without smoothing.
SurfacePixel shown_pixel(int x, int y, int width, int height);

using Rgb = std::array<std::uint8_t, 3>;

// The colour of surface pixel p through the palette.
Rgb colour_of(SurfaceView surface, PaletteView palette, SurfacePixel p);

// The colour of target pixel (x, y) with smoothing on: the bilinear blend of
// the colours of the four nearest surface pixels (colours are blended after
// the look-up, never the indices), each component rounded to the nearest of
// 0 to 255.
Rgb smoothed_colour(SurfaceView surface, PaletteView palette, int x, int y, int width, int height);

// The whole picture without smoothing as R, G, B, A rows (alpha 255), top first.
std::vector<std::uint8_t> expand_rgba(SurfaceView surface, PaletteView palette, int width, int height);

// The first pixel of an R, G, B, A picture (rows `stride` bytes apart) that
// differs from the unsmoothed reference: its byte offset, or none when every
// pixel agrees.
std::optional<std::size_t> first_mismatch(const std::uint8_t* rgba, std::size_t stride, int width, int height,
                                          SurfaceView surface, PaletteView palette);

}  // namespace ostvar::presentation
