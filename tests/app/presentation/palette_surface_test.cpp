#include "Ostvar/presentation/palette_surface.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace palette_surface_test {
namespace {

using namespace ostvar::presentation;

struct Case {
  int x, y, width, height;
  SurfacePixel want;
};

TEST(PaletteSurface, TargetPixelsShowTheSurfacePixelUnderTheirCentre) {
  const Case cases[] = {
      {0, 0, 800, 600, {0, 0}},          {799, 599, 800, 600, {799, 599}},  // one to one
      {1, 1, 1600, 1200, {0, 0}},        {2, 3, 1600, 1200, {1, 1}},        // each pixel 2 x 2
      {999, 749, 1000, 750, {799, 599}}, {4, 4, 1000, 750, {3, 3}},         // 1.25 x
      {0, 0, 400, 300, {1, 1}},                                             // halved: every other pixel
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shown_pixel(c.x, c.y, c.width, c.height), c.want) << c.x << "," << c.y << " of " << c.width;
  }
}

class PaletteSurfaceTest : public ::testing::Test {
 protected:
  std::vector<std::uint8_t> surface = std::vector<std::uint8_t>(kSurfaceBytes);
  std::vector<std::uint8_t> palette = std::vector<std::uint8_t>(kPaletteBytes);
  SurfaceView s() const { return SurfaceView(surface.data(), kSurfaceBytes); }
  PaletteView p() const { return PaletteView(palette.data(), kPaletteBytes); }
  void SetUp() override {
    for (std::size_t i = 0; i < kSurfaceBytes; ++i) surface[i] = static_cast<std::uint8_t>((i % 800 + i / 800) % 256);
    for (std::size_t i = 0; i < 256; ++i) {
      palette[3 * i] = static_cast<std::uint8_t>(i);
      palette[3 * i + 1] = static_cast<std::uint8_t>(255 - i);
      palette[3 * i + 2] = static_cast<std::uint8_t>(i * 7);
    }
  }
};

TEST_F(PaletteSurfaceTest, TheExpandedPictureAgreesAndTheFirstWrongPixelIsNamedByItsOffset) {
  auto rgba = expand_rgba(s(), p(), 800, 600);
  EXPECT_EQ(first_mismatch(rgba.data(), 3200, 800, 600, s(), p()), std::nullopt);
  rgba[2 * 3200 + 10 * 4 + 1] ^= 1;  // pixel (10, 2)
  EXPECT_EQ(first_mismatch(rgba.data(), 3200, 800, 600, s(), p()), 2u * 3200 + 40);
}

TEST_F(PaletteSurfaceTest, SmoothingBlendsColoursNotIndicesAndTheEdgesBlendOnlyWithThemselves) {
  // At one to one every sample lies on a pixel's centre: the colour itself.
  EXPECT_EQ(smoothed_colour(s(), p(), 10, 20, 800, 600), colour_of(s(), p(), {10, 20}));
  EXPECT_EQ(smoothed_colour(s(), p(), 1599, 1199, 1600, 1200), colour_of(s(), p(), {799, 599}));
  // Halfway between indices 0 and 255 at double size: the blend of their colours.
  surface[0] = 0;
  surface[1] = 255;
  surface[800] = 0;
  surface[801] = 255;
  // Target x 2 at double size samples surface x 1.25 - 0.5: three quarters of the way from pixel 0 to 1.
  const Rgb mid = smoothed_colour(s(), p(), 2, 0, 1600, 1200);
  const double t = 0.75;
  EXPECT_EQ(mid[0], static_cast<std::uint8_t>(std::lround(255 * t)));
  EXPECT_EQ(mid[1], static_cast<std::uint8_t>(std::lround(255 * (1 - t))));
}

}  // namespace
}  // namespace palette_surface_test
