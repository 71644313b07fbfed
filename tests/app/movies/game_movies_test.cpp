// The live window's movies over a real session at the synthetic CD's main
// menu: the movie a front-end request names is played over the view from the
// data folder's movie folder (never from outside it), its end reaches the
// session with what the engine must be told, and the credits movie is pasted
// into the credits screen at the pace of the injected clock.
#include "Ostvar/movies/game_movies.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "bridge/front_end_screens.hpp"
#include "common/front_end_screens.hpp"
#include "support/temp_dir.hpp"
#include "synthetic_menu.hpp"
#include "testkit/avi_writer.hpp"
#include "testkit/flc_file.hpp"
#include "tests/app/support/live_fakes.hpp"

namespace game_movies_test {

using ov_common::FrontEndScreen;
namespace {

using namespace ostvar::movies;
using ostvar::movies::MoviePlayer;
using ov_bridge::u32;
namespace fs = std::filesystem;
namespace flc = ov_test::flc;

// What the engine was told of each movie that ended, through the real
// engine's own call.
std::vector<u32> told;
decltype(ov_bridge::EngineTable::shell_defeat_finish) engine_finish = nullptr;
uint32_t tell_engine(uint64_t shell, uint64_t generation, uint32_t played, uint64_t* out) {
  told.push_back(played);
  return engine_finish(shell, generation, played, out);
}

// The credits screen's pace, as the engine keeps it: a frame counter moved
// on by the milliseconds it is given over the movie's speed (70), the
// credits over after the movie's four frames. The synthetic front end names
// its credits movie apart from the one the bridge hands over, so the real
// screen sees no movie and would end at once; its pace is kept here, and
// the real screen ends the credits once the four frames are over.
std::vector<u32> paced;
u32 credits_counter = 0;
decltype(ov_bridge::EngineTable::shell_credits_frame) engine_credits = nullptr;
uint32_t credits_pace(uint64_t shell, uint64_t generation, uint32_t elapsed, OvShellCredits* out) {
  paced.push_back(elapsed);
  credits_counter += elapsed / 70;
  if (credits_counter >= 4) return engine_credits(shell, generation, elapsed, out);
  *out = OvShellCredits{generation, 1, credits_counter, 4, 64, 48, 464, 155, 0};
  return 0;
}

struct Screen : ostvar::movies::MovieScreen {
  int pictures = 0;
  bool shown = false;
  void show_screen() override { shown = true; }
  void show_picture(const ostvar::movies::MoviePicture&) override { ++pictures; }
  void remove_screen() override { shown = false; }
};
struct Silence : ostvar::movies::AudioSink {
  bool play(const ostvar::movies::SoundTrack&) override { return true; }
  void stop() override {}
};

// The view the window would give: the display library's player over a
// screen and sound that only count, and the held input let go.
struct View : MovieOverView {
  View(live_fakes::Loop& loop) : player(loop, screen, sound) {}
  Screen screen;
  Silence sound;
  MoviePlayer player;
  std::vector<std::string> played;
  int releases = 0;
  void play(const std::string& path, Done done) override {
    played.push_back(path);
    player.play(path, std::move(done));
  }
  void skip() override { player.skip(); }
  void cancel() override { player.cancel(); }
};

// A small credits movie that fits the credits screen's place: 64 x 48, four
// frames 70 ms apart, each a different picture.
ov_core::Bytes credits_movie() {
  flc::Writer w(64, 48, false, 70);
  w.frame({flc::color(flc::ramp_palette()), flc::copy(flc::pattern(64, 48, 0))});
  for (int k = 1; k < 4; ++k) w.frame({flc::copy(flc::pattern(64, 48, k))});
  return w.bytes();
}

class GameMoviesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    synthetic_menu::Session menu = synthetic_menu::open(dir, error, true);
    ASSERT_NE(menu, nullptr) << error;
    loop.session.adopt(menu.release());
    session = loop.session.bridge();
    ASSERT_EQ(ov_bridge::live_shell_mode(session), FrontEndScreen::MainMenu);
    engine_finish = session->engine.shell_defeat_finish;
    session->engine.shell_defeat_finish = &tell_engine;
    told.clear();
    engine_credits = session->engine.shell_credits_frame;
    session->engine.shell_credits_frame = &credits_pace;
    paced.clear();
    credits_counter = 0;
    loop.session.set_data_folder((dir.path() / "cd").string());
    loop.main.released = [this](bool) { ++view.releases; };
    movies.set_front_end(&front_end);
    movies.set_cd_music(&music);
  }

  void put(const std::string& relative, const ov_core::Bytes& bytes) { dir.put("cd/" + relative, bytes); }
  std::string data(const std::string& relative) const { return (dir.path() / "cd" / relative).string(); }

  // Chooses item `item` of the main menu with a click, as the player would:
  // the request the front end then makes.
  u32 choose(u32 item) {
    ov_bridge::i32 zone[4] = {};
    EXPECT_EQ(ov_bridge::live_shell_zone(session, item + 1, zone), 0);
    OvShellInput in{};
    EXPECT_EQ(ov_bridge::live_shell_state(session, &in), 0);
    in.x = static_cast<u32>((zone[0] + zone[2]) / 2);
    in.y = static_cast<u32>((zone[1] + zone[3]) / 2);
    in.left_down = in.left_up = 1;
    in.frame_counter += 1;
    in.clock += 1;
    OvShellEvent event{};
    EXPECT_EQ(ov_bridge::live_shell_input(session, &in, &event), 0) << session->error.data();
    return event.kind;
  }
  // The engine asks for its introduction; the window is handed a request of
  // `kind` for the movie at `path`.
  OvShellEvent request(u32 kind, const std::string& path) {
    EXPECT_EQ(choose(kIntroductionItem), 7u);
    OvShellEvent e{};
    e.kind = kind;
    e.length = static_cast<u32>(path.size());
    std::memcpy(e.payload, path.data(), path.size());
    return e;
  }
  static constexpr u32 kIntroductionItem = 2, kCreditsItem = 3;

  ov_test::TempDir dir;
  ov_bridge::LiveSession* session = nullptr;  // the loop's session
  live_fakes::Loop loop;
  manual_threads::ManualQueue& queue = loop.live;
  live_fakes::FrontEnd front_end;
  live_fakes::Music music;
  live_fakes::FrameLoop frames;
  int& deliveries = frames.deliveries;
  View view{loop};
  ostvar::session::FrontEndRun run;  // the front end's
  GameMovies movies{loop.session, loop.main, frames, view, run};
};

TEST(MovieFileName, TheLastComponentUpperCasedAndNothingThatLeavesTheFolder) {
  const struct {
    const char* path;
    const char* name;  // nullptr: refused
  } cases[] = {
      {"C:\\OSTVAR\\MOVIES\\over_fr.avi", "OVER_FR.AVI"},
      {"C:/ostvar/movies/introfr.avi", "INTROFR.AVI"},
      {"D:\\x\\intro.avi\\\\", "INTRO.AVI"},  // trailing separators skipped
      {"plain.avi", "PLAIN.AVI"},
      {"", nullptr},
      {"\\\\", nullptr},
      {"C:\\OSTVAR\\..", nullptr},
      {"C:\\OSTVAR\\.", nullptr},
      {"..\\", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto name = movie_file_name(c.path);
    if (c.name == nullptr) {
      EXPECT_FALSE(name);
    } else {
      ASSERT_TRUE(name);
      EXPECT_EQ(*name, c.name);
    }
  }
}

TEST_F(GameMoviesTest, ARequestedMovieIsShownAndItsEndReachesTheSessionWithWhatWasShown) {
  put("movies/OVER_FR.AVI", ov_test::avi::sample_movie(32, 16, 3, 0));
  movies.begin_movie(request(11, "C:\\OSTVAR\\MOVIES\\over_fr.avi"));
  // At once on the live queue: the movie holds off the front end.
  EXPECT_TRUE(movies.active());
  EXPECT_FALSE(movies.introduction());
  EXPECT_EQ(run.current(), 1u) << "the ticks of the screen before end";
  EXPECT_EQ(movies.movie_status(), "Pedido original pendente");
  EXPECT_EQ(movies.movie_path(), "C:\\OSTVAR\\MOVIES\\over_fr.avi");
  EXPECT_EQ(front_end.cancels, 1);
  EXPECT_EQ(deliveries, 1);
  EXPECT_TRUE(view.played.empty()) << "the movie starts on the main thread";

  loop.run_all();
  ASSERT_EQ(view.played, std::vector<std::string>{data("movies/OVER_FR.AVI")});
  EXPECT_EQ(view.releases, 1);
  EXPECT_EQ(music.calls, std::vector<std::string>{"leave"});
  EXPECT_TRUE(told.empty());
  for (double t = 100; t < 102 && view.player.showing(); t += 0.05) loop.tick_at(t);
  EXPECT_GT(view.screen.pictures, 0);

  EXPECT_EQ(told, std::vector<u32>{1});
  EXPECT_FALSE(movies.active());
  EXPECT_FALSE(loop.session.stop_reason()) << *loop.session.stop_reason();
  EXPECT_EQ(front_end.starts, 1) << "shell mode reopens on the screen after the movie";
  EXPECT_EQ(ov_bridge::live_shell_mode(session), FrontEndScreen::MainMenu);
}

TEST_F(GameMoviesTest, WhatTheEngineIsToldOfEachEnding) {
  const struct {
    const char* what;
    u32 kind;
    bool file;   // the movie file is in the movie folder
    bool valid;  // and is a movie the player can show
    bool skip;   // Escape skips it once it shows
    u32 told;
  } cases[] = {
      {"a defeat movie played", 11, true, true, false, 1},
      {"a defeat movie skipped", 14, true, true, true, 1},
      {"a missing defeat movie", 11, false, false, false, 0},
      {"an undecodable defeat movie", 14, true, false, false, 0},
      {"an introduction skipped", 7, true, true, true, 1},
      {"an undecodable introduction that is there", 7, true, false, false, 1},
      {"a missing introduction", 7, false, false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(data("movies"));
    if (c.file) put("movies/INTROFR.AVI", c.valid ? ov_test::avi::sample_movie(32, 16, 30, 0) : ov_core::Bytes(9, 'x'));
    told.clear();
    movies.begin_movie(request(c.kind, "C:\\OSTVAR\\MOVIES\\introfr.avi"));
    EXPECT_EQ(movies.introduction(), c.kind == 7);
    loop.run_all();
    if (c.skip) {
      loop.tick_at(loop.clock.now + 0.01);
      ASSERT_TRUE(view.player.showing());
      movies.skip_movie();
      loop.run_all();
      EXPECT_EQ(movies.movie_status(), "Filme original interrompido com Esc");
    }
    for (double t = loop.clock.now; t < loop.clock.now + 5 && view.player.showing(); t += 0.05) loop.tick_at(t);
    EXPECT_EQ(told, std::vector<u32>{c.told});
    EXPECT_FALSE(movies.active());
    EXPECT_FALSE(movies.introduction());
    EXPECT_FALSE(loop.session.stop_reason()) << *loop.session.stop_reason();
  }
}

TEST_F(GameMoviesTest, AMovieNameThatCouldLeaveTheFolderIsNeverOpenedAndEndsAsNotShown) {
  put("secret.avi", ov_test::avi::sample_movie(32, 16, 3, 0));
  fs::create_directories(data("movies"));
  fs::create_symlink(data("secret.avi"), data("movies/LINK.AVI"));
  for (const char* path : {"", "C:\\OSTVAR\\..", "C:\\OSTVAR\\.\\", "C:\\OSTVAR\\MOVIES\\link.avi"}) {
    SCOPED_TRACE(path);
    told.clear();
    movies.begin_movie(request(7, path));
    loop.run_all();
    EXPECT_TRUE(view.played.empty()) << view.played.front();
    EXPECT_EQ(told, std::vector<u32>{0}) << "the front end goes on without the movie";
    EXPECT_FALSE(movies.active());
    EXPECT_NE(movies.movie_status().find("Filme original recusado"), std::string::npos) << movies.movie_status();
  }
}

TEST_F(GameMoviesTest, TheMenuCommandEndsAPlayingMovieAndItsLateEndIsIgnored) {
  EXPECT_FALSE(movies.interrupt_movie()) << "no movie plays";
  put("movies/INTROFR.AVI", ov_test::avi::sample_movie(32, 16, 30, 0));
  movies.begin_movie(request(7, "C:\\OSTVAR\\introfr.avi"));
  loop.run_all();
  loop.tick_at(loop.clock.now + 0.01);
  ASSERT_TRUE(view.player.showing());

  ASSERT_TRUE(movies.interrupt_movie());
  EXPECT_FALSE(movies.active());
  EXPECT_EQ(run.current(), 2u);
  EXPECT_EQ(movies.movie_status(), "Reprodução interrompida");
  EXPECT_EQ(told, std::vector<u32>{1}) << "an introduction whose file is there counts as shown";
  EXPECT_FALSE(loop.session.stop_reason()) << *loop.session.stop_reason();
  loop.run_all();
  EXPECT_FALSE(view.player.showing()) << "the player was cancelled on the main thread";

  // A skip that slips through afterwards reaches nobody.
  movies.skip_movie();
  loop.run_all();
  EXPECT_EQ(told, std::vector<u32>{1});
  EXPECT_EQ(front_end.starts, 0);
}

TEST_F(GameMoviesTest, AMovieEndedForANewGameLeavesTheNewGameAlone) {
  put("movies/INTROFR.AVI", ov_test::avi::sample_movie(32, 16, 30, 0));
  movies.begin_movie(request(7, "C:\\OSTVAR\\introfr.avi"));
  loop.run_all();
  loop.tick_at(loop.clock.now + 0.01);
  ASSERT_TRUE(view.player.showing());

  // A saved game takes the session's place: the movie ends untold, and the
  // front end (its run unchanged here) takes input again.
  movies.end_movie();
  EXPECT_FALSE(movies.active());
  EXPECT_FALSE(movies.introduction());
  EXPECT_FALSE(movies.interrupt_movie()) << "nothing left to interrupt";
  const int starts = front_end.starts;

  // The player's end, when it comes, is not the new game's.
  movies.skip_movie();
  loop.run_all();
  EXPECT_TRUE(told.empty()) << "the engine learns nothing of the old movie";
  EXPECT_EQ(front_end.starts, starts);
  EXPECT_FALSE(loop.session.stop_reason()) << *loop.session.stop_reason();
}

TEST_F(GameMoviesTest, CreditsFramesArePastedAtTheEnginesPaceUntilTheMainMenuComesBack) {
  put("EVENTS/CREDITS.FLC", credits_movie());
  ASSERT_EQ(choose(kCreditsItem), 8u);
  ASSERT_TRUE(movies.begin_credits()) << session->error.data();
  EXPECT_EQ(ov_bridge::live_shell_mode(session), FrontEndScreen::Credits);
  EXPECT_TRUE(movies.credits_open());
  loop.run_all();
  EXPECT_EQ(music.calls, std::vector<std::string>{"leave"});

  // The first frame is due at once; later ones only as the clock moves on
  // by the movie's speed (70 ms a frame). Each step answers whether the
  // picture changed.
  const auto step = [&] {
    const ostvar::session::Answer<bool> changed = movies.credits_frame();
    EXPECT_TRUE(changed) << session->error.data() << session->status.message;
    return changed.value_or(false);
  };
  EXPECT_TRUE(step());
  EXPECT_FALSE(loop.session.stop_reason()) << *loop.session.stop_reason();
  const auto pasted = [&](int k) {
    const auto want = flc::pattern(64, 48, k);
    const ov_bridge::u8* pixels = ov_bridge::live_pixels(session);
    for (int row = 0; row < 48; ++row)
      if (std::memcmp(pixels + (155 + row) * 800 + 464, want.data() + row * 64, 64) != 0) return false;
    return true;
  };
  EXPECT_TRUE(pasted(0));
  loop.clock.now += 0.030;
  EXPECT_FALSE(step()) << "no frame due yet";
  loop.clock.now += 0.040;  // 70 ms since the last decoded frame
  EXPECT_TRUE(step());
  EXPECT_TRUE(pasted(1));
  // Two frames' time at once: both decoded, the last one pasted.
  loop.clock.now += 0.140;
  EXPECT_TRUE(step());
  EXPECT_TRUE(pasted(3));
  // Past the last frame: the credits are over and the main menu is back.
  loop.clock.now += 0.070;
  EXPECT_TRUE(step());
  EXPECT_FALSE(movies.credits_open());
  EXPECT_EQ(ov_bridge::live_shell_mode(session), FrontEndScreen::MainMenu);
  EXPECT_FALSE(loop.session.stop_reason());
  // The engine was given the milliseconds since the last decoded frame.
  EXPECT_EQ(paced, (std::vector<u32>{0, 30, 70, 140, 70}));
}

TEST_F(GameMoviesTest, CreditsMovieFaultsStopTheRunWithTheirReason) {
  // A file that is no movie: the credits do not start.
  put("EVENTS/CREDITS.FLC", ov_core::Bytes(200, 'f'));
  ASSERT_EQ(choose(kCreditsItem), 8u);
  EXPECT_TRUE(movies.begin_credits()) << "the stop says why";
  ASSERT_TRUE(loop.session.stop_reason());
  EXPECT_EQ(loop.session.stop_reason()->rfind("CREDITS.FLC: ", 0), 0u) << *loop.session.stop_reason();
  EXPECT_EQ(ov_bridge::live_shell_mode(session), FrontEndScreen::MainMenu);
  EXPECT_FALSE(movies.credits_open());

  // The screen opens on one movie; the window then holds another of a
  // different size (the file changed under it): the first due frame stops.
  loop.session.set_stop_reason(std::nullopt);
  put("EVENTS/CREDITS.FLC", credits_movie());
  ASSERT_TRUE(movies.begin_credits()) << session->error.data();
  flc::Writer other(32, 48, false, 70);
  other.frame({flc::color(flc::ramp_palette()), flc::copy(flc::pattern(32, 48, 0))});
  put("EVENTS/CREDITS.FLC", other.bytes());
  // No request to show a screen is pending: the session's refusal, in its words.
  const ostvar::session::Answer<> refused = movies.begin_credits();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), (ostvar::session::Failure{1, loop.session.error_text()}));
  ASSERT_TRUE(movies.credits_open());
  const ostvar::session::Answer<bool> changed = movies.credits_frame();
  ASSERT_TRUE(changed);
  EXPECT_TRUE(*changed);
  EXPECT_EQ(loop.session.stop_reason(), std::optional<std::string>("CREDITS.FLC: cabeçalho diferente do declarado"));
}

}  // namespace
}  // namespace game_movies_test
