/*
 * Drives the live game one frame at a time on a clock the stepper owns, so pacing, pausing and
 * stops can be checked without waiting. A test builds a setup whose maker it holds, sends reset
 * and play, settles, then calls frame() repeatedly. The answer has three cases: empty when no
 * frame ran, an error when the engine stopped on that frame, and success otherwise. The tests
 * compare it with the session's own frame count, stop reason and screen.
 */
#include "Ostvar/game/stepped_game.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Ostvar/session/commands.hpp"
#include "Ostvar/session/session_creation.hpp"
#include "common/front_end_screens.hpp"
#include "testkit/campaign_cd.hpp"
#include "tests/app/support/live_fixture.hpp"

namespace stepped_game_test {
namespace {

using live_fixture::ImportedCd;
using ostvar::game::LiveGame;
using ostvar::game::SteppedGame;
using ostvar::session::Command;

// Makes the sessions of the installed folder and counts them; with a
// failure, refuses instead.
struct CountingMaker final : ostvar::session::SessionMaker {
  ostvar::session::Created make(const ostvar::session::SessionRequest& request) override {
    // Counted before the refusal is decided, so a refused request counts too.
    ++made;
    // No session goes with the error; its second text is what the session later gives as its stop
    // reason.
    if (failure) return {nullptr, ostvar::session::CreateError{"Test", *failure}};
    return ostvar::session::create_session(request);
  }
  int made = 0;
  std::optional<std::string> failure;
};

class SteppedGameTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running on a CD that was not imported.
  void SetUp() override { ASSERT_EQ(ImportedCd::shared().error, ""); }

  // A stepped game of the imported CD's first stage, in play.
  static LiveGame::Setup setup(CountingMaker& maker) {
    LiveGame::Setup s = live_fixture::setup_for(ImportedCd::shared().installed);
    // Only a pointer is kept, so each test declares its maker before the stepped game, which is
    // then destroyed first.
    s.maker = &maker;
    return s;
  }
  static void start(SteppedGame& stepped) {
    stepped.game().perform(Command::reset);
    stepped.game().perform(Command::play);
    // Runs the work the two commands queued; the tests read the session straight after this.
    stepped.settle();
  }
};

TEST_F(SteppedGameTest, EachStepIsOneFrameOfThePacedLoopOneFramePeriodApart) {
  CountingMaker maker;
  SteppedGame stepped(setup(maker));
  start(stepped);
  EXPECT_EQ(maker.made, 1) << "the session comes from the given maker";
  ASSERT_TRUE(stepped.session().open());
  // Settling ran the load phase that was due at once; the clock stood still.
  const auto first = stepped.session().frames();
  double before = stepped.clock().now;
  // For i = 3 the session must be at first + 3, while the clock is compared with the previous
  // frame only, about 0.0333 s earlier.
  for (int i = 1; i <= 5; ++i) {
    const std::optional<ostvar::session::Answer<>> advanced = stepped.frame();
    ASSERT_TRUE(advanced.has_value());
    EXPECT_TRUE(*advanced) << advanced->error().what();
    EXPECT_EQ(stepped.session().frames(), first + static_cast<std::uint64_t>(i));
    EXPECT_NEAR(stepped.clock().now - before, 1.0 / 30, 1e-6) << "frame " << i;
    before = stepped.clock().now;
  }
}

TEST_F(SteppedGameTest, APausedLoopStepsNoFrame) {
  CountingMaker maker;
  SteppedGame stepped(setup(maker));
  start(stepped);
  ASSERT_TRUE(stepped.frame().has_value());
  stepped.game().perform(Command::pause);
  // Taken after the pause, so the count must stay the same through the refused step and then rise
  // by exactly one.
  const auto frames = stepped.session().frames();
  EXPECT_FALSE(stepped.frame().has_value());
  EXPECT_EQ(stepped.session().frames(), frames);
  stepped.game().perform(Command::play);
  EXPECT_TRUE(stepped.frame().has_value()) << "play goes on where it paused";
  EXPECT_EQ(stepped.session().frames(), frames + 1);
}

TEST_F(SteppedGameTest, AMakersRefusalIsTheStopReasonAndNoFrameRuns) {
  CountingMaker maker;
  maker.failure = "no such stage";
  SteppedGame stepped(setup(maker));
  start(stepped);
  EXPECT_FALSE(stepped.session().open());
  EXPECT_EQ(stepped.session().stop_reason().value_or(""), "no such stage");
  EXPECT_FALSE(stepped.frame().has_value());
}

// A frame the engine stops on answers the engine's own words, and no frame follows.
TEST_F(SteppedGameTest, AFrameTheEngineStopsOnAnswersItsWords) {
  ASSERT_EQ(ImportedCd::campaign().error, "");
  CountingMaker maker;
  LiveGame::Setup s = live_fixture::setup_for(ImportedCd::campaign().installed);
  s.manifest_path = ImportedCd::campaign().manifest;
  s.maker = &maker;
  s.selection = {ov_test::kStopStageName, 1};
  SteppedGame stepped(std::move(s));
  start(stepped);
  std::optional<ostvar::session::Answer<>> advanced;
  // The bound keeps a stage that never stops from hanging the test. The loop leaves on an empty
  // answer or an error, and the two assertions after it tell these apart.
  for (int frame = 0; frame < 2000; ++frame) {
    advanced = stepped.frame();
    if (!advanced || !*advanced) break;
  }
  ASSERT_TRUE(advanced.has_value()) << stepped.session().stop_reason().value_or("");
  ASSERT_FALSE(*advanced) << "no stop in 2,000 frames";
  EXPECT_NE(advanced->error().text.find("SetSortEngin vision sum outside validated domain"), std::string::npos)
      << advanced->error().what();
  EXPECT_EQ(advanced->error().text, stepped.session().status().message);
  // The stop lasts: the next step is empty rather than the same error again.
  EXPECT_FALSE(stepped.frame().has_value());
}

// Escape in play: the world asks for the pause menu. The window's loop opens
// it and stops; without the world's screens the stage plays on.
TEST_F(SteppedGameTest, ThePauseMenuTheWorldAsksForOpensUnlessTheWorldsScreensAreLeftOut) {
  for (const bool screens : {true, false}) {
    CountingMaker maker;
    LiveGame::Setup s = setup(maker);
    s.open_world_screens = screens;
    SteppedGame stepped(std::move(s));
    start(stepped);
    ASSERT_TRUE(stepped.frame().has_value());
    // Goes straight to the session, not through the game's input; 27 is the Escape key.
    ASSERT_TRUE(stepped.session().send(ostvar::input::LiveInputEvent::key(27, true)));
    // Counts the steps that ran: an opened menu ends the loop before 20, while without the screens
    // all 20 run.
    int frames = 0;
    while (frames < 20 && stepped.frame().has_value()) ++frames;
    if (screens) {
      EXPECT_LT(frames, 20);
      EXPECT_EQ(stepped.session().front_end_screen(), ov_common::FrontEndScreen::PauseMenu);
    } else {
      EXPECT_EQ(frames, 20);
      EXPECT_EQ(stepped.session().front_end_screen(), ov_common::FrontEndScreen::None);
    }
  }
}

}  // namespace
}  // namespace stepped_game_test
