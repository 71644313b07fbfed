// The live game with legacy screens open: the main menu of a menu session,
// and the result screen a won stage asks for. The front end and the CD music
// are fakes that note what they are asked.
#include <gtest/gtest.h>

#include "tests/app/support/live_fixture.hpp"

namespace legacy_screens_test {
namespace {

using live_fixture::Game;
using live_fixture::ImportedCd;
using ostvar::game::LiveGame;

// Stands in for the front end by counting calls and keeping each input event in arrival order. The
// tests read these public fields directly after the game has run; nothing here calls back into the
// game.
struct NotedFrontEnd final : ostvar::session::FrontEndScreens {
  int started = 0;
  int pictures = 0;
  int cancelled = 0;
  std::vector<ostvar::input::LiveInputEvent> events;
  void start() override { ++started; }
  void show_picture() override { ++pictures; }
  void input_event(const ostvar::input::LiveInputEvent& event) override { events.push_back(event); }
  void input_cancelled() override { ++cancelled; }
  void continue_campaign() override {}
  ostvar::session::FrontEndCounters counters() const override {
    ostvar::session::FrontEndCounters noted;
    // The menu test looks for this same 42 under "movesReceived" in the snapshot, so the two
    // numbers must change together.
    noted.moves_received = 42;
    return noted;
  }
};

// Stage calls go into one ordered list so that a test can compare the whole sequence. Pumps are
// only counted: in the list they would break the exact comparison with {"begin", "result"}.
struct NotedMusic final : ostvar::session::CdMusic {
  std::vector<std::string> calls;
  void pump_requests() override { ++pumps; }
  void begin_stage() override { calls.push_back("begin"); }
  void leave_stage() override { calls.push_back("leave"); }
  void result() override { calls.push_back("result"); }
  nlohmann::json metrics() const override { return {{"tracks", 0}}; }
  int pumps = 0;
};

LiveGame::Setup front_end_setup(const char* mission) {
  auto s = live_fixture::setup_for(ImportedCd::front_end().installed);
  s.manifest_path = ImportedCd::front_end().manifest;
  s.selection.mission = mission;
  return s;
}

class LegacyScreensTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so a broken import is reported once,
  // with its own error text.
  void SetUp() override { ASSERT_EQ(ImportedCd::front_end().error, ""); }
};

TEST_F(LegacyScreensTest, AMenuSessionHandsItsInputToTheFrontEndAndDoesNotPlay) {
  Game g(front_end_setup("MENU"));
  NotedFrontEnd front;
  NotedMusic music;
  g.game->set_front_end(&front);
  g.game->set_cd_music(&music);
  auto s = g.command("live-reset");
  ASSERT_TRUE(s["live_stop"].is_null()) << s["live_stop"].dump();
  EXPECT_NE(s["original_shell_mode"], 0);
  EXPECT_EQ(front.started, 1);
  EXPECT_EQ(front.pictures, 1);
  EXPECT_EQ(s["movesReceived"], 42) << "the front end's counters join the snapshot";
  EXPECT_EQ(s["cd_music"]["tracks"], 0);
  EXPECT_EQ(ov_common::screen_number(g.deliveries.back().status.front_end_screen),
            s["original_shell_mode"].get<std::uint32_t>());

  s = g.command("live-play");
  EXPECT_EQ(s["native_running"], false) << "play waits while a legacy screen is open";
  s = g.command("live-step");
  EXPECT_EQ(s["phase"], "state_s0");

  const auto& recorded = g.main.recorded_events;
  // Recording is switched on before any input is sent; otherwise the later check for an empty list
  // would prove nothing. `recorded` is a reference, so it also shows whatever is added after this
  // point.
  g.game->set_recording(true);
  g.game->input_event(ostvar::input::LiveInputEvent::key(13, true));
  g.game->input_event(ostvar::input::LiveInputEvent::page(false));
  g.game->input_cancelled();
  g.settle();
  ASSERT_EQ(front.events.size(), 2u);
  EXPECT_EQ(front.events[0], ostvar::input::LiveInputEvent::key(13, true));
  EXPECT_EQ(front.events[1], ostvar::input::LiveInputEvent::page(false));
  EXPECT_EQ(front.cancelled, 1);
  EXPECT_TRUE(recorded.empty()) << "the front end's input is not recorded for the engine";
  EXPECT_EQ(ov_bridge::live_human_events(g.game->session().bridge()), 0u);
}

TEST_F(LegacyScreensTest, AWonStageStopsOnTheResultScreenWithTheCampaignEnd) {
  Game g(front_end_setup("MONDE01.ETA"));
  NotedFrontEnd front;
  NotedMusic music;
  g.game->set_front_end(&front);
  g.game->set_cd_music(&music);
  g.command("live-reset");
  g.main.run();
  // Drops whatever the reset noted, so the list compared at the end covers only the time from
  // live-play on.
  music.calls.clear();
  g.command("live-play");
  // Steps the clock by one frame of 1/30 s until the session stops by itself. The cap of 200
  // steps, about 6.7 s of game time, keeps a stage that never ends from hanging the test.
  for (int i = 0; i < 200 && g.game->session().running(); ++i) {
    g.clock.now += 1.0 / 30;
    g.settle();
  }
  ASSERT_FALSE(g.deliveries.empty());
  const auto& d = g.deliveries.back();
  EXPECT_FALSE(d.status.standing == ostvar::session::Standing::running);
  EXPECT_FALSE(d.status.stop_reason) << *d.status.stop_reason;
  // Must be fatal, because the next lines dereference the campaign end.
  ASSERT_TRUE(d.status.campaign_end);
  EXPECT_EQ(d.status.campaign_end->outcome, ov_bridge::kOutcomeVictory);
  EXPECT_STREQ(d.status.campaign_end->next, "MONDE02.ETA");
  EXPECT_EQ(d.status.front_end_screen, ov_common::FrontEndScreen::StageResult);
  EXPECT_EQ(live_fixture::snapshot_of(d)["campaign_outcome"], ov_bridge::kOutcomeVictory);
  EXPECT_EQ(front.started, 1);
  EXPECT_GE(front.pictures, 1);
  EXPECT_GT(music.pumps, 0);
  EXPECT_EQ(music.calls, (std::vector<std::string>{"begin", "result"}));
  EXPECT_EQ(g.game->stop_report(), "") << "a campaign end is no stop";
  EXPECT_EQ(g.queue.delayed(), 0u);
}

}  // namespace
}  // namespace legacy_screens_test
