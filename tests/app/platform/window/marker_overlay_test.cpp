// The order-queue markers over the game view under a virtual display.
#include "Ostvar/platform/marker_overlay.hpp"

#include <QTest>

#include <gtest/gtest.h>

#include "Ostvar/platform/game_view.hpp"

namespace marker_overlay_test {
namespace {

using namespace ostvar::presentation;
using ostvar::platform::GameView;

TEST(MarkerOverlay, AppearsWithTheFirstMarkersStaysWhenEmptiedAndFollowsTheViewsSize) {
  GameView view;
  view.resize(800, 600);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  view.show_waypoints(OrderQueueMarkers{});
  EXPECT_EQ(view.marker_overlay(), nullptr);  // nothing to show makes no overlay

  view.show_waypoints(OrderQueueMarkers{{{{100, 100}, {300, 100}}}, 640, 480});
  ASSERT_NE(view.marker_overlay(), nullptr);
  EXPECT_EQ(view.marker_overlay()->geometry(), QRect(0, 0, 640, 480));
  // The overlay is drawn over the picture: yellow at a flag.
  const QImage shown = view.grab().toImage();
  const QColor flag = shown.pixelColor(103, 91);
  EXPECT_GT(flag.red(), 200);
  EXPECT_GT(flag.green(), 150);
  EXPECT_LT(flag.blue(), 120);
  // Every mouse event goes through it to the view.
  EXPECT_TRUE(view.marker_overlay()->testAttribute(Qt::WA_TransparentForMouseEvents));

  view.resize(1600, 1200);
  QApplication::processEvents();
  EXPECT_EQ(view.marker_overlay()->geometry(), QRect(0, 0, 1280, 960));

  view.show_waypoints(OrderQueueMarkers{});
  ASSERT_NE(view.marker_overlay(), nullptr);
  EXPECT_TRUE(view.marker_overlay()->shapes().flags.empty());
}

}  // namespace
}  // namespace marker_overlay_test
