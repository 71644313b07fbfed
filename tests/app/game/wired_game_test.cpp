// The live game with every part it makes plugged in, driven only through its
// public commands and input on the synthetic front-end CD: the legacy main
// menu, a new campaign through its briefing into play, the pause menu's save
// list, back to play, a reset; and the campaign from a won stage to the next
// and from a lost one back to the main menu; and the campaign CD the
// self-checks play: its catalogue and movies, its won and lost saved games of
// position 1, and its stage that stops.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Ostvar/game/live_game.hpp"
#include "Ostvar/presentation/presenter.hpp"
#include "Ostvar/self_checks/campaign_rules.hpp"
#include "Ostvar/self_checks/play_rules.hpp"
#include "Ostvar/self_checks/status_reading.hpp"
#include "Ostvar/session/campaign_catalog.hpp"
#include "Ostvar/session/commands.hpp"
#include "Ostvar/session/live_snapshot.hpp"
#include "bridge/events_mapping.hpp"
#include "bridge/front_end_screens.hpp"
#include "bridge/saved_games.hpp"
#include "common/file_io.hpp"
#include "common/front_end_screens.hpp"
#include "common/sha256.hpp"
#include "media/avi.hpp"
#include "native_proofs.hpp"
#include "testkit/campaign_cd.hpp"
#include "testkit/synthetic_cd.hpp"
#include "tests/app/support/live_fixture.hpp"

namespace wired_game_test {

using ov_common::FrontEndScreen;

namespace fs = std::filesystem;
using live_fixture::ImportedCd;
using ostvar::game::LiveGame;
using ostvar::input::LiveInputEvent;
using ostvar::input::Message;

// The game view's movies: each one is kept and ends at once, shown.
struct MovieView final : ostvar::movies::MovieOverView {
  std::vector<std::string> played;
  int cancelled = 0;
  void play(const std::string& path, Done done) override {
    played.push_back(path);
    done(Completion::finished, "");
  }
  void skip() override {}
  void cancel() override { ++cancelled; }
};

struct Sheet {
  std::string message;
  std::string detail;
};

// The main menu's items and list rows as the synthetic front end lays them
// out: one row of 25 pixels per item from y = 286.
int row(int item) { return 296 + 25 * (item - 1); }
constexpr int kNewGame = 1, kCampaign = 1;  // the main menu and its first submenu
constexpr int kPauseSaveListItem = 2;       // the pause menu
constexpr int kDown = 40;                   // the legacy virtual key of the Down arrow

class WiredGameTest : public ::testing::Test {
 protected:
  void SetUp() override { start(ImportedCd::front_end(), "MENU"); }

  // The live game on an imported CD, at the legacy main menu or a stage.
  void start(const ImportedCd& cd, const std::string& mission) {
    ASSERT_EQ(cd.error, "");
    auto s = live_fixture::setup_for(cd.installed);
    s.manifest_path = cd.manifest;
    s.selection.mission = mission;
    s.save_folder = (saves_.path() / "Partidas").string();
    s.host = &main_;
    s.clock = &clock_;
    s.queue = &queue_;
    main_.view_presenter = &presenter_;
    s.save_queue = &save_queue_;
    s.with_parts = true;
    s.movie_view = &movies_;
    s.cd_music = ostvar::music::CdMusicSources{cd.installed, {}, {}, {}};
    game_ = std::make_unique<LiveGame>(std::move(s));
    main_.sheet = [this](const std::string& message, const std::string& detail, const std::function<void()>&) {
      sheets_.push_back({message, detail});
    };
    main_.stage_began = [this](const ostvar::session::CampaignSelection& selection) {
      shown_.push_back(selection.mission);
    };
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
  // A command's reply as the self-checks read it.
  ostvar::session::LiveSnapshot reply_to(ostvar::session::Command command) {
    std::optional<ostvar::session::LiveSnapshot> reply;
    game_->perform(command, [&reply](const ostvar::session::LiveSnapshot& snapshot) { reply = snapshot; });
    settle();
    EXPECT_TRUE(reply.has_value()) << ostvar::session::name(command);
    return reply.value_or(ostvar::session::LiveSnapshot{});
  }
  // A command by its name; a name no command has fails the test and sends nothing.
  live_fixture::Snapshot command(const std::string& text) {
    const std::optional<ostvar::session::Command> named = ostvar::session::parse_command(text);
    EXPECT_TRUE(named.has_value()) << "no command is named " << text;
    if (!named) return live_fixture::Snapshot{};
    std::optional<live_fixture::Snapshot> reply;
    game_->perform(*named, [&reply](const ostvar::session::LiveSnapshot& snapshot) {
      reply = ostvar::session::to_json(snapshot);
    });
    settle();
    EXPECT_TRUE(reply.has_value()) << text;
    return reply.value_or(live_fixture::Snapshot{});
  }
  // The last delivery (none before the first).
  std::optional<ostvar::session::Delivery> last() const {
    if (main_.deliveries.empty()) return std::nullopt;
    return main_.deliveries.back();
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
  ov_bridge::LiveSession* session() { return game_->session().bridge(); }
  std::uint32_t mode() { return ov_bridge::live_shell_mode(session()); }
  std::uint64_t frames() {
    ov_bridge::LiveStatus st{};
    ov_bridge::live_status(session(), &st);
    return st.frames;
  }
  std::string reason() { return game_->session().stop_reason().value_or(""); }
  // Plays until the session's screen is `screen` (or gives up after `seconds`).
  bool play_until_mode(FrontEndScreen screen, double seconds) {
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
    ASSERT_EQ(mode(), FrontEndScreen::Briefing) << reason();
    key(13);
    ASSERT_EQ(reason(), "");
    ASSERT_EQ(mode(), 0u);
  }

  live_fixture::TestHost main_;
  live_fixture::ManualClock clock_;
  live_fixture::ManualQueue queue_{clock_};
  live_fixture::ManualQueue save_queue_{clock_};
  ostvar::presentation::Presenter presenter_{[this] { return clock_.now.load(); }};
  MovieView movies_;
  ov_test::TempDir saves_;
  std::vector<Sheet> sheets_;
  int& saves_changed_ = main_.saves_changes;
  std::vector<std::string> shown_;
  std::unique_ptr<LiveGame> game_;
};

TEST_F(WiredGameTest, FromTheMainMenuIntoPlayThroughThePauseMenusSaveListAndBackThenAReset) {
  ASSERT_NE(game_->front_end(), nullptr);
  ASSERT_NE(game_->saves(), nullptr);
  ASSERT_NE(game_->movies(), nullptr);
  ASSERT_NE(game_->cd_music(), nullptr);

  auto snapshot = command("live-reset");
  EXPECT_EQ(reason(), "");
  EXPECT_EQ(mode(), FrontEndScreen::MainMenu);
  EXPECT_EQ(snapshot["original_shell_mode"], FrontEndScreen::MainMenu);
  EXPECT_TRUE(snapshot.contains("movie_status")) << "the movies part reports";
  EXPECT_TRUE(snapshot.contains("shellMode")) << "the front end reports";
  EXPECT_TRUE(snapshot.contains("cd_music")) << "the CD music reports";
  // A misspelt command fails the test that sends it instead of asking for the status.
  EXPECT_NONFATAL_FAILURE(command("status"), "no command is named status");
  pass(0.2);

  // The campaign menu and the briefing, then the stage plays: the
  // stage-start autosave is there, the window was told, frames advance.
  start_campaign();
  const fs::path folder = saves_.path() / "Partidas";
  EXPECT_TRUE(fs::exists(folder / "inicio-fase.ovs"));
  EXPECT_GE(saves_changed_, 1);
  ASSERT_FALSE(shown_.empty());
  EXPECT_EQ(shown_.back(), "MONDE01.ETA");
  EXPECT_EQ(game_->session().selection().mission, "MONDE01.ETA");
  const auto at_start = frames();
  pass(0.5);
  EXPECT_TRUE(game_->session().running());
  EXPECT_GE(frames(), at_start + 10);
  EXPECT_EQ(mode(), 0u);

  // Escape: the world asks for the pause menu, which the front end serves.
  // The window's input takes effect from frame 129 and this stage ends at
  // frame 99, so the key goes to the session at once.
  ASSERT_EQ(ov_bridge::live_event(session(), ov_bridge::kKeyEvent, 0, 0, 0, 0, 27, 1), 0);
  ASSERT_TRUE(play_until_mode(FrontEndScreen::PauseMenu, 1.0)) << reason();
  EXPECT_FALSE(game_->session().running());
  const auto paused_at = frames();
  pass(0.3);
  EXPECT_EQ(frames(), paused_at) << "no frames while the pause menu is open";

  // Its save list: slot 3 is written, the notice reaches the status, play resumes.
  click(row(kPauseSaveListItem));
  ASSERT_EQ(mode(), FrontEndScreen::SaveList) << reason();
  click(row(3));
  key(13);
  EXPECT_EQ(reason(), "");
  EXPECT_TRUE(sheets_.empty()) << (sheets_.empty() ? "" : sheets_.front().detail);
  EXPECT_TRUE(fs::exists(folder / "posicao-3.ovs"));
  EXPECT_EQ(mode(), 0u);
  ASSERT_TRUE(last().has_value());
  EXPECT_EQ(last()->save_notice, "Partida salva");
  pass(0.5);
  EXPECT_TRUE(game_->session().running());
  EXPECT_GT(frames(), paused_at);

  // A reset replaces the session and ends every chain of the old one: once
  // played again, exactly one frame chain runs at the game's pace.
  const auto* before = session();
  command("live-reset");
  EXPECT_NE(session(), before);
  EXPECT_EQ(reason(), "");
  EXPECT_FALSE(game_->session().running());
  EXPECT_EQ(last()->save_notice, "") << "a new session empties the notice";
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
  ASSERT_TRUE(play_until_mode(FrontEndScreen::StageResult, 20.0)) << reason();
  ASSERT_TRUE(game_->session().campaign_end().has_value());
  EXPECT_EQ(game_->session().campaign_end()->outcome, ov_bridge::kOutcomeVictory);
  for (int press = 0; press < 10 && mode() != 0; ++press) {
    game_->front_end()->continue_campaign();
    pass(0.1);
    ASSERT_EQ(reason(), "");
  }
  ASSERT_EQ(mode(), 0u);
  EXPECT_EQ(game_->session().selection().mission, "MONDE02.ETA");
  EXPECT_TRUE(game_->session().running()) << "the next stage plays";

  ASSERT_TRUE(play_until_mode(FrontEndScreen::StageResult, 20.0)) << reason();
  ASSERT_TRUE(game_->session().campaign_end().has_value());
  EXPECT_NE(game_->session().campaign_end()->outcome, ov_bridge::kOutcomeVictory);
  for (int press = 0; press < 10 && mode() != FrontEndScreen::MainMenu; ++press) {
    game_->front_end()->continue_campaign();
    pass(0.1);
    ASSERT_EQ(reason(), "");
  }
  EXPECT_EQ(mode(), FrontEndScreen::MainMenu);
  EXPECT_FALSE(movies_.played.empty()) << "the defeat movie went to the game view";
  EXPECT_FALSE(game_->session().running());
  EXPECT_TRUE(sheets_.empty());
}

TEST_F(WiredGameTest, OptionsAskedForDuringPlayOpenOverThePauseMenuTheFrameLoopOpens) {
  int refused = 0;
  main_.refused = [&refused] { ++refused; };
  command("live-reset");
  pass(0.2);
  start_campaign();
  pass(0.2);
  ASSERT_TRUE(game_->session().running());
  // A synthetic Escape goes to the session; the pause menu it opens gets
  // the options screen.
  game_->front_end()->open_options();
  ASSERT_TRUE(play_until_mode(FrontEndScreen::PauseMenu, 1.0)) << reason();
  EXPECT_FALSE(game_->front_end()->options_after_pause().has_value());
  std::optional<bool> open;
  game_->front_end()->wait_options(true, 0, [&open](bool state) { open = state; });
  pass(0.02);
  EXPECT_EQ(open, std::optional<bool>(true)) << "the options screen is over the pause menu";
  EXPECT_EQ(refused, 0);
}

// --- The campaign CD the self-checks play (ovtool mkcd --campaign) -------------------------------

// The game of MONDE01.ETA saved after its load phase, on a campaign CD whose
// first stage ends as `first` says, into folder/posicao-1.ovs, as `ovtool
// live CD --stage MONDE01.ETA --frames 0 --save-at 0 FILE` saves it: the
// campaign and defeat checks' saved games. Empty, or why it was not saved.
std::string saved_first_stage(ov_test::FirstStage first, const fs::path& folder) {
  ov_test::TempDir work;
  const fs::path cd = work.path() / "cd";
  std::string error;
  std::vector<std::string> written;
  if (!ov_test::write_synthetic_cd(cd, error) || !ov_test::write_campaign_files(cd, first, written, error) ||
      !native_proofs::install_manifests(cd, error))
    return error;
  const std::string mapping = ov_bridge::kEventsMapping;
  char text[512] = "";
  std::unique_ptr<ov_bridge::LiveSession, void (*)(ov_bridge::LiveSession*)> s(
      ov_bridge::live_create_mission_host_v1(cd.c_str(), "MONDE01.ETA", 1,
                                             reinterpret_cast<const ov_bridge::u8*>(mapping.data()),
                                             static_cast<ov_bridge::u32>(mapping.size()), text, sizeof text),
      &ov_bridge::live_free);
  if (s == nullptr) return text;
  fs::create_directories(folder);
  if (ov_bridge::live_validation(s.get(), 0) != 0 || ov_bridge::live_advance(s.get(), nullptr, nullptr) != 0 ||
      ov_bridge::live_save(s.get(), (folder / "posicao-1.ovs").c_str()) != 0)
    return std::string("the saved game was not made: ") + s->error.data() + s->status.message;
  return "";
}

TEST(CampaignCd, HoldsTheCampaignsStageFilesAndTheMoviesWithTheirDigestsInTheImportManifest) {
  const ImportedCd& cd = ImportedCd::campaign();
  ASSERT_EQ(cd.error, "");
  const auto catalog = ostvar::session::read_campaign_catalog(cd.manifest);
  ASSERT_TRUE(catalog) << catalog.error().description;
  EXPECT_EQ(catalog->size(), 25u);
  ASSERT_EQ(catalog->at(17).size(), 4u);
  EXPECT_EQ(catalog->at(17)[3], "MONDE17C.ETA");
  EXPECT_EQ(catalog->at(9).size(), 5u);
  EXPECT_EQ(catalog->at(1), std::vector<std::string>{"MONDE01.ETA"});

  const auto manifest = nlohmann::json::parse(std::ifstream(cd.manifest), nullptr, false);
  for (const char* file : {ov_test::kCampaignCdIntroductionFile, ov_test::kCampaignCdDefeatFile}) {
    const auto bytes = ov_common::file_io::read_regular((fs::path(cd.installed) / file).string(), 64u << 20);
    ASSERT_TRUE(bytes.ok()) << file;
    EXPECT_EQ(ostvar::self_checks::listed_digest(manifest, file), ov_common::sha256::hex_of(bytes.bytes)) << file;
    auto movie = ov_media::avi::Movie::read(bytes.bytes);
    ASSERT_TRUE(movie) << file;
    EXPECT_GE(movie->frame_count(), 15u) << file;
    EXPECT_EQ(movie->video_codec(), "cvid");
    ASSERT_TRUE(movie->audio().has_value());
    EXPECT_EQ(movie->audio()->tag, 2) << "MS-ADPCM sound";
  }
  EXPECT_NE(ostvar::self_checks::listed_digest(manifest, ov_test::kCampaignCdIntroductionFile),
            ostvar::self_checks::listed_digest(manifest, ov_test::kCampaignCdDefeatFile));
  EXPECT_TRUE(fs::is_regular_file(fs::path(cd.installed) / ov_test::kCampaignCdCreditsFile));
}

class CampaignCdTest : public WiredGameTest {
 protected:
  void SetUp() override {}
  // The saved game of position 1 loaded into the first stage, as the
  // campaign and defeat checks load it.
  void load_first_stage(ov_test::FirstStage first) {
    ASSERT_EQ(saved_first_stage(first, saves_.path() / "Partidas"), "");
    start(ImportedCd::campaign(), "MONDE01.ETA");
    command("live-reset");
    pass(0.2);
    std::optional<bool> loaded;
    game_->saves()->load_slot("posicao-1", [&loaded](const auto& failure) { loaded = !failure.has_value(); });
    for (int i = 0; i < 100 && !loaded; ++i) pass(0.05);
    ASSERT_EQ(loaded, true) << reason();
  }
};

TEST_F(CampaignCdTest, TheWonSavedGameShowsTheResultScreenThenTheNextStagePlays) {
  load_first_stage(ov_test::FirstStage::won);
  ASSERT_TRUE(play_until_mode(FrontEndScreen::StageResult, 10.0)) << reason();
  auto status = command("live-status");
  EXPECT_EQ(status["campaign_outcome"], 1);
  EXPECT_EQ(status["mission"], "MONDE01.ETA");
  // Return at the result screen, then at the briefing.
  key(13);
  ASSERT_TRUE(play_until_mode(FrontEndScreen::Briefing, 2.0)) << reason();
  key(13);
  ASSERT_TRUE(play_until_mode(FrontEndScreen::None, 2.0)) << reason();
  pass(1.0);
  status = command("live-status");
  EXPECT_EQ(status["mission"], "MONDE02.ETA");
  EXPECT_TRUE(status["live_stop"].is_null()) << status["live_stop"].dump();
  EXPECT_TRUE(fs::exists(saves_.path() / "Partidas" / "inicio-fase.ovs")) << "the next stage's stage-start autosave";
}

TEST_F(CampaignCdTest, TheLostSavedGamePlaysTheDefeatMovieThenTheMainMenu) {
  load_first_stage(ov_test::FirstStage::lost);
  ASSERT_TRUE(play_until_mode(FrontEndScreen::MainMenu, 10.0)) << reason();
  ASSERT_FALSE(movies_.played.empty());
  EXPECT_EQ(movies_.played.back(),
            (fs::path(ImportedCd::campaign().installed) / ov_test::kCampaignCdDefeatFile).string());
  const auto status = reply_to(ostvar::session::Command::status);
  EXPECT_TRUE(ostvar::self_checks::defeat_movie_asked(status)) << ostvar::self_checks::movie_path(status);
}

// A stage started from its briefing whose stage-start autosave cannot be
// written (another program holds the save folder): the stage waits for the
// player, with the notice and the sheet saying why, and plays once the
// player starts it.
TEST_F(WiredGameTest, AStageWhoseStartSaveCannotBeWrittenWaitsForThePlayer) {
  command("live-reset");
  ASSERT_EQ(mode(), FrontEndScreen::MainMenu) << reason();
  const fs::path folder = saves_.path() / "Partidas";
  fs::create_directories(folder);
  auto other = ov_common::file_io::FolderHold::take(folder.string(), ov_common::file_io::FolderHold::Wait::no);
  ASSERT_TRUE(other.has_value());
  start_campaign();
  EXPECT_FALSE(game_->session().running()) << "the stage waits for the player";
  EXPECT_EQ(reason(), "") << "no stop panel";
  ASSERT_EQ(sheets_.size(), 1u);
  EXPECT_EQ(sheets_[0].message, "Falha ao salvar automaticamente");
  EXPECT_NE(sheets_[0].detail.find(folder.string()), std::string::npos) << sheets_[0].detail;
  ASSERT_TRUE(last().has_value());
  EXPECT_EQ(last()->save_notice, "Falha ao salvar automaticamente: pasta de partidas ocupada por outro programa");
  EXPECT_FALSE(fs::exists(folder / "inicio-fase.ovs"));
  const auto waited_at = frames();
  pass(0.3);
  EXPECT_EQ(frames(), waited_at) << "no frame while the stage waits";
  // The player starts it.
  other.reset();
  command("live-play");
  pass(0.3);
  EXPECT_TRUE(game_->session().running());
  EXPECT_GT(frames(), waited_at);
  EXPECT_EQ(sheets_.size(), 1u);
}

TEST_F(CampaignCdTest, TheMainMenusSecondChoicePlaysTheIntroductionOfTheDataFolder) {
  start(ImportedCd::campaign(), "MENU");
  command("live-reset");
  pass(0.2);
  ASSERT_EQ(mode(), FrontEndScreen::MainMenu) << reason();
  // The menu check's choice, with the pointer out of the items' way: two
  // Down presses and Return.
  game_->input_event(LiveInputEvent::mouse(Message::MouseMove, {4, 4}, 0));
  pass(0.3);
  for (int down = 0; down < 2; ++down) key(kDown);
  key(13);
  pass(0.5);
  EXPECT_EQ(reason(), "");
  ASSERT_FALSE(movies_.played.empty());
  EXPECT_EQ(movies_.played.front(),
            (fs::path(ImportedCd::campaign().installed) / ov_test::kCampaignCdIntroductionFile).string());
}

TEST_F(CampaignCdTest, TheMainMenusFourthChoicePlaysTheCreditsMovieOfTheDataFolderThenEscapeLeaves) {
  start(ImportedCd::campaign(), "MENU");
  command("live-reset");
  pass(0.2);
  ASSERT_EQ(mode(), FrontEndScreen::MainMenu) << reason();
  // The menu check's choice: three Down presses and Return.
  game_->input_event(LiveInputEvent::mouse(Message::MouseMove, {4, 4}, 0));
  pass(0.3);
  for (int down = 0; down < 3; ++down) key(kDown);
  key(13);
  ASSERT_EQ(reason(), "");
  ASSERT_EQ(mode(), FrontEndScreen::Credits);
  for (int i = 0; i < 100 && game_->movies()->credits_shown() < 5; ++i) pass(0.05);
  EXPECT_EQ(reason(), "");
  EXPECT_GE(game_->movies()->credits_shown(), 5);
  key(27);
  EXPECT_TRUE(play_until_mode(FrontEndScreen::MainMenu, 2.0)) << reason();
}

TEST_F(CampaignCdTest, ThePauseMenusSaveAndLoadEntriesLieWhereThePauseCheckClicks) {
  start(ImportedCd::campaign(), "MONDE01.ETA");
  command("live-reset");
  command("live-play");
  pass(0.5);
  ASSERT_EQ(ov_bridge::live_event(session(), ov_bridge::kKeyEvent, 0, 0, 0, 0, 27, 1), 0);
  ASSERT_TRUE(play_until_mode(FrontEndScreen::PauseMenu, 1.0)) << reason();
  click(321);  // the save entry
  EXPECT_EQ(mode(), FrontEndScreen::SaveList) << reason();
  key(27);
  ASSERT_TRUE(play_until_mode(FrontEndScreen::PauseMenu, 1.0)) << reason();
  click(296);  // the load entry
  EXPECT_EQ(mode(), FrontEndScreen::PauseLoadList) << reason();
}

TEST_F(CampaignCdTest, TheStopStageReachesANamedEngineStopWithoutInput) {
  start(ImportedCd::campaign(), "MONDE12.ETA");
  command("live-reset");
  ostvar::session::LiveSnapshot status;
  for (int frame = 0; frame < 2000 && !ostvar::self_checks::engine_stopped(status); ++frame)
    status = reply_to(ostvar::session::Command::step);
  ASSERT_TRUE(ostvar::self_checks::engine_stopped(status)) << "no stop in 2,000 frames";
  const std::string detail = ostvar::self_checks::stop_detail(status);
  EXPECT_NE(detail.find("SetSortEngin vision sum outside validated domain at 0x446146"), std::string::npos) << detail;
  EXPECT_TRUE(ostvar::self_checks::names_legacy_address(detail));
  EXPECT_EQ(status.mission, "MONDE12.ETA");
  EXPECT_EQ(status.metrics.human_events, 0u);
}

}  // namespace wired_game_test
