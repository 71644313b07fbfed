// The start of a stage in the session, over the engine library and the
// synthetic CDs: the press on the briefing's start item is not held in play
// nor in the stage-start save, the click on the pause menu's way back to the
// game is not taken again in play, a stage started again from its briefing
// reads the file its game's state names (or the file it was started by when
// the data folder lacks that one), a new game from a stage's variant starts
// the first stage, and a key given before the first advance does not stop it.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "bridge/campaign_flow.hpp"
#include "bridge/front_end_screens.hpp"
#include "bridge/live_session.hpp"
#include "bridge/saved_games.hpp"
#include "common/front_end_screens.hpp"
#include "common/input_codes.hpp"
#include "state/memory_map.hpp"
#include "support/temp_dir.hpp"
#include "synthetic_menu.hpp"

namespace stage_start_test {

using ov_bridge::i32;
using ov_bridge::u32;
using ov_bridge::u8;
using ov_common::FrontEndScreen;
using ov_common::WindowMessage;
namespace mm = ov_core::memory_map;

// The zone of the briefing's start item ("INICIAR").
constexpr u32 kStartZone = 5;

// The mouse as the world holds it: the left button down, a box dragged and
// the box's first corner.
struct Mouse {
  u8 left_down = 0xFF;
  u8 box = 0xFF;
  u32 box_x = 0;
  u32 box_y = 0;
};
Mouse mouse_of(ov_bridge::LiveSession* s) {
  const std::array<u32, 4> addresses = {mm::kLeftDown, mm::kBoxSelection, mm::kBoxX0, mm::kBoxY0};
  const std::array<u32, 4> lengths = {1, 1, 2, 2};
  std::array<u8, 6> bytes{};
  EXPECT_EQ(ov_bridge::live_peek(s, addresses.data(), lengths.data(), 4, bytes.data()), 0) << s->error.data();
  return Mouse{bytes[0], bytes[1], bytes[2] + 256u * bytes[3], bytes[4] + 256u * bytes[5]};
}

// One input to the open screen as the game window hands it: the position,
// the left button's two words, the frame counters moved on.
u32 send(ov_bridge::LiveSession* s, u32 flags, u32 x, u32 y, u32 down, u32 up) {
  OvShellInput input{};
  EXPECT_EQ(ov_bridge::live_shell_state(s, &input), 0);
  input.flags = flags;
  input.x = x;
  input.y = y;
  input.left_down = down;
  input.left_up = up;
  input.frame_counter = ov_bridge::live_shell_click_clock(ov_bridge::live_shell_mode(s), input.frame_counter + 1, down);
  input.clock += 1;
  OvShellEvent event{};
  EXPECT_EQ(ov_bridge::live_shell_input(s, &input, &event), 0) << s->error.data();
  return event.kind;
}

// A mouse event of the game window in play.
void mouse(ov_bridge::LiveSession* s, WindowMessage message, u32 x, u32 y) {
  ASSERT_EQ(ov_bridge::live_event(s, ov_bridge::kMouseEvent, ov_common::code(message), x, y, 0, 0, 0), 0)
      << s->status.message;
}

void advance(ov_bridge::LiveSession* s, int frames) {
  for (int f = 0; f < frames; ++f) ASSERT_EQ(ov_bridge::live_advance(s, nullptr, nullptr), 0) << s->status.message;
}

// On the front end's CD: a new game's briefing, its start item pressed with
// the button then held, as a player's click reaches the briefing (its
// release comes later, to play). The start item's centre in `x`, `y`.
void start_with_a_press(ov_bridge::LiveSession* s, u32& x, u32& y) {
  ASSERT_EQ(send(s, OV_SHELL_ATIVAR, 400, 296, 0, 0), 1u);
  ASSERT_EQ(ov_bridge::live_shell_show(s), 0) << s->error.data();
  ASSERT_EQ(send(s, OV_SHELL_ATIVAR, 400, 296, 0, 0), 2u);
  ASSERT_EQ(ov_bridge::live_shell_request(s), 0) << s->error.data();
  ASSERT_EQ(ov_bridge::live_shell_mode(s), FrontEndScreen::Briefing);
  i32 zone[4] = {};
  ASSERT_EQ(ov_bridge::live_shell_zone(s, kStartZone, zone), 0) << s->error.data();
  ASSERT_LT(zone[0], zone[2]);
  x = static_cast<u32>((zone[0] + zone[2]) / 2);
  y = static_cast<u32>((zone[1] + zone[3]) / 2);
  ASSERT_EQ(send(s, 0, x, y, 0, 0), 0u);
  ASSERT_EQ(send(s, 0, x, y, 1, 0), 3u) << "the press starts the stage";
  ASSERT_EQ(ov_bridge::live_shell_load(s), 0) << s->error.data();
  ASSERT_EQ(ov_bridge::live_shell_mode(s), 0u);
}

// The press that started the stage ends with its release, which reaches
// play: the pointer moved over the map then drags no box and holds no
// button, neither in the stage nor in its stage-start save loaded again,
// where a drag starts where it is pressed.
TEST(StageStartTest, ThePressOnTheBriefingsStartItemIsNotHeldInPlayNorInTheStageStartSave) {
  ov_test::TempDir dir;
  std::string error;
  const auto s = synthetic_menu::open(dir, error, true);
  ASSERT_NE(s, nullptr) << error;
  u32 x = 0, y = 0;
  start_with_a_press(s.get(), x, y);
  if (HasFatalFailure()) return;
  const std::string autosave = (dir.path() / "inicio.ovs").string();
  ASSERT_EQ(ov_bridge::live_autosave(s.get(), autosave.c_str()), 0) << s->error.data();

  mouse(s.get(), WindowMessage::LeftUp, x, y);
  for (const auto& [to_x, to_y] : {std::pair<u32, u32>{300, 200}, {200, 120}, {150, 100}}) {
    mouse(s.get(), WindowMessage::MouseMove, to_x, to_y);
    advance(s.get(), 2);
    const Mouse m = mouse_of(s.get());
    EXPECT_EQ(m.left_down, 0) << "frame " << s->status.frames << ": the left button is held";
    EXPECT_EQ(m.box, 0) << "frame " << s->status.frames << ": a box is dragged from " << m.box_x << ", " << m.box_y;
  }
  EXPECT_EQ(s->button_held, 0u);

  // The stage-start save holds no button either: the first drag after it
  // starts where it is pressed.
  ASSERT_EQ(ov_bridge::live_load(s.get(), autosave.c_str()), 0) << s->error.data();
  Mouse m = mouse_of(s.get());
  EXPECT_EQ(m.left_down, 0);
  EXPECT_EQ(m.box, 0);
  mouse(s.get(), WindowMessage::LeftDown, 300, 200);
  mouse(s.get(), WindowMessage::MouseMove, 360, 260);
  advance(s.get(), 3);
  m = mouse_of(s.get());
  EXPECT_EQ(m.left_down, 1);
  EXPECT_EQ(m.box, 1);
  EXPECT_EQ(m.box_x, 300u);
  EXPECT_EQ(m.box_y, 200u);
}

// The pause menu's "Voltar ao jogo" clicked: the menu took the click, and
// play goes on with the mouse let go of (no button down nor released, no
// double click, no box), so the click acts no second time on the map and the
// pointer moved over the map drags no box.
TEST(StageStartTest, TheClickOnThePauseMenusWayBackToTheGameIsNotTakenAgainInPlay) {
  ov_test::TempDir dir;
  std::string error;
  const auto s = synthetic_menu::open(dir, error, true);
  ASSERT_NE(s, nullptr) << error;
  u32 x = 0, y = 0;
  start_with_a_press(s.get(), x, y);
  if (HasFatalFailure()) return;
  mouse(s.get(), WindowMessage::LeftUp, x, y);
  advance(s.get(), 2);
  ASSERT_EQ(ov_bridge::live_event(s.get(), ov_bridge::kKeyEvent, 0, 0, 0, 0, 27, 1), 0);
  ASSERT_EQ(ov_bridge::live_event(s.get(), ov_bridge::kKeyEvent, 0, 0, 0, 0, 27, 0), 0);
  advance(s.get(), 2);
  u32 screen = 0;
  ASSERT_EQ(ov_bridge::live_campaign_screen(s.get(), &screen), 0);
  ASSERT_EQ(screen, FrontEndScreen::PauseMenu);
  ASSERT_EQ(ov_bridge::live_shell_begin(s.get()), 0) << s->error.data();

  // The menu's last item, "Voltar ao jogo", pressed and released.
  ASSERT_EQ(send(s.get(), 0, 400, 420, 0, 0), 0u);
  ASSERT_EQ(send(s.get(), 0, 400, 420, 1, 0), 0u);
  ASSERT_EQ(send(s.get(), 0, 400, 420, 1, 1), 5u) << "the click gives the game back";
  ASSERT_EQ(ov_bridge::live_shell_request(s.get()), 0) << s->error.data();
  ASSERT_EQ(ov_bridge::live_shell_mode(s.get()), 0u);

  const std::array<u32, 6> addresses = {mm::kLeftDown,  mm::kLeftReleased, mm::kDoubleClick,
                                        mm::kRightDown, mm::kRightUp,      mm::kBoxSelection};
  const std::array<u32, 6> lengths = {1, 1, 1, 1, 1, 1};
  std::array<u8, 6> bytes{};
  ASSERT_EQ(ov_bridge::live_peek(s.get(), addresses.data(), lengths.data(), 6, bytes.data()), 0) << s->error.data();
  EXPECT_EQ(bytes, (std::array<u8, 6>{})) << "the mouse as play takes it over";
  for (const auto& [to_x, to_y] : {std::pair<u32, u32>{300, 200}, {200, 120}, {150, 100}}) {
    mouse(s.get(), WindowMessage::MouseMove, to_x, to_y);
    advance(s.get(), 2);
    const Mouse m = mouse_of(s.get());
    EXPECT_EQ(m.left_down, 0) << "frame " << s->status.frames << ": the left button is held";
    EXPECT_EQ(m.box, 0) << "frame " << s->status.frames << ": a box is dragged from " << m.box_x << ", " << m.box_y;
  }
  EXPECT_EQ(s->button_held, 0u);
}

// The stage in play paused (Escape), then started again from the briefing
// the pause menu shows.
void start_again_from_its_briefing(ov_bridge::LiveSession* s) {
  advance(s, 2);
  ASSERT_EQ(ov_bridge::live_event(s, ov_bridge::kKeyEvent, 0, 0, 0, 0, 27, 1), 0);
  ASSERT_EQ(ov_bridge::live_event(s, ov_bridge::kKeyEvent, 0, 0, 0, 0, 27, 0), 0);
  advance(s, 3);
  u32 screen = 0;
  ASSERT_EQ(ov_bridge::live_campaign_screen(s, &screen), 0);
  ASSERT_EQ(screen, FrontEndScreen::PauseMenu);
  ASSERT_EQ(ov_bridge::live_shell_begin(s), 0) << s->error.data();

  // The pause menu's briefing item (its fifth), then the briefing's start.
  i32 zone[4] = {};
  ASSERT_EQ(ov_bridge::live_shell_zone(s, 5, zone), 0) << s->error.data();
  const u32 bx = static_cast<u32>((zone[0] + zone[2]) / 2), by = static_cast<u32>((zone[1] + zone[3]) / 2);
  ASSERT_EQ(send(s, 0, bx, by, 1, 1), 1u);
  ASSERT_EQ(s->shell_event.value, FrontEndScreen::Briefing);
  ASSERT_EQ(ov_bridge::live_shell_show(s), 0) << s->error.data();
  ASSERT_EQ(send(s, OV_SHELL_ATIVAR, bx, by, 0, 0), 3u);
  ASSERT_EQ(ov_bridge::live_shell_load(s), 0) << s->error.data();
  EXPECT_EQ(s->status.stopped, 0u) << s->status.message;
  EXPECT_EQ(ov_bridge::live_shell_mode(s), 0u);
}

// The front end's CD's ninth stage, started by its plain file (with a copy
// of it as the first variant beside it, when asked) and started again from
// its briefing: the file the stage is then read from, and three frames
// played from it.
void starts_again_from(bool with_first_variant, const char* read_from) {
  ov_test::TempDir dir;
  std::string error;
  const auto cd = dir.path() / "cd";
  ASSERT_TRUE(synthetic_menu::write(cd, error, true)) << error;
  if (with_first_variant) std::filesystem::copy_file(cd / "WORLD" / "MONDE09.ETA", cd / "WORLD" / "MONDE09A.ETA");
  const auto s = synthetic_menu::open_stage(cd, "MONDE09.ETA", error);
  ASSERT_NE(s, nullptr) << error;
  start_again_from_its_briefing(s.get());
  if (::testing::Test::HasFatalFailure()) return;
  EXPECT_STREQ(s->mission.data(), read_from);
  advance(s.get(), 3);
  EXPECT_EQ(s->status.frames, 3u);
}

// The ninth stage has variants but is there only as its plain file: the
// plain file stands in for the variant the game's state names.
TEST(StageStartTest, AStageStartedByItsFileNameStartsAgainFromItsBriefing) { starts_again_from(false, "MONDE09.ETA"); }

// Where the data folder holds the file the game's state names, a stage
// started again from its briefing reads that file: the ninth stage started
// by its plain file names its first variant.
TEST(StageStartTest, AStageStartsAgainFromTheFileItsStateNames) { starts_again_from(true, "MONDE09A.ETA"); }

// On the front end's CD with a variant of its ninth stage: playing that
// variant, the pause menu's quit item, then a new game from the main menu
// starts the campaign's first stage, which has no variant.
TEST(StageStartTest, ANewGameFromAStagesVariantStartsTheFirstStage) {
  ov_test::TempDir dir;
  std::string error;
  const auto cd = dir.path() / "cd";
  ASSERT_TRUE(synthetic_menu::write(cd, error, true)) << error;
  std::filesystem::copy_file(cd / "WORLD" / "MONDE09.ETA", cd / "WORLD" / "MONDE09A.ETA");
  const auto s = synthetic_menu::open_stage(cd, "MONDE09A.ETA", error);
  ASSERT_NE(s, nullptr) << error;
  advance(s.get(), 2);
  ASSERT_EQ(ov_bridge::live_event(s.get(), ov_bridge::kKeyEvent, 0, 0, 0, 0, 27, 1), 0);
  ASSERT_EQ(ov_bridge::live_event(s.get(), ov_bridge::kKeyEvent, 0, 0, 0, 0, 27, 0), 0);
  advance(s.get(), 3);
  ASSERT_EQ(ov_bridge::live_shell_begin(s.get()), 0) << s->error.data();
  ASSERT_EQ(ov_bridge::live_shell_mode(s.get()), FrontEndScreen::PauseMenu);

  // The pause menu's quit item (its fourth row), back to the main menu.
  i32 zone[4] = {};
  ASSERT_EQ(ov_bridge::live_shell_zone(s.get(), 4, zone), 0) << s->error.data();
  const u32 qx = static_cast<u32>((zone[0] + zone[2]) / 2), qy = static_cast<u32>((zone[1] + zone[3]) / 2);
  ASSERT_EQ(send(s.get(), 0, qx, qy, 1, 1), 1u);
  ASSERT_EQ(s->shell_event.value, FrontEndScreen::MainMenu);
  ASSERT_EQ(ov_bridge::live_shell_show(s.get()), 0) << s->error.data();

  u32 x = 0, y = 0;
  start_with_a_press(s.get(), x, y);
  if (HasFatalFailure()) return;
  EXPECT_EQ(s->status.stopped, 0u) << s->status.message;
  EXPECT_STREQ(s->mission.data(), "MONDE01.ETA");
  advance(s.get(), 3);
  EXPECT_EQ(s->status.frames, 3u);
}

// Escape pressed and released before a stage's first advance: the first
// advance draws the stage's first picture, and the key opens the pause
// menu in the first frame.
TEST(StageStartTest, AKeyGivenBeforeTheFirstAdvanceActsInTheFirstFrame) {
  ov_test::TempDir dir;
  std::string error;
  const auto cd = dir.path() / "cd";
  ASSERT_TRUE(synthetic_menu::write(cd, error, true)) << error;
  const auto s = synthetic_menu::open_stage(cd, "MONDE01.ETA", error);
  ASSERT_NE(s, nullptr) << error;
  ASSERT_EQ(ov_bridge::live_event(s.get(), ov_bridge::kKeyEvent, 0, 0, 0, 0, 27, 1), 0);
  ASSERT_EQ(ov_bridge::live_advance(s.get(), nullptr, nullptr), 0) << s->status.message;
  EXPECT_EQ(s->status.phase_index, 0);
  EXPECT_EQ(s->stage_presentation.size(), ov_bridge::kPresentationBytes);
  ASSERT_EQ(ov_bridge::live_event(s.get(), ov_bridge::kKeyEvent, 0, 0, 0, 0, 27, 0), 0);
  advance(s.get(), 2);
  EXPECT_EQ(s->status.frames, 1u);
  u32 screen = 0;
  ASSERT_EQ(ov_bridge::live_campaign_screen(s.get(), &screen), 0);
  EXPECT_EQ(screen, FrontEndScreen::PauseMenu);
  EXPECT_EQ(ov_bridge::live_shell_begin(s.get()), 0) << s->error.data();
}

}  // namespace stage_start_test
