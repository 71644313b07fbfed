/*
 * A `Policy` centres the 800 x 600 picture in a content rectangle, and these tests check where it
 * lands and how points map through it. The rectangle times the backing scale gives the backing
 * size; the picture is scaled to fit there, by a whole factor or freely, and the result is divided
 * by the backing scale and moved by the rectangle's origin to give window points. Further tests
 * cover the refused placements and the mapping in both directions, with the window's y axis
 * pointing up or down.
 */
#include "media/viewport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace viewport_test {

namespace {

using namespace ov_media::viewport;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A refusal is recorded as a failure and replaced by an 800 x 600 rectangle at scale 1, where
// whole scaling just fits, so the caller still gets a valid policy.
Policy make_ok(Rect r, double scale, Mode mode, YAxis y) {
  auto p = Policy::make(r, scale, mode, y);
  if (p) return *p;
  ADD_FAILURE() << name(p.error());
  return *Policy::make({0, 0, 800, 600}, 1, Mode::integer_fit, YAxis::up);
}

void expect_rect(const Rect& got, const Rect& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-9) << what;
  EXPECT_NEAR(got.y, want.y, 1e-9) << what;
  EXPECT_NEAR(got.width, want.width, 1e-9) << what;
  EXPECT_NEAR(got.height, want.height, 1e-9) << what;
}

TEST(Viewport, PlacesThePicture) {
  // The free scale for 1000 x 700 points at backing scale 2: height limits it, 1400 / 600 = 7/3,
  // since width would allow 2000 / 800 = 2.5. Whole scaling rounds this down to 2, giving 1600 x
  // 1200 with margins of 200 and 100 backing pixels.
  const double third = 7.0 / 3.0;
  const struct {
    const char* what;
    Rect content;
    double backing_scale;
    Mode mode;
    YAxis y;
    Size backing;
    double scale;
    Rect in_backing;
    Rect in_window;
  } cases[] = {
      {"whole, 2x, up",
       {0, 0, 1000, 700},
       2,
       Mode::integer_fit,
       YAxis::up,
       {2000, 1400},
       2,
       {200, 100, 1600, 1200},
       {100, 50, 800, 600}},
      {"whole, 2x, down",
       {0, 0, 1000, 700},
       2,
       Mode::integer_fit,
       YAxis::down,
       {2000, 1400},
       2,
       {200, 100, 1600, 1200},
       {100, 50, 800, 600}},
      {"free, 2x",
       {0, 0, 1000, 700},
       2,
       Mode::continuous_fit,
       YAxis::up,
       {2000, 1400},
       third,
       {(2000 - 800 * third) / 2, 0, 800 * third, 1400},
       {(2000 - 800 * third) / 4, 0, 400 * third, 700}},
      {"odd leftover below, up",
       {0, 0, 801, 601},
       1,
       Mode::integer_fit,
       YAxis::up,
       {801, 601},
       1,
       {0, 0, 800, 600},
       {0, 1, 800, 600}},
      {"odd leftover below, down",
       {0, 0, 801, 601},
       1,
       Mode::integer_fit,
       YAxis::down,
       {801, 601},
       1,
       {0, 0, 800, 600},
       {0, 0, 800, 600}},
      {"free below 800",
       {0, 0, 799, 600},
       1,
       Mode::continuous_fit,
       YAxis::down,
       {799, 600},
       0.99875,
       {0, 0.375, 799, 599.25},
       {0, 0.375, 799, 599.25}},
      {"offset rectangle, 1.5x",
       {10, 20, 1700, 1300},
       1.5,
       Mode::integer_fit,
       YAxis::down,
       {2550, 1950},
       3,
       {75, 75, 2400, 1800},
       {60, 70, 1600, 1200}},
  };
  // Backing rectangles are the same for both y directions; the window rectangle differs. With 801
  // x 601 the odd pixel goes below the picture, so y is 1 when the axis points up and 0 when it
  // points down. Free scaling does not round its margins: 600 - 599.25 leaves 0.375 on either
  // side.
  for (const auto& c : cases) {
    const Policy p = make_ok(c.content, c.backing_scale, c.mode, c.y);
    EXPECT_EQ(p.backing_size(), c.backing) << c.what;
    EXPECT_NEAR(p.scale(), c.scale, 1e-12) << c.what;
    expect_rect(p.viewport_in_backing(), c.in_backing, c.what);
    expect_rect(p.viewport_in_window(), c.in_window, c.what);
  }
}

TEST(Viewport, RefusesPlacementsThatCannotBe) {
  const struct {
    const char* what;
    Rect content;
    double backing_scale;
    Mode mode;
    GeometryError error;
  } cases[] = {
      {"width 0", {0, 0, 0, 600}, 1, Mode::continuous_fit, GeometryError::invalid_content_rect},
      {"negative height", {0, 0, 800, -1}, 1, Mode::continuous_fit, GeometryError::invalid_content_rect},
      {"infinite origin", {kInf, 0, 800, 600}, 1, Mode::continuous_fit, GeometryError::invalid_content_rect},
      {"NaN width", {0, 0, kNaN, 600}, 1, Mode::continuous_fit, GeometryError::invalid_content_rect},
      {"maximum x overflows", {1e308, 0, 1e308, 600}, 1, Mode::continuous_fit, GeometryError::invalid_content_rect},
      {"backing scale 0", {0, 0, 800, 600}, 0, Mode::continuous_fit, GeometryError::invalid_backing_scale},
      {"backing scale negative", {0, 0, 800, 600}, -2, Mode::continuous_fit, GeometryError::invalid_backing_scale},
      {"backing scale infinite", {0, 0, 800, 600}, kInf, Mode::continuous_fit, GeometryError::invalid_backing_scale},
      {"backing scale NaN", {0, 0, 800, 600}, kNaN, Mode::continuous_fit, GeometryError::invalid_backing_scale},
      {"whole scaling below 800", {0, 0, 799, 600}, 1, Mode::integer_fit, GeometryError::insufficient_space},
      {"below one backing pixel", {0, 0, 0.5, 600}, 1, Mode::continuous_fit, GeometryError::insufficient_space},
      {"backing size overflows",
       {0, 0, 1e300, 1e300},
       1e10,
       Mode::continuous_fit,
       GeometryError::unrepresentable_geometry},
  };
  // Finite input can still be refused: 1e308 + 1e308 and 1e300 * 1e10 both overflow a double. At
  // width 799 the largest whole factor is 0, so whole scaling has no room, though free scaling
  // accepts that width.
  for (const auto& c : cases) {
    const auto p = Policy::make(c.content, c.backing_scale, c.mode, YAxis::up);
    ASSERT_FALSE(p.has_value()) << c.what;
    EXPECT_EQ(p.error(), c.error) << c.what << ": " << name(p.error());
  }
  EXPECT_STREQ(name(GeometryError::insufficient_space), "insufficientSpace");
}

TEST(Viewport, MapsWindowPointsToSurfacePixels) {
  const Policy up = make_ok({0, 0, 1000, 700}, 2, Mode::integer_fit, YAxis::up);
  const Policy down = make_ok({0, 0, 1000, 700}, 2, Mode::integer_fit, YAxis::down);
  // The picture is scaled by 2 and the backing scale is 2, so a surface pixel is one point wide
  // and the cases below can be checked by subtraction.
  EXPECT_DOUBLE_EQ(up.points_per_pixel(), 1.0);
  const struct {
    const char* what;
    const Policy* policy;
    Point window;
    std::optional<Pixel> pixel;
    std::optional<Pixel> clamped;
  } cases[] = {
      {"top left, up", &up, {100, 650}, Pixel{0, 0}, Pixel{0, 0}},
      {"bottom edge, up", &up, {100, 50}, std::nullopt, Pixel{0, 599}},
      {"bottom right, up", &up, {899.5, 50.5}, Pixel{799, 599}, Pixel{799, 599}},
      {"right edge, up", &up, {900, 100}, std::nullopt, Pixel{799, 550}},
      {"left and above, up", &up, {50, 700}, std::nullopt, Pixel{0, 0}},
      {"right and below, up", &up, {950, 20}, std::nullopt, Pixel{799, 599}},
      {"top left, down", &down, {100, 50}, Pixel{0, 0}, Pixel{0, 0}},
      {"bottom edge, down", &down, {100, 650}, std::nullopt, Pixel{0, 599}},
      {"far away", &up, {1e300, -1e300}, std::nullopt, Pixel{799, 599}},
      {"infinite", &up, {kInf, 100}, std::nullopt, std::nullopt},
      {"NaN", &down, {100, kNaN}, std::nullopt, std::nullopt},
  };
  // The picture covers x 100 to 900 and y 50 to 650. Its right and bottom edges lie outside: with
  // y up, window y 50 is surface row 650 - 50 = 600, which gives no pixel and clamps to 599.
  // Clamping helps with finite points however distant, but an infinite or NaN coordinate gives
  // nothing either way.
  for (const auto& c : cases) {
    EXPECT_EQ(c.policy->original_pixel(c.window), c.pixel) << c.what;
    EXPECT_EQ(c.policy->clamped_original_pixel(c.window), c.clamped) << c.what;
  }
  const auto p = up.original_point({100, 650});
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(*p, (Point{0, 0}));
}

TEST(Viewport, MapsSurfaceBackToWindowPoints) {
  const Policy up = make_ok({0, 0, 1000, 700}, 2, Mode::integer_fit, YAxis::up);
  const Policy down = make_ok({0, 0, 1000, 700}, 2, Mode::integer_fit, YAxis::down);
  // A pixel maps to its centre, hence the halves: 100 + 0.5, and 650 - 0.5 with y up or 50 + 0.5
  // with y down.
  EXPECT_EQ(up.window_point(Pixel{0, 0}), (Point{100.5, 649.5}));
  EXPECT_EQ(down.window_point(Pixel{0, 0}), (Point{100.5, 50.5}));
  EXPECT_EQ(up.window_point(Pixel{800, 0}), std::nullopt);
  EXPECT_EQ(up.window_point(Pixel{-1, 0}), std::nullopt);
  EXPECT_EQ(up.window_point(Pixel{0, 600}), std::nullopt);
  // Points may be fractional, up to but not including 800 and 600, the same half-open range as for
  // pixels.
  EXPECT_TRUE(up.window_point(Point{799.9, 599.9}).has_value());
  EXPECT_EQ(up.window_point(Point{800, 0}), std::nullopt);
  EXPECT_EQ(up.window_point(Point{kNaN, 0}), std::nullopt);

  // Every pixel's centre maps back to that pixel, in free scaling too.
  const Policy free_up = make_ok({13, 7, 1111, 733}, 1.25, Mode::continuous_fit, YAxis::up);
  const Policy free_down = make_ok({13, 7, 1111, 733}, 1.25, Mode::continuous_fit, YAxis::down);
  for (const Policy* p : {&free_up, &free_down, &up}) {
    for (const Pixel px : {Pixel{0, 0}, Pixel{799, 599}, Pixel{400, 300}, Pixel{1, 598}, Pixel{798, 1}}) {
      const auto w = p->window_point(px);
      ASSERT_TRUE(w.has_value());
      // The centre is half a pixel from its borders, so small rounding errors in the uneven scale
      // cannot move the result to a neighbour. The corner pixels would reveal an offset at the
      // edges.
      EXPECT_EQ(p->original_pixel(*w), px) << px.x << "," << px.y;
      EXPECT_EQ(p->clamped_original_pixel(*w), px) << px.x << "," << px.y;
    }
  }
}

}  // namespace

}  // namespace viewport_test
