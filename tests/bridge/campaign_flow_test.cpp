// The campaign through the session: the next stage's file name, the stage's
// outcome and the refusals of a continuation on a scripted engine, then the
// front end's CD in the library: a new game into play, the pause menu and
// back to the game, and a campaign whose data folder holds no second stage
// ending after its first.
#include "bridge/campaign_flow.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bridge/front_end_screens.hpp"
#include "bridge/saved_games.hpp"
#include "common/front_end_screens.hpp"
#include "fake_engine.hpp"
#include "support/temp_dir.hpp"
#include "synthetic_menu.hpp"

namespace campaign_flow_test {

using ov_common::FrontEndScreen;

using ov_bridge::u32;
using ov_bridge::u64;
using ov_bridge::u8;

TEST(CampaignFlowTest, TheNextStagesFileNameIsTheLastPartOfItsPathUpperCased) {
  struct Case {
    const char* path;
    bool ok;
    const char* name;
  };
  const Case cases[] = {
      {"C:\\OSTVAR\\World\\monde02.eta", true, "MONDE02.ETA"},
      {"C:/OSTVAR/World/Monde09B.Eta", true, "MONDE09B.ETA"},
      {"C:/OSTVAR/World/Monde05B.Eta", false, ""},              // no versions of stage 5
      {"C:\\OSTVAR\\World\\monde26.eta", true, "MONDE26.ETA"},  // the name after the last stage
      {"C:\\OSTVAR\\World\\MONDE27.ETA", false, ""},
      {"MONDE03.ETA", true, "MONDE03.ETA"},
      {"C:\\OSTVAR\\World\\monde2.eta", false, ""},          // 10 characters
      {"C:\\OSTVAR\\World\\MONDE02.TXT", false, ""},         // not a stage file
      {"C:\\OSTVAR\\World\\ABCDE02.ETA", false, ""},         // not MONDE
      {"C:\\OSTVAR\\World\\", false, ""},                    // no name
      {"C:\\OSTVAR\\MONDE\\..\\MONDE12345.ETA", false, ""},  // 14 characters
  };
  for (const Case& c : cases) {
    std::string name;
    EXPECT_EQ(ov_bridge::stage_file_name(c.path, name), c.ok) << c.path;
    if (c.ok) {
      EXPECT_EQ(name, c.name) << c.path;
    }
  }
}

// The legacy record of how the stage stands, and the next stage's path.
std::string next_path;
u32 nome_proxima(uint64_t, uint8_t* destination, uint32_t capacity, uint32_t* length) {
  *length = static_cast<u32>(next_path.size());
  if (capacity < *length) return OV_ERRO_BUFFER_PEQUENO;
  std::copy(next_path.begin(), next_path.end(), destination);  // its length says where it ends
  return OV_OK;
}

u32 continued = 0;
u32 continuar(uint64_t, const uint8_t*, uint32_t, const uint8_t*, uint32_t, const uint8_t*, uint32_t,
              const OvFrameInput*, uint64_t*, OvFrameInput*) {
  ++continued;
  return OV_ERRO_ARGUMENTO;
}

std::unique_ptr<ov_bridge::LiveSession> stage(u8 over, u8 won, u8 number, const std::string& folder) {
  auto s = fake_engine::session();
  fake_engine::script.projection =
      fake_engine::blocks_file({{0x4E05A0, {over}}, {0x4E1D84, {won}}, {0x496FE4, {number}}});
  s->engine.missao_nome_proxima = &nome_proxima;
  s->engine.missao_continuar = &continuar;
  s->data_dir = folder;
  s->legacy_data = 1;
  s->play = 1;
  std::strcpy(s->mission.data(), "MONDE01.ETA");
  s->status.frames = 40;
  s->status.phase_index = 80;
  s->surface[0] = 0x77;
  continued = 0;
  return s;
}

TEST(CampaignFlowTest, TheOutcomeDecidesWhetherTheCampaignGoesOn) {
  ov_test::TempDir dir;
  dir.put("WORLD/MONDE02.ETA", ov_core::Bytes(10, 's'));
  next_path = "C:\\OSTVAR\\World\\monde02.eta";
  ov_bridge::CampaignEnd end{};

  // In play: not over, the stage's number, no next stage.
  auto s = stage(0, 0, 1, dir.str());
  ASSERT_EQ(ov_bridge::live_campaign_end(s.get(), &end), 0) << s->error.data();
  EXPECT_EQ(end.outcome, ov_bridge::kOutcomeNotOver);
  EXPECT_EQ(end.stage, 1u);
  EXPECT_STREQ(end.next, "");
  EXPECT_EQ(ov_bridge::live_continue(s.get(), 1), 5);
  EXPECT_STREQ(s->error.data(), "Não há vitória com uma próxima fase disponível.");

  // A victory whose next stage is there; a lost stage.
  s = stage(1, 1, 1, dir.str());
  ASSERT_EQ(ov_bridge::live_campaign_end(s.get(), &end), 0) << s->error.data();
  EXPECT_EQ(end.outcome, ov_bridge::kOutcomeVictory);
  EXPECT_EQ(end.has_next, 1u);
  EXPECT_STREQ(end.next, "MONDE02.ETA");
  s = stage(1, 0, 2, dir.str());
  ASSERT_EQ(ov_bridge::live_campaign_end(s.get(), &end), 0);
  EXPECT_EQ(end.outcome, ov_bridge::kOutcomeOtherEnd);
  EXPECT_EQ(ov_bridge::live_continue(s.get(), 1), 5);

  // The last stage won: no next file, no error, nothing to continue to.
  next_path = "C:\\OSTVAR\\World\\monde26.eta";
  s = stage(1, 1, 25, dir.str());
  ASSERT_EQ(ov_bridge::live_campaign_end(s.get(), &end), 0) << s->error.data();
  EXPECT_EQ(end.outcome, ov_bridge::kOutcomeVictory);
  EXPECT_EQ(end.has_next, 0u);
  EXPECT_STREQ(s->error.data(), "");
  EXPECT_EQ(ov_bridge::live_continue(s.get(), 1), 5);
  EXPECT_STREQ(s->error.data(), "Não há vitória com uma próxima fase disponível.");
  // Before the last stage, no next file ends the campaign there too (a
  // short campaign, as the demo's); a next file that is there but cannot be
  // read is a file failure.
  s = stage(1, 1, 24, dir.str());
  ASSERT_EQ(ov_bridge::live_campaign_end(s.get(), &end), 0) << s->error.data();
  EXPECT_EQ(end.outcome, ov_bridge::kOutcomeVictory);
  EXPECT_EQ(end.has_next, 0u);
  EXPECT_STREQ(s->error.data(), "");
  EXPECT_EQ(ov_bridge::live_continue(s.get(), 1), 5);
  std::filesystem::create_directories(dir.path() / "WORLD/MONDE26.ETA");
  s = stage(1, 1, 24, dir.str());
  EXPECT_EQ(ov_bridge::live_campaign_end(s.get(), &end), 15);
  EXPECT_STREQ(s->error.data(), "Arquivo da próxima fase ausente: MONDE26.ETA");
  EXPECT_EQ(continued, 0u);
}

TEST(CampaignFlowTest, ARefusedContinuationLeavesTheRunningStageAsItWas) {
  ov_test::TempDir dir;
  dir.put("WORLD/MONDE02.ETA", ov_core::Bytes(10, 's'));
  next_path = "C:\\OSTVAR\\World\\monde02.eta";
  struct Case {
    const char* what;
    const char* stop;  // the session's stop message, none when empty
    u32 difficulty;
    int rc;
    const char* error;
  };
  const Case cases[] = {
      {"no MONSTRE.INI", "", 1, 15, "Dados originais da próxima fase ausentes: MONDE02.ETA / MONSTRE.INI"},
      {"stopped by another failure", "CalculGame · quadro 40 · ABI 3: out of range", 1, 5,
       "A parada atual do motor precisa ser resolvida antes de continuar."},
      {"a difficulty of 3", "", 3, 1, ""},
  };
  for (const Case& c : cases) {
    auto s = stage(1, 1, 1, dir.str());
    if (c.stop[0] != '\0') {
      s->status.stopped = 1;
      std::strcpy(s->status.message, c.stop);
    }
    EXPECT_EQ(ov_bridge::live_continue(s.get(), c.difficulty), c.rc) << c.what;
    EXPECT_STREQ(s->error.data(), c.error) << c.what;
    EXPECT_EQ(continued, 0u) << c.what;
    EXPECT_EQ(s->world, 7u) << c.what;
    EXPECT_EQ(s->status.frames, 40u) << c.what;
    EXPECT_EQ(s->surface[0], 0x77) << c.what;
    EXPECT_STREQ(s->mission.data(), "MONDE01.ETA") << c.what;
  }
  // With a screen open only the front end starts a stage.
  auto s = stage(1, 1, 1, dir.str());
  s->shell = 4;
  EXPECT_EQ(ov_bridge::live_continue(s.get(), 1), 1);
}

TEST(CampaignFlowTest, TheResumeNeedsThePausedPresentationAndOtherMenuValuesAreRefused) {
  auto s = fake_engine::session();
  s->shell = 4;
  s->shell_mode = ov_common::screen_number(FrontEndScreen::PauseMenu);
  s->shell_event.kind = 5;
  EXPECT_EQ(ov_bridge::live_shell_request(s.get()), 1);
  EXPECT_STREQ(s->error.data(), "Retorno do menu de pausa sem a apresentação do jogo");
  s->shell_event.kind = 2;
  s->shell_event.value = 9;
  EXPECT_EQ(ov_bridge::live_shell_request(s.get()), 5);
  EXPECT_STREQ(s->error.data(), "Pedido original 2/9 (Novo jogo) ainda não disponível na tela preparada");
  s->shell_event.kind = 3;
  EXPECT_EQ(ov_bridge::live_shell_request(s.get()), 1);
  EXPECT_EQ(s->shell, 4u);
  // The pause menu opens only over a world that asks for it.
  auto play = fake_engine::session();
  play->validation = 0;
  fake_engine::script.screen = 18;
  EXPECT_EQ(ov_bridge::live_shell_begin(play.get()), 1);
}

// One input to the open screen; the request it raises.
u32 send(ov_bridge::LiveSession* s, OvShellInput& input, u32 flags, u32 x, u32 y, bool click) {
  input.flags = flags;
  input.x = x;
  input.y = y;
  input.left_down = input.left_up = click ? 1 : 0;
  input.frame_counter += 1;
  input.clock += 1;
  OvShellEvent event{};
  EXPECT_EQ(ov_bridge::live_shell_input(s, &input, &event), 0) << s->error.data();
  return event.kind;
}

// From the main menu, a new game: the first briefing opens.
void new_game(ov_bridge::LiveSession* s, OvShellInput& input) {
  ASSERT_EQ(ov_bridge::live_shell_state(s, &input), 0);
  ASSERT_EQ(send(s, input, OV_SHELL_ATIVAR, 400, 296, false), 1u);
  ASSERT_EQ(ov_bridge::live_shell_show(s), 0) << s->error.data();
  ASSERT_EQ(send(s, input, OV_SHELL_ATIVAR, 400, 296, false), 2u);
  ASSERT_EQ(ov_bridge::live_shell_request(s), 0) << s->error.data();
  EXPECT_EQ(ov_bridge::live_shell_mode(s), FrontEndScreen::Briefing);
}

// The front end's CD in the library: a new game opens the first briefing
// with its text, start plays stage 1 in the session, Escape opens the pause
// menu and its last item gives the game back with the picture it was paused
// on.
TEST(CampaignFlowTest, ANewGamePlaysItsFirstStageAndThePauseMenuGivesItBack) {
  ov_test::TempDir dir;
  std::string error;
  const auto s = synthetic_menu::open(dir, error, true);
  ASSERT_NE(s, nullptr) << error;
  OvShellInput input{};
  new_game(s.get(), input);
  if (HasFatalFailure()) return;
  u8 lines[2] = {};
  ASSERT_EQ(ov_bridge::live_shell_peek(s.get(), 0x511824, 2, lines), 0) << s->error.data();
  EXPECT_NE(lines[0] | lines[1], 0) << "the briefing's text came from the data directory";

  ASSERT_EQ(send(s.get(), input, OV_SHELL_ATIVAR, 400, 296, false), 3u);
  ASSERT_EQ(ov_bridge::live_shell_load(s.get()), 0) << s->error.data();
  EXPECT_EQ(ov_bridge::live_shell_mode(s.get()), 0u);
  EXPECT_STREQ(s->mission.data(), "MONDE01.ETA");
  EXPECT_EQ(s->menu_session, 0u);
  EXPECT_EQ(s->status.phase_index, 0);
  // The stage's start is kept for its autosave.
  const std::string autosave = (dir.path() / "start.ovs").string();
  EXPECT_EQ(ov_bridge::live_autosave(s.get(), autosave.c_str()), 0) << s->error.data();
  EXPECT_TRUE(std::filesystem::exists(autosave));
  EXPECT_EQ(ov_bridge::live_advance(s.get(), nullptr, nullptr), 0) << s->status.message;

  // Escape: the world asks for the pause menu, over which the advance waits.
  ASSERT_EQ(ov_bridge::live_event(s.get(), ov_bridge::kKeyEvent, 0, 0, 0, 0, 27, 1), 0);
  ASSERT_EQ(ov_bridge::live_advance(s.get(), nullptr, nullptr), 0) << s->status.message;
  u32 screen = 0;
  ASSERT_EQ(ov_bridge::live_campaign_screen(s.get(), &screen), 0);
  ASSERT_EQ(screen, FrontEndScreen::PauseMenu);
  const std::vector<u8> paused(ov_bridge::live_pixels(s.get()),
                               ov_bridge::live_pixels(s.get()) + ov_bridge::kSurfaceBytes);
  const u64 frames = s->status.frames;
  ASSERT_EQ(ov_bridge::live_shell_begin(s.get()), 0) << s->error.data();
  EXPECT_EQ(ov_bridge::live_shell_mode(s.get()), FrontEndScreen::PauseMenu);
  EXPECT_EQ(s->pause_presentation.size(), ov_bridge::kPresentationBytes);
  EXPECT_EQ(ov_bridge::live_advance(s.get(), nullptr, nullptr), 1) << "no advance under a screen";

  ASSERT_EQ(ov_bridge::live_shell_state(s.get(), &input), 0);
  ASSERT_EQ(send(s.get(), input, 0, 400, 420, false), 0u);
  ASSERT_EQ(send(s.get(), input, 0, 400, 420, true), 5u);
  ASSERT_EQ(ov_bridge::live_shell_request(s.get()), 0) << s->error.data();
  EXPECT_EQ(ov_bridge::live_shell_mode(s.get()), 0u);
  EXPECT_TRUE(s->pause_presentation.empty());
  EXPECT_EQ(std::memcmp(ov_bridge::live_pixels(s.get()), paused.data(), paused.size()), 0);
  ASSERT_EQ(ov_bridge::live_campaign_screen(s.get(), &screen), 0);
  EXPECT_EQ(screen, 18u);
  ASSERT_EQ(ov_bridge::live_advance(s.get(), nullptr, nullptr), 0) << s->status.message;
  EXPECT_EQ(s->status.frames, frames + 1);
}

// The front end's CD without its second stage: the first, won at its first
// tick, is the campaign's last. Its result screen leads to the campaign's
// end screen, which asks for the end movie, and after the movie the main
// menu opens again. With a folder at the second stage's name the data is
// broken: the stage's outcome is a file failure.
TEST(CampaignFlowTest, ACampaignEndsWhereTheDataFolderHoldsNoNextStage) {
  for (const bool broken : {false, true}) {
    SCOPED_TRACE(broken ? "a folder at the next stage's name" : "no next stage");
    ov_test::TempDir dir;
    std::string error;
    const auto cd = dir.path() / "cd";
    ASSERT_TRUE(synthetic_menu::write(cd, error, true)) << error;
    std::filesystem::remove(cd / "WORLD/MONDE02.ETA");
    if (broken) std::filesystem::create_directories(cd / "WORLD/MONDE02.ETA");
    const auto s = synthetic_menu::open_written(cd, error);
    ASSERT_NE(s, nullptr) << error;
    OvShellInput input{};
    new_game(s.get(), input);
    if (HasFatalFailure()) return;
    ASSERT_EQ(send(s.get(), input, OV_SHELL_ATIVAR, 400, 296, false), 3u);
    ASSERT_EQ(ov_bridge::live_shell_load(s.get()), 0) << s->error.data();

    // Won at its first tick, the stage asks for its result screen once the
    // mission end has waited its ticks.
    u32 screen = 0;
    for (int frame = 0; frame < 300 && screen != FrontEndScreen::StageResult; ++frame) {
      ASSERT_EQ(ov_bridge::live_advance(s.get(), nullptr, nullptr), 0) << s->status.message;
      ASSERT_EQ(ov_bridge::live_campaign_screen(s.get(), &screen), 0);
    }
    ASSERT_EQ(screen, FrontEndScreen::StageResult);
    ov_bridge::CampaignEnd end{};
    if (broken) {
      EXPECT_EQ(ov_bridge::live_campaign_end(s.get(), &end), 15);
      EXPECT_STREQ(s->error.data(), "Arquivo da próxima fase ausente: MONDE02.ETA");
      continue;
    }
    ASSERT_EQ(ov_bridge::live_campaign_end(s.get(), &end), 0) << s->error.data();
    EXPECT_EQ(end.outcome, ov_bridge::kOutcomeVictory);
    EXPECT_EQ(end.stage, 1u);
    EXPECT_EQ(end.has_next, 0u);
    EXPECT_STREQ(end.next, "MONDE02.ETA");

    ASSERT_EQ(ov_bridge::live_shell_begin(s.get()), 0) << s->error.data();
    EXPECT_EQ(ov_bridge::live_shell_mode(s.get()), FrontEndScreen::StageResult);
    ASSERT_EQ(ov_bridge::live_shell_state(s.get(), &input), 0);
    ASSERT_EQ(send(s.get(), input, OV_SHELL_ATIVAR, 400, 296, false), 4u);
    ASSERT_EQ(ov_bridge::live_shell_prepare(s.get()), 0) << s->error.data();
    EXPECT_EQ(ov_bridge::live_shell_mode(s.get()), FrontEndScreen::FinalBriefing);
    ASSERT_EQ(ov_bridge::live_shell_state(s.get(), &input), 0);
    ASSERT_EQ(send(s.get(), input, 0, 400, 296, false), 14u);
    ASSERT_EQ(ov_bridge::live_shell_movie_finish(s.get(), 1), 0) << s->error.data();
    EXPECT_EQ(ov_bridge::live_shell_mode(s.get()), FrontEndScreen::MainMenu);
  }
}

}  // namespace campaign_flow_test
