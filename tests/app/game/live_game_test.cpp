/*
 * Drives a whole LiveGame by hand: the test runs the live queue itself and moves the clock that
 * paces it, so frames come at known times. A live-reset creates the session and comes before play,
 * step or input. Commands answer with a JSON snapshot, while the fixture's main-thread side
 * collects deliveries with their labels, recorded events and presented pictures. Setting the clock
 * to the queue's next due time and running the queue makes one paced frame. The failure tests then
 * follow a stop through the status, the snapshot's live_stop, the label and the written report.
 */
#include "Ostvar/game/live_game.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include <nlohmann/json.hpp>

#include "Ostvar/presentation/presenter.hpp"
#include "Ostvar/session/session_creation.hpp"
#include "Ostvar/settings/user_settings.hpp"
#include "audio/effect_playback.hpp"
#include "ovtool_support/input_script.hpp"
#include "script_queue.hpp"
#include "testkit/sound_folder.hpp"
#include "tests/app/support/live_fakes.hpp"
#include "tests/app/support/live_fixture.hpp"

namespace live_game_test {
namespace {

using live_fixture::Game;
using live_fixture::ImportedCd;
using live_fixture::Snapshot;
using ostvar::game::LiveGame;
namespace fs = std::filesystem;

// The presenter reads its time through a callback that holds this by reference, so it is declared
// before the presenter and outlives it. The tests here leave it at 0.
struct ManualPresenterClock {
  double now = 0;
};

class LiveGameTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps googletest from running the test's body, so a failed import is
  // reported as such and not as a string of odd failures further on.
  void SetUp() override { ASSERT_EQ(ImportedCd::shared().error, ""); }
};

// --- The live queue's pacing and the loop -----------------------------------------------------

TEST_F(LiveGameTest, AFreshSessionAnswersWithTheStartSnapshotAndLabel) {
  Game g;
  const Snapshot s = g.command("live-reset");
  ASSERT_NE(g.game->session().bridge(), nullptr) << s.dump();
  // 30 keys, and the window's visibility that the main thread adds ("cd_music"
  // only with a CD music controller).
  EXPECT_EQ(s.size(), 31u) << s.dump();
  EXPECT_EQ(s["native_window_visible"], false);
  EXPECT_EQ(s["phase"], "state_s0");
  // The fresh session stands before the load phase, which has index 0, hence -1.
  EXPECT_EQ(s["phase_index"], -1);
  EXPECT_TRUE(s["live_stop"].is_null());
  EXPECT_EQ(s["native_running"], false);
  EXPECT_EQ(s["render"]["status"], "undrawn");
  EXPECT_EQ(s["mission"], "MONDE01.ETA");
  EXPECT_EQ(s["scenario"], "MONDE01.ETA · Normal · ordens ao vivo");
  EXPECT_EQ(s["input_policy"], "live-orders");
  EXPECT_EQ(s["execution_mode"], "play");
  EXPECT_EQ(s["phases"], nlohmann::json::array());
  EXPECT_EQ(s["native_metrics"]["gameFPS"], 30.0);
  EXPECT_EQ(s["native_metrics"]["gameSpeed"], "1x");
  EXPECT_EQ(s["native_metrics"]["fps"], 0);
  EXPECT_EQ(s["observed"]["counter"]["address"], "0x508f7c");
  EXPECT_FALSE(s.contains("cd_music"));
  ASSERT_FALSE(g.deliveries.empty());
  // The label repeats the snapshot's speed and rate, and its "ordens após q128" tells the player
  // that orders count only after frame 128.
  EXPECT_EQ(g.deliveries.back().label,
            "Jogar · 1x (30 q/s) · Quadro 0 · pausado · ordens após q128 · som: — · texto: PT-BR");
  EXPECT_EQ(g.game->stop_report(), "");
}

TEST_F(LiveGameTest, ASpeedOfNoMenuIsWrittenAsItsRate) {
  Game g;
  g.command("live-reset");
  // 45 matches no named speed, so the label gives the bare rate and gameSpeed is null, where the
  // default writes "1x (30 q/s)". The status command that follows brings a delivery made after the
  // change; the reset's label still had the old rate.
  g.game->set_frame_rate(45);
  const Snapshot s = g.command("live-status");
  EXPECT_EQ(g.deliveries.back().label,
            "Jogar · 45 q/s · Quadro 0 · pausado · ordens após q128 · som: — · texto: PT-BR");
  EXPECT_TRUE(s["native_metrics"]["gameSpeed"].is_null());
  EXPECT_EQ(s["native_metrics"]["gameFPS"], 45.0);
}

TEST_F(LiveGameTest, ThePumpAdvancesOneFrameEachPeriodOfTheInjectedClock) {
  Game g;
  g.command("live-reset");
  g.command("live-play");
  g.queue.run();  // the first advance (the load phase) is due at once
  // The load phase moves the phase index from -1 to 0 but does not count as a frame, so the frame
  // count is still 0 below.
  EXPECT_EQ(g.status().phase_index, 0);
  ASSERT_EQ(g.queue.delayed(), 1u);
  EXPECT_NEAR(g.queue.next_due() - g.clock.now, 1.0 / 30, 1e-9);
  g.queue.run();
  EXPECT_EQ(g.status().frames, 0u) << "nothing runs before the clock moves";
  for (int i = 0; i < 5; ++i) {
    // Each advance schedules the next one, so the due time has to be read again on every turn.
    g.clock.now = g.queue.next_due();
    g.queue.run();
  }
  EXPECT_EQ(g.status().frames, 5u);
  // More than a quarter of a second late: one frame, then the grid starts again.
  g.clock.now += 1.0;
  g.queue.run();
  EXPECT_EQ(g.status().frames, 6u);
  ASSERT_EQ(g.queue.delayed(), 1u);
  // The next frame is a full period after the present time. The frames missed during that second
  // are given up, not made up.
  EXPECT_NEAR(g.queue.next_due() - g.clock.now, 1.0 / 30, 1e-9);
  // Less late: the missed frames come back to back.
  g.clock.now = g.queue.next_due() + 0.1;
  // If t was the due time, the clock now stands at t + 0.1. The frames of t, t + 1/30, t + 2/30
  // and t + 3/30 have all come due, so four run at once and the count goes from 6 to 10.
  g.queue.run();
  EXPECT_EQ(g.status().frames, 10u);
}

TEST_F(LiveGameTest, AStaleChainDiesAtItsNextStep) {
  Game g;
  g.command("live-reset");
  g.command("live-play");
  g.queue.run();
  ASSERT_EQ(g.queue.delayed(), 1u);  // the first chain waits for its next frame
  g.command("live-pause");
  g.command("live-play");
  g.queue.run();  // the new chain's first frame
  const auto frames = g.status().frames;
  // Pausing does not take the first chain's waiting step off the queue, so it sits there next to
  // the new chain's step.
  EXPECT_EQ(g.queue.delayed(), 2u);
  // Both waiting steps come due here. The old one finds that its chain is over and ends without
  // advancing or scheduling another; otherwise the game would run at double speed after each
  // pause.
  g.clock.now += 1.0 / 30;
  g.queue.run();
  EXPECT_EQ(g.status().frames, frames + 1) << "only the new chain advances";
  EXPECT_EQ(g.queue.delayed(), 1u);
}

TEST_F(LiveGameTest, PlayTwiceInARowPauses) {
  Game g;
  g.command("live-reset");
  EXPECT_EQ(g.command("live-play")["native_running"], true);
  // Play acts as a toggle, so a second play on a running game pauses it.
  EXPECT_EQ(g.command("live-play")["native_running"], false);
}

TEST_F(LiveGameTest, StatusReachesTheMainThreadAtMostEveryTenthOfASecondWhileRunning) {
  Game g;
  g.command("live-reset");
  // 1/32 of a second is exact in binary, so the sums carry no rounding that could shift a delivery
  // by a frame.
  g.game->set_frame_rate(32);  // periods the clock adds up exactly
  g.command("live-play");
  g.settle();
  const std::size_t before = g.deliveries.size();
  for (int i = 0; i < 12; ++i) {
    g.clock.now = g.queue.next_due();
    g.settle();
  }
  // Twelve frames over 0.375 s: a delivery every fourth frame.
  EXPECT_EQ(g.deliveries.size() - before, 3u);
  EXPECT_TRUE(g.deliveries.back().status.standing == ostvar::session::Standing::running);
  EXPECT_TRUE(g.deliveries.back().hide_cursor);
}

TEST_F(LiveGameTest, AFrameCodeEndsTheChainWithOneStopDeliveryAndTheReport) {
  Game g;
  g.command("live-reset");
  g.command("live-play");
  g.settle();
  const std::size_t before = g.deliveries.size();
  // The engine stops the session; the next advance fails.
  ov_bridge::live_stop(*g.game->session().bridge(), "Parada do motor de teste", 5);
  g.clock.now = g.queue.next_due();
  g.settle();
  // One delivery has to carry the whole stop: the status, the full snapshot and the label are read
  // from it below.
  ASSERT_EQ(g.deliveries.size() - before, 1u);
  const auto& d = g.deliveries.back();
  EXPECT_FALSE(d.status.standing == ostvar::session::Standing::running);
  EXPECT_EQ(d.status.stop_reason, "Parada do motor de teste");
  EXPECT_FALSE(!d.snapshot);
  EXPECT_EQ(live_fixture::snapshot_of(d)["live_stop"]["type"], "NativeStop");
  EXPECT_EQ(live_fixture::snapshot_of(d)["live_stop"]["detail"], "Parada do motor de teste");
  // The frame that failed is not counted as done, so the stop names the one after the count: with
  // 0 frames done it is "frame1".
  EXPECT_EQ(live_fixture::snapshot_of(d)["live_stop"]["phase"], "frame" + std::to_string(g.status().frames + 1));
  EXPECT_TRUE(live_fixture::snapshot_of(d)["render"]["equals_native_phase_end"].is_null());
  // Nothing waits and nothing is ready: the chain ended itself and did not schedule another
  // attempt.
  EXPECT_EQ(g.queue.delayed(), 0u);
  EXPECT_EQ(g.queue.ready(), 0u);
  // Compares just the end of the label, as long as the expected text, so the rate and frame number
  // before it do not matter.
  EXPECT_EQ(d.label.substr(d.label.size() - std::string(" · interrompido · relatório abaixo").size()),
            " · interrompido · relatório abaixo");
  EXPECT_EQ(g.game->stop_report(), "MONDE01.ETA · quadro " + std::to_string(g.status().frames + 1) +
                                       " · Jogar\nParada do motor de teste\nVersão: abc123");
  // Play is refused while stopped.
  EXPECT_EQ(g.command("live-play")["native_running"], false);
}

TEST_F(LiveGameTest, StepAdvancesExactlyOneFrameWhilePausedAndNothingWhileRunning) {
  Game g;
  g.command("live-reset");
  for (int i = 0; i < 3; ++i) {
    const Snapshot s = g.command("live-step");
    // The first step runs the load phase, so the count after step i is i: 0 with "load_tail", then
    // 1 with "frame1".
    EXPECT_EQ(g.status().frames, static_cast<std::uint64_t>(i));
    EXPECT_EQ(s["phase"], i == 0 ? "load_tail" : "frame" + std::to_string(i));
  }
  EXPECT_EQ(g.main.waits(), 3) << "each step is shown at once";
  g.command("live-play");
  g.queue.run();  // the chain's first frame; the next waits for the clock
  const auto frames = g.status().frames;
  const Snapshot s = g.command("live-step");
  // A step during play is ignored without an error. Were it carried out, it would put an extra
  // frame between the paced ones.
  EXPECT_EQ(g.status().frames, frames);
  EXPECT_EQ(s["native_running"], true);
}

TEST_F(LiveGameTest, TheSnapshotCountsTheFramesOfTheRun) {
  Game g;
  g.command("live-reset");
  g.command("live-step");
  g.command("live-play");
  // The load phase was stepped before play, so this first advance, due at once, is already frame
  // 1. The three paced ones below bring the count to 4.
  g.queue.run();
  for (int i = 0; i < 3; ++i) {
    g.clock.now = g.queue.next_due();
    g.queue.run();
  }
  const Snapshot s = g.command("live-pause");
  EXPECT_EQ(g.status().frames, 4u);
  EXPECT_EQ(s["phase"], "frame4");
  EXPECT_EQ(s["native_metrics"]["frames"], 4u);
  // Time runs from the first frame to the fourth, three periods or 0.1 s, while four frames are
  // counted. That gives 4 / 0.1 = 40 frames a second, although the game is paced at 30.
  EXPECT_NEAR(s["native_metrics"]["seconds"].get<double>(), 3.0 / 30, 1e-6);
  EXPECT_NEAR(s["native_metrics"]["fps"].get<double>(), 40.0, 1e-3);
  EXPECT_EQ(s["render"]["status"], "full");
  EXPECT_EQ(s["campaign_outcome"], 0);
  EXPECT_EQ(s["summary_sha256"], "");
  EXPECT_EQ(s["native_engine_binding"], "static-abi16");
  EXPECT_EQ(s["native_metrics"]["executionMode"], "play");
  EXPECT_FALSE(s["native_metrics"].contains("displayFPS")) << "no presenter: no presentation metrics";
}

// --- Input ---------------------------------------------------------------------------------

TEST_F(LiveGameTest, BenchmarkInputCollectsTheOrderTagsOfTheFramesAfterThe128th) {
  // Walkers selected and sent, then given queued destinations: the
  // script's frames played 130 frames later, after the first 128.
  std::ifstream file(std::string(OV_SOURCE_DIR) + "/scripts/input/select-move-queue.txt");
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto script = ovtool::parse_input_script(text);
  ASSERT_TRUE(script.has_value());
  // A shift of 130 puts script frame 1 at game frame 131, past the 128 frames during which input
  // has no effect.
  constexpr std::uint64_t kLater = 130;
  // Plays the same script with the tags switched on or off and gives back the tags of the last
  // snapshot, so the two runs differ in that switch alone.
  const auto play = [&](bool benchmark) {
    LiveGame::Setup setup = Game::defaults();
    setup.selection = {"MONDE04.ETA", 1};
    Game g(std::move(setup));
    // After each frame, the script's events of the frame 130 frames earlier.
    struct Later final : ostvar::game::FrameObserver {
      Later(Game& game, const ovtool::InputScript& events) : g(game), script(events) {}
      void frame_done(const ostvar::session::Answer<>& advanced, const ostvar::session::Status& st) override {
        // st.frames + 1 is the frame about to be made. With 130 done it is 131, and the script's
        // frame is 131 - 130 = 1. The test also keeps the unsigned subtraction from reaching 0 or
        // wrapping round.
        if (advanced && st.frames + 1 > kLater) {
          script_queue::hand_to_queue(g.game->session().bridge(), script,
                                      static_cast<std::uint32_t>(st.frames + 1 - kLater));
        }
      }
      Game& g;
      const ovtool::InputScript& script;
    } later(g, *script);
    g.game->set_frame_observer(&later);
    g.command("live-reset");
    g.game->set_benchmark_input(benchmark);
    while (g.status().frames < kLater + 48) g.command("live-step");
    // The loop ends at frame 178, which is 130 + 48, so the script's first 48 frames have been
    // played by then.
    return g.command("live-pause")["benchmark_order_tags"];
  };
  const nlohmann::json off = play(false);
  const nlohmann::json on = play(true);
  // Switched off, the key is still there and holds an empty list.
  EXPECT_EQ(off, nlohmann::json::array());
  ASSERT_TRUE(on.is_array());
  EXPECT_FALSE(on.empty()) << "the orders given after frame 128 leave their tags";
}

TEST_F(LiveGameTest, InputIsDueAfterTheFirst128FramesOrAtTheNextFrame) {
  Game g;
  g.command("live-reset");
  const auto key = ostvar::input::LiveInputEvent::key(32, true);
  g.game->set_recording(true);
  g.game->input_event(key);
  g.settle();
  g.game->set_recording(false);
  // The game still takes this event; recording governs what the main thread is told, not what is
  // played.
  g.game->input_event(key);  // not recording: nothing told
  g.settle();
  while (g.status().frames < 500) g.command("live-step");
  g.game->set_recording(true);
  g.game->input_event(ostvar::input::LiveInputEvent::key(32, false));
  g.settle();
  std::vector<std::uint64_t> due;
  for (const auto& [frame, event] : g.main.recorded_events) due.push_back(frame);
  // The first was sent with 0 frames done and had to wait for 129; the last was sent with 500 done
  // and is due at the very next frame. The one sent between them left no entry.
  EXPECT_EQ(due, (std::vector<std::uint64_t>{129, 501}));
  EXPECT_EQ(g.game->stop_report(), "");
}

TEST_F(LiveGameTest, ARefusedEventStopsTheGameWithTheBridgesMessage) {
  Game g;
  // A reference, not a copy, so that the sizes read below show the events added later.
  const auto& due = g.main.recorded_events;
  g.command("live-reset");
  g.command("live-play");
  g.game->set_recording(true);
  g.settle();
  g.game->input_event(ostvar::input::LiveInputEvent::key(0, true));  // no such key
  g.settle();
  ASSERT_FALSE(g.deliveries.empty());
  EXPECT_EQ(g.deliveries.back().status.stop_reason, "Entrada recusada: UnsupportedMacVirtualKey");
  EXPECT_FALSE(g.deliveries.back().status.standing == ostvar::session::Standing::running);
  // The event is told to the main thread even though the bridge turns it down, so a recording
  // keeps the input that caused the stop.
  EXPECT_EQ(due.size(), 1u) << "a refused event is still recorded";
  // Later events are dropped, unrecorded.
  g.game->input_event(ostvar::input::LiveInputEvent::key(32, true));
  g.settle();
  EXPECT_EQ(due.size(), 1u);
}

TEST_F(LiveGameTest, APageEventWithoutALegacyScreenIsDropped) {
  Game g;
  g.command("live-reset");
  g.game->set_recording(true);
  g.game->input_event(ostvar::input::LiveInputEvent::page(true));
  g.settle();
  // The event must not be left waiting in the bridge, where a later frame would take it.
  EXPECT_EQ(ov_bridge::live_pending_input(g.game->session().bridge()), 0u);
}

// --- Reset and the stop report ------------------------------------------------------------

TEST_F(LiveGameTest, AResetReplacesTheSessionAndAFailedOneKeepsItWithTheReason) {
  ov_test::TempDir dir;
  // The test damages files, so it works on a copy of its own and leaves the shared import as it
  // was for the other tests.
  const std::string data = live_fixture::copy_installed(dir);
  Game g(Game::defaults(data));
  g.command("live-reset");
  ov_bridge::LiveSession* first = g.game->session().bridge();
  ASSERT_NE(first, nullptr);
  g.command("live-step");
  g.command("live-reset");
  ov_bridge::LiveSession* second = g.game->session().bridge();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(g.status().frames, 0u);

  // One byte of a listed file changes: the reset fails and the session stays.
  const fs::path changed = fs::path(data) / "WORLD" / "MONDE01.ETA";
  ASSERT_TRUE(fs::exists(changed));
  // Kept so that the file can later be cut back to this size, which removes the added byte.
  const auto size = fs::file_size(changed);
  { std::ofstream(changed, std::ios::binary | std::ios::app).put('x'); }
  Snapshot s = g.command("live-reset");
  EXPECT_EQ(g.game->session().bridge(), second);
  const std::string reason = s["live_stop"]["detail"].get<std::string>();
  // rfind with position 0 can match only at the very start, so this checks the beginning of the
  // message and leaves its ending open.
  EXPECT_EQ(reason.rfind("O arquivo WORLD/MONDE01.ETA dos dados importados está danificado", 0), 0u) << reason;
  const std::string report = "MONDE01.ETA · quadro 1 · Jogar\n" + reason + "\nVersão: abc123";
  EXPECT_EQ(g.game->stop_report(), report);
  // A second stop keeps the first report.
  fs::resize_file(changed, size);
  // A file of another mission goes missing while MONDE01 is the one played. The reset still fails,
  // so its check covers more than the chosen mission.
  fs::remove(fs::path(data) / "WORLD" / "MONDE02.ETA");
  s = g.command("live-reset");
  EXPECT_NE(s["live_stop"]["detail"].get<std::string>().find("MONDE02.ETA"), std::string::npos);
  // live_stop gives the newest reason, but the report keeps the first one until a reset succeeds.
  EXPECT_EQ(g.game->stop_report(), report);
  EXPECT_EQ(g.command("live-step")["phase"], "state_s0") << "a stopped game does not step";

  // Mended, the next reset clears the stop and its report.
  fs::copy_file(fs::path(ImportedCd::shared().installed) / "WORLD" / "MONDE02.ETA",
                fs::path(data) / "WORLD" / "MONDE02.ETA");
  s = g.command("live-reset");
  EXPECT_TRUE(s["live_stop"].is_null()) << s["live_stop"].dump();
  EXPECT_EQ(g.game->stop_report(), "");
  EXPECT_NE(g.game->session().bridge(), second);
}

TEST_F(LiveGameTest, TheReportNamesAnUnknownVersionWithoutACommit) {
  auto setup = Game::defaults();
  setup.source_commit.clear();
  // The missing mapping is what makes the reset fail. Without a stop the report would be empty and
  // its version line could not be seen.
  setup.events_mapping.clear();
  Game g(std::move(setup));
  const Snapshot s = g.command("live-reset");
  EXPECT_EQ(s["live_stop"]["detail"], "Mapeamento de EVENTS ausente no aplicativo. Recompile esta versão.");
  EXPECT_EQ(g.game->stop_report(),
            "MONDE01.ETA · quadro 1 · Jogar\nMapeamento de EVENTS ausente no aplicativo. Recompile esta versão.\n"
            "Versão: desconhecida");
  // No session existed before this failed reset, so there is none to keep, yet the snapshot and
  // the report are still given.
  EXPECT_EQ(g.game->session().bridge(), nullptr);
}

TEST_F(LiveGameTest, ClosingEndsTheChain) {
  Game g;
  g.command("live-reset");
  g.command("live-play");
  g.queue.run();
  const auto frames = g.status().frames;
  g.game->close();
  g.queue.run();
  // Moves the clock past the waiting step's due time, so that it does run and must find the game
  // closed. The empty queue below shows that it did not schedule a successor.
  g.clock.now += 1;
  g.queue.run();
  EXPECT_EQ(g.status().frames, frames);
  EXPECT_EQ(g.queue.delayed(), 0u);
}

TEST_F(LiveGameTest, WorkLeftOnTheQueueFindsTheGameGone) {
  Game g;
  g.command("live-reset");
  g.command("live-play");
  // perform leaves the step on the queue without running it. The game is then destroyed first, so
  // the step and the chain's own advance run with no game behind them and must do nothing.
  g.game->perform(ostvar::session::Command::step);
  g.game.reset();
  EXPECT_NO_FATAL_FAILURE(g.settle());
}

TEST_F(LiveGameTest, ADiagnosticRunTimesEachPacedFrame) {
  for (const bool diagnostic : {false, true}) {
    auto setup = Game::defaults();
    setup.diagnostic = diagnostic;
    Game g(std::move(setup));
    g.command("live-reset");
    g.command("live-play");
    g.queue.run();
    for (int i = 0; i < 4; ++i) {
      g.clock.now = g.queue.next_due();
      g.queue.run();
    }
    const Snapshot s = g.command("live-pause");
    EXPECT_EQ(s["native_metrics"].contains("frameSamples"), diagnostic);
    if (diagnostic) {
      // Play's immediate advance is the load phase, and four paced frames follow it: 1 + 4 = 5
      // samples.
      EXPECT_EQ(s["native_metrics"]["frameSamples"], 5) << "one per frame";
    }
  }
}

TEST_F(LiveGameTest, EachFrameIsPublishedUnlessAnEventMovieTakesItsPlace) {
  ManualPresenterClock presenter_clock;
  ostvar::presentation::Presenter presenter([&presenter_clock] { return presenter_clock.now; });
  Game g;
  // Attached before the reset and play, so that play can switch presenting on.
  g.main.view_presenter = &presenter;
  live_fakes::Movies movies;
  g.game->set_movies(&movies);
  g.command("live-reset");
  g.command("live-play");
  EXPECT_TRUE(presenter.presenting());
  g.queue.run();
  g.clock.now = g.queue.next_due();
  g.queue.run();
  // The first run was the load phase, so the paced one after it publishes frame 1.
  EXPECT_EQ(presenter.latest_frame(), 1u);
  movies.event_movie = true;
  g.clock.now = g.queue.next_due();
  g.queue.run();
  EXPECT_EQ(presenter.latest_frame(), 1u) << "the movie's picture went out instead";
  // Frame 2 was made and went to the movies part, while the presenter still holds frame 1.
  EXPECT_EQ(movies.frames.back(), 2u);
  const Snapshot s = g.command("live-pause");
  EXPECT_FALSE(presenter.presenting()) << "a paused game stops presenting";
  EXPECT_TRUE(s["native_metrics"].contains("displayFPS"));
  g.command("live-reset");
  EXPECT_FALSE(presenter.latest_slot().has_value()) << "nothing of the old session is drawn again";
  // Each reset cancels whatever movie there may be, and this test resets twice.
  EXPECT_GE(movies.cancelled, 2);
}

TEST_F(LiveGameTest, APresentationFailureStopsTheGameWithItsText) {
  ManualPresenterClock presenter_clock;
  ostvar::presentation::Presenter presenter([&presenter_clock] { return presenter_clock.now; });
  Game g;
  g.main.view_presenter = &presenter;
  g.command("live-reset");
  g.command("live-play");
  g.settle();
  // Plays the window's part: it takes a picture to draw and reports that the drawing failed. The
  // game notices at its next paced advance, which is why the clock has to move before the stop is
  // seen.
  auto draw = presenter.begin_draw();
  ASSERT_TRUE(draw.has_value());
  presenter.drawing_failed(*draw, "OpenGLDrawFailed: sem contexto");
  g.clock.now = g.queue.next_due();
  g.settle();
  ASSERT_FALSE(g.deliveries.empty());
  EXPECT_EQ(g.deliveries.back().status.stop_reason, "OpenGLDrawFailed: sem contexto");
  EXPECT_FALSE(g.deliveries.back().status.standing == ostvar::session::Standing::running);
  EXPECT_EQ(g.queue.delayed(), 0u);
}

TEST_F(LiveGameTest, AStepThatCannotBeShownStopsTheGame) {
  Game g;
  // A step is shown directly, without a presenter, and an error text returned from here counts as
  // a failure. The stop puts "OpenGL: " before that text, whereas a presenter's failure is passed
  // on word for word.
  g.main.present_directly = [](const ostvar::session::Picture&) {
    return std::optional<std::string>("OpenGLUnavailable");
  };
  g.command("live-reset");
  const Snapshot s = g.command("live-step");
  EXPECT_EQ(s["live_stop"]["detail"], "OpenGL: OpenGLUnavailable");
}

TEST_F(LiveGameTest, TheMenuCommandPausesAndEndsARunningMovie) {
  Game g;
  live_fakes::Movies movies;
  g.game->set_movies(&movies);
  g.command("live-reset");
  g.command("live-play");
  EXPECT_EQ(movies.ended, 1) << "a new session ends a movie that played";
  // Set after play, because the reset has already ended any movie; the menu command then finds one
  // running.
  movies.playing = true;  // the test's thread is the live queue
  const Snapshot s = g.command("live-menu");
  EXPECT_EQ(s["native_running"], false);
  EXPECT_EQ(movies.interrupted, 1) << "the movies part ends it and tells the engine";
  EXPECT_FALSE(movies.playing);
  // Runs what is still waiting for the main thread, so that the count below includes the cancel
  // sent at the reset.
  g.main.run();
  EXPECT_EQ(movies.cancelled, 1) << "at the reset; the movies part stops its own player";
}

// --- Sound ---------------------------------------------------------------------------------

TEST_F(LiveGameTest, TheSoundPlayerIsMadeOnceWithTheStoredGainAndCapturesWhenItCanPlay) {
  ov_test::TempDir dir;
  std::string error;
  ASSERT_TRUE(ov_test::write_sound_folder(dir.path() / "audio", {}, error)) << error;
  ov_audio::NullSink sink;
  ostvar::settings::MemorySettingsStore store;
  // Stored before the game exists, since the player takes its gain from the settings when it is
  // made.
  store.set(ostvar::settings::kEffectsVolumeKey, 0.5);
  auto setup = Game::defaults();
  setup.sound_folder = (dir.path() / "audio").string();
  setup.effects_sink = &sink;
  setup.settings = &store;
  Game g(std::move(setup));
  std::vector<ov_audio::EffectPlayback*> made;
  g.main.player = [&made](ov_audio::EffectPlayback* p) { made.push_back(p); };
  g.command("live-reset");
  // The second reset is deliberate: it replaces the session but must go on using the same player.
  g.command("live-reset");
  g.main.run();
  ASSERT_EQ(made.size(), 1u) << "one player for the game's life";
  EXPECT_FLOAT_EQ(made[0]->output_gain(), 0.5f);
  EXPECT_EQ(made[0]->availability(), ov_audio::kAvailable);
  // The engine's sound capture is switched on because the player reported that it can play; the
  // test without sound data expects 0 here.
  EXPECT_EQ(g.game->session().bridge()->sound_capture, 1u);
  EXPECT_NE(g.deliveries.back().label.find(" · som: pacote · "), std::string::npos) << g.deliveries.back().label;
  const Snapshot s = g.command("live-step");
  EXPECT_EQ(s["native_metrics"]["audio"], "pacote") << s["native_metrics"].dump();
}

TEST_F(LiveGameTest, WithoutSoundDataThePlayerSaysSoAndNothingIsCaptured) {
  ov_test::TempDir dir;
  auto setup = Game::defaults();
  // This folder is never created, so the player finds no sound data. The reset still gives a
  // session, with capture off and "ausente" in the label.
  setup.sound_folder = (dir.path() / "nada").string();
  Game g(std::move(setup));
  g.command("live-reset");
  EXPECT_EQ(g.game->session().bridge()->sound_capture, 0u);
  EXPECT_NE(g.deliveries.back().label.find(" · som: ausente · "), std::string::npos) << g.deliveries.back().label;
}

}  // namespace
}  // namespace live_game_test
