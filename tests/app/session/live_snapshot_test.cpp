// The edge where the live game meets the self-checks, the research page and
// the --snapshot outputs: the window commands' names, and the live window
// snapshot's dictionary with the keys they read (the frame-time summary of
// a diagnostic run among them).
#include "Ostvar/session/live_snapshot.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Ostvar/session/commands.hpp"

namespace live_snapshot_test {
namespace {

using nlohmann::json;
using ostvar::session::Command;
using ostvar::session::LiveSnapshot;

TEST(WindowCommands, EachNameReadsAsItsCommandAndBack) {
  const struct {
    const char* text;
    Command command;
  } cases[] = {{"live-play", Command::play}, {"live-pause", Command::pause}, {"live-menu", Command::menu},
               {"live-step", Command::step}, {"live-reset", Command::reset}, {"live-status", Command::status}};
  for (const auto& c : cases) {
    EXPECT_EQ(ostvar::session::parse_command(c.text), c.command) << c.text;
    EXPECT_EQ(ostvar::session::name(c.command), c.text);
  }
  for (const char* other : {"", "live-Play", "play", "live-play ", "live-quit"}) {
    EXPECT_EQ(ostvar::session::parse_command(other), std::nullopt) << '"' << other << '"';
  }
}

// The frame-time summary of a diagnostic run, as the snapshot's metrics carry it.
json summary(std::vector<std::uint32_t> micros) {
  LiveSnapshot s;
  s.metrics.frame_times = ostvar::session::frame_times(std::move(micros));
  return ostvar::session::to_json(s)["native_metrics"];
}

TEST(FrameTimeSummary, ThreeSamplesFillEveryKey) {
  const json s = summary({20000, 40000, 5000});
  EXPECT_EQ(s["frameSamples"], 3);
  EXPECT_NEAR(s["frameMeanMs"].get<double>(), 65.0 / 3, 1e-9);
  EXPECT_EQ(s["frameP50Ms"], 20.0);
  EXPECT_EQ(s["frameP95Ms"], 40.0);
  EXPECT_EQ(s["frameP99Ms"], 40.0);
  EXPECT_EQ(s["frameMaxMs"], 40.0);
  EXPECT_EQ(s["framesOver8_3ms"], 2);
  EXPECT_EQ(s["framesOver16_7ms"], 2);
  EXPECT_EQ(s["framesOver33_3ms"], 1);
}

TEST(FrameTimeSummary, NoSampleGivesTheCountAlone) {
  const json s = summary({});
  EXPECT_EQ(s["frameSamples"], 0);
  EXPECT_FALSE(s.contains("frameMeanMs"));
  EXPECT_FALSE(s.contains("framesOver8_3ms"));
}

TEST(FrameTimeSummary, PercentilesTakeTheSampleAtTheFloorOfQTimesNAndTheLimitsAreExclusive) {
  // 1..100 ms: p50 is the 51st sample (index 50), p95 the 96th, p99 the 100th.
  std::vector<std::uint32_t> micros;
  for (std::uint32_t i = 100; i >= 1; --i) micros.push_back(i * 1000);
  const json s = summary(micros);
  EXPECT_EQ(s["frameP50Ms"], 51.0);
  EXPECT_EQ(s["frameP95Ms"], 96.0);
  EXPECT_EQ(s["frameP99Ms"], 100.0);
  EXPECT_EQ(s["frameMeanMs"], 50.5);
  // A sample exactly at a limit is not above it.
  const json at = summary({8333, 8334, 16667, 33333, 33334});
  EXPECT_EQ(at["framesOver8_3ms"], 4);
  EXPECT_EQ(at["framesOver16_7ms"], 2);
  EXPECT_EQ(at["framesOver33_3ms"], 1);
  EXPECT_EQ(at["frameP50Ms"], 16.667);
}

// The keys the self-checks read, from the fields they come from.
TEST(LiveWindowSnapshot, TheSelfChecksKeysComeFromTheirFields) {
  LiveSnapshot s;
  s.mission = "MONDE02.ETA";
  s.difficulty = 2;
  s.campaign_outcome = 1;
  s.front_end_screen = 19;
  s.movies = ostvar::session::MovieCounters{"Pedido original pendente", "C:\\OSTVAR\\MOVIES\\INTROFR.AVI", true};
  s.phase = "frame12";
  s.phase_index = 24;
  s.verified_phases = 7;
  s.verified_surfaces = 5;
  s.benchmark_order_tags = {3, 4};
  s.running = true;
  s.window_visible = true;
  s.metrics.frames = 12;
  s.metrics.human_events = 3;
  s.metrics.game_fps = 120;
  s.metrics.game_speed = "4x";
  ostvar::presentation::PresenterMetrics presented;
  presented.presented = 9;
  presented.display_fps = 58.5;
  presented.min_one_second_fps = 57;
  s.metrics.presenter = presented;
  const json j = ostvar::session::to_json(s);
  EXPECT_EQ(j["mission"], "MONDE02.ETA");
  EXPECT_EQ(j["difficulty"], 2);
  EXPECT_EQ(j["campaign_outcome"], 1);
  EXPECT_EQ(j["original_shell_mode"], 19);
  EXPECT_EQ(j["native_running"], true);
  EXPECT_EQ(j["movie_path"], "C:\\OSTVAR\\MOVIES\\INTROFR.AVI");
  EXPECT_EQ(j["movie_status"], "Pedido original pendente");
  EXPECT_EQ(j["phase"], "frame12");
  EXPECT_EQ(j["phase_index"], 24);
  EXPECT_EQ(j["verified_phases"], 7);
  EXPECT_EQ(j["verified_surfaces"], 5);
  EXPECT_EQ(j["benchmark_order_tags"], json::array({3, 4}));
  EXPECT_EQ(j["native_window_visible"], true);
  EXPECT_TRUE(j["live_stop"].is_null());
  EXPECT_FALSE(j.contains("cd_music")) << "only a game with CD music reports it";
  const json& m = j["native_metrics"];
  EXPECT_EQ(m["frames"], 12);
  EXPECT_EQ(m["humanEvents"], 3);
  EXPECT_EQ(m["gameSpeed"], "4x");
  EXPECT_EQ(m["gameFPS"], 120.0);
  EXPECT_EQ(m["presented"], 9);
  EXPECT_EQ(m["displayFPS"], 58.5);
  EXPECT_EQ(m["minOneSecondFPS"], 57);
  EXPECT_EQ(m["executionMode"], "play");
}

TEST(LiveWindowSnapshot, AStopNamesItsFrameAndDetailAndTheMusicItsCounters) {
  LiveSnapshot s;
  s.live_stop = ostvar::session::LiveStop{130, "Entrada recusada: fila cheia"};
  s.cd_music = json{{"requests", 2}, {"starts", 1}, {"failures", 0}, {"track", 3}};
  const json j = ostvar::session::to_json(s);
  EXPECT_EQ(j["live_stop"],
            (json{{"type", "NativeStop"}, {"phase", "frame130"}, {"detail", "Entrada recusada: fila cheia"}}));
  EXPECT_EQ(j["cd_music"]["track"], 3);
}

// Validation mode and an unpaced or unstarted game write whole zeros where
// play writes measured figures, and the direct presentations' figures take
// the presenter's names over.
TEST(LiveWindowSnapshot, UnmeasuredFiguresAreWholeZerosAndDirectFiguresOverrideThePresenters) {
  LiveSnapshot s;
  s.validation = true;
  ostvar::presentation::PresenterMetrics presented;
  presented.presented = 9;
  s.metrics.presenter = presented;
  ostvar::presentation::DirectMetrics direct;
  direct.presented = 4;
  s.metrics.direct = direct;
  s.metrics.validation = true;
  const json j = ostvar::session::to_json(s);
  const json& m = j["native_metrics"];
  EXPECT_EQ(m["fps"].dump(), "0");
  EXPECT_EQ(m["gameFPS"].dump(), "0");
  EXPECT_TRUE(m["gameSpeed"].is_null());
  EXPECT_EQ(m["presented"], 4);
  EXPECT_EQ(m["executionMode"], "test");
  EXPECT_EQ(j["execution_mode"], "test");
  EXPECT_EQ(j["input_policy"], "record-only");
}

}  // namespace
}  // namespace live_snapshot_test
