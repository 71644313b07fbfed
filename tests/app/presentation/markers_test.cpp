#include "Ostvar/presentation/markers.hpp"

#include <gtest/gtest.h>

namespace markers_test {
namespace {

using namespace ostvar::presentation;
namespace vp = ov_media::viewport;

vp::Policy view(double w, double h) {
  return *vp::Policy::make({0, 0, w, h}, 1, vp::Mode::continuous_fit, vp::YAxis::down);
}

TEST(Markers, EachPointGetsAPoleAFlagAndADotAndPathsOfSeveralPointsALine) {
  const OrderQueueMarkers markers{{{{10, 20}}, {{100, 100}, {200, 100}, {200, 300}}}, 640, 480};
  const auto g = marker_geometry(markers, view(800, 600));
  ASSERT_TRUE(g);
  EXPECT_EQ(g->frame, (Rect{0, 0, 640, 480}));  // the map view area at the picture's top left
  EXPECT_DOUBLE_EQ(g->marker_size, 5);          // one point a surface pixel
  ASSERT_EQ(g->lines.size(), 1u);               // the single point draws no line
  EXPECT_EQ(g->lines[0].size(), 3u);
  EXPECT_EQ(g->flags.size(), 4u);
  EXPECT_EQ(g->dots.size(), 4u);
  // The pole rises 2.2 u from the point; the flag hangs from its top, the dot is centred on the point.
  EXPECT_EQ(g->poles[0], (std::pair<Point, Point>{{10, 20}, {10, 9}}));
  EXPECT_EQ(g->flags[0], (Rect{10, 9, 6, 5}));
  EXPECT_EQ(g->dots[0], (Rect{7.5, 17.5, 5, 5}));
}

TEST(Markers, TheGeometryFollowsThePicturesScaleAndPlace) {
  const OrderQueueMarkers markers{{{{400, 300}}}, 800, 600};
  // A view of 1200 x 600: the picture at 1 point a pixel, 200 points from the left.
  const auto wide = marker_geometry(markers, view(1200, 600));
  EXPECT_EQ(wide->frame, (Rect{200, 0, 800, 600}));
  // At half size u is 3, held at its least (5 x 0.5 would be 2.5).
  const auto half = marker_geometry(markers, view(400, 300));
  EXPECT_DOUBLE_EQ(half->marker_size, 3);
  EXPECT_EQ(half->dots[0], (Rect{198.5, 148.5, 3, 3}));
  // At 1.2 points a pixel u grows to 6.
  EXPECT_DOUBLE_EQ(marker_geometry(markers, view(960, 720))->marker_size, 6);
}

TEST(Markers, NoMarkersDrawNothing) {
  const auto g = marker_geometry(OrderQueueMarkers{}, view(800, 600));
  ASSERT_TRUE(g);
  EXPECT_TRUE(g->lines.empty() && g->flags.empty() && g->dots.empty() && g->poles.empty());
  EXPECT_EQ(g->frame, (Rect{0, 0, 0, 0}));
}

}  // namespace
}  // namespace markers_test
