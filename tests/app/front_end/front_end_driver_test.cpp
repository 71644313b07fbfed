// The legacy front end in the live game on the synthetic front-end CD: the
// main menu into a new game, the briefing's pages, the stage handed to play,
// the pause menu and its save list, the load list, the refusals, the
// coalesced pointer moves and the result screens of a won and a lost stage.
#include "Ostvar/front_end/front_end_driver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Ostvar/presentation/presenter.hpp"
#include "Ostvar/saves/front_end_slots.hpp"
#include "bridge/campaign_flow.hpp"
#include "bridge/front_end_screens.hpp"
#include "bridge/options_screen.hpp"
#include "bridge/saved_games.hpp"
#include "common/front_end_screens.hpp"
#include "support/temp_dir.hpp"
#include "synthetic_menu.hpp"
#include "testkit/render_assets_cd.hpp"
#include "tests/app/support/live_fakes.hpp"
#include "tests/app/support/manual_threads.hpp"

namespace front_end_driver_test {

using ov_common::FrontEndScreen;

using ostvar::front_end::FrontEndDriver;
using LiveInputEvent = ostvar::input::LiveInputEvent;
using ov_bridge::u32;

using manual_threads::ManualClock;
using manual_threads::ManualQueue;
using QueuedMain = manual_threads::TestHost;

struct Sheet {
  std::string message;
  std::string detail;
  std::function<void()> closed;
};

// A live game of the synthetic front-end CD at its main menu, with the hooks
// the live game would give, counted.
class FrontEndDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    synthetic_menu::Session menu = synthetic_menu::open(dir_, error, true);
    ASSERT_NE(menu, nullptr) << error;
    live_.adopt(menu.release());
    live_.set_data_folder((dir_.path() / "cd").string());
    live_.set_save_folder((dir_.path() / "saves").string());
    live_.selection().mission = "MENU";
    main_.view_presenter = &presenter_;
    loop_.on_play = [this] { live_.set_running(true); };
    // The program's input goes to the game as the live game's door takes it.
    loop_.on_program_input = [this](const LiveInputEvent& event) -> std::optional<std::uint64_t> {
      if (!live_.send(event, ostvar::session::InputSource::program)) return std::nullopt;
      return live_.frames() + 1;
    };
    loop_.on_reopen_menu = [this] {
      std::string problem;
      synthetic_menu::Session reopened = synthetic_menu::open(reopen_dir_, problem, true);
      ASSERT_NE(reopened, nullptr) << problem;
      live_.adopt(reopened.release());
      driver_.start();
    };
    main_.sheet = [this](const std::string& message, const std::string& detail, std::function<void()> closed) {
      sheets_.push_back({message, detail, std::move(closed)});
    };
  }

  // Time passes and the main thread runs what was posted to it.
  void pass(double seconds) {
    queue_.pass(seconds);
    for (int round = 0; round < 4; ++round) {
      main_.run();
      queue_.run();
    }
  }
  void key(int vkey) {
    driver_.input_event(LiveInputEvent::key(vkey, true));
    driver_.input_event(LiveInputEvent::key(vkey, false));
    pass(0.02);
  }
  void click(int x, int y) {
    driver_.input_event(LiveInputEvent::mouse(ostvar::input::Message::LeftDown, {x, y}, 1));
    driver_.input_event(LiveInputEvent::mouse(ostvar::input::Message::LeftUp, {x, y}, 0));
    pass(0.02);
  }
  void move(int x, int y) { driver_.input_event(LiveInputEvent::mouse(ostvar::input::Message::MouseMove, {x, y}, 0)); }
  u32 mode() const { return ov_common::screen_number(driver_.screen()); }
  std::string reason() const { return live_.stop_reason().value_or(""); }

  // The frames of play the live game runs until the world wants a screen,
  // which it then opens over play.
  u32 play_until_screen(int frames) {
    for (int f = 0; f < frames; ++f) {
      EXPECT_EQ(ov_bridge::live_advance(live_.bridge(), nullptr, nullptr), 0) << live_.bridge()->status.message;
      u32 screen = 0;
      EXPECT_EQ(ov_bridge::live_campaign_screen(live_.bridge(), &screen), 0);
      if (screen == FrontEndScreen::PauseMenu || screen == FrontEndScreen::StageResult) {
        if (screen == FrontEndScreen::StageResult) {
          ov_bridge::CampaignEnd end{};
          EXPECT_EQ(ov_bridge::live_campaign_end(live_.bridge(), &end), 0);
          live_.set_campaign_end(end);
        }
        live_.set_running(false);
        EXPECT_EQ(ov_bridge::live_shell_begin(live_.bridge()), 0) << live_.bridge()->error.data();
        driver_.start();
        pass(0.1);
        return screen;
      }
    }
    return 0;
  }

  // From the main menu to the first stage in play.
  void start_new_game() {
    move(400, 296);
    pass(0.1);
    key(13);
    ASSERT_EQ(reason(), "");
    key(13);
    ASSERT_EQ(reason(), "");
    ASSERT_EQ(mode(), FrontEndScreen::Briefing);
    key(13);
    ASSERT_EQ(reason(), "");
    ASSERT_EQ(mode(), 0u);
  }

  ov_test::TempDir dir_;
  ov_test::TempDir reopen_dir_;
  ManualClock clock_{100};
  QueuedMain main_;
  ManualQueue queue_{clock_};
  ostvar::session::Session live_{clock_, queue_};
  ostvar::presentation::Presenter presenter_{[this] { return clock_.now.load(); }};
  live_fakes::FrameLoop loop_;
  live_fakes::Movies movies_;  // plugged in by the tests that play a movie
  FrontEndDriver driver_{live_, main_, loop_};
  int& delivered_ = loop_.deliveries;
  int& stages_begun_ = loop_.stages;
  int& plays_ = loop_.plays;
  int& menus_reopened_ = loop_.menus;
  int& quits_ = loop_.quits;
  std::vector<Sheet> sheets_;
};

// The main menu's items and the list rows, as the synthetic front end lays
// them out: one row of 25 pixels per item from y = 286.
int row(int item) { return 296 + 25 * (item - 1); }
constexpr int kNewGame = 1, kNetworkGame = 2, kIntroduction = 3, kCredits = 4;  // main menu
constexpr int kCampaign = 1, kLoadListItem = 2;                                 // its first submenu
constexpr int kPauseSaveListItem = 2, kBackToGame = 6;                          // pause menu

std::vector<std::uint8_t> picture(const ostvar::session::Session& s) {
  return {ov_bridge::live_pixels(s.bridge()), ov_bridge::live_pixels(s.bridge()) + ov_bridge::kSurfaceBytes};
}

TEST_F(FrontEndDriverTest, ANewGameGoesThroughItsBriefingIntoPlayAndTheTickChainEnds) {
  driver_.start();
  pass(0.1);
  EXPECT_EQ(mode(), FrontEndScreen::MainMenu);
  EXPECT_GT(driver_.pictures(), 0u);
  click(400, row(kNewGame));
  click(400, row(kCampaign));
  ASSERT_EQ(mode(), FrontEndScreen::Briefing) << reason();

  // Down turns the objectives page once on its press, whatever the key
  // repeat; its release sends nothing. Up turns it back.
  const auto first_page = picture(live_);
  const auto sent = driver_.inputs_sent();
  driver_.input_event(LiveInputEvent::key(40, true));
  EXPECT_EQ(driver_.inputs_sent(), sent + 2) << "a press and a release on the next page's zone";
  const auto second_page = picture(live_);
  EXPECT_NE(second_page, first_page);
  driver_.input_event(LiveInputEvent::key(40, true));
  driver_.input_event(LiveInputEvent::key(40, false));
  EXPECT_EQ(driver_.inputs_sent(), sent + 2);
  driver_.input_event(LiveInputEvent::key(38, true));
  driver_.input_event(LiveInputEvent::key(38, false));
  EXPECT_EQ(driver_.inputs_sent(), sent + 4);
  EXPECT_NE(picture(live_), second_page);
  EXPECT_TRUE(driver_.held_keys().empty());

  // Enter starts the stage: the stage-start autosave is written and play
  // begins.
  const auto run = driver_.run().current();
  key(13);
  ASSERT_EQ(reason(), "");
  EXPECT_EQ(mode(), 0u);
  EXPECT_EQ(std::string(live_.bridge()->mission.data()), "MONDE01.ETA");
  EXPECT_EQ(stages_begun_, 1);
  EXPECT_EQ(plays_, 1);
  EXPECT_GT(driver_.run().current(), run);
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "saves" / "inicio-fase.ovs"));

  // The ticks of the briefing's chain find the stage in play and stop.
  const auto after = driver_.inputs_sent();
  pass(0.5);
  EXPECT_EQ(driver_.inputs_sent(), after);
  EXPECT_EQ(queue_.waiting(), 0u);
  // The continue button does nothing without a screen.
  driver_.continue_campaign();
  pass(0.05);
  EXPECT_EQ(driver_.inputs_sent(), after);
}

TEST_F(FrontEndDriverTest, ThePauseMenuGivesThePausedStageBack) {
  driver_.start();
  start_new_game();
  ASSERT_EQ(ov_bridge::live_event(live_.bridge(), ov_bridge::kKeyEvent, 0, 0, 0, 0, 27, 1), 0);
  ASSERT_EQ(play_until_screen(5), FrontEndScreen::PauseMenu);
  EXPECT_EQ(mode(), FrontEndScreen::PauseMenu);
  const auto run = driver_.run().current();
  click(400, row(kBackToGame));
  EXPECT_EQ(reason(), "");
  EXPECT_EQ(mode(), 0u);
  EXPECT_EQ(plays_, 2);
  EXPECT_EQ(stages_begun_, 1) << "the same stage goes on";
  EXPECT_GT(driver_.run().current(), run);
  EXPECT_FALSE(driver_.mouse_down());
  EXPECT_EQ(ov_bridge::live_advance(live_.bridge(), nullptr, nullptr), 0) << live_.bridge()->status.message;
}

TEST_F(FrontEndDriverTest, ASlotSavedFromThePauseMenuLoadsBackFromTheMainMenusLoadList) {
  driver_.start();
  start_new_game();
  ASSERT_EQ(ov_bridge::live_event(live_.bridge(), ov_bridge::kKeyEvent, 0, 0, 0, 0, 27, 1), 0);
  ASSERT_EQ(play_until_screen(5), FrontEndScreen::PauseMenu);
  click(400, row(kPauseSaveListItem));
  ASSERT_EQ(mode(), 14u);
  click(400, row(3));
  key(13);
  ASSERT_EQ(reason(), "");
  EXPECT_EQ(mode(), 0u) << "play goes on at once";
  EXPECT_EQ(plays_, 2);
  EXPECT_EQ(loop_.notice, "Partida salva");
  EXPECT_TRUE(sheets_.empty());
  const auto saved = dir_.path() / "saves" / "posicao-3.ovs";
  ASSERT_TRUE(std::filesystem::exists(saved));
  int companions = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path() / "saves")) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("posicao-3.ovs.", 0) == 0 && name.size() > 5 && name.substr(name.size() - 5) == ".view")
      ++companions;
  }
  EXPECT_EQ(companions, 1);
  const auto table = ostvar::saves::front_end_slot_table(live_.save_folder());
  EXPECT_EQ(table[2 * 33], 1);
  EXPECT_EQ(table[0], 0);

  // The main menu again: its load list loads the slot and play begins.
  loop_.reopen_menu();
  pass(0.1);
  click(400, row(kNewGame));
  click(400, row(kLoadListItem));
  ASSERT_EQ(mode(), 13u);
  EXPECT_EQ(live_.bridge()->slots[2 * 33], 1) << "the load list shows the saved slot";
  click(400, row(3));
  key(13);
  EXPECT_TRUE(driver_.host_request());
  pass(0.05);
  EXPECT_TRUE(sheets_.empty()) << (sheets_.empty() ? "" : sheets_.front().detail);
  EXPECT_EQ(reason(), "");
  EXPECT_EQ(mode(), 0u);
  EXPECT_EQ(plays_, 3);
  EXPECT_EQ(stages_begun_, 2);
  EXPECT_EQ(loop_.notice, "Partida carregada");
  EXPECT_EQ(std::string(live_.bridge()->mission.data()), "MONDE01.ETA");
  EXPECT_EQ(ov_bridge::live_advance(live_.bridge(), nullptr, nullptr), 0) << live_.bridge()->status.message;
}

// A load whose saved game was read but whose play cannot resume is a failed
// load: the load sheet, no play, and the main menu rebuilt.
TEST_F(FrontEndDriverTest, ALoadThatFailsAfterTheReadIsReportedAsFailed) {
  driver_.start();
  start_new_game();
  ASSERT_EQ(ov_bridge::live_event(live_.bridge(), ov_bridge::kKeyEvent, 0, 0, 0, 0, 27, 1), 0);
  ASSERT_EQ(play_until_screen(5), FrontEndScreen::PauseMenu);
  click(400, row(kPauseSaveListItem));
  click(400, row(2));
  key(13);
  ASSERT_TRUE(std::filesystem::exists(dir_.path() / "saves" / "posicao-2.ovs")) << reason();
  const int plays = plays_;

  loop_.reopen_menu();
  pass(0.1);
  click(400, row(kNewGame));
  click(400, row(kLoadListItem));
  ASSERT_EQ(mode(), 13u);
  // The loaded world stops before its play can resume.
  loop_.on_stage_begins = [this] { live_.bridge()->status.stopped = 1; };
  const int reopened = menus_reopened_;
  click(400, row(2));
  key(13);
  pass(0.05);
  ASSERT_EQ(sheets_.size(), 1u);
  EXPECT_EQ(sheets_[0].message, "Não foi possível carregar a partida");
  EXPECT_EQ(sheets_[0].detail.rfind("Retomada da partida carregada: ", 0), 0u) << sheets_[0].detail;
  EXPECT_EQ(plays_, plays);
  EXPECT_NE(loop_.notice, "Partida carregada");
  sheets_[0].closed();
  pass(0.1);
  EXPECT_EQ(menus_reopened_, reopened + 1);
  EXPECT_EQ(mode(), FrontEndScreen::MainMenu);
}

TEST_F(FrontEndDriverTest, AFailedSlotLoadShowsTheLoadSheetAndRebuildsTheMainMenu) {
  struct Case {
    const char* what;
    bool damaged;  // a file that is not a saved game; else none
  };
  const Case cases[] = {{"missing", false}, {"damaged", true}};
  driver_.start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sheets_.clear();
    std::filesystem::create_directories(dir_.path() / "saves");
    const auto file = dir_.path() / "saves" / "posicao-5.ovs";
    std::filesystem::remove(file);
    if (c.damaged) {
      FILE* f = std::fopen(file.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fputs("not a saved game", f);
      std::fclose(f);
    }
    const int reopened = menus_reopened_;
    loop_.reopen_menu();
    pass(0.1);
    click(400, row(kNewGame));
    click(400, row(kLoadListItem));
    ASSERT_EQ(mode(), 13u);
    click(400, row(5));
    key(13);
    pass(0.05);
    ASSERT_EQ(sheets_.size(), 1u);
    EXPECT_EQ(sheets_[0].message, "Não foi possível carregar a partida");
    EXPECT_FALSE(sheets_[0].detail.empty());
    EXPECT_EQ(plays_, 0);
    // Nothing reaches the screen while the sheet is up.
    const auto sent = driver_.inputs_sent();
    key(13);
    pass(0.2);
    EXPECT_EQ(driver_.inputs_sent(), sent);
    sheets_[0].closed();
    pass(0.1);
    EXPECT_EQ(menus_reopened_, reopened + 2);
    EXPECT_EQ(mode(), FrontEndScreen::MainMenu);
    EXPECT_FALSE(driver_.host_request());
  }
}

TEST_F(FrontEndDriverTest, ASlotOutsideTheTenPositionsIsRefused) {
  driver_.start();
  pass(0.1);
  for (const u32 value : {10u, 11u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(value);
    live_.set_stop_reason(std::nullopt);
    OvShellEvent save{};
    save.kind = 13;
    save.value = 14;
    save.extra = value;
    driver_.serve(save);
    EXPECT_NE(reason().find("fora das posições 1 a 10"), std::string::npos) << reason();
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "saves" / ("posicao-" + std::to_string(value + 1ULL) + ".ovs")));
  }
  live_.set_stop_reason(std::nullopt);
  OvShellEvent load{};
  load.kind = 12;
  load.value = 13;
  load.extra = 10;
  driver_.serve(load);
  pass(0.05);
  ASSERT_EQ(sheets_.size(), 1u);
  EXPECT_EQ(sheets_[0].message, "Não foi possível carregar a partida");
  EXPECT_NE(sheets_[0].detail.find("fora das posições 1 a 10"), std::string::npos);
  EXPECT_EQ(stages_begun_, 0);
}

TEST_F(FrontEndDriverTest, UnknownRequestsStopAndTheNetworkGameIsRefusedWithASheet) {
  driver_.start();
  pass(0.1);
  OvShellEvent unknown{};
  unknown.kind = 15;
  driver_.serve(unknown);
  EXPECT_EQ(reason(), "Pedido da tela original ainda não disponível: 15");
  const auto sent = driver_.inputs_sent();
  key(13);
  pass(0.2);
  EXPECT_EQ(driver_.inputs_sent(), sent) << "a stopped front end sends nothing";

  live_.set_stop_reason(std::nullopt);
  loop_.reopen_menu();
  pass(0.1);
  click(400, row(kNetworkGame));
  ASSERT_EQ(sheets_.size(), 1u);
  EXPECT_EQ(sheets_[0].message, "O jogo em rede não faz parte desta versão");
  EXPECT_EQ(sheets_[0].detail, "O menu principal será reaberto do início.");
  EXPECT_TRUE(driver_.host_request());
  const int reopened = menus_reopened_;
  sheets_[0].closed();
  pass(0.1);
  EXPECT_EQ(menus_reopened_, reopened + 1);
  EXPECT_EQ(mode(), FrontEndScreen::MainMenu);

  // Without the movies' part the credits are refused by name.
  click(400, row(kCredits));
  EXPECT_NE(reason().find("begin_credits"), std::string::npos) << reason();
}

TEST_F(FrontEndDriverTest, AMovieGoesToItsPartAndOneNamedDotOrDotDotOrNothingEndsUnplayed) {
  live_fakes::Movies movies;
  FrontEndDriver driver(live_, main_, loop_);
  driver.set_movies(&movies);
  driver.start();
  pass(0.1);
  const auto choose_introduction = [&] {
    driver.input_event(LiveInputEvent::mouse(ostvar::input::Message::LeftDown, {400, row(kIntroduction)}, 1));
    driver.input_event(LiveInputEvent::mouse(ostvar::input::Message::LeftUp, {400, row(kIntroduction)}, 0));
  };
  const auto run = driver.run().current();
  choose_introduction();
  ASSERT_EQ(movies.begun.size(), 1u) << reason();
  EXPECT_EQ(movies.begun[0].kind, 7u);
  EXPECT_GT(driver.run().current(), run);
  const std::string path(reinterpret_cast<const char*>(movies.begun[0].payload), movies.begun[0].length);
  EXPECT_NE(path.find("\\events\\Introfr.avi"), std::string::npos) << path;

  for (const char* bad : {"C:\\OSTVAR\\..", "C:\\OSTVAR\\.", "C:\\OSTVAR\\", ""}) {
    SCOPED_TRACE(bad);
    OvShellEvent event = movies.begun[0];
    std::memset(event.payload, 0, sizeof event.payload);
    std::memcpy(event.payload, bad, std::strlen(bad));
    event.length = static_cast<u32>(std::strlen(bad));
    driver.serve(event);
    EXPECT_EQ(movies.begun.size(), 1u);
    EXPECT_EQ(reason(), "");
    EXPECT_EQ(driver.screen(), FrontEndScreen::MainMenu) << "the movie ended unplayed";
    choose_introduction();  // the request pending again
    ASSERT_EQ(movies.begun.size(), 2u);
    movies.begun.pop_back();
  }
  // Escape released while a movie plays skips it; nothing else is sent.
  movies.playing = true;
  const auto sent = driver.inputs_sent();
  driver.input_event(LiveInputEvent::key(27, true));
  driver.input_event(LiveInputEvent::key(27, false));
  driver.input_event(LiveInputEvent::mouse(ostvar::input::Message::LeftDown, {700, 300}, 1));
  main_.run();
  EXPECT_EQ(movies.skipped, 1) << "skipped: the game learns the movie ended";
  EXPECT_EQ(movies.cancelled, 0);
  EXPECT_EQ(driver.inputs_sent(), sent);
}

TEST_F(FrontEndDriverTest, PointerMovesAreCoalescedToOnePerSixtiethOfASecond) {
  driver_.start();
  pass(0.1);
  const auto applied = driver_.moves_applied();
  for (int i = 0; i < 5; ++i) move(100 + i, 50);
  EXPECT_EQ(driver_.moves_received(), 5u);
  EXPECT_EQ(driver_.moves_applied(), applied);
  EXPECT_TRUE(driver_.counters().move_waiting);
  queue_.run();
  EXPECT_EQ(driver_.moves_applied(), applied + 1);
  EXPECT_FALSE(driver_.counters().move_waiting);
  EXPECT_EQ(live_.bridge()->shell_input.x, 104u);
  EXPECT_EQ(live_.bridge()->shell_input.y, 50u);
  // The next move waits for the rest of the 1/60 s.
  move(200, 60);
  queue_.run();
  EXPECT_EQ(driver_.moves_applied(), applied + 1);
  EXPECT_TRUE(driver_.counters().move_waiting);
  clock_.now += 0.017;
  queue_.run();
  EXPECT_EQ(driver_.moves_applied(), applied + 2);
  EXPECT_FALSE(driver_.counters().move_waiting);
  EXPECT_EQ(live_.bridge()->shell_input.x, 200u);
  EXPECT_EQ(driver_.moves_received(), 6u);

  // A move still waiting when shell mode starts again is dropped.
  move(300, 70);
  driver_.start();
  pass(0.2);
  EXPECT_EQ(driver_.moves_applied(), applied + 2);
  EXPECT_FALSE(driver_.counters().move_waiting);
  EXPECT_NE(live_.bridge()->shell_input.x, 300u);
}

TEST_F(FrontEndDriverTest, AReleaseCarriesTheReleaseFlagOnlyAfterAPress) {
  driver_.start();
  pass(0.1);
  click(400, row(kNewGame));
  click(400, row(kCampaign));
  ASSERT_EQ(mode(), FrontEndScreen::Briefing);
  using ostvar::input::Message;
  driver_.input_event(LiveInputEvent::mouse(Message::LeftUp, {700, 300}, 0));
  EXPECT_EQ(live_.bridge()->shell_input.left_up, 0u);
  driver_.input_event(LiveInputEvent::mouse(Message::LeftDown, {700, 300}, 1));
  EXPECT_TRUE(driver_.mouse_down());
  EXPECT_EQ(live_.bridge()->shell_input.left_down, 1u);
  const auto before = driver_.inputs_sent();
  driver_.input_event(LiveInputEvent::mouse(Message::LeftUp, {700, 300}, 0));
  EXPECT_EQ(driver_.inputs_sent(), before + 1);
  EXPECT_EQ(live_.bridge()->shell_input.left_up, 1u);
  EXPECT_EQ(mode(), FrontEndScreen::Briefing);
  EXPECT_FALSE(driver_.mouse_down());
  // A cancelling release forgets the button without sending.
  driver_.input_event(LiveInputEvent::mouse(Message::LeftDown, {700, 300}, 1));
  const auto sent = driver_.inputs_sent();
  driver_.input_event(LiveInputEvent::mouse(Message::LeftUp, {700, 300}, 0, true));
  EXPECT_FALSE(driver_.mouse_down());
  EXPECT_EQ(driver_.inputs_sent(), sent);
}

// A click as a player makes it: the press, the ticks while the button is
// held, the release, each where it happened.
// Clicks beside the items choose nothing, and the options button under the
// main menu and under the pause menu opens the options screen rather than
// the menu's highlighted item (the load list, on the pause menu).
TEST_F(FrontEndDriverTest, ClicksOnTheMainAndPauseMenusChooseWhatLiesUnderThem) {
  const auto slow_click = [this](int x, int y) {
    using ostvar::input::Message;
    driver_.input_event(LiveInputEvent::mouse(Message::LeftDown, {x, y}, 1));
    pass(0.2);
    driver_.input_event(LiveInputEvent::mouse(Message::LeftUp, {x, y}, 0));
    pass(0.1);
  };
  const auto button_centre = [this] {
    ov_bridge::i32 r[4] = {};
    EXPECT_EQ(ov_bridge::live_options_button(live_.bridge(), r), 0) << live_.bridge()->error.data();
    return std::make_pair((r[0] + r[2]) / 2, (r[1] + r[3]) / 2);
  };
  driver_.start();
  pass(0.1);
  move(400, row(kCredits));
  pass(0.1);
  slow_click(400, 100);
  slow_click(60, row(kCredits) + 25 * 2);
  EXPECT_EQ(reason(), "");
  EXPECT_EQ(mode(), FrontEndScreen::MainMenu) << "a click beside the items chose the highlighted credits";
  EXPECT_EQ(ov_bridge::live_options_open(live_.bridge()), 0);

  auto [x, y] = button_centre();
  slow_click(x, y);
  EXPECT_EQ(mode(), FrontEndScreen::MainMenu);
  EXPECT_EQ(ov_bridge::live_options_open(live_.bridge()), 1) << "the options button opens the options screen";
  key(27);
  EXPECT_EQ(ov_bridge::live_options_open(live_.bridge()), 0);

  start_new_game();
  ASSERT_EQ(ov_bridge::live_event(live_.bridge(), ov_bridge::kKeyEvent, 0, 0, 0, 0, 27, 1), 0);
  ASSERT_EQ(play_until_screen(5), FrontEndScreen::PauseMenu);
  std::tie(x, y) = button_centre();
  slow_click(x, y);
  EXPECT_EQ(reason(), "");
  EXPECT_EQ(mode(), FrontEndScreen::PauseMenu) << "the options button chose the pause menu's highlighted item";
  EXPECT_EQ(ov_bridge::live_options_open(live_.bridge()), 1);
}

// The index of pixel (x, y) of a picture.
std::size_t at(int x, int y) { return static_cast<std::size_t>(y) * 800 + static_cast<std::size_t>(x); }

// The rows of the options screen that show the highlight: the rows whose
// band of the picture holds the focused font's ink (the synthetic fonts'
// yellow).
std::vector<int> highlighted_rows(const std::vector<std::uint8_t>& pixels) {
  const std::uint8_t yellow = ov_test::synthetic_colour(252, 220, 40);
  std::vector<int> rows;
  for (int r = 0; r < 6; ++r) {
    bool lit = false;
    for (int y = 286 + 25 * r; y < 311 + 25 * r && !lit; ++y) {
      for (int x = 250; x < 520 && !lit; ++x) lit = pixels[at(x, y)] == yellow;
    }
    if (lit) rows.push_back(r);
  }
  return rows;
}

// A row of the options screen clicked keeps the highlight while the pointer
// rests on it and the screen's ticks go by, and a row the pointer then moves
// to takes it: the ticks carry the pointer where the player left it, not
// where the menu under the screen last saw it.
TEST_F(FrontEndDriverTest, TheOptionsHighlightFollowsTheRowClickedAndThePointer) {
  driver_.start();
  pass(0.1);
  move(400, row(kNewGame));
  pass(0.1);
  ov_bridge::i32 r[4] = {};
  ASSERT_EQ(ov_bridge::live_options_button(live_.bridge(), r), 0) << live_.bridge()->error.data();
  const int bx = (r[0] + r[2]) / 2, by = (r[1] + r[3]) / 2;
  move(bx, by);
  pass(0.1);
  click(bx, by);
  ASSERT_EQ(ov_bridge::live_options_open(live_.bridge()), 1);
  const struct {
    int row;
    bool click;
  } steps[] = {{2, true}, {4, false}, {3, true}, {0, false}};
  for (const auto& step : steps) {
    SCOPED_TRACE("row " + std::to_string(step.row) + (step.click ? ", clicked" : ", pointed at"));
    move(400, 296 + 25 * step.row);
    pass(0.05);
    if (step.click) click(400, 296 + 25 * step.row);
    pass(0.5);  // ten ticks of the screen
    EXPECT_EQ(reason(), "");
    EXPECT_EQ(highlighted_rows(picture(live_)), std::vector<int>{step.row});
  }
}

// Whether the picture shows one of the background pictures' titles whole:
// every pixel of the box the title's letters take in its picture (the
// letters are the picture's only white) as the picture has it, nothing of
// the screen drawn over it.
bool shows_title_whole(const std::vector<std::uint8_t>& pixels, std::initializer_list<const char*> titles) {
  const std::uint8_t background = pixels[100 * 800 + 400];
  for (const char* title : titles) {
    const ov_core::Bytes with = ov_test::background_pixels(title, background);
    int left = 800, top = 600, right = -1, bottom = -1;
    for (int y = 0; y < 600; ++y) {
      for (int x = 0; x < 800; ++x) {
        if (with[at(x, y)] != ov_test::label_ink()) continue;
        left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
      }
    }
    bool whole = right >= left;
    for (int y = top; y <= bottom && whole; ++y) {
      for (int x = left; x <= right && whole; ++x) whole = pixels[at(x, y)] == with[at(x, y)];
    }
    if (whole) return true;
  }
  return false;
}

// The briefing and the result screen draw their texts, buttons and captions
// beside the title of their picture, never over it.
TEST_F(FrontEndDriverTest, TheBriefingAndResultScreensLeaveTheirTitlesClear) {
  driver_.start();
  pass(0.1);
  click(400, row(kNewGame));
  click(400, row(kCampaign));
  ASSERT_EQ(mode(), FrontEndScreen::Briefing);
  pass(0.3);  // the objectives drawn
  EXPECT_TRUE(shows_title_whole(picture(live_), {"PAGEMIS", "PAGEMIS2"})) << "the briefing";
  key(13);
  ASSERT_EQ(mode(), 0u);
  ASSERT_EQ(play_until_screen(400), 19u);
  EXPECT_TRUE(shows_title_whole(picture(live_), {"ECRANFIN"})) << "the result screen";
}

TEST_F(FrontEndDriverTest, AStaleTickChainDoesNothing) {
  driver_.start();
  const auto first = driver_.run().current();
  driver_.start();
  EXPECT_EQ(driver_.run().current(), first + 1);
  const auto sent = driver_.inputs_sent();
  pass(1.0);
  // One chain of 20 ticks a second, not two.
  EXPECT_GE(driver_.inputs_sent(), sent + 18);
  EXPECT_LE(driver_.inputs_sent(), sent + 21);
}

TEST_F(FrontEndDriverTest, TheResultScreenLeadsFromAWonStageToTheNextAndFromALostOneToTheMainMenu) {
  driver_.start();
  start_new_game();
  ASSERT_EQ(play_until_screen(400), 19u);
  ASSERT_TRUE(live_.campaign_end().has_value());
  EXPECT_EQ(live_.campaign_end()->outcome, ov_bridge::kOutcomeVictory);
  EXPECT_STREQ(live_.campaign_end()->next, "MONDE02.ETA");
  for (int press = 0; press < 10 && mode() != 0; ++press) {
    driver_.continue_campaign();
    pass(0.1);
    ASSERT_EQ(reason(), "");
  }
  ASSERT_EQ(mode(), 0u);
  EXPECT_EQ(std::string(live_.bridge()->mission.data()), "MONDE02.ETA");
  EXPECT_EQ(stages_begun_, 2);
  EXPECT_EQ(plays_, 2);

  ASSERT_EQ(play_until_screen(400), 19u);
  EXPECT_NE(live_.campaign_end()->outcome, ov_bridge::kOutcomeVictory);
  for (int press = 0; press < 10 && mode() != FrontEndScreen::MainMenu; ++press) {
    driver_.continue_campaign();
    pass(0.1);
    ASSERT_EQ(reason(), "");
  }
  EXPECT_EQ(mode(), FrontEndScreen::MainMenu);
  EXPECT_EQ(plays_, 2);
}

}  // namespace front_end_driver_test

namespace front_end_driver_test {

// The options screen over the main menu: opened on request, its values the
// application's, a change applied to the settings on the main thread, the
// screen closed by Escape; refused while a movie plays; during play it waits
// for the pause menu that a synthetic Escape opens.
TEST_F(FrontEndDriverTest, TheOptionsScreenFollowsTheApplicationsSettings) {
  ostvar::session::OptionsSettings& settings = loop_.options;
  settings = {false, true, 1};
  std::vector<std::pair<u32, u32>> applied;
  int refused = 0;
  live_.selection().difficulty = 2;
  main_.option = [&](ostvar::session::OptionRow row, u32 value) {
    applied.emplace_back(static_cast<u32>(row), value);
    if (row == ostvar::session::OptionRow::modern_hotkeys) settings.modern_hotkeys = value != 0;
  };
  main_.refused = [&] { ++refused; };
  driver_.start();
  pass(0.1);
  using Values = std::array<u32, 4>;
  EXPECT_EQ(driver_.options_synced(), (Values{0, 1, 2, 1}));
  EXPECT_EQ(ov_bridge::live_options_open(live_.bridge()), 0);

  driver_.open_options();
  bool opened = false;
  driver_.wait_options(true, 3, [&](bool done) { opened = done; });
  pass(0.1);
  EXPECT_TRUE(opened);
  EXPECT_EQ(refused, 0);

  // Right changes the first row, the modern hotkeys; the settings store it
  // and the next synchronisation has nothing to send.
  key(39);
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_EQ(applied[0], std::make_pair(0u, 1u));
  EXPECT_EQ(driver_.options_synced(), (Values{1, 1, 2, 1}));
  driver_.sync_options();
  EXPECT_EQ(driver_.options_synced(), (Values{1, 1, 2, 1}));
  // A setting changed elsewhere reaches the screen at the next occasion.
  settings.speed = 3;
  driver_.sync_options();
  EXPECT_EQ(driver_.options_synced(), (Values{1, 1, 2, 3}));

  key(27);
  bool closed = false;
  driver_.wait_options(false, 0, [&](bool done) { closed = done; });
  pass(0.1);
  EXPECT_TRUE(closed);
  EXPECT_EQ(mode(), FrontEndScreen::MainMenu) << "Escape closed the options, not the menu";

  driver_.set_movies(&movies_);
  movies_.playing = true;
  driver_.open_options();
  pass(0.1);
  EXPECT_EQ(refused, 1);
  movies_.playing = false;

  // During play a synthetic Escape is sent and the request waits 30 frames
  // for the pause menu.
  start_new_game();
  ASSERT_EQ(live_.accepts(ostvar::session::InputSource::program), ostvar::session::InputRoute::game);
  const auto frames = live_.bridge()->status.frames;
  const std::uint32_t queued = live_.pending_input();
  driver_.open_options();
  pass(0.05);
  ASSERT_EQ(live_.pending_input(), queued + 1) << "Escape pressed for the pause menu";
  ASSERT_FALSE(live_.waiting_input().empty());
  EXPECT_EQ(live_.waiting_input().back(), LiveInputEvent::key(27, true)) << "for the next frame";
  EXPECT_EQ(driver_.options_after_pause(), frames + 30);
  driver_.open_options();
  pass(0.05);
  EXPECT_EQ(live_.pending_input(), queued + 1);
  EXPECT_EQ(refused, 2) << "a second request before the pause menu is refused";
}

}  // namespace front_end_driver_test
