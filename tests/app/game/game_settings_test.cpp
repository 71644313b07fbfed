// What the window changes in a running live game: the speed re-paces the
// frame loop from now and shows itself at once, a switch of mode replaces the
// session, the difficulty reaches the session for its next stage and the
// main thread's selection at once (never undone by a selection sent before
// the change), the effects gain reaches the sound player, the still picture
// is drawn again only when nothing else draws, and an open legacy screen is
// entered again when the window becomes active.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Ostvar/game/live_game.hpp"
#include "Ostvar/presentation/presenter.hpp"
#include "Ostvar/settings/user_settings.hpp"
#include "audio/effect_playback.hpp"
#include "testkit/sound_folder.hpp"
#include "tests/app/support/live_fakes.hpp"
#include "tests/app/support/live_fixture.hpp"
#include "tests/app/support/native_folder.hpp"

namespace game_settings_test {
namespace {

using live_fixture::Game;
using live_fixture::ImportedCd;
using ostvar::session::CampaignSelection;
using ostvar::settings::GameSpeed;

// Asks the engine bridge, not the session's own selection, because the two can differ after a
// refused change. The 99 matches no difficulty used in these tests, so a call that leaves the
// value unset cannot pass for a real answer. A failed call is noted without ending the test, and
// the value is still returned.
std::uint32_t next_stage_difficulty(Game& g) {
  char mission[64] = {};
  std::uint32_t difficulty = 99;
  EXPECT_EQ(ov_bridge::live_selection(g.game->session().bridge(), mission, sizeof mission, &difficulty), 0);
  return difficulty;
}

// Searching backwards from position 0 can match only at the very start, so this is a prefix test
// that never scans the rest of the text. The label tests use it because a label may go on after
// the part they check.
bool starts_with(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

class GameSettingsTest : public ::testing::Test {
 protected:
  // Checks only the shared import. Tests that use the front end import or the native folder check
  // that one's error themselves before building a game.
  void SetUp() override { ASSERT_EQ(ImportedCd::shared().error, ""); }
};

// --- Speed -----------------------------------------------------------------------------------

TEST_F(GameSettingsTest, ANewSpeedIsDueAtOnceOnItsOwnGridAndShowsInTheLabel) {
  Game g;
  g.command("live-reset");
  g.command("live-play");
  g.queue.run();  // the load phase
  // Moves the clock exactly to each due time, so these three rounds run on schedule and no
  // lateness builds up before the test makes its own.
  for (int i = 0; i < 3; ++i) {
    g.clock.now = g.queue.next_due();
    g.queue.run();
  }
  g.main.run();
  const auto frames = g.status().frames;
  // 0.2 s behind the old grid: the old pacing would make the missed frames
  // up back to back; the new speed starts a grid of its own from now.
  g.clock.now = g.queue.next_due() + 0.2;
  // Remembers how many deliveries there were, so that deliveries[before] is the first one sent
  // after the speed change. The last delivery could already come from the newly played frame.
  const std::size_t before = g.deliveries.size();
  g.game->set_speed(GameSpeed::double_speed);
  g.queue.run();
  EXPECT_EQ(g.status().frames, frames + 1) << "one frame now, none of the old schedule made up";
  ASSERT_EQ(g.queue.delayed(), 1u);
  // Double speed is 2 × 30 = 60 frames a second, so the next frame is due 1/60 s from now. On the
  // old grid a delay of 0.2 s would have left about 0.2 × 30 = 6 frames to make up.
  EXPECT_NEAR(g.queue.next_due() - g.clock.now, 1.0 / 60, 1e-9);

  g.main.run();
  ASSERT_GT(g.deliveries.size(), before);
  const auto& shown = g.deliveries[before];
  // The label still carries the old frame count, not frames + 1: the new speed is shown before the
  // next frame is played.
  EXPECT_TRUE(starts_with(shown.label, "Jogar · 2x (60 q/s) · Quadro " + std::to_string(frames) + " · executando"))
      << shown.label;
  EXPECT_TRUE(live_fixture::running(shown));
  EXPECT_EQ(live_fixture::snapshot_of(shown)["native_metrics"]["gameFPS"], 60.0);
  EXPECT_EQ(live_fixture::snapshot_of(shown)["native_metrics"]["gameSpeed"], "2x");
}

TEST_F(GameSettingsTest, EachSpeedShowsItsLabelWhilePaused) {
  struct Case {
    GameSpeed speed;
    const char* label;
  };
  // The rates in the labels are the factor times 30: 0.5 gives 15 and 4 gives 120. Double speed is
  // covered by the test above. One game runs through all the rows, so each speed replaces the one
  // before it.
  const Case cases[] = {{GameSpeed::half, "Jogar · 0,5x (15 q/s) · Quadro 0 · pausado"},
                        {GameSpeed::normal, "Jogar · 1x (30 q/s) · Quadro 0 · pausado"},
                        {GameSpeed::quadruple, "Jogar · 4x (120 q/s) · Quadro 0 · pausado"}};
  Game g;
  g.command("live-reset");
  for (const Case& c : cases) {
    g.game->set_speed(c.speed);
    g.settle();
    EXPECT_TRUE(starts_with(g.deliveries.back().label, c.label)) << g.deliveries.back().label;
    EXPECT_EQ(g.queue.waiting(), 0u) << "a paused game stays paused";
  }
}

// --- Mode ------------------------------------------------------------------------------------

TEST_F(GameSettingsTest, SwitchingModeStopsTheGameAndPresenterAndStartsANewSessionInThatMode) {
  using live_fixture::NativeFolder;
  ASSERT_EQ(NativeFolder::shared().error, "");
  double presenter_now = 0;
  // The presenter reads its time through a reference to the local variable, which stays at 0 here.
  // Both are declared before the game, so they outlive it; the game's main thread fake keeps a
  // plain pointer to the presenter.
  ostvar::presentation::Presenter presenter([&presenter_now] { return presenter_now; });
  auto setup = live_fixture::setup_for(NativeFolder::shared().folder);
  setup.manifest_path = NativeFolder::shared().manifest;
  setup.debug_s0 = true;  // a play session of the native folder
  Game g(std::move(setup));
  g.main.view_presenter = &presenter;
  g.main.present_directly = [](const ostvar::session::Picture&) { return std::optional<std::string>(); };
  auto s = g.command("live-reset");
  ASSERT_TRUE(s["live_stop"].is_null()) << s["live_stop"].dump();
  g.command("live-play");
  g.queue.run(3);
  // These two fatal checks make sure that something is really running before the switch. Without
  // them the later checks for a stopped presenter and session could pass on a game that never
  // started.
  ASSERT_TRUE(presenter.presenting());
  ASSERT_TRUE(g.game->session().running());

  // True selects validation and false selects play. The session is asked for again after each
  // switch, since the switch replaces it; don't keep a reference to it across this call.
  g.game->set_mode(true);
  g.settle();
  EXPECT_TRUE(g.game->session().validation());
  EXPECT_FALSE(g.game->session().running());
  EXPECT_FALSE(presenter.presenting());
  EXPECT_EQ(g.status().frames, 0u) << "a new session";
  EXPECT_TRUE(starts_with(g.deliveries.back().label, "Validar · Quadro 0 · pausado")) << g.deliveries.back().label;
  EXPECT_EQ(live_fixture::snapshot_of(g.deliveries.back())["execution_mode"], "test");
  EXPECT_FALSE(g.deliveries.back().status.stop_reason.has_value()) << *g.deliveries.back().status.stop_reason;

  g.game->set_mode(false);
  g.settle();
  EXPECT_FALSE(g.game->session().validation());
  EXPECT_TRUE(starts_with(g.deliveries.back().label, "Jogar · 1x (30 q/s) · Quadro 0 · pausado"))
      << g.deliveries.back().label;
  EXPECT_EQ(live_fixture::snapshot_of(g.deliveries.back())["execution_mode"], "play");
}

// --- Difficulty ------------------------------------------------------------------------------

TEST_F(GameSettingsTest, ADifficultyMidStageShowsAtOnceKeepsTheStageAndStartsTheNextOne) {
  Game g;
  g.command("live-reset");
  g.command("live-play");
  g.queue.run();
  g.clock.now = g.queue.next_due();
  g.queue.run();
  const auto frames = g.status().frames;

  g.game->set_difficulty(2);
  // Read before any queue has run, so the 2 can only come from the call itself and not from an
  // answer of the live queue.
  EXPECT_EQ(g.game->selection().difficulty, 2u) << "the main thread's selection, before the live queue ran";
  g.clock.now = g.queue.next_due();
  g.settle();
  EXPECT_EQ(g.status().frames, frames + 1) << "the stage goes on";
  EXPECT_TRUE(g.game->session().running());
  // The new difficulty has to arrive in two places, the bridge's choice for the next stage and the
  // session's selection. The frame count above shows that the running stage was not restarted to
  // get it there.
  EXPECT_EQ(next_stage_difficulty(g), 2u);
  EXPECT_EQ(g.game->session().selection().difficulty, 2u);

  const auto s = g.command("live-reset");
  EXPECT_EQ(s["difficulty"], 2);
  EXPECT_EQ(s["scenario"], "MONDE01.ETA · Difícil · ordens ao vivo");
  EXPECT_EQ(next_stage_difficulty(g), 2u);
  EXPECT_EQ(g.game->selection().difficulty, 2u);
}

TEST_F(GameSettingsTest, ARefusedDifficultyLeavesTheSessionAsItWasWhileTheSelectionShowsIt) {
  using live_fixture::NativeFolder;
  ASSERT_EQ(NativeFolder::shared().error, "");
  struct Case {
    const char* what;
    bool validation;
    std::uint32_t difficulty;
    std::uint32_t made_from;  // the difficulty new sessions are made from
  };
  // In validation mode the 2 is kept for new sessions while the bridge stays as it was. The 3 lies
  // above hard and gets no further than the main thread's selection, so new sessions are still
  // made from 1.
  const Case cases[] = {{"validation mode", true, 2, 2}, {"above hard", false, 3, 1}};
  for (const Case& c : cases) {
    auto setup = live_fixture::setup_for(NativeFolder::shared().folder);
    setup.manifest_path = NativeFolder::shared().manifest;
    setup.validation = c.validation;
    setup.debug_s0 = true;
    Game g(std::move(setup));
    g.main.present_directly = [](const ostvar::session::Picture&) { return std::optional<std::string>(); };
    const auto s = g.command("live-reset");
    ASSERT_TRUE(s["live_stop"].is_null()) << c.what << ": " << s["live_stop"].dump();
    // Taken from the bridge before the change, so the test compares against the session's real
    // value instead of assuming a number.
    const std::uint32_t before = next_stage_difficulty(g);
    g.game->set_difficulty(c.difficulty);
    g.settle();
    EXPECT_EQ(next_stage_difficulty(g), before) << c.what;
    EXPECT_EQ(g.game->selection().difficulty, c.difficulty) << c.what;
    EXPECT_EQ(g.game->session().selection().difficulty, c.made_from) << c.what;
    // The test for an empty list has to come first, because back() on an empty vector is
    // undefined.
    EXPECT_TRUE(g.deliveries.empty() || !g.deliveries.back().status.stop_reason) << c.what;
  }
}

TEST_F(GameSettingsTest, ASelectionSentBeforeTheLiveQueueSawANewDifficultyNeverBringsTheOldOneBack) {
  ASSERT_EQ(ImportedCd::front_end().error, "");
  auto setup = live_fixture::setup_for(ImportedCd::front_end().installed);
  setup.manifest_path = ImportedCd::front_end().manifest;
  setup.with_parts = true;
  Game g(std::move(setup));
  std::vector<CampaignSelection> titles;
  // Collects each selection given to the title callback, so titles.back() is the latest one the
  // main thread has taken.
  g.main.title = [&titles](const CampaignSelection& selection) { titles.push_back(selection); };
  g.command("live-reset");

  // Back to the main menu: the live queue sends its selection (difficulty 1)...
  g.game->reopen_menu();
  // Runs the live queue alone. Using settle here would also let the main thread take the
  // selection, and the late arrival this test is about could no longer happen.
  g.queue.run();
  // ...and before the main thread has it, the window sets hard.
  g.game->set_difficulty(2);
  g.main.run();
  ASSERT_FALSE(titles.empty());
  // The late selection carries MENU with difficulty 1. Its mission is taken but its difficulty is
  // not, which leaves MENU with the 2 set in the meantime.
  EXPECT_EQ(titles.back(), (CampaignSelection{"MENU", 2}));
  EXPECT_EQ(g.game->selection(), (CampaignSelection{"MENU", 2}));
  g.settle();
  EXPECT_EQ(g.game->session().selection(), (CampaignSelection{"MENU", 2}));

  // Once the live queue has it, what it sends is taken again as it comes.
  g.queue.post([&g] {
    g.game->session().selection().difficulty = 0;  // as a loaded game's selection would
  });
  g.game->reopen_menu();
  g.settle();
  EXPECT_EQ(titles.back(), (CampaignSelection{"MENU", 0}));
  EXPECT_EQ(g.game->selection(), (CampaignSelection{"MENU", 0}));
}

// --- Sound -----------------------------------------------------------------------------------

TEST_F(GameSettingsTest, TheEffectsGainReachesThePlayerAndAPlayerMadeLaterStartsWithIt) {
  ov_test::TempDir dir;
  std::string error;
  ASSERT_TRUE(ov_test::write_sound_folder(dir.path() / "audio", {}, error)) << error;
  ov_audio::NullSink sink;
  ostvar::settings::MemorySettingsStore store;
  // The stored 0.5 differs from the window's 0.25, so the first gain check can tell which of the
  // two reached the player.
  store.set(ostvar::settings::kEffectsVolumeKey, 0.5);
  auto setup = Game::defaults();
  setup.sound_folder = (dir.path() / "audio").string();
  // The setup takes plain pointers to the sink and the store. Both are declared before the game
  // and so are destroyed after it; keep that order.
  setup.effects_sink = &sink;
  setup.settings = &store;
  Game g(std::move(setup));
  std::vector<ov_audio::EffectPlayback*> made;
  g.main.player = [&made](ov_audio::EffectPlayback* p) { made.push_back(p); };
  // Set before the player is made: the window's gain wins over the stored one.
  g.game->set_effects_gain(0.25f);
  g.command("live-reset");
  ASSERT_EQ(made.size(), 1u);
  EXPECT_FLOAT_EQ(made[0]->output_gain(), 0.25f);
  // Muted effects: gain 0 while the stored volume stays.
  ostvar::settings::AudioSettings muted;
  muted.effects_volume = 0.5f;
  muted.effects_muted = true;
  g.game->set_effects_gain(muted.effects_gain());
  g.settle();
  EXPECT_FLOAT_EQ(made[0]->output_gain(), 0.0f);
  // Loaded afresh from the store, this shows that setting a gain of 0 on the player did not
  // overwrite the saved volume.
  EXPECT_EQ(ostvar::settings::load_audio_settings(store).effects_volume, 0.5f);
}

// --- The still picture -----------------------------------------------------------------------

TEST_F(GameSettingsTest, TheStillPictureIsDrawnAgainOnlyWhenNothingElseDrawsIt) {
  struct Case {
    const char* what;
    bool playing;
    bool movie;
    bool stopped;
    int drawn;
  };
  const Case cases[] = {{"paused", false, false, false, 1},
                        {"playing: the presenter draws", true, false, false, 0},
                        {"a movie over the game", false, true, false, 0},
                        {"stopped", false, false, true, 0}};
  for (const Case& c : cases) {
    double presenter_now = 0;
    ostvar::presentation::Presenter presenter([&presenter_now] { return presenter_now; });
    auto setup = Game::defaults();
    live_fakes::Movies movies;
    Game g(std::move(setup));
    g.main.view_presenter = &presenter;
    g.game->set_movies(&movies);
    int drawn = 0;
    g.main.redraw = [&drawn](const ostvar::session::Picture& picture) {
      EXPECT_EQ(picture.pixels.size(), ostvar::presentation::kSurfaceBytes);
      EXPECT_EQ(picture.palette.size(), ostvar::presentation::kPaletteBytes);
      ++drawn;
    };
    g.command("live-reset");
    g.command("live-play");
    g.queue.run();
    // Every row except the playing one is paused here, so in the movie and stopped rows a running
    // game cannot be the reason that nothing is drawn.
    if (!c.playing) g.command("live-pause");
    // Posted ahead of the redraw request, so the movie or the stop is already in place when the
    // live queue reaches that request. The row is captured by value, while the game and the movies
    // are shared by reference and must outlive the queued work.
    g.queue.post([&g, &movies, c] {
      movies.playing = c.movie;
      if (c.stopped) g.game->session().set_stop_reason("parado");
    });
    g.game->redraw_still();
    g.queue.run(2);
    EXPECT_EQ(drawn, c.drawn) << c.what;
  }
}

// --- Activation ------------------------------------------------------------------------------

struct NotedFrontEnd final : ostvar::session::FrontEndScreens {
  int started = 0;
  int pictures = 0;
  void start() override { ++started; }
  void show_picture() override { ++pictures; }
  void input_event(const ostvar::input::LiveInputEvent&) override {}
  void input_cancelled() override {}
  void continue_campaign() override {}
  ostvar::session::FrontEndCounters counters() const override { return {}; }
};

TEST_F(GameSettingsTest, BecomingActiveEntersAnOpenLegacyScreenAgainUnlessAMovieOrAStopHoldsIt) {
  ASSERT_EQ(ImportedCd::front_end().error, "");
  struct Case {
    const char* what;
    const char* mission;
    bool movie;
    bool stopped;
    int entered;
  };
  // Only the first row has a screen open with nothing holding it. Each of the others changes one
  // condition, so a failure points to the condition that was missed.
  const Case cases[] = {{"the main menu open", "MENU", false, false, 1},
                        {"a movie plays", "MENU", true, false, 0},
                        {"stopped", "MENU", false, true, 0},
                        {"no legacy screen", "MONDE01.ETA", false, false, 0}};
  for (const Case& c : cases) {
    auto setup = live_fixture::setup_for(ImportedCd::front_end().installed);
    setup.manifest_path = ImportedCd::front_end().manifest;
    setup.selection.mission = c.mission;
    live_fakes::Movies movies;
    Game g(std::move(setup));
    NotedFrontEnd front;
    g.game->set_front_end(&front);
    g.game->set_movies(&movies);
    g.command("live-reset");
    // The reset may already have entered the menu, so the test compares differences from here. An
    // activation that enters the screen raises both counts by one, and one that is held back
    // raises neither.
    const int started = front.started, pictures = front.pictures;
    // Set only after the reset, so the session starts normally in every row and the movie or the
    // stop affects nothing but the activation that follows.
    g.queue.post([&g, &movies, c] {
      movies.playing = c.movie;
      if (c.stopped) g.game->session().set_stop_reason("parado");
    });
    g.game->window_activated();
    g.settle();
    EXPECT_EQ(front.started - started, c.entered) << c.what;
    EXPECT_EQ(front.pictures - pictures, c.entered) << c.what;
  }
}

}  // namespace
}  // namespace game_settings_test
