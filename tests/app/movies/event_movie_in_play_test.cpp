// The event movie over play, on the movie CD's stage: the player's clicks
// bring the alliance message whose movie the window then composites over the
// engine's picture and publishes, until the engine is told it has ended.
#include <gtest/gtest.h>

#include <memory>

#include "Ostvar/movies/game_movies.hpp"
#include "Ostvar/presentation/presenter.hpp"
#include "bridge/event_movie_table.hpp"
#include "common/file_io.hpp"
#include "native_proofs.hpp"
#include "ovtool_support/input_script.hpp"
#include "script_queue.hpp"
#include "support/temp_dir.hpp"
#include "testkit/stage_message_movie.hpp"
#include "testkit/synthetic_cd.hpp"
#include "tests/app/support/live_fakes.hpp"

namespace event_movie_in_play_test {
namespace {

using namespace ostvar::movies;
using ov_bridge::u32;

struct NoView : MovieOverView {
  void play(const std::string&, Done done) override { done(Completion::unavailable, "sem filme"); }
  void skip() override {}
  void cancel() override {}
};

TEST(EventMovieInPlay, TheStagesEventMovieIsPublishedOverPlayUntilItEnds) {
  ov_test::TempDir dir;
  std::string error;
  live_fakes::Loop loop;
  loop.session.adopt(native_proofs::movie_stage_session(dir.path(), error));
  ov_bridge::LiveSession* s = loop.session.bridge();
  ASSERT_NE(s, nullptr) << error;
  ASSERT_EQ(ov_bridge::live_validation(s, 0), 0) << s->status.message;
  const auto text =
      ov_common::file_io::read_regular(std::string(OV_SOURCE_DIR) + "/scripts/input/movie-message.txt", 1u << 20);
  ASSERT_TRUE(text.ok());
  const auto script =
      ovtool::parse_input_script(std::string_view(reinterpret_cast<const char*>(text.bytes.data()), text.bytes.size()));
  ASSERT_TRUE(script.has_value());

  ostvar::presentation::Presenter presenter([&loop] { return loop.clock.now.load(); });
  loop.session.set_data_folder((dir.path() / "cd").string());
  loop.main.view_presenter = &presenter;
  NoView view;
  live_fakes::FrameLoop frames;
  ostvar::session::FrontEndRun run;
  GameMovies movies(loop.session, loop.main, frames, view, run);
  const std::vector<std::uint32_t>& ticks = frames.ticks;

  std::vector<u32> over;  // the frames whose picture was the movie's
  std::uint64_t handed = 0;
  for (u32 f = 1; f <= 520; ++f) {
    ASSERT_EQ(script_queue::hand_to_queue(s, *script, f, &handed), 0) << s->status.message;
    ASSERT_EQ(ov_bridge::live_advance(s, nullptr, nullptr), 0) << "frame " << f << ": " << s->status.message;
    if (movies.publish_event_movie(f)) over.push_back(f);
    loop.clock.now += 1.0 / 60;
  }
  ASSERT_FALSE(over.empty()) << "no event movie was shown";
  EXPECT_EQ(movies.event_movie().failure(), std::nullopt) << *movies.event_movie().failure();
  // ALIANCA's twelve frames, each shown its full time, then back to idle.
  EXPECT_GE(over.size(), 12u);
  EXPECT_EQ(over.back() - over.front() + 1, over.size()) << "one unbroken run of frames";
  EXPECT_EQ(movies.event_movie().index(), ostvar::movies::EventMoviePlayback::kNoMovie);
  EXPECT_EQ(movies.event_movie().terminations(), 1);
  EXPECT_EQ(presenter.metrics(0, 1e9, false).published, static_cast<std::int64_t>(over.size()));
  EXPECT_FALSE(ticks.empty());
  OvEventFlcState state{};
  ASSERT_EQ(ov_bridge::live_event_flc_state(s, &state), 0);
  EXPECT_EQ(state.active, 0u) << "the engine was told the movie ended";
}

}  // namespace
}  // namespace event_movie_in_play_test
