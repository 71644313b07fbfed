// The legacy front-end screens through the session: input, drawing, save
// slots, credits pictures and click times on a scripted engine, then the
// synthetic CD's main menu in the library.
#include "bridge/front_end_screens.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/front_end_screens.hpp"
#include "fake_engine.hpp"
#include "support/temp_dir.hpp"
#include "synthetic_menu.hpp"

namespace front_end_screens_test {

using ov_common::FrontEndScreen;

using ov_bridge::u32;
using ov_bridge::u64;
using ov_bridge::u8;

// `inputs` and `draws` count the calls that reached the engine; `kind` is the request shell_input
// answers with, 0 for none.
struct Shell {
  u32 inputs = 0, draws = 0, kind = 0;
};
Shell shell;

u32 shell_input(uint64_t, uint64_t generation, const OvShellInput*, OvShellEvent* event) {
  // An input moves the generation on by 1 and a draw by 10, so the session's generation tells
  // which calls were made.
  ++shell.inputs;
  event->generation = generation + 1;
  event->kind = shell.kind;
  event->value = 17;
  return OV_OK;
}
u32 shell_draw(uint64_t, uint64_t generation, uint32_t, uint64_t* out) {
  ++shell.draws;
  *out = generation + 10;
  return OV_OK;
}
u32 shell_copy(uint64_t, uint64_t generation, uint8_t* surface, uint32_t, uint8_t* palette, uint32_t) {
  // The low byte of the generation becomes the first pixel, so a test can read from the surface
  // which generation was copied.
  surface[0] = static_cast<u8>(generation);
  palette[0] = 1;
  return OV_OK;
}

// A fake session showing the main menu.
std::unique_ptr<ov_bridge::LiveSession> menu() {
  // The counters are global and would otherwise carry over from the test before.
  shell = Shell{};
  auto s = fake_engine::session();
  s->shell = 4;
  s->shell_mode = ov_common::screen_number(FrontEndScreen::MainMenu);
  // The flags and the double click are set on purpose: the first test expects live_shell_state to
  // give both back as 0 while the position and the held button stay.
  s->shell_input = OvShellInput{1, 3, 400, 300, 1, 1, 1, 70, 23, 0};
  s->engine.shell_input = &shell_input;
  s->engine.shell_draw = &shell_draw;
  s->engine.shell_copy = &shell_copy;
  return s;
}

TEST(FrontEndScreensTest, InputIsForwardedUntilARequestIsPendingAndDrawingWaitsForIt) {
  auto s = menu();
  OvShellInput state{};
  ASSERT_EQ(ov_bridge::live_shell_state(s.get(), &state), 0);
  EXPECT_EQ(state.flags, 0u);
  EXPECT_EQ(state.double_click, 0u);
  EXPECT_EQ(state.x, 400u);
  EXPECT_EQ(state.left_down, 1u);

  // From generation 0, shell_draw answers 10, shell_copy puts 10 in the first pixel, and the
  // session's input clock takes the time 120 of the draw.
  ASSERT_EQ(ov_bridge::live_shell_draw(s.get(), 120), 0);
  EXPECT_EQ(s->shell_generation, 10u);
  EXPECT_EQ(s->surface[0], 10);
  EXPECT_EQ(s->shell_input.clock, 120u);

  OvShellEvent event{};
  const OvShellInput click{1, 0, 10, 20, 1, 0, 0, 71, 121, 0};
  ASSERT_EQ(ov_bridge::live_shell_input(s.get(), &click, &event), 0);
  EXPECT_EQ(event.generation, 11u);
  EXPECT_EQ(s->shell_generation, 11u);
  EXPECT_EQ(s->shell_input.x, 10u);

  // Request 4 pending: no input, no drawing, the surface as it was.
  shell.kind = 4;
  // This input is still accepted; it is the answer to it that leaves request 4 pending. The counts
  // below prove that the calls refused after it never reached the engine: two inputs and one draw.
  ASSERT_EQ(ov_bridge::live_shell_input(s.get(), &click, &event), 0);
  EXPECT_EQ(event.kind, 4u);
  const u8 before = s->surface[0];
  EXPECT_EQ(ov_bridge::live_shell_draw(s.get(), 130), 1);
  EXPECT_EQ(ov_bridge::live_shell_input(s.get(), &click, &event), 1);
  EXPECT_EQ(s->surface[0], before);
  EXPECT_EQ(shell.inputs, 2u);
  EXPECT_EQ(shell.draws, 1u);
  // A pending request does not change the screen by itself; the main menu, 2, stays the current
  // one.
  EXPECT_EQ(ov_bridge::live_shell_mode(s.get()), 2u);

  // Without a front end the mode reads 0, as it does for a null session, and asking for the input
  // state is refused.
  s->shell = 0;
  EXPECT_EQ(ov_bridge::live_shell_mode(s.get()), 0u);
  EXPECT_EQ(ov_bridge::live_shell_state(s.get(), &state), 1);
  EXPECT_EQ(ov_bridge::live_shell_mode(nullptr), 0u);
}

TEST(FrontEndScreensTest, ASlotTableWithABadFlagOrSizeIsRefusedAndTheOldOneKept) {
  auto s = menu();
  std::vector<u8> table(ov_bridge::kSlotTableBytes, 0);
  table[0] = 1;
  table[1] = 'A';
  ASSERT_EQ(ov_bridge::live_shell_slots(s.get(), table.data(), ov_bridge::kSlotTableBytes), 0);
  std::vector<u8> bad = table;
  // Slots are 33 bytes long with the flag first, so byte 33 * 9 = 297 is the flag of the tenth
  // slot. A bad flag well into the table shows that more than the first slot is checked.
  bad[33 * 9] = 2;
  EXPECT_EQ(ov_bridge::live_shell_slots(s.get(), bad.data(), ov_bridge::kSlotTableBytes), 1);
  EXPECT_EQ(ov_bridge::live_shell_slots(s.get(), table.data(), ov_bridge::kSlotTableBytes - 1), 1);
  // Compared whole, so a refused table that had been copied in part would show here.
  EXPECT_EQ(std::vector<u8>(s->slots.begin(), s->slots.end()), table);
}

TEST(FrontEndScreensTest, ClickTimesOnTheBriefingsAreMovedOffOrOntoTheTens) {
  struct Case {
    u32 screen, time, round_up, expected;
  };
  // Rounding up takes 41 to 50 and leaves 40 alone; without it a time on a ten moves one on, 40 to
  // 41 and 0 to 1, and 41 stays. Screen 2 is no briefing and keeps its time. The largest time
  // stays too, because the next ten, 4294967300, does not fit in 32 bits.
  const Case cases[] = {{17, 41, 1, 50},
                        {17, 40, 0, 41},
                        {2, 41, 1, 41},
                        {23, 40, 1, 40},
                        {23, 41, 0, 41},
                        {17, 0, 0, 1},
                        {17, 0xFFFFFFFF, 1, 0xFFFFFFFF}};
  for (const Case& c : cases)
    EXPECT_EQ(ov_bridge::live_shell_click_clock(c.screen, c.time, c.round_up), c.expected)
        << c.screen << " " << c.time << " " << c.round_up;
}

TEST(FrontEndScreensTest, ACreditsPictureIsPastedOnlyInsideTheSurface) {
  auto s = menu();
  s->shell_mode = ov_common::screen_number(FrontEndScreen::Credits);
  // Enough for the widest case, 101 x 2, so no case reads past the end of the pixels.
  const std::vector<u8> pixels(101 * 2, 7);
  std::vector<u8> palette(768, 9);
  struct Case {
    u32 screen, state, width, height, x, y;
    int rc;
  };
  // The first two cases pass the edge by one: 700 + 101 = 801 columns and 599 + 2 = 601 rows. The
  // next two have state 0 and a screen other than the credits. The last ends exactly at 800 and
  // 600 and is pasted.
  const Case cases[] = {{10, 1, 101, 2, 700, 0, 1},
                        {10, 1, 2, 2, 0, 599, 1},
                        {10, 0, 2, 2, 0, 0, 1},
                        {2, 1, 2, 2, 0, 0, 1},
                        {10, 1, 100, 2, 700, 598, 0}};
  // One session serves all the cases, so the text checked after the loop is the one the second
  // case left; neither the later refusals nor the success replace it.
  for (const Case& c : cases) {
    s->shell_mode = c.screen;
    const OvShellCredits credits{0, c.state, 3, 9, c.width, c.height, c.x, c.y, 0};
    EXPECT_EQ(ov_bridge::live_shell_credits_present(s.get(), &credits, pixels.data(), palette.data()), c.rc)
        << c.x << "+" << c.width << ", " << c.y << "+" << c.height;
  }
  // A movie too large for its place says so (the session would stop with no reason otherwise).
  EXPECT_EQ(std::string(s->error.data()),
            "Créditos originais: o quadro de 2 x 2 do CREDITS.FLC não cabe na tela a partir de (0, 599)");
  // A pixel lies at y * 800 + x. The two corners of the pasted picture are (700, 598) and (799,
  // 599), the latter being the surface's last byte, 479999; the row above must stay untouched.
  EXPECT_EQ(s->surface[598 * 800 + 700], 7);
  EXPECT_EQ(s->surface[599 * 800 + 799], 7);
  EXPECT_EQ(s->surface[597 * 800 + 700], 0);
  EXPECT_EQ(s->palette[767], 9);
}

u32 menu_inits = 0;
// Refuses as well as counts, so a menu built by mistake would show in both the result and the
// count.
u32 menu_init(uint64_t, uint64_t, const OvShellFile*, uint32_t, uint64_t*) {
  ++menu_inits;
  return OV_ERRO_ARGUMENTO;
}

TEST(FrontEndScreensTest, OnlyAShowRequestIsServedAndAShortCreditsMovieIsAFileFailure) {
  struct Case {
    const char* what;
    u32 kind, value;
    std::size_t credits;  // bytes of EVENTS/CREDITS.FLC in the data root; 0 none
    int rc;
    const char* error;
  };
  const Case cases[] = {
      {"no request", 0, 0, 0, 1, ""},
      {"a stage start", 3, 0, 0, 1, ""},
      {"a short credits movie", 8, 0, 100, 15, "Falha ao ler o CREDITS.FLC original"},
  };
  // The request is put straight into the session, without an input to cause it, and each case gets
  // a new session so that no error text carries over.
  for (const Case& c : cases) {
    auto s = menu();
    ov_test::TempDir dir;
    if (c.credits != 0) dir.put("EVENTS/CREDITS.FLC", ov_core::Bytes(c.credits, 'f'));
    s->data_dir = dir.str();
    s->engine.shell_menu_init = &menu_init;
    // menu() resets only `shell`, so this counter has to be cleared by hand.
    menu_inits = 0;
    s->shell_event.kind = c.kind;
    s->shell_event.value = c.value;
    EXPECT_EQ(ov_bridge::live_shell_show(s.get()), c.rc) << c.what;
    EXPECT_STREQ(s->error.data(), c.error) << c.what;
    // Zero for the short movie as well: the file failure ends the call before any menu is built,
    // and the old screen stays.
    EXPECT_EQ(menu_inits, 0u) << c.what;
    EXPECT_EQ(s->shell_mode, 2u) << c.what;
  }
}

// The rest of a screen's painting: the background named by the plan, decoded
// and painted.
u32 shell_plan(uint64_t, uint32_t, OvShellPlan* plan) {
  *plan = OvShellPlan{};
  // The ten characters are copied without their closing zero; the plan was cleared just before,
  // and that supplies it.
  std::memcpy(plan->background, "\\titre.pie", 10);
  return OV_OK;
}
// Reports success without decoding, so the four bytes the test stores as TITRE.PIE need not be a
// real picture.
u32 imagem_cd(const uint8_t*, uint32_t, uint8_t*, uint32_t) { return OV_OK; }
// The fakes here add different amounts to the generation: 100 for painting, `played` for a movie's
// end, 1 for a credits frame and 1000 plus the file count for the menu. The sum at the end shows
// which steps ran.
u32 paint_prepared(uint64_t, uint64_t generation, const uint8_t*, uint32_t, uint64_t* out) {
  *out = generation + 100;
  return OV_OK;
}
u32 defeat_finish(uint64_t, uint64_t generation, uint32_t played, uint64_t* out) {
  *out = generation + played;
  return OV_OK;
}
u32 credits_frame(uint64_t, uint64_t generation, uint32_t elapsed, OvShellCredits* credits) {
  *credits = OvShellCredits{generation + 1, elapsed > 5 ? 0u : 1u, 2, 9, 4, 4, 464, 155, 0};
  // State 1 means the credits go on: an elapsed time of 5 still gives 1, and 6 gives 0.
  return OV_OK;
}
u32 menu_init_ok(uint64_t, uint64_t generation, const OvShellFile*, uint32_t count, uint64_t* out) {
  ++menu_inits;
  *out = generation + 1000 + count;
  return OV_OK;
}

TEST(FrontEndScreensTest, AfterAMovieOrTheLastCreditsFrameTheMainMenuComesBack) {
  auto s = menu();
  ov_test::TempDir dir;
  dir.put("ASSETS/TITRE.PIE", ov_core::Bytes(4, 't'));
  s->data_dir = dir.str();
  s->legacy_data = 1;
  s->engine.shell_plan = &shell_plan;
  s->engine.shell_imagem_cd = &imagem_cd;
  s->engine.shell_paint_prepared = &paint_prepared;
  s->engine.shell_defeat_finish = &defeat_finish;
  s->engine.shell_credits_frame = &credits_frame;
  s->engine.shell_menu_init = &menu_init_ok;
  menu_inits = 0;

  EXPECT_EQ(ov_bridge::live_shell_movie_finish(s.get(), 1), 1) << "no movie asked for";
  for (const u32 kind : {7u, 11u, 14u}) {
    // Any screen but the main menu will do here, so that the return to it can be seen.
    s->shell_mode = 19;
    s->shell_event.kind = kind;
    // Back to 0 in each round, so all three kinds end at 0 + 1 + 100 = 101.
    s->shell_generation = 0;
    ASSERT_EQ(ov_bridge::live_shell_movie_finish(s.get(), 1), 0) << s->error.data();
    EXPECT_EQ(s->shell_mode, FrontEndScreen::MainMenu);
    EXPECT_EQ(s->shell_event.kind, 0u);
    EXPECT_EQ(s->shell_generation, 101u);  // the movie's end, then the painting
    EXPECT_EQ(s->surface[0], 101);
  }

  OvShellCredits credits{};
  // The loop above left the session on the main menu, so a credits frame is refused.
  EXPECT_EQ(ov_bridge::live_shell_credits_frame(s.get(), 1, &credits), 1) << "not the credits";
  s->shell_mode = ov_common::screen_number(FrontEndScreen::Credits);
  s->shell_generation = 0;
  // Elapsed 1 gives state 1: the generation goes from 0 to 1, and no menu is built.
  ASSERT_EQ(ov_bridge::live_shell_credits_frame(s.get(), 1, &credits), 0);
  EXPECT_EQ(credits.state, 1u);
  EXPECT_EQ(s->shell_generation, 1u);
  EXPECT_EQ(s->shell_mode, FrontEndScreen::Credits);
  EXPECT_EQ(menu_inits, 0u);
  // Elapsed 6 ends the credits. The frame takes the generation from 1 to 2, the menu adds 1000
  // with no files handed over, and the painting adds 100, which makes 1102.
  ASSERT_EQ(ov_bridge::live_shell_credits_frame(s.get(), 6, &credits), 0);
  EXPECT_EQ(credits.state, 0u);
  EXPECT_EQ(menu_inits, 1u);
  EXPECT_EQ(s->shell_mode, FrontEndScreen::MainMenu);
  EXPECT_EQ(s->shell_generation, 2u + 1000u + 100u);
}

u32 eventos_quadro(uint64_t, OvFrameEvent* destination, uint32_t capacity, uint32_t* count) {
  *count = 2;
  // The count is written before the capacity is tested, so a caller with no buffer still learns
  // how many events there are.
  if (capacity < 2) return OV_ERRO_BUFFER_PEQUENO;
  destination[0] = OvFrameEvent{};
  destination[1] = OvFrameEvent{};
  return OV_OK;
}

TEST(FrontEndScreensTest, TheLastStepsFrameEventsAreCopiedOutsideValidation) {
  auto s = menu();
  s->engine.eventos_quadro = &eventos_quadro;
  OvFrameEvent events[2];
  u32 count = 99;
  // With no buffer the call fails with 6 but fills in the count; the 99 it started from shows that
  // it was written.
  EXPECT_EQ(ov_bridge::live_cd_events(s.get(), nullptr, 0, &count), 6);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(ov_bridge::live_cd_events(s.get(), events, 2, &count), 0);
  EXPECT_EQ(ov_bridge::live_cd_events(s.get(), events, 2, nullptr), 1);
  // The same buffers that worked above are refused once the session is validating.
  s->validation = 1;
  EXPECT_EQ(ov_bridge::live_cd_events(s.get(), events, 2, &count), 1);
}

// The synthetic CD's main menu in the library: its input starts from the
// world's cursor, it draws, and its zones are read from the front end.
TEST(FrontEndScreensTest, TheSyntheticMainMenuTakesInputDrawsAndShowsItsZones) {
  // Declared before the session, so it is destroyed after it and the files outlast the session
  // that was opened on them.
  ov_test::TempDir dir;
  std::string error;
  const auto s = synthetic_menu::open(dir, error);
  ASSERT_NE(s, nullptr) << error;
  ASSERT_EQ(ov_bridge::live_shell_mode(s.get()), FrontEndScreen::MainMenu);
  OvShellInput input{};
  ASSERT_EQ(ov_bridge::live_shell_state(s.get(), &input), 0);
  EXPECT_EQ(input.version, 1u);

  // Times only go forward: this draw is at one past the starting clock, the input and the next
  // draw at two past it.
  ASSERT_EQ(ov_bridge::live_shell_draw(s.get(), input.clock + 1), 0) << s->error.data();
  input.x = 5;
  input.y = 5;
  input.frame_counter += 1;
  input.clock += 2;
  OvShellEvent event{};
  ASSERT_EQ(ov_bridge::live_shell_input(s.get(), &input, &event), 0) << s->error.data();
  EXPECT_EQ(event.kind, 0u);
  ASSERT_EQ(ov_bridge::live_shell_draw(s.get(), input.clock), 0) << s->error.data();

  // Enter on the first item asks for the campaign menu, which is shown.
  OvShellInput enter = input;
  // Only the flags differ from the input before; the position, frame counter and clock are the
  // same, so the request comes from the key.
  enter.flags = OV_SHELL_ATIVAR;
  ASSERT_EQ(ov_bridge::live_shell_input(s.get(), &enter, &event), 0) << s->error.data();
  EXPECT_EQ(event.kind, 1u);
  EXPECT_EQ(event.value, 3u);
  // Showing takes the screen from the event's value, 3, and clears the request, which would
  // otherwise hold back input and drawing.
  ASSERT_EQ(ov_bridge::live_shell_show(s.get()), 0) << s->error.data();
  EXPECT_EQ(ov_bridge::live_shell_mode(s.get()), 3u);
  EXPECT_EQ(s->shell_event.kind, 0u);

  // Filled with -1 beforehand; the test checks that zone 0 can be read and that index 256 is
  // refused, not where the zone lies.
  ov_bridge::i32 zone[4] = {-1, -1, -1, -1};
  ASSERT_EQ(ov_bridge::live_shell_zone(s.get(), 0, zone), 0) << s->error.data();
  EXPECT_EQ(ov_bridge::live_shell_zone(s.get(), 256, zone), 1);
  u8 byte = 0;
  EXPECT_EQ(ov_bridge::live_shell_peek(s.get(), 0x10, 1, &byte), 3);
}

}  // namespace front_end_screens_test
