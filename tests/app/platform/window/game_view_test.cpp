// The game view under a virtual display: what it shows is read back and
// compared, pixel for pixel, with the surface through the palette.
#include "Ostvar/platform/game_view.hpp"

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "Ostvar/presentation/palette_surface.hpp"
#include "common/file_io.hpp"
#include "common/sha256.hpp"

namespace game_view_test {
namespace {

using namespace ostvar::presentation;
using namespace ostvar::input;
using ostvar::platform::GameView;
namespace fs = std::filesystem;

struct Picture {
  std::vector<std::uint8_t> surface = std::vector<std::uint8_t>(kSurfaceBytes);
  std::vector<std::uint8_t> palette = std::vector<std::uint8_t>(kPaletteBytes);
  SurfaceView s() const { return SurfaceView(surface.data(), kSurfaceBytes); }
  PaletteView p() const { return PaletteView(palette.data(), kPaletteBytes); }
};

// Three kinds of picture: stripes of every index, a checkerboard of two
// colours, and noise over a palette of close colours.
Picture picture(int kind) {
  Picture pic;
  std::uint32_t seed = 12345;
  for (std::size_t i = 0; i < kSurfaceBytes; ++i) {
    const std::size_t x = i % 800;
    const std::size_t y = i / 800;
    seed = seed * 1103515245u + 12345u;
    pic.surface[i] = kind == 0   ? static_cast<std::uint8_t>((x + 3 * y) % 256)
                     : kind == 1 ? static_cast<std::uint8_t>((x + y) % 2 == 0 ? 7 : 200)
                                 : static_cast<std::uint8_t>(seed >> 24);
  }
  for (std::size_t i = 0; i < 256; ++i) {
    pic.palette[3 * i] = static_cast<std::uint8_t>(kind == 2 ? 100 + i / 8 : i);
    pic.palette[3 * i + 1] = static_cast<std::uint8_t>(kind == 1 ? 255 - i : (i * 37) % 256);
    pic.palette[3 * i + 2] = static_cast<std::uint8_t>(kind == 2 ? i : (i * 91) % 256);
  }
  return pic;
}

class GameViewTest : public ::testing::Test {
 protected:
  fs::path dir = fs::temp_directory_path() / ("ostvar-view-" + std::to_string(::getpid()));
  GameView view;

  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }

  void show_at(int w, int h) {
    view.resize(w, h);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  }
  void present(const Picture& pic) {
    const auto shown = view.present(pic.s(), pic.p());
    ASSERT_TRUE(shown) << shown.error().description;
  }
  QImage grab() { return view.grabFramebuffer().convertToFormat(QImage::Format_RGBA8888); }
};

TEST_F(GameViewTest, ReadBackBeforeAnyPictureIsUnavailable) {
  show_at(800, 600);
  const Picture pic = picture(0);
  const auto evidence = view.capture((dir / "none.png").string(), pic.s(), pic.p());
  ASSERT_FALSE(evidence);
  EXPECT_EQ(evidence.error().domain, "OpenGLReadbackUnavailable");
}

TEST_F(GameViewTest, AtWholeScalesTheReadBackEqualsTheSurfaceThroughThePalette) {
  for (const auto& [w, h] : {std::pair{800, 600}, std::pair{1600, 1200}}) {
    show_at(w, h);
    for (int kind = 0; kind < 3; ++kind) {
      const Picture pic = picture(kind);
      present(pic);
      const fs::path out = dir / ("shown-" + std::to_string(w) + "-" + std::to_string(kind) + ".png");
      const auto evidence = view.capture(out.string(), pic.s(), pic.p());
      ASSERT_TRUE(evidence) << evidence.error().description;
      EXPECT_EQ(evidence->pixels_checked, static_cast<std::int64_t>(w) * h);
      EXPECT_EQ(evidence->path, out.string());
      // The digest is that of exactly the bytes written, and the file holds the picture.
      const auto written = ov_common::file_io::read_regular(out.string(), 1u << 26);
      ASSERT_TRUE(written.ok());
      EXPECT_EQ(evidence->sha256, ov_common::sha256::hex_of(written.bytes));
      const QImage png = QImage(QString::fromStdString(out.string())).convertToFormat(QImage::Format_RGBA8888);
      EXPECT_EQ(first_mismatch(png.constBits(), static_cast<std::size_t>(png.bytesPerLine()), w, h, pic.s(), pic.p()),
                std::nullopt);
    }
  }
  EXPECT_EQ(view.presented_frames(), 6);
}

TEST_F(GameViewTest, AWrongPixelFailsTheCheckWithItsOffsetAndWritesNothing) {
  show_at(800, 600);
  Picture pic = picture(0);
  present(pic);
  pic.surface[2 * 800 + 10] = static_cast<std::uint8_t>(pic.surface[2 * 800 + 10] + 1);
  const fs::path out = dir / "wrong.png";
  const auto evidence = view.capture(out.string(), pic.s(), pic.p());
  ASSERT_FALSE(evidence);
  EXPECT_EQ(evidence.error().domain, "OpenGLReadbackPixelMismatch");
  EXPECT_EQ(evidence.error().code, 2 * 3328 + 40);  // rows of 3,200 bytes counted in whole 256s
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(GameViewTest, AtFreeScalesWindowPointsAndSurfacePixelsMapBothWaysForEitherYAxis) {
  const int w = 1000;
  const int h = 750;
  show_at(w, h);
  const Picture pic = picture(0);
  present(pic);
  const QImage shown = grab();
  ASSERT_EQ(shown.width(), w);
  namespace vp = ov_media::viewport;
  for (const auto axis : {vp::YAxis::down, vp::YAxis::up}) {
    const auto policy = vp::Policy::make({0, 0, double(w), double(h)}, 1, vp::Mode::continuous_fit, axis);
    ASSERT_TRUE(policy);
    for (const vp::Pixel p : {vp::Pixel{0, 0}, vp::Pixel{799, 599}, vp::Pixel{123, 456}, vp::Pixel{400, 1}}) {
      const auto at = policy->window_point(p);
      ASSERT_TRUE(at);
      EXPECT_EQ(policy->original_pixel(*at), p);
      // The pixel of the view under that point, rows counted from the top.
      const int x = static_cast<int>(at->x);
      const int y = static_cast<int>(axis == vp::YAxis::down ? at->y : h - at->y);
      const QRgb c = shown.pixel(x, y);
      EXPECT_EQ((Rgb{std::uint8_t(qRed(c)), std::uint8_t(qGreen(c)), std::uint8_t(qBlue(c))}),
                colour_of(pic.s(), pic.p(), {int(p.x), int(p.y)}))
          << p.x << "," << p.y;
    }
  }
}

TEST_F(GameViewTest, SmoothingBlendsColoursAfterTheLookUp) {
  show_at(1600, 1200);
  const Picture pic = picture(1);
  view.set_smooth_filter(true);
  present(pic);
  const QImage shown = grab();
  int worst = 0;
  for (int y = 0; y < 1200; y += 7) {
    for (int x = 0; x < 1600; x += 5) {
      const Rgb want = smoothed_colour(pic.s(), pic.p(), x, y, 1600, 1200);
      const QRgb c = shown.pixel(x, y);
      worst =
          std::max({worst, std::abs(qRed(c) - want[0]), std::abs(qGreen(c) - want[1]), std::abs(qBlue(c) - want[2])});
    }
  }
  EXPECT_LE(worst, 1);
  // A smoothed picture does not pass the unsmoothed check.
  EXPECT_FALSE(view.capture((dir / "smooth.png").string(), pic.s(), pic.p()));
}

TEST_F(GameViewTest, ThePresenterDrawsTheNewestPublishedFrame) {
  show_at(800, 600);
  Presenter& presenter = view.play_presenter();
  EXPECT_EQ(&presenter, &view.play_presenter());
  const Picture first = picture(0);
  const Picture second = picture(2);
  view.start_presenting();
  presenter.publish(first.s(), first.p(), 1);
  presenter.publish(second.s(), second.p(), 2);
  view.draw_tick();
  const auto evidence = view.capture((dir / "presented.png").string(), second.s(), second.p());
  ASSERT_TRUE(evidence) << evidence.error().description;
  const auto m = presenter.metrics(0, 1e12, false);
  EXPECT_GE(m.submitted, 1);
  EXPECT_EQ(m.published, 2);
  presenter.stop();
}

// Turns of the event loop, each handling what is pending without waiting:
// a paint the view asked for is made within them.
void run_turns(int turns = 50) {
  for (int i = 0; i < turns; ++i) QCoreApplication::processEvents();
}

TEST_F(GameViewTest, EachNewPictureIsPaintedOnceAndARepeatedOneNever) {
  show_at(800, 600);
  Presenter& presenter = view.play_presenter();
  const Picture first = picture(0);
  const Picture second = picture(1);
  view.start_presenting();
  presenter.publish(first.s(), first.p(), 1);
  run_turns();
  const std::int64_t shown = view.paints();
  EXPECT_GE(shown, 1);
  // The same picture again, frame after frame (a still menu, a paused game): no paint.
  for (std::uint64_t frame = 2; frame <= 60; ++frame) {
    presenter.publish(first.s(), first.p(), frame);
    run_turns(2);
  }
  run_turns();
  EXPECT_EQ(view.paints(), shown);
  EXPECT_EQ(presenter.metrics(0, 1e12, false).published, 60);
  // A palette change alone is a new picture; so is a new surface.
  Picture dimmed = first;
  dimmed.palette[3] ^= 0x40;
  presenter.publish(dimmed.s(), dimmed.p(), 61);
  run_turns();
  EXPECT_EQ(view.paints(), shown + 1);
  // Several pictures before the view's turn make one paint, of the newest.
  presenter.publish(first.s(), first.p(), 62);
  presenter.publish(second.s(), second.p(), 63);
  run_turns();
  EXPECT_EQ(view.paints(), shown + 2);
  // The window's own needs still paint: a resize.
  view.resize(640, 480);
  run_turns();
  EXPECT_GT(view.paints(), shown + 2);
  const auto evidence = view.capture((dir / "newest.png").string(), second.s(), second.p());
  ASSERT_TRUE(evidence) << evidence.error().description;
  presenter.stop();
}

TEST_F(GameViewTest, ADirectPictureOfAHiddenViewIsRefused) {
  const Picture pic = picture(0);
  const auto shown = view.present(pic.s(), pic.p());
  ASSERT_FALSE(shown);
  EXPECT_EQ(shown.error().domain, "OpenGLDrawableUnavailable");
}

}  // namespace
}  // namespace game_view_test
