// Saves and loads of the live window on sessions of the synthetic CD: the
// save begun on the live queue and written on the save queue, the refusals
// and retries, the pending commits, a failed commit, and a saved game loaded
// into a fresh session that goes on as the unsaved run did.
#include "Ostvar/saves/game_saves.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <fstream>
#include <future>
#include <thread>

#include "Ostvar/input/view_input.hpp"
#include "Ostvar/saves/save_library.hpp"
#include "Ostvar/saves/slot_names.hpp"
#include "Ostvar/session/session_creation.hpp"
#include "bridge/campaign_flow.hpp"
#include "bridge/front_end_screens.hpp"
#include "common/front_end_screens.hpp"
#include "common/sha256.hpp"
#include "common/status_codes.hpp"
#include "tests/app/saves/saves_fixture.hpp"

namespace game_saves_test {

using ov_common::FrontEndScreen;
namespace {

using ostvar::saves::SaveFailure;
using ov_common::StatusCode;
using saves_fixture::Window;
namespace fs = std::filesystem;
using Result = std::optional<std::optional<SaveFailure>>;  // none until the completion ran
const Result kSucceeded{std::in_place};

class GameSavesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(saves_fixture::Cd::shared().error, ""); }
};

ostvar::saves::SaveCompletion keep(Result& into, int* calls = nullptr) {
  return [&into, calls](const std::optional<SaveFailure>& r) {
    into = r;
    if (calls != nullptr) ++*calls;
  };
}

std::vector<std::uint8_t> read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::array<std::uint8_t, 32> digest_of(const std::vector<std::uint8_t>& bytes) {
  const auto d = ov_common::sha256::digest(bytes);
  std::array<std::uint8_t, 32> out{};
  std::copy(d.begin(), d.end(), out.begin());
  return out;
}

// The saved game and its companion, by the game's digest.
bool pair_on_disk(const std::string& path) {
  if (!fs::exists(path)) return false;
  return fs::exists(ov_bridge::companion_path(path, digest_of(read_bytes(path))));
}

TEST_F(GameSavesTest, ASaveOfTheRunningGameIsWrittenOnTheSaveQueueAndAnnounced) {
  Window w;
  w.start_stage(3);
  w.live.set_running(true);
  Result result;
  int calls = 0;
  w.saves->save_slot(ostvar::saves::position_stem(3), keep(result, &calls));
  EXPECT_EQ(w.released, 1) << "held input is released first, on the main thread";
  w.queue.run();
  const std::string path = w.path("posicao-3");
  EXPECT_EQ(path, (w.dir.path() / "Partidas" / "posicao-3.ovs").string());
  EXPECT_EQ(w.saves->pending_saves().at(path), 1);
  EXPECT_FALSE(fs::exists(path)) << "nothing is written on the live queue";
  EXPECT_EQ(w.save_queue.run(), 1);
  EXPECT_TRUE(pair_on_disk(path));
  EXPECT_FALSE(result.has_value()) << "reported back through the live queue";
  w.settle();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, std::nullopt);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(w.saves->pending_saves().empty());
  EXPECT_EQ(w.saves->save_notice(), "Partida salva");
  EXPECT_EQ(w.changed, 1);
  EXPECT_EQ(w.delivered, 1);
  ASSERT_EQ(w.saves->save_trace().size(), 1u);
  EXPECT_EQ(w.saves->save_trace()[0].captured, w.clock.now);
}

TEST_F(GameSavesTest, ALoadedGameGoesOnToTheFramesOfTheUnsavedRun) {
  Window a;
  a.start_stage(3);
  a.live.set_running(true);
  Result saved;
  a.saves->save_slot("posicao-3", keep(saved));
  a.settle();
  ASSERT_EQ(saved, kSucceeded);
  a.advance(2);
  const ov_bridge::LiveStatus expected = a.status();
  const std::vector<std::uint8_t> pixels(ov_bridge::live_pixels(a.live.bridge()),
                                         ov_bridge::live_pixels(a.live.bridge()) + ov_bridge::kSurfaceBytes);

  // A fresh window over a fresh session of another stage's state, sharing
  // the save folder.
  ostvar::saves::GameSaves::Setup counted = Window::with_trace();
  counted.schedule_frames = 100;
  Window b(nullptr, counted);
  b.live.set_save_folder(a.live.save_folder());
  b.start_stage(0);
  b.live.set_running(true);
  b.saves->autosaves().after_advance(ostvar::session::Answer<>{}, b.live.status());
  ASSERT_EQ(b.saves->autosaves().schedule().elapsed(), 1u);
  b.live.set_stop_reason("antes");
  b.live.selection() = {"MONDE01.ETA", 0};
  const std::uint64_t shell_run = b.front_end_run.current();
  b.saves->set_movies(&b.movies);
  b.movies.playing = true;
  Result loaded;
  b.saves->load_slot("posicao-3", keep(loaded));
  b.settle();
  ASSERT_TRUE(loaded.has_value());
  ASSERT_EQ(*loaded, std::nullopt) << (*loaded)->description;
  EXPECT_EQ(b.saves->save_notice(), "Partida carregada");
  EXPECT_EQ(b.front_end_run.current(), shell_run + 1) << "the front end's work of the old game ends";
  EXPECT_FALSE(b.movies.playing) << "and a movie over it";
  EXPECT_EQ(b.movies.cancelled, 1);
  EXPECT_FALSE(b.live.running()) << "the frame loop starts again through live-play";
  EXPECT_EQ(b.played, 1);
  EXPECT_EQ(b.live.stop_reason(), std::nullopt);
  EXPECT_EQ(b.live.selection(), (ostvar::session::CampaignSelection{saves_fixture::kStage, 1}));
  EXPECT_EQ(b.saves->autosaves().schedule().elapsed(), 0u) << "the periodic autosave's count starts over";
  EXPECT_EQ(b.loop.restarts, 1);
  EXPECT_EQ(b.loop.measurements, 1);
  ASSERT_EQ(b.shown.size(), 1u);
  EXPECT_EQ(b.shown[0].first, 4u) << "the stop panel is cleared at the frame after the saved one";
  b.advance(2);
  const ov_bridge::LiveStatus got = b.status();
  EXPECT_EQ(got.frames, expected.frames);
  EXPECT_EQ(std::memcmp(got.state_sha, expected.state_sha, 32), 0);
  EXPECT_EQ(std::memcmp(got.surface_sha, expected.surface_sha, 32), 0);
  EXPECT_EQ(std::memcmp(ov_bridge::live_pixels(b.live.bridge()), pixels.data(), pixels.size()), 0);
}

TEST_F(GameSavesTest, ALoadThatFailsKeepsTheRunningGameAndGivesTheBridgesText) {
  Window w;
  w.start_stage(2);
  w.live.set_running(true);
  const std::uint64_t world = w.live.bridge()->world;
  Result loaded;
  w.saves->load_slot("rapido", keep(loaded));
  w.settle();
  ASSERT_TRUE(loaded.has_value() && loaded->has_value());
  EXPECT_EQ((*loaded)->domain, "Partida");
  EXPECT_EQ((*loaded)->code, StatusCode::Io);
  // The saved game is missing, and the bridge's text says so, naming it.
  EXPECT_NE((*loaded)->description.find("Partidas/rapido.ovs: o arquivo ou a pasta não existe"), std::string::npos)
      << (*loaded)->description;
  EXPECT_EQ(w.live.bridge()->world, world);
  EXPECT_TRUE(w.live.running());
  EXPECT_EQ(w.played, 0);
  EXPECT_EQ(w.saves->save_notice(), "");
}

// A game read and swapped in that cannot be shown stops the window, and the
// load reports the failure rather than success.
TEST_F(GameSavesTest, ALoadedGameThatCannotBeShownStopsTheWindowAndFailsTheLoad) {
  Window w;
  w.start_stage(3);
  w.live.set_running(true);
  Result saved;
  w.saves->quick_save(keep(saved));
  w.settle();
  ASSERT_EQ(saved, kSucceeded);
  int presented = 0;
  w.main.present_directly = [&](const ostvar::session::Picture& picture) {
    ++presented;
    EXPECT_EQ(picture.pixels.data(), ov_bridge::live_pixels(w.live.bridge()));
    EXPECT_EQ(picture.palette.data(), ov_bridge::live_palette(w.live.bridge()));
    return std::optional<std::string>("contexto perdido");
  };
  const int delivered = w.delivered;
  const int released = w.released;
  Result loaded;
  w.saves->load_slot("rapido", keep(loaded));
  w.settle();
  EXPECT_EQ(presented, 1);
  EXPECT_EQ(w.released, released + 2) << "released when asked and again before the picture is shown";
  ASSERT_TRUE(loaded.has_value() && loaded->has_value());
  EXPECT_EQ((*loaded)->domain, "Partida");
  EXPECT_EQ((*loaded)->description, "OpenGL: contexto perdido");
  EXPECT_EQ(w.live.stop_reason(), "OpenGL: contexto perdido");
  EXPECT_EQ(w.played, 0) << "the stop is shown instead of playing";
  EXPECT_EQ(w.delivered, delivered + 1);
  EXPECT_EQ(w.shown.size(), 1u) << "the window still shows the loaded game's frame";
}

// A game saved while the world asks for the pause menu plays on when loaded:
// the menu's "Voltar ao jogo" is taken, the CD music requests pumped once.
TEST_F(GameSavesTest, AGameSavedAtThePauseMenuPlaysOnWhenLoaded) {
  Window w;
  w.start_stage(2, saves_fixture::Cd::front_end());
  w.live.set_running(true);
  ASSERT_EQ(ov_bridge::live_event(w.live.bridge(), ov_bridge::kKeyEvent, 0, 0, 0, 0, 27, 1), 0);
  w.advance(1);
  std::uint32_t screen = 0;
  ASSERT_EQ(ov_bridge::live_campaign_screen(w.live.bridge(), &screen), 0);
  ASSERT_EQ(screen, FrontEndScreen::PauseMenu);
  Result saved;
  w.saves->save_slot("posicao-2", keep(saved));
  w.settle();
  ASSERT_EQ(saved, kSucceeded);
  const int pumped_before = w.loop.pumps;
  Result loaded;
  w.saves->load_slot("posicao-2", keep(loaded));
  w.settle();
  ASSERT_EQ(loaded, kSucceeded);
  EXPECT_EQ(w.saves->loaded_from_pause(), 1);
  EXPECT_EQ(w.loop.pumps, pumped_before + 1);
  EXPECT_EQ(w.played, 1);
  EXPECT_EQ(ov_bridge::live_shell_mode(w.live.bridge()), 0u);
  ASSERT_EQ(ov_bridge::live_campaign_screen(w.live.bridge(), &screen), 0);
  EXPECT_NE(screen, FrontEndScreen::PauseMenu);
  const auto frames = w.status().frames;
  w.advance(1);
  EXPECT_EQ(w.status().frames, frames + 1);
}

TEST_F(GameSavesTest, SavesAndLoadsAreRefusedInValidationModeAndWhileRecording) {
  for (const bool validation : {true, false}) {
    Window w;
    w.start_stage(2);
    w.live.set_validation(validation);
    w.loop.recording_input = !validation;
    Result saved;
    Result loaded;
    w.saves->save_slot("rapido", keep(saved));
    w.saves->load_slot("rapido", keep(loaded));
    w.settle();
    EXPECT_EQ(saved, Result(SaveFailure{"Partida", StatusCode::Busy, 0,
                                        "Salve no modo Jogar, fora de uma gravação de entrada."}));
    EXPECT_EQ(loaded, Result(SaveFailure{"Partida", StatusCode::Busy, 0,
                                         "Carregue no modo Jogar, fora de uma gravação de entrada."}));
    EXPECT_FALSE(fs::exists(w.live.save_folder())) << "no folder is made";
  }
}

TEST_F(GameSavesTest, ASaveRefusedWhilePausedIsReportedAtOnceAndWhileRunningAfterThirtyRetries) {
  constexpr const char* kBetweenFrames =
      "Salve durante o jogo, entre quadros completos e antes de uma parada do motor.";
  for (const bool running : {false, true}) {
    Window w;
    std::string error;
    saves_fixture::Session menu = saves_fixture::open_menu(error);
    ASSERT_NE(menu, nullptr) << error;
    w.live.adopt(menu.release());
    w.live.set_running(running);
    Result saved;
    w.saves->save_slot("rapido", keep(saved));
    w.settle();
    int retries = 0;
    while (!saved.has_value() && w.queue.delayed() == 1) {
      EXPECT_NEAR(w.queue.next_due() - w.clock.now, 0.08, 1e-9);
      w.clock.now = w.queue.next_due();
      w.settle();
      ++retries;
    }
    EXPECT_EQ(retries, running ? 30 : 0);
    EXPECT_EQ(saved, Result(SaveFailure{"Partida", StatusCode::Busy, 0, kBetweenFrames}));
    EXPECT_EQ(w.saves->save_notice(), "");
    EXPECT_EQ(w.changed, 0);
  }
}

TEST_F(GameSavesTest, ASaveAskedForOnceTheStageHasEndedSaysSoInPlainWords) {
  const saves_fixture::Cd& cd = saves_fixture::Cd::front_end();
  ASSERT_EQ(cd.error, "");
  Window w;
  std::string error;
  saves_fixture::Session stage = synthetic_menu::open_stage(cd.path, "MONDE01.ETA", error);
  ASSERT_NE(stage, nullptr) << error;
  w.live.adopt(stage.release());
  w.live.set_running(true);
  // The stage plays until it is won and its result screen opens over it, as
  // the frame loop opens it.
  for (int frame = 0; frame < 600 && w.live.campaign_screen() != FrontEndScreen::StageResult; ++frame) w.advance(1);
  ASSERT_EQ(w.live.campaign_screen(), FrontEndScreen::StageResult);
  w.live.stop_running();
  const auto end = w.live.read_campaign_end();
  ASSERT_TRUE(end.has_value()) << end.error().what();
  w.live.set_campaign_end(*end);
  ASSERT_TRUE(w.live.begin_front_end());
  Result saved;
  w.saves->save_slot("posicao-1", keep(saved));
  w.settle();
  EXPECT_EQ(saved, Result(SaveFailure{"Partida", StatusCode::Busy, 0,
                                      "A fase já terminou, e não há partida em andamento para salvar. Salve "
                                      "durante a próxima fase."}));
  EXPECT_FALSE(fs::exists(w.path("posicao-1")));
}

TEST_F(GameSavesTest, ASaveWaitingForInputIsRetriedUntilTheNextFrameConsumedIt) {
  Window w;
  w.start_stage(3);
  w.live.set_running(true);
  // The button pressed and released in the view, due at the next frame.
  ASSERT_EQ(ov_bridge::live_event(w.live.bridge(), ov_bridge::kMouseEvent, 0x201, 100, 100, 1, 0, 0), 0);
  ASSERT_EQ(ov_bridge::live_event(w.live.bridge(), ov_bridge::kMouseEvent, 0x202, 100, 100, 0, 0, 0), 0);
  ASSERT_GT(ov_bridge::live_pending_input(w.live.bridge()), 0u);
  Result saved;
  w.saves->save_slot("rapido", keep(saved));
  w.settle();
  EXPECT_FALSE(saved.has_value());
  ASSERT_EQ(w.queue.delayed(), 1u);
  // Refused again while the input waits (play takes orders from frame 128).
  w.advance(1);
  w.clock.now = w.queue.next_due();
  w.settle();
  EXPECT_FALSE(saved.has_value());
  ASSERT_EQ(w.queue.delayed(), 1u);
  for (int i = 0; i < 200 && ov_bridge::live_pending_input(w.live.bridge()) != 0; ++i) w.advance(1);
  ASSERT_EQ(ov_bridge::live_pending_input(w.live.bridge()), 0u);
  w.clock.now = w.queue.next_due();
  w.settle();
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(*saved, std::nullopt) << (*saved)->description;
  EXPECT_TRUE(pair_on_disk(w.path("rapido")));
}

// Input given for the next frame waits in the session until that frame:
// when the game is paused first (Ctrl+P's own Control key given just before
// the pause, its release after it, the pointer crossing the picture, a
// click, a key tapped) nothing of it is in flight in the engine, and the
// paused game is saved as it stands, at once, and loads back at the paused
// frame without it. While the game runs, a save waits for the input given
// before it.
TEST_F(GameSavesTest, APausedGameIsSavedAsItStandsWhileItsInputWaitsForTheNextFrame) {
  using Event = ostvar::input::LiveInputEvent;
  using ov_common::WindowMessage;
  Window w;
  w.start_stage(3);
  const std::uint64_t paused = w.status().frames;
  w.live.set_running(true);
  ASSERT_TRUE(w.live.send(Event::key(17, true)));
  w.live.set_running(false);
  const Event given[] = {Event::key(17, false),
                         Event::mouse(WindowMessage::MouseMove, {300, 200}, 0),
                         Event::mouse(WindowMessage::MouseMove, {310, 210}, 0),
                         Event::mouse(WindowMessage::LeftDown, {310, 210}, 0),
                         Event::mouse(WindowMessage::LeftUp, {310, 210}, 0),
                         Event::key(32, true),
                         Event::key(32, false)};
  for (const Event& e : given) ASSERT_TRUE(w.live.send(e));
  EXPECT_EQ(ov_bridge::live_pending_input(w.live.bridge()), 0u) << "nothing in flight in the engine";
  EXPECT_EQ(w.live.pending_input(), 7u) << "moves in a row while paused wait as the last one";
  Result saved;
  w.saves->save_slot("rapido", keep(saved));
  w.settle();
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(*saved, std::nullopt) << (*saved)->description;
  EXPECT_EQ(w.queue.delayed(), 0u) << "saved at once";
  EXPECT_EQ(w.status().frames, paused);
  EXPECT_EQ(w.live.pending_input(), 7u) << "the input still waits for the next frame";

  // The next frame hands the waiting input to the engine, in its queue for
  // the frames it is due in.
  w.advance(1);
  EXPECT_EQ(w.status().frames, paused + 1);
  EXPECT_TRUE(w.live.waiting_input().empty());
  EXPECT_EQ(w.live.pending_input(), ov_bridge::live_pending_input(w.live.bridge()));

  // The saved game is the paused frame; input waiting for the old game goes with it.
  ASSERT_TRUE(w.live.send(Event::key(32, true)));
  Result loaded;
  w.saves->load_slot("rapido", keep(loaded));
  w.settle();
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(*loaded, std::nullopt) << (*loaded)->description;
  EXPECT_EQ(w.status().frames, paused);
  EXPECT_EQ(w.live.pending_input(), 0u);

  // Running, a save waits until a frame has taken the input given before it.
  w.live.set_running(true);
  ASSERT_TRUE(w.live.send(Event::key(32, true)));
  Result later;
  w.saves->save_slot("rapido", keep(later));
  w.settle();
  EXPECT_FALSE(later.has_value());
  ASSERT_EQ(w.queue.delayed(), 1u);
  w.advance(1);
  w.clock.now = w.queue.next_due();
  w.settle();
  ASSERT_TRUE(later.has_value());
  EXPECT_EQ(*later, std::nullopt) << (*later)->description;
  EXPECT_EQ(w.status().frames, paused + 1);
}

TEST_F(GameSavesTest, TwoSavesOfOnePathAreCountedAndTheLaterOneStays) {
  Window w;
  w.start_stage(3);
  w.live.set_running(true);
  const std::string path = w.path("rapido");
  Result first;
  Result second;
  w.saves->quick_save(keep(first));
  w.queue.run();
  w.advance(1);
  w.saves->quick_save(keep(second));
  w.queue.run();
  EXPECT_EQ(w.saves->pending_saves().at(path), 2);
  EXPECT_EQ(w.save_queue.run(1), 1);
  w.queue.run();
  EXPECT_EQ(w.saves->pending_saves().at(path), 1);
  EXPECT_EQ(w.save_queue.run(1), 1);
  w.queue.run();
  EXPECT_EQ(w.saves->pending_saves().count(path), 0u);
  w.main.run();
  EXPECT_EQ(first, kSucceeded);
  EXPECT_EQ(second, kSucceeded);
  EXPECT_EQ(w.changed, 2);
  // The later save is on disk, with its companion alone.
  Window check;
  check.live.set_save_folder(w.live.save_folder());
  check.start_stage(0);
  ASSERT_EQ(ov_bridge::live_load(check.live.bridge(), path.c_str()), 0) << check.live.bridge()->error.data();
  EXPECT_EQ(check.status().frames, 4u);
  int companions = 0;
  for (const auto& name : saves_fixture::files_in(w.live.save_folder()))
    companions += name.find(".view") != std::string::npos ? 1 : 0;
  EXPECT_EQ(companions, 1);
}

// A commit's failure reaches whoever asked with the commit's own status, not
// one folded into another: a job the bridge refuses (none to write) is
// refused, a file that cannot be written is Io, a folder another program
// holds is FolderHeld.
TEST_F(GameSavesTest, ACommitsFailureKeepsItsOwnStatus) {
  ostvar::saves::GameSaves::Setup setup = Window::with_trace();
  setup.pause = [](double) {};
  Window w(nullptr, setup);
  w.start_stage(2);
  w.live.set_running(true);
  ASSERT_FALSE(w.saves->make_save_folder());
  const std::string path = w.path("rapido");
  std::vector<std::optional<SaveFailure>> done;
  const auto keep_done = [&done](const std::optional<SaveFailure>& error) { done.push_back(error); };
  // No job.
  w.saves->commit_save(ostvar::session::SaveJob(), path, 0, keep_done);
  // A folder at the saved game's name when the job is written.
  auto job = w.live.begin_save(path);
  ASSERT_TRUE(job) << job.error().text;
  fs::create_directories(path);
  w.saves->commit_save(std::move(*job), path, 0, keep_done);
  w.settle();
  fs::remove(path);
  // The folder held.
  {
    saves_fixture::HeldFolder other(w.live.save_folder());
    ASSERT_TRUE(other.held());
    job = w.live.begin_save(path);
    ASSERT_TRUE(job) << job.error().text;
    w.saves->commit_save(std::move(*job), path, 0, keep_done);
    w.settle();
  }
  ASSERT_EQ(done.size(), 3u);
  const StatusCode expected[] = {StatusCode::InvalidArgument, StatusCode::Io, StatusCode::FolderHeld};
  for (std::size_t i = 0; i < done.size(); ++i) {
    ASSERT_TRUE(done[i].has_value()) << i;
    EXPECT_EQ(done[i]->domain, "Partida") << i;
    EXPECT_EQ(done[i]->code, expected[i]) << i << ": " << done[i]->description;
    EXPECT_EQ(done[i]->system_error, 0) << i;
  }
}

TEST_F(GameSavesTest, AFailedCommitIsReportedWithItsTextAndKeepsTheOldPair) {
  Window w;
  w.start_stage(3);
  w.live.set_running(true);
  const std::string path = w.path("posicao-1");
  Result first;
  w.saves->save_slot("posicao-1", keep(first));
  w.settle();
  ASSERT_EQ(first, kSucceeded);
  const auto old_game = read_bytes(path);
  const std::string old_companion = ov_bridge::companion_path(path, digest_of(old_game));
  w.advance(1);
  // The game of this frame, saved elsewhere, names the companion the next
  // save will write: a folder in its place makes that write fail.
  const std::string probe = (w.dir.path() / "probe.ovs").string();
  ASSERT_EQ(ov_bridge::live_save(w.live.bridge(), probe.c_str()), 0) << w.live.bridge()->error.data();
  fs::create_directories(ov_bridge::companion_path(path, digest_of(read_bytes(probe))));
  w.saves->set_save_notice("antes");
  Result second;
  w.saves->save_slot("posicao-1", keep(second));
  w.settle();
  ASSERT_TRUE(second.has_value() && second->has_value());
  EXPECT_EQ((*second)->domain, "Partida");
  EXPECT_EQ((*second)->code, StatusCode::Io);
  EXPECT_NE((*second)->description.find(".view"), std::string::npos) << (*second)->description;
  EXPECT_EQ(w.saves->save_notice(), "antes");
  EXPECT_EQ(w.changed, 1);
  EXPECT_TRUE(w.saves->pending_saves().empty());
  EXPECT_EQ(read_bytes(path), old_game);
  EXPECT_TRUE(fs::exists(old_companion));
  Window check;
  check.live.set_save_folder(w.live.save_folder());
  check.start_stage(0);
  Result loaded;
  check.saves->load_slot("posicao-1", keep(loaded));
  check.settle();
  ASSERT_EQ(loaded, kSucceeded);
  EXPECT_EQ(check.status().frames, 3u);
}

TEST_F(GameSavesTest, ASaveWhoseFolderAnotherProgramHoldsIsToldBusyAndKeepsThePreviousGame) {
  saves_fixture::ThreadQueue save_queue;
  ostvar::saves::GameSaves::Setup setup = Window::with_trace();
  // The pauses between tries are counted, not slept.
  auto pauses = std::make_shared<std::atomic<int>>(0);
  setup.pause = [pauses](double seconds) {
    EXPECT_EQ(seconds, ostvar::saves::kFolderRetrySeconds);
    ++*pauses;
  };
  Window w(&save_queue, setup);
  w.start_stage(3);
  w.live.set_running(true);
  const std::string path = w.path("posicao-1");
  Result first;
  w.saves->save_slot("posicao-1", keep(first));
  w.queue.run();
  w.saves->flush_saves();
  w.settle();
  ASSERT_EQ(first, kSucceeded);
  const auto old_game = read_bytes(path);

  saves_fixture::HeldFolder other(w.live.save_folder());
  ASSERT_TRUE(other.held());
  w.advance(1);
  Result second;
  w.saves->save_slot("posicao-1", keep(second));
  w.queue.run(1);
  ASSERT_EQ(w.saves->pending_saves().count(path), 1u) << "begun between two frames";
  w.advance(3);
  // The commit gives up after its tries; one that waited for the folder
  // would pass the bound only once the folder is let go.
  auto ran = std::make_shared<std::promise<void>>();
  std::future<void> drained = ran->get_future();
  save_queue.post([ran] { ran->set_value(); });
  const bool gave_up = drained.wait_for(saves_fixture::kHang) == std::future_status::ready;
  if (!gave_up) other.release();
  drained.wait();
  ASSERT_TRUE(gave_up) << "the commit waited for the save folder";
  w.settle();
  ASSERT_TRUE(second.has_value() && second->has_value());
  EXPECT_EQ((*second)->code, StatusCode::FolderHeld);
  EXPECT_NE((*second)->description.find("está ocupada por outro programa"), std::string::npos)
      << (*second)->description;
  EXPECT_NE((*second)->description.find("A partida salva anterior foi mantida."), std::string::npos);
  EXPECT_EQ(pauses->load(), ostvar::saves::kFolderTries - 1);
  EXPECT_EQ(read_bytes(path), old_game);
  EXPECT_TRUE(pair_on_disk(path));
  EXPECT_TRUE(w.saves->pending_saves().empty());
  EXPECT_EQ(w.status().frames, 7u) << "the frames went on";

  // Let go, the folder takes the next save.
  other.release();
  Result third;
  w.saves->save_slot("posicao-1", keep(third));
  w.queue.run();
  w.saves->flush_saves();
  w.settle();
  EXPECT_EQ(third, kSucceeded);
  EXPECT_NE(read_bytes(path), old_game);
  EXPECT_TRUE(pair_on_disk(path));
}

TEST_F(GameSavesTest, ALoadWaitsForTheCommitOfItsPathStillOnTheSaveQueue) {
  saves_fixture::ThreadQueue save_queue;
  Window w(&save_queue);
  w.start_stage(3);
  w.live.set_running(true);
  // The save queue is held until the load has queued its wait behind the
  // commit: a load that did not wait would find no saved game.
  std::promise<void> gate;
  auto opened = gate.get_future().share();
  save_queue.post([opened] { opened.wait(); });
  std::thread opener([&] {
    save_queue.wait_posted(3);  // the gate, the commit, the load's wait
    gate.set_value();
  });
  Result saved;
  Result loaded;
  w.saves->quick_save(keep(saved));
  w.queue.run(1);
  ASSERT_EQ(w.saves->pending_saves().count(w.path("rapido")), 1u);
  w.saves->load_slot("rapido", keep(loaded));
  w.queue.run(1);
  opener.join();
  w.saves->flush_saves();
  w.settle();
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(*loaded, std::nullopt) << (*loaded)->description;
  EXPECT_EQ(saved, kSucceeded);
  EXPECT_EQ(w.status().frames, 3u);
}

TEST_F(GameSavesTest, QueuedWorkEndsSilentlyOnceTheSavesAreGone) {
  Window w;
  w.start_stage(3);
  Result saved;
  w.saves->save_slot("rapido", keep(saved));
  w.queue.run();
  w.saves.reset();
  w.settle();
  EXPECT_FALSE(saved.has_value());
  EXPECT_TRUE(fs::exists(w.dir.path() / "Partidas" / "rapido.ovs")) << "a commit already queued still writes";
}

TEST_F(GameSavesTest, AnInvalidStemIsRefusedWithoutTouchingTheSession) {
  Window w;
  w.start_stage(1);
  Result saved;
  Result loaded;
  w.saves->save_slot("../fora", keep(saved));
  w.saves->load_slot("..", keep(loaded));
  w.settle();
  ASSERT_TRUE(saved.has_value() && saved->has_value());
  EXPECT_EQ((*saved)->description, "Nome de partida inválido: \"../fora\".");
  ASSERT_TRUE(loaded.has_value() && loaded->has_value());
  EXPECT_FALSE(fs::exists(w.live.save_folder()));
}

TEST_F(GameSavesTest, TheSessionsErrorTextIsRepairedAsUtf8) {
  EXPECT_EQ(ostvar::session::repaired_utf8("Partida salva"), "Partida salva");
  EXPECT_EQ(ostvar::session::repaired_utf8("a\xC3\xA7\xC3"), "a\xC3\xA7\xEF\xBF\xBD");
  EXPECT_EQ(ostvar::session::repaired_utf8("\xED\xA0\x80x"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx");
  Window w;
  w.start_stage(1);
  w.live.set_validation(false);
  std::strcpy(w.live.bridge()->error.data(), "Solte o bot\xE3o");
  // A slot table the session refuses: its failure carries the session's text.
  const auto refused = w.live.publish_slots(nullptr, 0);
  ASSERT_FALSE(refused);
  EXPECT_EQ(ostvar::saves::GameSaves::save_error(refused.error()),
            (SaveFailure{"Partida", StatusCode::InvalidArgument, 0, "Solte o bot\xEF\xBF\xBDo"}));
}

}  // namespace
}  // namespace game_saves_test
