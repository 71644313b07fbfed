// The demo CD's movies as a player meets them: the names its executable makes
// the front end ask for, the files the import puts in the data folder under
// those names, and each file played by the movie player on a clock set by
// hand, picture by picture, for as long as the movie lasts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ostvar/import/cd_source.hpp"
#include "Ostvar/import/data_folder.hpp"
#include "Ostvar/movies/game_movies.hpp"
#include "Ostvar/movies/movie_player.hpp"
#include "common/file_io.hpp"
#include "frontend/host_requests.hpp"
#include "frontend/menu_input.hpp"
#include "media/avi.hpp"
#include "media/cinepak.hpp"
#include "state/game_modes.hpp"
#include "state/memory_map.hpp"
#include "support/main_menu.hpp"
#include "support/temp_dir.hpp"
#include "testkit/demo_cd.hpp"
#include "testkit/demo_movies.hpp"
#include "testkit/front_end_cd.hpp"
#include "testkit/import_cd.hpp"
#include "testkit/pixel_font.hpp"
#include "testkit/synthetic_cd.hpp"

namespace demo_movies_test {
namespace {

namespace fs = std::filesystem;
namespace hr = ov_core::host_requests;
namespace mm = ov_core::memory_map;
using ostvar::movies::MoviePicture;
using ostvar::movies::MoviePlayer;

// Queues run at once in order, a clock set by hand, a screen that keeps the
// pictures, a sink that plays nothing (the movie plays silent).
struct HandThreads : ostvar::movies::MovieThreads {
  std::vector<std::function<void()>> work;
  std::function<void()> tick;
  double now = 100;
  void post_movie(std::function<void()> w) override { work.push_back(std::move(w)); }
  void post_main(std::function<void()> w) override { work.push_back(std::move(w)); }
  void start_ticks(std::function<void()> t) override { tick = std::move(t); }
  void stop_ticks() override { tick = nullptr; }
  double media_time() override { return now; }
  void run() {
    while (!work.empty()) {
      auto w = std::move(work.front());
      work.erase(work.begin());
      w();
    }
  }
};
struct KeptScreen : ostvar::movies::MovieScreen {
  std::vector<MoviePicture> pictures;
  void show_screen() override {}
  void show_picture(const MoviePicture& p) override { pictures.push_back(p); }
  void remove_screen() override {}
};
struct Silent : ostvar::movies::AudioSink {
  bool play(const ostvar::movies::SoundTrack&) override { return false; }
  void stop() override {}
};

// The demo CD written and imported as a player's CD is: its folder, and the
// data folder the import made.
struct ImportedDemo {
  ov_test::TempDir dir;
  fs::path cd = dir.path() / "cd";
  std::string data;
  ImportedDemo() {
    std::vector<std::string> written;
    std::string error;
    if (!ov_test::write_demo_cd(cd, written, error)) {
      ADD_FAILURE() << error;
      return;
    }
    const fs::path resources = dir.path() / "resources";
    const std::string e = ov_test::import_cd::write_import_set(cd, resources, ov_test::import_cd::every_file(cd),
                                                               ov_test::CdStages::none);
    if (!e.empty()) {
      ADD_FAILURE() << e;
      return;
    }
    auto source = ostvar::import::FolderSource::open(cd.string());
    if (!source.has_value()) {
      ADD_FAILURE() << "the CD folder cannot be opened";
      return;
    }
    const auto report = ostvar::import::install((resources / ostvar::import::kManifestName).string(),
                                                resources.string(), **source, (dir.path() / "data").string());
    if (!report.has_value()) {
      ADD_FAILURE() << "the import failed";
      return;
    }
    data = ostvar::import::installed_folder((dir.path() / "data").string());
  }
};

std::string text(const ov_core::Bytes& b) { return std::string(b.begin(), b.end()); }

// The movie path the front end of the demo's executable asks for with each
// request: the introduction as the game starts, the defeat movie on a lost
// stage's result screen, the end movie on the campaign's end screen.
struct Asked {
  std::string introduction, defeat, end;
};
Asked asked_paths(const fs::path& cd) {
  ov_test::SyntheticCd files = ov_test::synthetic_cd();
  files.exe = ov_common::file_io::read_regular((cd / "INSTALHD/OSTVAR.EXE").string(), 1u << 24).bytes;
  ov_core::memory::MemoriaJogo m = ov_test::boot_main_menu_or_fail(files);
  Asked a;
  if (const auto r = hr::request(m, ov_core::game_mode::kIntroduction)) a.introduction = text(r->path);
  EXPECT_TRUE(m.set_u8(mm::kGameMode, ov_core::game_mode::kStageResult));
  EXPECT_TRUE(m.set_u8(mm::kWinFlag, 0));
  ov_core::menu_input::Keys enter;
  enter.enter = true;
  if (const auto r = hr::input(m, enter); r && r->kind == hr::Request::kDefeatMovie) a.defeat = text(r->path);
  EXPECT_TRUE(m.set_u8(mm::kGameMode, ov_core::game_mode::kFinalBriefing));
  if (const auto r = hr::input(m, {}); r && r->kind == hr::Request::kCampaignEndMovie) a.end = text(r->path);
  return a;
}

// How many of a picture's pixels lie near `rgb`.
int pixels_near(const MoviePicture& p, const std::uint8_t (&rgb)[3]) {
  int n = 0;
  for (std::size_t i = 0; i + 3 < p.rgba.size(); i += 4) {
    if (std::abs(p.rgba[i] - rgb[0]) <= 12 && std::abs(p.rgba[i + 1] - rgb[1]) <= 12 &&
        std::abs(p.rgba[i + 2] - rgb[2]) <= 12)
      ++n;
  }
  return n;
}

TEST(DemoMovies, EachMovieTheFrontEndAsksForPlaysFromTheImportedDataForItsLength) {
  const ImportedDemo demo;
  ASSERT_FALSE(demo.data.empty());
  const Asked asked = asked_paths(demo.cd);
  struct Case {
    const char* what;
    std::string path;
    std::string file;
    int pictures;
  };
  const Case cases[] = {
      {"introduction", asked.introduction, "INTROFR.AVI", ov_test::kDemoIntroductionPictures},
      {"defeat", asked.defeat, "OVER_FR.AVI", ov_test::kDemoDefeatPictures},
      {"end", asked.end, "FIN_FR.AVI", ov_test::kDemoEndPictures},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The window plays the last component of the asked path, upper-cased,
    // from the data folder's movies/.
    const std::optional<std::string> name = ostvar::movies::movie_file_name(c.path);
    ASSERT_TRUE(name.has_value()) << c.path;
    EXPECT_EQ(*name, c.file) << c.path;
    const std::string file = (fs::path(demo.data) / ostvar::movies::kMovieFolder / *name).string();
    ASSERT_TRUE(fs::is_regular_file(file)) << file;

    // Played with a tick every 8 ms of the clock: every picture is
    // presented once, and the movie ends when its length has passed.
    HandThreads threads;
    KeptScreen screen;
    Silent sound;
    MoviePlayer player(threads, screen, sound);
    std::optional<std::string> status;
    player.play(file, [&](MoviePlayer::Completion kind, const std::string& s) {
      status = (kind == MoviePlayer::Completion::finished ? "finished: " : "unavailable: ") + s;
    });
    threads.run();
    const double start = threads.now;
    for (int tick = 0; !status && tick < 10'000; ++tick) {
      threads.now = start + 0.008 * tick;
      if (threads.tick) threads.work.push_back(threads.tick);
      threads.run();
    }
    ASSERT_EQ(status, "finished: Filme original concluído");
    const double length = c.pictures * (ov_test::kDemoMovieMicroseconds / 1e6);
    EXPECT_NEAR(threads.now - start, length, 0.02);
    EXPECT_EQ(player.pictures_presented(), c.pictures);
    ASSERT_EQ(screen.pictures.size(), static_cast<std::size_t>(c.pictures));
    EXPECT_EQ(screen.pictures.back().width, ov_test::kDemoMovieWidth);
    EXPECT_EQ(screen.pictures.back().height, ov_test::kDemoMovieHeight);
    // The word is drawn from the first picture; the bar under it grows.
    EXPECT_GT(pixels_near(screen.pictures.front(), ov_test::kDemoMovieInk), 5'000);
    EXPECT_EQ(pixels_near(screen.pictures.front(), ov_test::kDemoMovieGold), 0);
    EXPECT_GT(pixels_near(screen.pictures.back(), ov_test::kDemoMovieGold), 1'000);
  }
}

// The end movie says "FIM": its word's rows hold the ink of the three letters
// of the pixel font, each dot 24 pixels a side, and nothing else.
TEST(DemoMovies, TheEndMovieSaysFim) {
  auto movie = ov_media::avi::Movie::read(ov_test::demo_end_movie());
  ASSERT_TRUE(movie) << movie.error().description;
  auto decoder =
      ov_media::cinepak::Decoder::create(static_cast<int>(movie->width()), static_cast<int>(movie->height()));
  ASSERT_TRUE(decoder);
  ASSERT_TRUE(decoder->decode(movie->frame(0)));
  const MoviePicture first{decoder->width(), decoder->height(), decoder->pixels()};
  int dots = 0;
  for (const char c : std::string("FIM")) {
    for (const std::string_view row : ov_test::pixel_font::glyph(static_cast<std::uint8_t>(c)))
      dots += static_cast<int>(std::count(row.begin(), row.end(), '#'));
  }
  constexpr int kScale = ov_test::kDemoMovieWordScale;
  MoviePicture word = first;
  const std::size_t row_bytes = static_cast<std::size_t>(first.width) * 4;
  word.rgba.assign(
      first.rgba.begin() + static_cast<std::ptrdiff_t>(ov_test::kDemoMovieWordTop * row_bytes),
      first.rgba.begin() + static_cast<std::ptrdiff_t>((ov_test::kDemoMovieWordTop + 5 * kScale) * row_bytes));
  EXPECT_EQ(pixels_near(word, ov_test::kDemoMovieInk), dots * kScale * kScale);
  EXPECT_GT(dots, 20);
}

}  // namespace
}  // namespace demo_movies_test
