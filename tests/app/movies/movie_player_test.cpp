/*
 * Drives a movie player through complete runs with no real threads, timer, display or sound
 * device. A play queues its work on hand-run queues; draining them brings the movie to the screen
 * and sink, and hand-made ticks then move it forward by a clock the test sets. The fakes record
 * pictures, sound and stops, while the completion callback collects reports to compare with
 * expected ones. Order matters: a run must be drained after play before ticks have anything to
 * advance.
 */
#include "Ostvar/movies/movie_player.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>

#include "media/avi.hpp"
#include "media/cinepak.hpp"
#include "testkit/avi_writer.hpp"

namespace movie_player_test {
namespace {

using namespace ostvar::movies;
namespace fs = std::filesystem;
using Completion = MoviePlayer::Completion;

// Queues run by hand, a clock set by hand, a screen and a sink that record.
struct FakeThreads : MovieThreads {
  std::deque<std::function<void()>> movie, main;
  // Empty while the timer is stopped, in which case tick_at only moves the clock and drains the
  // queues.
  std::function<void()> tick;
  double now = 10;
  void post_movie(std::function<void()> work) override { movie.push_back(std::move(work)); }
  void post_main(std::function<void()> work) override { main.push_back(std::move(work)); }
  void start_ticks(std::function<void()> t) override { tick = std::move(t); }
  void stop_ticks() override { tick = nullptr; }
  double media_time() override { return now; }
  // Work on one queue may post to the other, so the outer loop goes round again until both are
  // empty at once.
  void run_all() {
    while (!movie.empty() || !main.empty()) {
      for (auto* q : {&movie, &main}) {
        while (!q->empty()) {
          // Taken off the queue before it runs, so work that posts more to the same queue leaves
          // the new item to be picked up by this inner loop.
          auto work = std::move(q->front());
          q->pop_front();
          work();
        }
      }
    }
  }
  // One tick of the frame timer at `t`, and what it brings to the main thread.
  void tick_at(double t) {
    now = t;
    // Posts a copy of the function: a tick that calls stop_ticks clears the member without
    // destroying the function being run.
    if (tick) post_movie(tick);
    run_all();
  }
};

struct FakeScreen : MovieScreen {
  bool shown = false;
  std::vector<MoviePicture> pictures;
  void show_screen() override { shown = true; }
  void show_picture(const MoviePicture& p) override { pictures.push_back(p); }
  void remove_screen() override { shown = false; }
};

struct FakeAudio : AudioSink {
  bool refuse = false;
  std::vector<SoundTrack> played;
  int stops = 0;
  bool play(const SoundTrack& t) override {
    // A refused track is not recorded, so `played` holds accepted sound only.
    if (refuse) return false;
    played.push_back(t);
    return true;
  }
  void stop() override { ++stops; }
};

class MoviePlayerTest : public ::testing::Test {
 protected:
  // The process id keeps test processes running at the same time out of each other's folder.
  fs::path dir = fs::temp_directory_path() / ("ostvar-movie-" + std::to_string(::getpid()));
  FakeThreads host;
  FakeScreen screen;
  FakeAudio audio;
  // Declared after the three fakes it is built on, so they are constructed before it and destroyed
  // after it.
  MoviePlayer player{host, screen, audio};
  std::vector<std::pair<Completion, std::string>> reports;

  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }

  std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const fs::path p = dir / name;
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before its path is handed to play.
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p.string();
  }
  MoviePlayer::Done record() {
    return [this](Completion c, const std::string& s) { reports.emplace_back(c, s); };
  }
};

TEST_F(MoviePlayerTest, AMissingFileReportsUnavailableBeforePlayReturns) {
  player.play((dir / "NONE.AVI").string(), record());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], std::pair(Completion::unavailable, std::string("Filme original ausente")));
  // The report came without draining any queue, and no reading work was left behind.
  EXPECT_TRUE(host.movie.empty());
}

TEST_F(MoviePlayerTest, AFileThatIsNoAviReportsWhy) {
  player.play(write("BAD.AVI", {'R', 'I', 'F', 'X', 0, 0, 0, 0}), record());
  // The file exists, so play itself reports nothing; the verdict arrives only once the queues run.
  EXPECT_TRUE(reports.empty());
  host.run_all();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].first, Completion::unavailable);
  EXPECT_EQ(reports[0].second, "AVI original não decodificado: não é um AVI");
  EXPECT_FALSE(screen.shown);
}

TEST_F(MoviePlayerTest, EveryFrameIsPresentedInOrderWithTheSoundSentAndTheEndReportedOnce) {
  const auto bytes = ov_test::avi::sample_movie(32, 16, 6, 2);  // MS-ADPCM sound
  const auto movie = *ov_media::avi::Movie::read(bytes);
  const double per_frame = movie.microseconds_per_frame() / 1e6;
  player.play(write("INTRO.AVI", bytes), record());
  // The clock stands at 10 here, so frame k falls due at 10 + k periods; the ticks below add a
  // millisecond to land just past each due time.
  host.run_all();
  ASSERT_TRUE(screen.shown);
  ASSERT_EQ(audio.played.size(), 1u);
  EXPECT_EQ(audio.played[0].samples, *movie.pcm());
  EXPECT_EQ(audio.played[0].rate, 22050u);
  // Each frame falls due one period after the one before.
  for (std::size_t k = 0; k < movie.frame_count(); ++k) host.tick_at(10 + per_frame * static_cast<double>(k) + 0.001);
  // A second decoder gives the expected pixels. It takes the frames in order from the first, since
  // a Cinepak frame can build on the one before.
  auto decoder = *ov_media::cinepak::Decoder::create(32, 16);
  ASSERT_EQ(screen.pictures.size(), movie.frame_count());
  for (std::size_t k = 0; k < movie.frame_count(); ++k) {
    ASSERT_TRUE(decoder.decode(movie.frame(k)));
    EXPECT_EQ(screen.pictures[k].rgba, decoder.pixels()) << "frame " << k;
  }
  EXPECT_EQ(player.pictures_presented(), 6);
  EXPECT_TRUE(reports.empty());
  // Picture and sound may differ in length, so this tick is set at the end of the longer one.
  host.tick_at(10 + std::max(movie.video_duration(), audio.played[0].seconds()));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], std::pair(Completion::finished, std::string("Filme original concluído")));
  EXPECT_FALSE(screen.shown);
  EXPECT_EQ(audio.stops, 1);
  host.tick_at(100);
  EXPECT_EQ(reports.size(), 1u);
}

TEST_F(MoviePlayerTest, AfterAStallEveryDueFrameIsDecodedAndOnlyTheLastShown) {
  const auto bytes = ov_test::avi::sample_movie(16, 16, 10, 0);
  const auto movie = *ov_media::avi::Movie::read(bytes);
  audio.refuse = true;  // a refused sound is no failure: the movie plays silent
  player.play(write("DEFAITE.AVI", bytes), record());
  host.run_all();
  host.tick_at(10);
  // At 7.5 periods frames 0 to 7 are due. Frame 0 was shown by the tick before, so this one
  // decodes 1 to 7 and presents a single picture, making two in all.
  host.tick_at(10 + movie.microseconds_per_frame() * 7.5 / 1e6);
  ASSERT_EQ(screen.pictures.size(), 2u);
  auto decoder = *ov_media::cinepak::Decoder::create(16, 16);
  for (std::size_t k = 0; k < 8; ++k) ASSERT_TRUE(decoder.decode(movie.frame(k)));
  EXPECT_EQ(screen.pictures[1].rgba, decoder.pixels());  // frame 7
}

TEST_F(MoviePlayerTest, SkipCancelAndASecondPlay) {
  const std::string path = write("M.AVI", ov_test::avi::sample_movie(16, 16, 4, 1));
  player.play(path, record());
  player.skip();  // still reading: nothing
  host.run_all();
  EXPECT_TRUE(reports.empty());
  // Once the movie is showing, a skip reports at once: the queues are not run before the check.
  player.skip();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], std::pair(Completion::finished, std::string("Filme original interrompido com Esc")));
  EXPECT_FALSE(screen.shown);

  player.play(path, record());
  host.run_all();
  player.cancel();
  player.cancel();
  host.tick_at(50);
  // The one report is still that of the skip above.
  EXPECT_EQ(reports.size(), 1u);  // a cancelled run never reports
  EXPECT_FALSE(screen.shown);

  // Two plays in a row: only the second ever reports.
  player.play(path, [&](Completion, const std::string&) { reports.emplace_back(Completion::unavailable, "first"); });
  // Replaces the first play while its work is still queued, so both runs' work is drained
  // together.
  player.play(path, record());
  host.run_all();
  // The clock was left at 50, so this single tick lands well past the end of the four-frame movie
  // and finishes it.
  host.tick_at(100);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1].second, "Filme original concluído");
}

TEST_F(MoviePlayerTest, AFrameThatDoesNotDecodeEndsTheRun) {
  ov_test::avi::Spec spec;
  spec.width = 16;
  spec.height = 16;
  // One frame of three bytes inside an otherwise readable AVI: opening succeeds and the failure
  // waits for the first tick.
  spec.frames = {{1, 2, 3}};
  player.play(write("BROKEN.AVI", ov_test::avi::file(spec)), record());
  host.run_all();
  host.tick_at(10);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].first, Completion::unavailable);
  // A match at position 0 means the text starts with this prefix; the decoder's own reason follows
  // it.
  EXPECT_EQ(reports[0].second.rfind("Falha ao decodificar o AVI original: ", 0), 0u) << reports[0].second;
  EXPECT_TRUE(screen.pictures.empty());
  EXPECT_FALSE(screen.shown);
}

}  // namespace
}  // namespace movie_player_test
