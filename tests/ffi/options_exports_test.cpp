// The options screen through the exports: its values record and their
// ranges, its background, its handles beside front-end sessions and worlds,
// the session it is opened over (a pending request keeps it closed and
// leaves input to the menu), its input record, and the drawing buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "exports.hpp"
#include "ostvar_engine.h"
#include "shell_fixture.hpp"
#include "state/memory_map.hpp"

namespace options_exports_test {
namespace {

using ffi_test::last_error;

// In field order: version 1, atalhos 1, caminhos 0, dificuldade 1, velocidade 2, disponivel 63,
// idioma 0, reserved 0. Each value is accepted, so a test that changes one field knows that field
// caused the refusal.
OvOpcoesValores values() { return OvOpcoesValores{1, 1, 0, 1, 2, 63, 0, 0}; }

// Each test starts with its own world, a session over that world and an options screen that has
// been created but not opened.
class OptionsExports : public ::testing::Test {
 protected:
  // The session needs the world first, while the screen is created from values and a background
  // alone and meets a session only when a later call names both. A fatal failure here skips the
  // test body, but TearDown still runs, with the handles not yet made left at 0.
  void SetUp() override {
    world = shell_test::main_menu_world();
    session = shell_test::new_session(world, surface);
    ASSERT_NE(session, 0u);
    const OvOpcoesValores v = values();
    ASSERT_EQ(ov_opcoes_criar(&v, background.data(), background.size(), &screen), OV_OK) << last_error();
  }
  // Releases in the reverse order of creation. The results are not checked, so a test that cares
  // about a release has to check it itself.
  void TearDown() override {
    ov_opcoes_liberar(screen);
    ov_shell_free(session);
    ov_liberar_mundo(world);
  }

  // 480,000 bytes are 800 x 600 pixels of one byte each. The session keeps using this buffer's
  // fixture, so it is a member and not a local of SetUp.
  std::vector<std::uint8_t> surface = std::vector<std::uint8_t>(480000, 0);
  std::vector<std::uint8_t> background = std::vector<std::uint8_t>(480000, 3);
  std::uint64_t world = 0;
  std::uint64_t session = 0;
  std::uint64_t screen = 0;
};

TEST_F(OptionsExports, CreationChecksEveryFieldAndTheBackground) {
  EXPECT_EQ(ov_opcoes_versao(), 1u);
  struct Case {
    const char* what;
    std::size_t field;
    std::uint32_t value;
  };
  // Each value is the first one past its range. The next test sets dificuldade 2, velocidade 3 and
  // idioma 1 successfully, where 3, 4 and 2 are refused here.
  const Case cases[] = {{"version 2", 0, 2},    {"atalhos 2", 1, 2},      {"caminhos 2", 2, 2}, {"dificuldade 3", 3, 3},
                        {"velocidade 4", 4, 4}, {"disponivel 64", 5, 64}, {"idioma 2", 6, 2},   {"reserved 1", 7, 1}};
  for (const Case& c : cases) {
    OvOpcoesValores v = values();
    // The record is eight 32-bit words, so the index selects the field: field 5, disponivel,
    // starts at byte 20. The record is rebuilt on each pass, so it never carries more than one bad
    // field.
    reinterpret_cast<std::uint32_t*>(&v)[c.field] = c.value;
    // 77 is a marker: a refused creation must leave the caller's handle variable as it was.
    std::uint64_t made = 77;
    EXPECT_EQ(ov_opcoes_criar(&v, background.data(), 480000, &made), OV_ERRO_ARGUMENTO) << c.what;
    EXPECT_EQ(made, 77u) << c.what;
    // The same bad record must also be refused by a live screen, so creation and later changes
    // keep the same ranges.
    EXPECT_EQ(ov_opcoes_definir(screen, &v), OV_ERRO_ARGUMENTO) << c.what;
  }
  const OvOpcoesValores v = values();
  std::uint64_t made = 77;
  EXPECT_EQ(ov_opcoes_criar(&v, background.data(), 479999, &made), OV_ERRO_ARGUMENTO);
  EXPECT_EQ(ov_opcoes_criar(&v, nullptr, 480000, &made), OV_ERRO_ARGUMENTO);
  EXPECT_EQ(ov_opcoes_criar(nullptr, background.data(), 480000, &made), OV_ERRO_ARGUMENTO);
  // The array is aligned to 8 bytes, so slot + 4 is misaligned for a 64-bit handle. Bytes 4 to 11
  // still lie inside the 16, which leaves alignment as the only reason to refuse.
  alignas(8) std::uint8_t slot[16] = {};
  EXPECT_EQ(ov_opcoes_criar(&v, background.data(), 480000, reinterpret_cast<std::uint64_t*>(slot + 4)),
            OV_ERRO_ARGUMENTO);
  EXPECT_EQ(made, 77u);
}

TEST_F(OptionsExports, ValuesAreSetAndReadBack) {
  OvOpcoesValores read{};
  ASSERT_EQ(ov_opcoes_valores(screen, &read), OV_OK);
  const OvOpcoesValores v = values();
  EXPECT_EQ(std::memcmp(&read, &v, sizeof v), 0);
  // All six settings differ from values(), so one that was not stored would show in the
  // comparison. Idioma 1 is in range and therefore accepted, yet it reads back as 0.
  const OvOpcoesValores changed{1, 0, 1, 2, 3, 5, 1, 0};
  ASSERT_EQ(ov_opcoes_definir(screen, &changed), OV_OK);
  ASSERT_EQ(ov_opcoes_valores(screen, &read), OV_OK);
  // The label language is the screen's own: set at creation.
  const OvOpcoesValores expected{1, 0, 1, 2, 3, 5, 0, 0};
  EXPECT_EQ(std::memcmp(&read, &expected, sizeof read), 0);
  // 9 is neither open nor closed, so the 0 checked below must have been written by the call.
  std::uint32_t open = 9;
  ASSERT_EQ(ov_opcoes_aberta(screen, &open), OV_OK);
  EXPECT_EQ(open, 0u);
  EXPECT_EQ(ov_opcoes_aberta(screen, nullptr), OV_ERRO_ARGUMENTO);
  EXPECT_EQ(ov_opcoes_valores(screen, nullptr), OV_ERRO_ARGUMENTO);
  // Closing a screen that was never opened succeeds.
  EXPECT_EQ(ov_opcoes_fechar(screen), OV_OK);
}

TEST_F(OptionsExports, HandlesOfScreensSessionsAndWorldsAreApart) {
  // A live handle of the wrong kind is refused in either position: here a session stands in for
  // the screen, and in the next call a world stands in for the session.
  EXPECT_EQ(ov_opcoes_abrir(session, session), OV_ERRO_HANDLE);
  EXPECT_EQ(ov_opcoes_abrir(screen, world), OV_ERRO_HANDLE);
  EXPECT_EQ(ov_shell_free(screen), OV_ERRO_HANDLE);
  EXPECT_EQ(ov_liberar_mundo(screen), OV_ERRO_HANDLE);
  std::uint32_t open = 0;
  EXPECT_EQ(ov_opcoes_aberta(world, &open), OV_ERRO_HANDLE);
  const OvOpcoesValores v = values();
  std::uint64_t other = 0;
  ASSERT_EQ(ov_opcoes_criar(&v, background.data(), 480000, &other), OV_OK);
  // A later screen gets a larger handle. Releasing it twice must fail the second time, so a
  // released handle no longer names anything.
  EXPECT_GT(other, screen);
  EXPECT_EQ(ov_opcoes_liberar(other), OV_OK);
  EXPECT_EQ(ov_opcoes_liberar(other), OV_ERRO_HANDLE);
}

TEST_F(OptionsExports, APendingRequestKeepsTheScreenClosedAndTheInputForTheMenu) {
  shell_test::set_request(session, 1, 3);
  EXPECT_EQ(ov_opcoes_abrir(screen, session), OV_ERRO_ARGUMENTO);
  // Version 1, flags 1, the point 400, 300, then one left press and one left release. The same
  // record is sent again once the request is gone.
  OvOpcoesEntrada in{1, 1, 400, 300, 1, 1, 5, 0};
  OvOpcoesEvento event;
  // The 0xAB fill makes every zero checked below one that the export wrote, not one left over from
  // initialisation.
  std::memset(&event, 0xAB, sizeof event);
  // Unlike opening, input during a pending request is not an error: the call succeeds, reports an
  // unconsumed event with no item (all bits set), and still fills in the current values.
  ASSERT_EQ(ov_opcoes_entrada(screen, session, &in, &event), OV_OK) << last_error();
  EXPECT_EQ(event.kind, 0u);
  EXPECT_EQ(event.consumed, 0u);
  EXPECT_EQ(event.item, 0xFFFFFFFFu);
  EXPECT_EQ(event.open, 0u);
  const OvOpcoesValores v = values();
  EXPECT_EQ(std::memcmp(&event.values, &v, sizeof v), 0);

  // Without a request the screen itself takes the input over the menu.
  shell_test::set_request(session, 0);
  ASSERT_EQ(ov_opcoes_entrada(screen, session, &in, &event), OV_OK) << last_error();
  // Enter away from the options button is the menu's.
  EXPECT_EQ(event.kind, 0u);
  EXPECT_EQ(event.consumed, 0u);
  EXPECT_EQ(event.open, 0u);
  // This is the call refused at the start of the test with the same handles, so the pending
  // request was what kept the screen closed.
  ASSERT_EQ(ov_opcoes_abrir(screen, session), OV_OK) << last_error();
  std::uint32_t open = 9;
  ASSERT_EQ(ov_opcoes_aberta(screen, &open), OV_OK);
  EXPECT_EQ(open, 1u);
  ASSERT_EQ(ov_opcoes_fechar(screen), OV_OK);
  ASSERT_EQ(ov_opcoes_aberta(screen, &open), OV_OK);
  EXPECT_EQ(open, 0u);
}

TEST_F(OptionsExports, InputRecordsAreChecked) {
  OvOpcoesEvento event;
  struct Case {
    const char* what;
    OvOpcoesEntrada in;
  };
  // Each record breaks one field by the smallest step: 65,536 no longer fits 16 bits and 256 no
  // longer fits 8.
  const Case cases[] = {{"flags 64", {1, 64, 0, 0, 0, 0, 0, 0}},       {"reserved 1", {1, 0, 0, 0, 0, 0, 0, 1}},
                        {"version 2", {2, 0, 0, 0, 0, 0, 0, 0}},       {"x 65,536", {1, 0, 65536, 0, 0, 0, 0, 0}},
                        {"left down 256", {1, 0, 0, 0, 256, 0, 0, 0}}, {"left up 256", {1, 0, 0, 0, 0, 256, 0, 0}}};
  for (const Case& c : cases) EXPECT_EQ(ov_opcoes_entrada(screen, session, &c.in, &event), OV_ERRO_ARGUMENTO) << c.what;
  // A valid record, so the two refusals below come from the null event and the unknown session.
  const OvOpcoesEntrada good{1, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(ov_opcoes_entrada(screen, session, &good, nullptr), OV_ERRO_ARGUMENTO);
  EXPECT_EQ(ov_opcoes_entrada(screen, session + 1000, &good, &event), OV_ERRO_HANDLE);
}

TEST_F(OptionsExports, DrawingBuffersAreCheckedAndAClosedScreenDrawsNothing) {
  std::vector<std::uint8_t> picture(480000, 0x5A);
  std::vector<std::uint8_t> palette(768, 0x5A);
  // Both sizes are one byte short of the need, 768 being 256 colours of three bytes. The screen is
  // closed here too, so the size error shows that sizes are checked before the open state.
  EXPECT_EQ(ov_opcoes_desenhar(screen, session, picture.data(), 480000, palette.data(), 767), OV_ERRO_BUFFER_PEQUENO);
  EXPECT_EQ(ov_opcoes_desenhar(screen, session, picture.data(), 479999, palette.data(), 768), OV_ERRO_BUFFER_PEQUENO);
  // The palette would occupy bytes 1,000 to 1,767 of the picture, and overlapping outputs are
  // refused.
  EXPECT_EQ(ov_opcoes_desenhar(screen, session, picture.data(), 480000, picture.data() + 1000, 768), OV_ERRO_ARGUMENTO);
  EXPECT_EQ(ov_opcoes_desenhar(screen, session, nullptr, 480000, palette.data(), 768), OV_ERRO_ARGUMENTO);
  // With every buffer valid, only the closed screen is left to refuse. Its code is the one bad
  // arguments get, so the error text below tells them apart.
  EXPECT_EQ(ov_opcoes_desenhar(screen, session, picture.data(), 480000, palette.data(), 768), OV_ERRO_ARGUMENTO);
  EXPECT_EQ(last_error(), "options screen is closed");
  EXPECT_EQ(picture[0], 0x5A);
  EXPECT_EQ(palette[767], 0x5A);
  EXPECT_EQ(ov_opcoes_sobrepor(screen, session, picture.data(), 479999), OV_ERRO_BUFFER_PEQUENO);
  EXPECT_EQ(ov_opcoes_sobrepor(screen, session, nullptr, 480000), OV_ERRO_ARGUMENTO);
  std::int32_t rect[4] = {};
  EXPECT_EQ(ov_opcoes_botao(screen, session, nullptr), OV_ERRO_ARGUMENTO);
  // The options button of the main menu: a rectangle on the screen, drawn
  // over the menu picture.
  ASSERT_EQ(ov_opcoes_botao(screen, session, rect), OV_OK) << last_error();
  // The rectangle is left, top, right, bottom, and must have a positive width and height.
  EXPECT_LT(rect[0], rect[2]);
  EXPECT_LT(rect[1], rect[3]);
  EXPECT_GE(rect[0], 0);
  EXPECT_LE(rect[3], 600);
  ASSERT_EQ(ov_opcoes_sobrepor(screen, session, picture.data(), 480000), OV_OK) << last_error();
  // The corner keeps its fill while some other byte changes, so the call draws over part of the
  // picture and does not repaint it. It works with the screen closed.
  EXPECT_EQ(picture[0], 0x5A);
  EXPECT_TRUE(std::any_of(picture.begin(), picture.end(), [](std::uint8_t b) { return b != 0x5A; }));
}

TEST_F(OptionsExports, TheScreensOwnStopTextReachesTheLastError) {
  // The text drawer's external-font flag set: the button's label stops at the
  // drawer's font check.
  shell_test::set_byte(session, ov_core::memory_map::kLoadWord1, 1);
  std::vector<std::uint8_t> picture(480000, 0x5A);
  EXPECT_EQ(ov_opcoes_sobrepor(screen, session, picture.data(), 480000), OV_ERRO_CAMINHO);
  EXPECT_EQ(last_error(), "AffText external/multibyte font mode at 0x459635");
  EXPECT_EQ(picture[0], 0x5A);
  // The text goes with that failure: the next export starts clean.
  std::uint32_t open = 9;
  ASSERT_EQ(ov_opcoes_aberta(screen, &open), OV_OK);
  EXPECT_EQ(last_error(), "");
  // A failure without a text of its own reports the name of its error code, not the text of the
  // earlier stop.
  EXPECT_EQ(ov_shell_free(session + 1000), OV_ERRO_HANDLE);
  EXPECT_EQ(last_error(), "InvalidHandle");
}

}  // namespace
}  // namespace options_exports_test
