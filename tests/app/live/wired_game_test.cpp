// The live game with every part it makes plugged in, driven only through its
// public commands and input on the synthetic front-end CD: the legacy main
// menu, a new campaign through its briefing into play, the pause menu's save
// list, back to play, a reset; and the campaign from a won stage to the next
// and from a lost one back to the main menu.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Ostvar/display/presenter.hpp"
#include "Ostvar/live/live_game.hpp"
#include "bridge/front_end_screens.hpp"
#include "live_fixture.hpp"

namespace wired_game_test {

namespace fs = std::filesystem;
using live_fixture::ImportedCd;
using ostvar::display::LiveInputEvent;
using ostvar::display::Message;
using ostvar::live::LiveGame;

// The game view's movies: each one is kept and ends at once, shown.
struct MovieView final : ostvar::live::MovieOverView {
  std::vector<std::string> played;
  int cancelled = 0;
  void play(const std::string& path, Done done) override {
    played.push_back(path);
    done(Completion::finished, "");
  }
  void skip() override {}
  void cancel() override { ++cancelled; }
  void release_input() override {}
};

struct Sheet {
  std::string message;
  std::string detail;
};

// The main menu's items and list rows as the synthetic front end lays them
// out: one row of 25 pixels per item from y = 286.
int row(int item) { return 296 + 25 * (item - 1); }
constexpr int kNewGame = 1, kCampaign = 1;  // the main menu and its first submenu
constexpr int kPauseSaveList = 2;           // the pause menu
constexpr std::uint32_t kResultScreen = 19, kSaveList = 14;

class WiredGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ImportedCd::front_end().error, "");
    auto s = live_fixture::setup_for(ImportedCd::front_end().installed);
    s.manifest_path = ImportedCd::front_end().manifest;
    s.selection.mission = "MENU";
    s.save_folder = (saves_.path() / "Partidas").string();
    s.main = &main_;
    s.clock = &clock_;
    s.queue = &queue_;
    s.presenter = &presenter_;
    s.save_queue = &save_queue_;
    s.with_parts = true;
    s.movie_view = &movies_;
    s.cd_music = ostvar::live::CdMusicSources{ImportedCd::front_end().installed, {}, {}, {}};
    game_ = std::make_unique<LiveGame>(std::move(s));
    game_->window.show_sheet = [this](const std::string& message, const std::string& detail, std::function<void()>) {
      sheets_.push_back({message, detail});
    };
    game_->window.saves_changed = [this] { ++saves_changed_; };
    game_->window.show_play = [this](const ostvar::live::CampaignSelection& selection) {
      shown_.push_back(selection.mission);
    };
    game_->on_delivery = [this](const ostvar::live::Delivery& d) { last_ = d; };
  }

  // Time passes in steps of 1/100 s; the live queue and the main thread run
  // what falls due.
  void pass(double seconds) {
    const double end = clock_.now + seconds;
    while (clock_.now < end) {
      clock_.now += 0.01;
      settle();
    }
  }
  void settle() {
    for (int round = 0; round < 1000; ++round) {
      if (queue_.run() + save_queue_.run() + main_.run() == 0) return;
    }
    ADD_FAILURE() << "the queues never went idle";
  }
  ostvar::live::Snapshot command(const std::string& text) {
    std::optional<ostvar::live::Snapshot> reply;
    game_->perform(text, [&reply](const ostvar::live::Snapshot& snapshot) { reply = snapshot; });
    settle();
    EXPECT_TRUE(reply.has_value()) << text;
    return reply.value_or(ostvar::live::Snapshot{});
  }
  void key(int vkey) {
    game_->input_event(LiveInputEvent::key(vkey, true));
    game_->input_event(LiveInputEvent::key(vkey, false));
    pass(0.05);
  }
  void click(int y) {
    game_->input_event(LiveInputEvent::mouse(Message::LeftDown, {400, y}, 1));
    game_->input_event(LiveInputEvent::mouse(Message::LeftUp, {400, y}, 0));
    pass(0.05);
  }
  ov_bridge::LiveSession* session() { return game_->context().session; }
  std::uint32_t mode() { return ov_bridge::live_shell_mode(session()); }
  std::uint64_t frames() {
    ov_bridge::LiveStatus st{};
    ov_bridge::live_status(session(), &st);
    return st.frames;
  }
  std::string reason() { return game_->context().stopped_reason.value_or(""); }
  // Plays until the session's screen is `screen` (or gives up after `seconds`).
  bool play_until_mode(std::uint32_t screen, double seconds) {
    for (double t = 0; t < seconds; t += 0.05) {
      if (mode() == screen) return true;
      pass(0.05);
    }
    return mode() == screen;
  }
  // From the legacy main menu through the campaign menu and the briefing
  // into play.
  void start_campaign() {
    click(row(kNewGame));
    click(row(kCampaign));
    ASSERT_EQ(mode(), ov_bridge::kScreenBriefing) << reason();
    key(13);
    ASSERT_EQ(reason(), "");
    ASSERT_EQ(mode(), 0u);
  }

  live_fixture::FakeMain main_;
  live_fixture::ManualClock clock_;
  live_fixture::ManualQueue queue_{clock_};
  live_fixture::ManualQueue save_queue_{clock_};
  ostvar::display::Presenter presenter_{[this] { return clock_.now; }};
  MovieView movies_;
  ov_test::TempDir saves_;
  std::vector<Sheet> sheets_;
  int saves_changed_ = 0;
  std::vector<std::string> shown_;
  std::optional<ostvar::live::Delivery> last_;
  std::unique_ptr<LiveGame> game_;
};

TEST_F(WiredGameTest, FromTheMainMenuIntoPlayThroughThePauseMenusSaveListAndBackThenAReset) {
  ASSERT_NE(game_->front_end_host(), nullptr);
  ASSERT_NE(game_->saves(), nullptr);
  ASSERT_NE(game_->autosaves(), nullptr);
  ASSERT_NE(game_->movies(), nullptr);
  ASSERT_NE(game_->cd_music(), nullptr);

  auto snapshot = command("live-reset");
  EXPECT_EQ(reason(), "");
  EXPECT_EQ(mode(), ov_bridge::kScreenMainMenu);
  EXPECT_EQ(snapshot["original_shell_mode"], ov_bridge::kScreenMainMenu);
  EXPECT_TRUE(snapshot.contains("movie_status")) << "the movies part reports";
  EXPECT_TRUE(snapshot.contains("shellMode")) << "the front end reports";
  EXPECT_TRUE(snapshot.contains("cd_music")) << "the CD music reports";
  pass(0.2);

  // The campaign menu and the briefing, then the stage plays: the
  // stage-start autosave is there, the window was told, frames advance.
  start_campaign();
  const fs::path folder = saves_.path() / "Partidas";
  EXPECT_TRUE(fs::exists(folder / "inicio-fase.ovs"));
  EXPECT_GE(saves_changed_, 1);
  ASSERT_FALSE(shown_.empty());
  EXPECT_EQ(shown_.back(), "MONDE01.ETA");
  EXPECT_EQ(game_->context().selection.mission, "MONDE01.ETA");
  const auto at_start = frames();
  pass(0.5);
  EXPECT_TRUE(game_->context().running);
  EXPECT_GE(frames(), at_start + 10);
  EXPECT_EQ(mode(), 0u);

  // Escape: the world asks for the pause menu, which the front end serves.
  // The window's input takes effect from frame 129 and this stage ends at
  // frame 99, so the key goes to the session at once.
  ASSERT_EQ(ov_bridge::live_event(session(), ov_bridge::kKeyEvent, 0, 0, 0, 0, 27, 1), 0);
  ASSERT_TRUE(play_until_mode(ov_bridge::kScreenPauseMenu, 1.0)) << reason();
  EXPECT_FALSE(game_->context().running);
  const auto paused_at = frames();
  pass(0.3);
  EXPECT_EQ(frames(), paused_at) << "no frames while the pause menu is open";

  // Its save list: slot 3 is written, the notice reaches the status, play resumes.
  click(row(kPauseSaveList));
  ASSERT_EQ(mode(), kSaveList) << reason();
  click(row(3));
  key(13);
  EXPECT_EQ(reason(), "");
  EXPECT_TRUE(sheets_.empty()) << (sheets_.empty() ? "" : sheets_.front().detail);
  EXPECT_TRUE(fs::exists(folder / "posicao-3.ovs"));
  EXPECT_EQ(mode(), 0u);
  ASSERT_TRUE(last_.has_value());
  EXPECT_EQ(last_->save_notice, "Partida salva");
  pass(0.5);
  EXPECT_TRUE(game_->context().running);
  EXPECT_GT(frames(), paused_at);

  // A reset replaces the session and ends every chain of the old one: once
  // played again, exactly one frame chain runs at the game's pace.
  const auto* before = session();
  command("live-reset");
  EXPECT_NE(session(), before);
  EXPECT_EQ(reason(), "");
  EXPECT_FALSE(game_->context().running);
  EXPECT_EQ(last_->save_notice, "") << "a new session empties the notice";
  pass(0.5);
  EXPECT_EQ(queue_.delayed(), 0u) << "no chain of the old session is left";
  EXPECT_EQ(mode(), 0u) << "the stage the campaign reached is reset";
  command("live-play");
  const auto played_from = frames();
  pass(1.0);
  const auto played = frames() - played_from;
  EXPECT_GE(played, 28u);
  EXPECT_LE(played, 32u) << "one frame chain at 30 frames a second";
}

TEST_F(WiredGameTest, AWonStageLeadsToTheNextAndALostOneBackToTheMainMenu) {
  command("live-reset");
  pass(0.2);
  start_campaign();
  ASSERT_TRUE(play_until_mode(kResultScreen, 20.0)) << reason();
  ASSERT_TRUE(game_->context().campaign_end.has_value());
  EXPECT_EQ(game_->context().campaign_end->outcome, ov_bridge::kOutcomeVictory);
  for (int press = 0; press < 10 && mode() != 0; ++press) {
    game_->front_end_host()->continue_campaign();
    pass(0.1);
    ASSERT_EQ(reason(), "");
  }
  ASSERT_EQ(mode(), 0u);
  EXPECT_EQ(game_->context().selection.mission, "MONDE02.ETA");
  EXPECT_TRUE(game_->context().running) << "the next stage plays";

  ASSERT_TRUE(play_until_mode(kResultScreen, 20.0)) << reason();
  ASSERT_TRUE(game_->context().campaign_end.has_value());
  EXPECT_NE(game_->context().campaign_end->outcome, ov_bridge::kOutcomeVictory);
  for (int press = 0; press < 10 && mode() != ov_bridge::kScreenMainMenu; ++press) {
    game_->front_end_host()->continue_campaign();
    pass(0.1);
    ASSERT_EQ(reason(), "");
  }
  EXPECT_EQ(mode(), ov_bridge::kScreenMainMenu);
  EXPECT_FALSE(movies_.played.empty()) << "the defeat movie went to the game view";
  EXPECT_FALSE(game_->context().running);
  EXPECT_TRUE(sheets_.empty());
}

TEST_F(WiredGameTest, OptionsAskedForDuringPlayOpenOverThePauseMenuTheFrameLoopOpens) {
  int refused = 0;
  game_->window.refuse_options = [&refused] { ++refused; };
  command("live-reset");
  pass(0.2);
  start_campaign();
  pass(0.2);
  ASSERT_TRUE(game_->context().running);
  // A synthetic Escape goes to the session; the pause menu it opens gets
  // the options screen.
  game_->front_end_host()->open_options();
  ASSERT_TRUE(play_until_mode(ov_bridge::kScreenPauseMenu, 1.0)) << reason();
  EXPECT_FALSE(game_->context().options_after_pause.has_value());
  std::optional<bool> open;
  game_->front_end_host()->wait_options(true, 0, [&open](bool state) { open = state; });
  pass(0.02);
  EXPECT_EQ(open, std::optional<bool>(true)) << "the options screen is over the pause menu";
  EXPECT_EQ(refused, 0);
}

}  // namespace wired_game_test
