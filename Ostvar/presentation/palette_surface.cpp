/*
 * Computes on the processor which palette colour each pixel of a scaled picture should have.
 * Target coordinates are mapped back to the surface, the index found there is looked up in the
 * palette, and the result is either written out as RGBA or compared with a given picture. Both of
 * those paths share one mapping, so they agree on every pixel; the smoothed variant blends four
 * looked-up colours instead.
 */
#include "Ostvar/presentation/palette_surface.hpp"

#include <algorithm>
#include <cmath>

namespace ostvar::presentation {

namespace {

int shown_coordinate(int x, int target, int source) {
  // Sampling happens at the pixel's centre: x = 3 in a 1600-wide target gives 3.5 * 800 / 1600 =
  // 1.75, hence surface column 1.
  const double s = (static_cast<double>(x) + 0.5) * source / target;
  return std::min(static_cast<int>(std::floor(s)), source - 1);
}

}  // namespace

SurfacePixel shown_pixel(int x, int y, int width, int height) {
  return {shown_coordinate(x, width, kSurfaceWidth), shown_coordinate(y, height, kSurfaceHeight)};
}

Rgb colour_of(SurfaceView surface, PaletteView palette, SurfacePixel p) {
  // Neither coordinate is checked here, so p must lie inside the surface. An index of 255 reads
  // bytes 765 to 767, the palette's last.
  const std::size_t i = surface[static_cast<std::size_t>(p.x + kSurfaceWidth * p.y)];
  return {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
}

Rgb smoothed_colour(SurfaceView surface, PaletteView palette, int x, int y, int width, int height) {
  // The sample position in surface pixels, less half a pixel, held at 0.
  const double cx = std::max((static_cast<double>(x) + 0.5) * kSurfaceWidth / width - 0.5, 0.0);
  const double cy = std::max((static_cast<double>(y) + 0.5) * kSurfaceHeight / height - 0.5, 0.0);
  const int ax = std::min(static_cast<int>(std::floor(cx)), kSurfaceWidth - 1);
  const int ay = std::min(static_cast<int>(std::floor(cy)), kSurfaceHeight - 1);
  // At the right and bottom edges the second neighbour falls back on the first, so the blend gives
  // the edge colour.
  const int bx = std::min(ax + 1, kSurfaceWidth - 1);
  const int by = std::min(ay + 1, kSurfaceHeight - 1);
  // For x = 2 at width 1600, cx is 0.75: column 0 weighs 0.25 and column 1 weighs 0.75.
  const double tx = cx - std::floor(cx);
  const double ty = cy - std::floor(cy);
  const Rgb c00 = colour_of(surface, palette, {ax, ay});
  const Rgb c10 = colour_of(surface, palette, {bx, ay});
  const Rgb c01 = colour_of(surface, palette, {ax, by});
  const Rgb c11 = colour_of(surface, palette, {bx, by});
  Rgb out{};
  for (std::size_t k = 0; k < 3; ++k) {
    const double top = c00[k] * (1 - tx) + c10[k] * tx;
    const double bottom = c01[k] * (1 - tx) + c11[k] * tx;
    out[k] = static_cast<std::uint8_t>(std::lround(top * (1 - ty) + bottom * ty));
  }
  return out;
}

std::vector<std::uint8_t> expand_rgba(SurfaceView surface, PaletteView palette, int width, int height) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  std::size_t o = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgb c = colour_of(surface, palette, shown_pixel(x, y, width, height));
      out[o++] = c[0];
      out[o++] = c[1];
      out[o++] = c[2];
      out[o++] = 255;
    }
  }
  return out;
}

std::optional<std::size_t> first_mismatch(const std::uint8_t* rgba, std::size_t stride, int width, int height,
                                          SurfaceView surface, PaletteView palette) {
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Rows start at multiples of the stride, so padding after the last pixel of a row is not
      // compared.
      const std::size_t at = static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4;
      const Rgb c = colour_of(surface, palette, shown_pixel(x, y, width, height));
      if (rgba[at] != c[0] || rgba[at + 1] != c[1] || rgba[at + 2] != c[2] || rgba[at + 3] != 255) return at;
    }
  }
  return std::nullopt;
}

}  // namespace ostvar::presentation
