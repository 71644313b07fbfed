// The options screen through the session: created from the application's
// values, shown over the main or pause menu, fed input and drawn; on a
// scripted engine, then over the synthetic CD's main menu in the library.
#include "bridge/options_screen.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bridge/front_end_screens.hpp"
#include "fake_engine.hpp"
#include "support/temp_dir.hpp"
#include "synthetic_menu.hpp"

namespace options_screen_test {

using ov_bridge::u32;
using ov_bridge::u64;
using ov_bridge::u8;

// What the scripted options family was handed.
struct Options {
  // Each Fixture puts this back to the accepted version; the refusal cases set it to 2 after the
  // fixture is built.
  u32 version = OV_OPCOES_VERSAO;
  std::vector<std::string> calls;
  // Only the length of the picture given to criar is kept, which is enough to tell a decoded
  // surface from the raw file bytes.
  u64 background_length = 0;
  OvOpcoesValores values{};
  std::vector<OvOpcoesEntrada> inputs;
  // Handed back word for word by entrada, so a test sets it before the input whose effect it wants
  // to see.
  OvOpcoesEvento answer{};
  u32 abrir_rc = OV_OK;
};
// The engine table holds plain function pointers with no context argument, so the scripted
// functions share this one global. The Fixture constructor resets it, which is why a test must
// change it after building its fixture.
Options options;

// Left out of the call log on purpose of the checks below: a session may ask the version and still
// count as having made nothing. The same holds for imagem_cd, botao, fechar and liberar.
u32 versao() { return options.version; }
// The handle 31 is an arbitrary number that the tests look for in the session's options field.
u32 criar(const OvOpcoesValores* values, const uint8_t*, uint64_t length, uint64_t* screen) {
  options.calls.push_back("criar");
  options.values = *values;
  options.background_length = length;
  *screen = 31;
  return OV_OK;
}
// Writes to the same record as criar, so a test reads the latest values whichever of the two calls
// delivered them.
u32 definir(uint64_t, const OvOpcoesValores* values) {
  options.calls.push_back("definir");
  options.values = *values;
  return OV_OK;
}
u32 abrir(uint64_t, uint64_t) {
  options.calls.push_back("abrir");
  return options.abrir_rc;
}
u32 entrada(uint64_t, uint64_t, const OvOpcoesEntrada* input, OvOpcoesEvento* result) {
  options.calls.push_back("entrada");
  options.inputs.push_back(*input);
  *result = options.answer;
  return OV_OK;
}
// Touches byte 1 alone, so the menu's 0x11 in byte 0 stays visible beside the button's 0xB0.
u32 sobrepor(uint64_t, uint64_t, uint8_t* surface, uint32_t) {
  options.calls.push_back("sobrepor");
  surface[1] = 0xB0;  // the button
  return OV_OK;
}
// Marks byte 0, the byte the menu copy also marks: 0xD0 there means the options screen was drawn
// last, 0x11 means the menu was.
u32 desenhar(uint64_t, uint64_t, uint8_t* surface, uint32_t, uint8_t* palette, uint32_t) {
  options.calls.push_back("desenhar");
  surface[0] = 0xD0;
  palette[0] = 0xD0;
  return OV_OK;
}
// Sets entries 0 and 2 only; the others keep what the caller had in them.
u32 botao(uint64_t, uint64_t, int32_t* rectangle) {
  rectangle[0] = 10;
  rectangle[2] = 90;
  return OV_OK;
}
u32 fechar(uint64_t) { return OV_OK; }
u32 liberar(uint64_t) { return OV_OK; }
// Accepts any bytes and leaves the input length in the first pixel, so the fixture needs no real
// picture file.
u32 imagem_cd(const uint8_t*, uint32_t length, uint8_t* surface, uint32_t) {
  surface[0] = static_cast<u8>(length);
  return OV_OK;
}
u32 shell_copy(uint64_t, uint64_t, uint8_t* surface, uint32_t, uint8_t* palette, uint32_t) {
  options.calls.push_back("copy");
  surface[0] = 0x11;
  palette[0] = 0x11;
  return OV_OK;
}

// A fake session showing the main menu, with TITRE.PIE in its assets.
struct Fixture {
  // Declared before the session, so it is destroyed after it and the data directory outlives the
  // session.
  ov_test::TempDir dir;
  std::unique_ptr<ov_bridge::LiveSession> s = fake_engine::session();
  Fixture() {
    options = Options{};
    dir.put("ASSETS/TITRE.PIE", ov_core::Bytes(5, 't'));
    s->data_dir = dir.str();
    s->legacy_data = 1;
    // Any nonzero handle stands for a running front end; with 0 here live_options_button returns
    // 1.
    s->shell = 4;
    // Mode 2 is the main menu; the case table further down also uses 16 for the pause menu and 17
    // for the briefing.
    s->shell_mode = 2;
    // The whole family is filled in, because sync refuses a table with even one of the tested
    // slots empty.
    auto& e = s->engine;
    e.opcoes_versao = &versao;
    e.opcoes_criar = &criar;
    e.opcoes_definir = &definir;
    e.opcoes_abrir = &abrir;
    e.opcoes_entrada = &entrada;
    e.opcoes_sobrepor = &sobrepor;
    e.opcoes_desenhar = &desenhar;
    e.opcoes_botao = &botao;
    e.opcoes_fechar = &fechar;
    e.opcoes_liberar = &liberar;
    e.shell_imagem_cd = &imagem_cd;
    e.shell_copy = &shell_copy;
  }
  // The body runs before the members are destroyed, so the session is torn down without the
  // made-up handle 31 in it.
  ~Fixture() { s->options = 0; }
};

// The two tests on the synthetic CD hand these same values to the real library, so they must stay
// a set it accepts.
const OvOpcoesValores kValues{1, 1, 0, 1, 2, 63, 0, 0};

// The first sync finds no handle, makes the screen and repaints the menu with the button on top; a
// second sync finds the handle and only passes the new values on.
TEST(OptionsScreenTest, TheScreenIsMadeFromTheValuesOnceAndTheMenuGetsItsButton) {
  Fixture f;
  ASSERT_EQ(ov_bridge::live_options_sync(f.s.get(), &kValues), 0) << f.s->error.data();
  EXPECT_EQ(f.s->options, 31u);
  // The background is a full decoded surface, not the 5 bytes of the file on disk.
  EXPECT_EQ(options.background_length, ov_bridge::kSurfaceBytes);
  EXPECT_EQ(options.calls, (std::vector<std::string>{"criar", "copy", "sobrepor"}));
  EXPECT_EQ(f.s->surface[0], 0x11);
  EXPECT_EQ(f.s->surface[1], 0xB0);
  EXPECT_EQ(ov_bridge::live_options_open(f.s.get()), 0);

  OvOpcoesValores changed = kValues;
  changed.velocidade = 3;
  ASSERT_EQ(ov_bridge::live_options_sync(f.s.get(), &changed), 0);
  // Being the last call logged, definir is followed by no copy or sobrepor: new values alone do
  // not repaint the menu.
  EXPECT_EQ(options.calls.back(), "definir");
  EXPECT_EQ(options.values.velocidade, 3u);
}

// Each case spoils one condition of a working fixture and expects a return code, no handle and an
// empty call log, so the refusal comes before criar and before any repaint.
TEST(OptionsScreenTest, ASessionWithoutTheWholeFamilyOrInValidationMakesNothing) {
  struct Case {
    const char* what;
    // Lambdas without captures convert to this pointer type. The version case ignores its session
    // and changes the global script instead.
    void (*change)(ov_bridge::LiveSession&);
    int rc;
  };
  const Case cases[] = {
      {"validation", [](ov_bridge::LiveSession& s) { s.validation = 1; }, 5},
      {"no button slot", [](ov_bridge::LiveSession& s) { s.engine.opcoes_botao = nullptr; }, 5},
      {"no release slot", [](ov_bridge::LiveSession& s) { s.engine.opcoes_liberar = nullptr; }, 5},
      {"another version", [](ov_bridge::LiveSession&) { options.version = 2; }, 5},
      {"no background", [](ov_bridge::LiveSession& s) { s.data_dir += "/nowhere"; }, 15},
  };
  for (const Case& c : cases) {
    Fixture f;
    c.change(*f.s);
    EXPECT_EQ(ov_bridge::live_options_sync(f.s.get(), &kValues), c.rc) << c.what;
    EXPECT_EQ(f.s->options, 0u) << c.what;
    EXPECT_TRUE(options.calls.empty()) << c.what;
  }
  Fixture f;
  // A null argument gives 1, which keeps it apart from the 5 of a session that cannot have the
  // screen and the 15 of a background that cannot be read.
  EXPECT_EQ(ov_bridge::live_options_sync(f.s.get(), nullptr), 1);
  EXPECT_EQ(ov_bridge::live_options_sync(nullptr, &kValues), 1);
}

// Showing needs play mode, a menu mode of 2 or 16 among those tried, and no pending request. A
// wrong mode or a pending request returns 1, validation returns 5, and in both the engine is not
// called.
TEST(OptionsScreenTest, TheScreenShowsOnlyOverTheMainOrPauseMenu) {
  struct Case {
    const char* what;
    u32 validation, mode, pending;
    int rc;
    bool opened;
  };
  const Case cases[] = {
      {"main menu", 0, 2, 0, 0, true},          {"pause menu", 0, 16, 0, 0, true}, {"briefing", 0, 17, 0, 1, false},
      {"a request pending", 0, 2, 4, 1, false}, {"validation", 1, 2, 0, 5, false},
  };
  for (const Case& c : cases) {
    Fixture f;
    // The screen has to be made while the fixture is still in its plain state, since sync itself
    // refuses a validation session; the case's state is applied afterwards.
    ASSERT_EQ(ov_bridge::live_options_sync(f.s.get(), &kValues), 0);
    // Drops the criar, copy and sobrepor of the sync, leaving the log to the show alone.
    options.calls.clear();
    f.s->validation = c.validation;
    f.s->shell_mode = c.mode;
    // A nonzero event kind is a menu request that the application has not yet dealt with.
    f.s->shell_event.kind = c.pending;
    EXPECT_EQ(ov_bridge::live_options_show(f.s.get()), c.rc) << c.what;
    EXPECT_EQ(ov_bridge::live_options_open(f.s.get()), c.opened ? 1 : 0) << c.what;
    const std::vector<std::string> expected =
        c.opened ? std::vector<std::string>{"abrir", "desenhar"} : std::vector<std::string>{};
    EXPECT_EQ(options.calls, expected) << c.what;
    if (c.opened) {
      EXPECT_EQ(f.s->surface[0], 0xD0);
      // Shown already: nothing more.
      EXPECT_EQ(ov_bridge::live_options_show(f.s.get()), 0);
      EXPECT_EQ(options.calls.size(), 2u);
    }
  }
  // This fixture never synced, so its handle is still 0.
  Fixture f;
  EXPECT_EQ(ov_bridge::live_options_show(f.s.get()), 5) << "no options screen";
}

// While the screen is shown, ticks is the input's clock less the stored one: 103 - 100 gives 3 and
// 108 - 100 gives 8. A gap of 9 and a clock that went back from 100 to 99 both give 1, an
// unchanged clock gives 0, and a hidden screen gets 0 whatever the gap.
TEST(OptionsScreenTest, InputCarriesTheFramesSinceTheLastFrontEndInputOnlyWhileShown) {
  struct Case {
    bool shown;
    u32 stored_clock, clock, ticks;
  };
  const Case cases[] = {{false, 100, 103, 0}, {true, 100, 103, 3}, {true, 100, 108, 8},
                        {true, 100, 109, 1},  {true, 100, 99, 1},  {true, 100, 100, 0}};
  for (const Case& c : cases) {
    Fixture f;
    ASSERT_EQ(ov_bridge::live_options_sync(f.s.get(), &kValues), 0);
    if (c.shown) {
      ASSERT_EQ(ov_bridge::live_options_show(f.s.get()), 0);
    }
    f.s->shell_input.clock = c.stored_clock;
    // The answer's open field repeats the state the case began in, so the scripted reply does not
    // itself open or close the screen.
    options.answer = OvOpcoesEvento{0, 0, 0xFFFFFFFFu, c.shown ? 1u : 0u, kValues};
    // The fields are positional: version 1, flags 0, the point 300,200, then left_down 1, with the
    // case's clock in ninth place.
    const OvShellInput input{1, 0, 300, 200, 1, 0, 0, 0, c.clock, 0};
    OvOpcoesEvento event{};
    ASSERT_EQ(ov_bridge::live_options_input(f.s.get(), &input, 0xFF, &event), 0);
    ASSERT_EQ(options.inputs.size(), 1u);
    const OvOpcoesEntrada& in = options.inputs[0];
    EXPECT_EQ(in.ticks, c.ticks) << c.shown << " " << c.clock;
    // The flags come from the separate argument, cut to its low six bits: 0xFF becomes 0x3F,
    // though the input's own flags are 0.
    EXPECT_EQ(in.flags, 0x3Fu);
    EXPECT_EQ(in.version, 1u);
    EXPECT_EQ(in.x, 300u);
    EXPECT_EQ(in.left_down, 1u);
  }
}

TEST(OptionsScreenTest, InputWhileARequestIsPendingReachesNothingAndTakenInputRedraws) {
  Fixture f;
  ASSERT_EQ(ov_bridge::live_options_sync(f.s.get(), &kValues), 0);
  const OvShellInput input{1, 0, 10, 10, 0, 1, 0, 0, 0, 0};
  OvOpcoesEvento event{};
  // The event starts with values the call must not leave behind, so the checks below prove that it
  // is cleared even when the input goes nowhere.
  event.kind = 3;
  event.consumed = 1;
  event.item = 2;
  event.open = 1;
  f.s->shell_event.kind = 4;
  EXPECT_EQ(ov_bridge::live_options_input(f.s.get(), &input, 0, &event), 0);
  EXPECT_EQ(event.kind, 0u);
  EXPECT_EQ(event.consumed, 0u);
  // All bits set stands for no item, since 0 could be an item's index.
  EXPECT_EQ(event.item, 0xFFFFFFFFu);
  EXPECT_EQ(event.open, 0u);
  EXPECT_TRUE(options.inputs.empty());

  // A click on the button opens the screen, which is drawn; the close flag
  // closes it, and the menu's picture comes back with its button.
  f.s->shell_event.kind = 0;
  // Forgets the calls made by the sync, so the final comparison covers just the two inputs.
  options.calls.clear();
  options.answer = OvOpcoesEvento{1, 1, 0xFFFFFFFFu, 1, kValues};
  ASSERT_EQ(ov_bridge::live_options_input(f.s.get(), &input, 0, &event), 0);
  EXPECT_EQ(ov_bridge::live_options_open(f.s.get()), 1);
  options.answer = OvOpcoesEvento{4, 1, 0xFFFFFFFFu, 0, kValues};
  ASSERT_EQ(ov_bridge::live_options_input(f.s.get(), &input, 8, &event), 0);
  EXPECT_EQ(ov_bridge::live_options_open(f.s.get()), 0);
  // There is no abrir here: the session follows the open field of the answer. Open after a
  // consumed input means desenhar, closed means the menu copy and then the button over it.
  EXPECT_EQ(options.calls, (std::vector<std::string>{"entrada", "desenhar", "entrada", "copy", "sobrepor"}));

  ov_bridge::i32 rectangle[4] = {};
  EXPECT_EQ(ov_bridge::live_options_button(f.s.get(), rectangle), 0);
  EXPECT_EQ(rectangle[2], 90);
  f.s->shell = 0;
  EXPECT_EQ(ov_bridge::live_options_button(f.s.get(), rectangle), 1);
}

// The synthetic CD's main menu in the library: the options screen opens over
// it, draws, and closes again to the menu's picture.
TEST(OptionsScreenTest, TheOptionsScreenOpensAndClosesOverTheSyntheticMainMenu) {
  ov_test::TempDir dir;
  std::string error;
  const auto s = synthetic_menu::open(dir, error);
  ASSERT_NE(s, nullptr) << error;
  ASSERT_EQ(s->shell_mode, 2u);
  // The picture before any button, kept to prove that the sync really changes pixels.
  const std::vector<u8> menu(s->surface.begin(), s->surface.end());

  ASSERT_EQ(ov_bridge::live_options_sync(s.get(), &kValues), 0) << s->error.data();
  const std::vector<u8> with_button(s->surface.begin(), s->surface.end());
  EXPECT_NE(with_button, menu);
  ASSERT_EQ(ov_bridge::live_options_show(s.get()), 0) << s->error.data();
  EXPECT_EQ(ov_bridge::live_options_open(s.get()), 1);
  EXPECT_NE(std::vector<u8>(s->surface.begin(), s->surface.end()), with_button);

  OvOpcoesEvento event{};
  // The session's own stored input is passed back, so neither pointer nor clock moves and the
  // close flag 8 is the only thing that acts.
  ASSERT_EQ(ov_bridge::live_options_input(s.get(), &s->shell_input, 8, &event), 0) << s->error.data();
  EXPECT_EQ(event.kind, 4u);
  EXPECT_EQ(event.open, 0u);
  EXPECT_EQ(ov_bridge::live_options_open(s.get()), 0);
  // The comparison is with the picture that had the button, not the bare menu: closing must
  // restore both layers byte for byte.
  EXPECT_EQ(std::vector<u8>(s->surface.begin(), s->surface.end()), with_button);
}

// A pointer event as a host sends it: where it happened, and the left
// button held from its press to its release (the release carries both).
struct Pointer {
  enum Kind { Move, Press, Release } kind;
  u32 x, y;
};

// What a host's pointer events did on the synthetic main menu: each is
// offered to the options screen first, and goes on to the menu when the
// options screen leaves it.
struct Outcome {
  bool options_open = false;
  u32 request = 0;  // the first request the menu raised (0 none)
  u32 value = 0;
  // Lets EXPECT_EQ compare a whole outcome, including the fields a case expects to stay zero.
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

// Stops at the first request the menu raises; the events after it are not sent. The options state
// is read once, at the end, so it tells where the whole gesture led.
Outcome play_clicks(ov_bridge::LiveSession* s, const std::vector<Pointer>& events) {
  Outcome out;
  bool held = false;
  for (const Pointer& e : events) {
    // Starting from the session's last input keeps the fields a pointer event does not set, such
    // as the version and clock.
    OvShellInput in = s->shell_input;
    in.flags = 0;
    in.x = e.x;
    in.y = e.y;
    in.double_click = 0;
    held = held || e.kind == Pointer::Press;  // a move leaves the button as it is
    in.left_down = held ? 1 : 0;
    in.left_up = e.kind == Pointer::Release && held ? 1 : 0;
    // Cleared only after left_down and left_up were taken from it; doing it earlier would lose the
    // release.
    if (e.kind == Pointer::Release) held = false;
    OvOpcoesEvento taken{};
    EXPECT_EQ(ov_bridge::live_options_input(s, &in, 0, &taken), 0) << s->error.data();
    // A consumed event must not reach the menu too, or one click could act on both.
    if (taken.consumed != 0) continue;
    OvShellEvent event{};
    EXPECT_EQ(ov_bridge::live_shell_input(s, &in, &event), 0) << s->error.data();
    if (event.kind != 0) {
      out.request = event.kind;
      out.value = event.value;
      break;
    }
  }
  out.options_open = ov_bridge::live_options_open(s) == 1;
  return out;
}

// The synthetic main menu under a host's clicks: a click on an item chooses
// it; a click on the options button (its press and its release on it) opens
// the options screen; a click beside the items, or a press and a release
// that are not both on the button, chooses nothing, whatever the pointer
// highlighted before.
TEST(OptionsScreenTest, ClicksOnTheMainMenuChooseWhatLiesUnderThem) {
  ov_test::TempDir dir;
  std::string error;
  // This first session writes the CD and tells where the button lies; the cases then open their
  // own sessions on the same files.
  const auto s = synthetic_menu::open(dir, error);
  ASSERT_NE(s, nullptr) << error;
  ASSERT_EQ(ov_bridge::live_options_sync(s.get(), &kValues), 0) << s->error.data();
  ov_bridge::i32 button[4] = {};
  ASSERT_EQ(ov_bridge::live_options_button(s.get(), button), 0) << s->error.data();
  // Entries 0 and 2 are the left and right edges, 1 and 3 the top and bottom, so half of each sum
  // is the button's centre.
  const u32 bx = static_cast<u32>(button[0] + button[2]) / 2, by = static_cast<u32>(button[1] + button[3]) / 2;
  // Rows on the 800 by 600 menu picture: inside the first item, inside the third, and clear above
  // them all.
  constexpr u32 kFirstItem = 296, kThirdItem = 346, kAbove = 100;
  using P = Pointer;
  struct Case {
    const char* what;
    std::vector<Pointer> events;
    // Read {false, 1, 3} as: options screen closed, request kind 1 raised with value 3.
    Outcome outcome;
  };
  const Case cases[] = {
      {"a click on the first item opens the campaign menu",
       {{P::Press, 400, kFirstItem}, {P::Release, 400, kFirstItem}},
       {false, 1, 3}},
      {"a click on the options button opens the options screen",
       {{P::Press, bx, by}, {P::Release, bx, by}},
       {true, 0, 0}},
      {"a click above the items after the third was highlighted chooses nothing",
       {{P::Move, 400, kThirdItem}, {P::Press, 400, kAbove}, {P::Release, 400, kAbove}},
       {false, 0, 0}},
      {"a click on the button's row beside the button chooses nothing",
       {{P::Press, 40, by}, {P::Release, 40, by}},
       {false, 0, 0}},
      {"a press on the button released above the items opens nothing",
       {{P::Press, bx, by}, {P::Release, 400, kAbove}},
       {false, 0, 0}},
      {"a press above the items released on the button opens nothing",
       {{P::Press, 400, kAbove}, {P::Release, bx, by}},
       {false, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new session for each case, so that no highlight, held press or open screen carries over
    // from the one before.
    const auto menu = synthetic_menu::open_written(dir.path() / "cd", error);
    ASSERT_NE(menu, nullptr) << error;
    ASSERT_EQ(ov_bridge::live_options_sync(menu.get(), &kValues), 0) << menu->error.data();
    EXPECT_EQ(play_clicks(menu.get(), c.events), c.outcome);
  }
}

}  // namespace options_screen_test
