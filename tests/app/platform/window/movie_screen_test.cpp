// The AVI player's screen over a view under a virtual display.
#include <QTest>

#include <gtest/gtest.h>

#include "Ostvar/platform/movie_view.hpp"

namespace movie_screen_test {
namespace {

TEST(MovieScreen, CoversTheViewAndKeepsThePicturesProportionsOnBlack) {
  QWidget view;
  view.resize(200, 200);
  auto* screen = new ostvar::platform::MovieScreenWidget(&view);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  EXPECT_FALSE(screen->isVisible());
  screen->show_screen();
  EXPECT_TRUE(screen->isVisible());
  EXPECT_EQ(screen->geometry(), view.rect());
  // A 4 x 2 picture of pure red: 200 x 100 in the middle, black above and below.
  ostvar::movies::MoviePicture red{4, 2, {}};
  for (int i = 0; i < 8; ++i) red.rgba.insert(red.rgba.end(), {255, 0, 0, 255});
  screen->show_picture(red);
  const QImage shown = screen->grab().toImage();
  EXPECT_EQ(shown.pixelColor(100, 100), QColor(255, 0, 0));
  EXPECT_EQ(shown.pixelColor(100, 20), QColor(0, 0, 0));
  EXPECT_EQ(shown.pixelColor(100, 180), QColor(0, 0, 0));
  view.resize(300, 120);
  QApplication::processEvents();
  EXPECT_EQ(screen->geometry(), view.rect());
  screen->remove_screen();
  EXPECT_FALSE(screen->isVisible());
}

}  // namespace
}  // namespace movie_screen_test
