#include "Ostvar/movies/event_movie.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "testkit/flc_file.hpp"

namespace event_movie_test {
namespace {

using namespace ostvar::movies;
using namespace ostvar::presentation;
namespace fs = std::filesystem;

// A 10-frame 40 x 20 movie at 100 ms a frame: frame k is pattern(40, 20, k).
std::vector<std::uint8_t> movie(int frames, std::uint32_t speed, int width = 40) {
  ov_test::flc::Writer w(width, 20, false, speed);
  for (int k = 0; k < frames; ++k) {
    std::vector<ov_test::flc::Bytes> chunks;
    if (k == 0) chunks.push_back(ov_test::flc::color(ov_test::flc::ramp_palette()));
    chunks.push_back(ov_test::flc::copy(ov_test::flc::pattern(width, 20, k)));
    w.frame(chunks);
  }
  return w.bytes();
}

class EventMovieTest : public ::testing::Test {
 protected:
  fs::path dir = fs::temp_directory_path() / ("ostvar-events-" + std::to_string(::getpid()));
  EventMoviePlayback playback{dir.string()};
  std::vector<std::uint8_t> engine = std::vector<std::uint8_t>(kSurfaceBytes, 9);
  EventMovieState state{1, 1, 3, 10, 40, 20, 100};
  int finishes = 0;
  int finish_status = 0;
  int ticks = 0;

  void SetUp() override {
    fs::create_directories(dir);
    write("BOOM", movie(10, 100));
  }
  void TearDown() override { fs::remove_all(dir); }
  void write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream((dir / (name + ".FLC")).string(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  bool update(double now, std::optional<std::string> name = "BOOM") {
    return playback.update(
        state, now, [&](std::uint32_t) { return name; }, SurfaceView(engine.data(), kSurfaceBytes),
        [&] {
          ++finishes;
          return finish_status;
        },
        [&] { ++ticks; });
  }
};

TEST_F(EventMovieTest, FramesArePacedByTheFilesDelayAndTheEndIsReportedAfterTheLastFramesTime) {
  EventMovieState idle{};
  EXPECT_FALSE(playback.update(idle, 0, {}, SurfaceView(engine.data(), kSurfaceBytes), [] { return 0; }));
  EXPECT_EQ(playback.index(), EventMoviePlayback::kNoMovie);

  EXPECT_TRUE(update(100.0));  // opening: frame 1
  EXPECT_EQ(playback.shown(), 1);
  EXPECT_EQ(ticks, 0);  // the opening update never ticks
  EXPECT_TRUE(update(100.25));
  EXPECT_EQ(playback.shown(), 3);
  EXPECT_EQ(ticks, 1);
  // The picture is pasted centred over the engine's surface.
  const auto& s = playback.surface();
  const auto frame = ov_test::flc::pattern(40, 20, 2);
  EXPECT_EQ(s[0], 9);
  EXPECT_EQ(s[static_cast<std::size_t>(290 * 800 + 380)], frame[0]);
  EXPECT_EQ(playback.palette()[3 * 5], ov_test::flc::ramp_palette()[0].colors[5][0]);
  EXPECT_TRUE(update(100.95));  // the last frame is on screen, its time not yet over
  EXPECT_EQ(playback.shown(), 10);
  EXPECT_EQ(ticks, 1);  // no tick once the last frame is shown
  EXPECT_FALSE(update(101.0));
  EXPECT_EQ(finishes, 1);
  EXPECT_EQ(playback.terminations(), 1);
  EXPECT_FALSE(playback.failure());
  EXPECT_FALSE(update(102.0));  // finished: nothing until the engine reports inactive
  EXPECT_EQ(finishes, 1);
  state.active = 0;
  EXPECT_FALSE(update(103.0));
  EXPECT_EQ(playback.index(), EventMoviePlayback::kNoMovie);
  EXPECT_FALSE(playback.finished());
}

TEST_F(EventMovieTest, OutsideItsModeTheEngineIsNotToldAndTheLastFrameStays) {
  state.mode22 = 0;
  EXPECT_TRUE(update(10.0));
  EXPECT_TRUE(update(12.0));
  EXPECT_EQ(playback.shown(), 10);
  EXPECT_EQ(finishes, 0);
}

TEST_F(EventMovieTest, RequestsThatCannotPlayLeaveTheEnginesPictureWithTheirReason) {
  struct Case {
    const char* what;
    std::optional<std::string> name;
    EventMovieState state;
    std::string failure;
  };
  const Case cases[] = {
      {"no name", std::nullopt, {1, 1, 7, 10, 40, 20, 0}, "Evento FLC 7 sem nome"},
      {"other width", "BOOM", {1, 1, 3, 10, 48, 20, 0}, "Evento BOOM: cabeçalho diferente do declarado"},
      {"other count", "BOOM", {1, 1, 3, 9, 40, 20, 0}, "Evento BOOM: cabeçalho diferente do declarado"},
      {"a name leaving the folder", "../BOOM", {1, 1, 3, 10, 40, 20, 0}, "Evento FLC 3: nome fora da pasta de eventos"},
  };
  for (const Case& c : cases) {
    EventMoviePlayback p(dir.string());
    EXPECT_FALSE(p.update(
        c.state, 1, [&](std::uint32_t) { return c.name; }, SurfaceView(engine.data(), kSurfaceBytes), [] { return 0; }))
        << c.what;
    EXPECT_EQ(p.failure(), c.failure) << c.what;
    EXPECT_TRUE(p.finished()) << c.what;
  }
  // A missing file names the file.
  EXPECT_FALSE(update(1, "GONE"));
  ASSERT_TRUE(playback.failure());
  EXPECT_EQ(playback.failure()->rfind("Evento GONE: ", 0), 0u) << *playback.failure();
}

TEST_F(EventMovieTest, ARefusedEndAndADelayOfZero) {
  write("FAST", movie(3, 0));
  state.frames = 3;
  finish_status = 5;
  EXPECT_TRUE(update(1.0, "FAST"));
  EXPECT_TRUE(update(1.0015, "FAST"));  // at 1 ms a frame, frame 2 is due
  EXPECT_EQ(playback.shown(), 2);
  EXPECT_FALSE(update(1.004, "FAST"));
  EXPECT_EQ(playback.failure(), "ov_evento_flc_terminar_v1 recusado");
  EXPECT_FALSE(update(1.005, "FAST"));
  EXPECT_EQ(finishes, 1);
}

TEST_F(EventMovieTest, AnotherRequestWhilePlayingStartsAgain) {
  write("OTHER", movie(10, 100));
  EXPECT_TRUE(update(1.0));
  EXPECT_TRUE(update(1.5));
  EXPECT_EQ(playback.shown(), 6);
  state.index = 4;
  EXPECT_TRUE(update(2.0, "OTHER"));
  EXPECT_EQ(playback.index(), 4u);
  EXPECT_EQ(playback.shown(), 1);
}

}  // namespace
}  // namespace event_movie_test
