// The mission family on the synthetic CD: a mission and the main menu
// started from the legacy files, the configuration's and the files' rules in
// their order, the continuation into the next mission after a victory (with a
// difficulty, equal to the engine's own continuation), the next stage's name
// with its size probe, the screen a world asks for and the difficulty of a
// fresh mission.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mission/mission_difficulty.hpp"
#include "mission/mission_entry.hpp"
#include "mission_fixture.hpp"
#include "state/memory_map.hpp"
#include "steps.hpp"
#include "world/save.hpp"

namespace mission_exports_test {
namespace {

using ffi_test::cd;
using ffi_test::host_config;
using ffi_test::last_error;
using ffi_test::mission_spans;
using ffi_test::on_world;
using ffi_test::pointer;
using ffi_test::projection;
using ffi_test::start_mission;
using ov_core::world::World;
namespace mm = ov_core::memory_map;

// A bare file name of 11 characters with no folder in front. The refusal table shows that the
// start takes no path, so "..\MONDE01.ETA" fails where this one passes.
const std::string kFirst = "MONDE01.ETA";

// The interface takes a name as a byte pointer and a separate length. The pointer borrows the
// string's own storage, so the string has to outlive the call it is passed to.
const std::uint8_t* text(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }
std::uint32_t size(const std::string& s) { return static_cast<std::uint32_t>(s.size()); }

// The handle the next registration will take (a world made and dropped).
std::uint64_t next_handle() {
  // Asking costs a number itself. With the counter at 10 this makes and drops world 10 and returns
  // 11. If a refused call then takes nothing, the next question makes 11 and returns 12, which is
  // the "before + 1" the refusal tests expect. A world registered in between would make it 13.
  std::uint64_t w = ffi_test::new_world();
  ov_liberar_mundo(w);
  return w + 1;
}

// The image a start must give: the engine's mission entry with the host's
// mouse and counters bound.
std::vector<std::uint8_t> expected_start(const OvMissaoConfig& c) {
  // The stage is given here as a ready value with number 1, not as text, so the expected image
  // does not depend on how the interface reads the name "MONDE01.ETA".
  auto image = ov_core::mission_entry::load_stage(cd().files(), {c.semente_ia, c.palavra_runtime, 0},
                                                  ov_core::stage_name::Stage{false, 0, 1}, cd().monde01, cd().monstre,
                                                  cd().textes);
  EXPECT_TRUE(image);
  // Binding works on the image just loaded, so it has to follow the load. The first two context
  // words are the mouse and the three counters come from the configuration; leaving this out would
  // compare an unbound image with a bound one.
  EXPECT_TRUE(ov_core::mission_entry::bind_frame_context(*image, {c.contexto.words[0], c.contexto.words[1]},
                                                         {c.contadores[0], c.contadores[1], c.contadores[2]}));
  // Packing puts the image in the same byte form as a world's projection, so the two can be
  // compared as plain vectors.
  return ostvar_engine::pack(*image).value();
}

// Starts in mode 1 with rules 2 and checks both the whole memory image and the values the exports
// report about the new world.
TEST(MissionStart, BuildsTheMissionFromTheLegacyFiles) {
  EXPECT_EQ(ov_missao_versao(), 1u);
  const OvMissaoConfig config = host_config(1, 2);
  const std::uint64_t w = start_mission(kFirst.c_str(), cd().monde01, config);
  ASSERT_NE(w, 0u);
  EXPECT_EQ(projection(w), expected_start(config));
  // The checked results start at values the test does not expect, such as 9 for a mode of 1 and 99
  // for a screen of 0. An export that answered OV_OK without writing would fail the comparison
  // below.
  std::uint32_t mode = 9, rules = 9, screen = 99, ms = 0;
  std::uint64_t ticks = 9;
  EXPECT_EQ(ov_execucao_modo(w, &mode), OV_OK);
  EXPECT_EQ(ov_regras(w, &rules), OV_OK);
  EXPECT_EQ(ov_relogio(w, &ticks, &ms), OV_OK);
  EXPECT_EQ(ov_missao_tela(w, &screen), OV_OK);
  EXPECT_EQ(mode, 1u);
  EXPECT_EQ(rules, 2u);
  EXPECT_EQ(ticks, 0u);
  EXPECT_EQ(screen, 0u);
  on_world(w, [](World& x) { EXPECT_EQ(x.mouse(), (std::pair<ov_core::u32, ov_core::u32>{400, 300})); });
  ov_liberar_mundo(w);
}

// Every row starts from a valid call and spoils it. Rows with two faults fix the order of the
// checks, because the code that comes back tells which fault was found first.
TEST(MissionStart, RefusalsInTheirOrderRegisterNothing) {
  // One buffer stands behind all ten spans in the oversized rows. They declare 70 MiB together
  // while only 7 MiB is allocated.
  const std::vector<std::uint8_t> big(7u << 20, 0);
  struct Case {
    const char* what;
    std::string name;
    std::uint32_t count;
    // A plain function pointer takes only lambdas without captures, so the big buffer is handed
    // over as a parameter.
    void (*change)(OvMissaoConfig&, std::array<OvMissaoBytes, 10>&, const std::vector<std::uint8_t>&);
    std::uint32_t code;
  };
  using Spans = std::array<OvMissaoBytes, 10>;
  using Big = std::vector<std::uint8_t>;
  const Case cases[] = {
      {"count 9", kFirst, 9, [](OvMissaoConfig&, Spans&, const Big&) {}, OV_ERRO_ARGUMENTO},
      {"version 2 beats rules 7", kFirst, 10,
       [](OvMissaoConfig& c, Spans&, const Big&) {
         // Wrong rules alone would give OV_ERRO_ARGUMENTO, as the next row shows. Getting
         // OV_ERRO_VERSAO with both wrong proves that the version is looked at before the rules.
         c.versao = 2;
         c.regras = 7;
       },
       OV_ERRO_VERSAO},
      {"rules 4", kFirst, 10, [](OvMissaoConfig& c, Spans&, const Big&) { c.regras = 4; }, OV_ERRO_ARGUMENTO},
      {"mode 3", kFirst, 10, [](OvMissaoConfig& c, Spans&, const Big&) { c.modo_execucao = 3; }, OV_ERRO_ARGUMENTO},
      {"fill 256", kFirst, 10, [](OvMissaoConfig& c, Spans&, const Big&) { c.preenchimento = 256; }, OV_ERRO_ARGUMENTO},
      // A bad name is refused before the (here oversized) files are looked at.
      {"mission 26", "MONDE26.ETA", 10,
       [](OvMissaoConfig&, Spans& s, const Big& b) {
         // The same spans under a good name give OV_ERRO_LIMITE in a later row. The argument error
         // here therefore comes from the name.
         for (auto& x : s) x = {0, static_cast<std::uint32_t>(b.size()), pointer(b.data())};
       },
       OV_ERRO_ARGUMENTO},
      {"variant on 03", "MONDE03A.ETA", 10,
       [](OvMissaoConfig&, Spans& s, const Big& b) {
         // The letter after 03 is the fault in this name. The oversized spans again show that it
         // is refused before the sizes are added up.
         for (auto& x : s) x = {0, static_cast<std::uint32_t>(b.size()), pointer(b.data())};
       },
       OV_ERRO_ARGUMENTO},
      {"a path", "..\\MONDE01.ETA", 10, [](OvMissaoConfig&, Spans&, const Big&) {}, OV_ERRO_ARGUMENTO},
      {"null file", kFirst, 10, [](OvMissaoConfig&, Spans& s, const Big&) { s[4].dados = 0; }, OV_ERRO_ARGUMENTO},
      {"empty file", kFirst, 10, [](OvMissaoConfig&, Spans& s, const Big&) { s[8].tamanho = 0; }, OV_ERRO_ARGUMENTO},
      {"ten files of 7 MiB", kFirst, 10,
       [](OvMissaoConfig&, Spans& s, const Big& b) {
         // The reference for the rows that pair oversized files with another fault: name and
         // configuration are good here, so the total size decides and the code is OV_ERRO_LIMITE.
         for (auto& x : s) x = {0, static_cast<std::uint32_t>(b.size()), pointer(b.data())};
       },
       OV_ERRO_LIMITE},
      {"tick rate 0", kFirst, 10, [](OvMissaoConfig& c, Spans&, const Big&) { c.ticks_por_segundo = 0; },
       OV_ERRO_ARGUMENTO},
      // The clock rate is a configuration check, made before the files.
      {"tick rate 0 beats ten files of 7 MiB", kFirst, 10,
       [](OvMissaoConfig& c, Spans& s, const Big& b) {
         // A rate of 0 with normal files gives the same code in the row above. Only together with
         // files that would give OV_ERRO_LIMITE does it show which check runs first.
         c.ticks_por_segundo = 0;
         for (auto& x : s) x = {0, static_cast<std::uint32_t>(b.size()), pointer(b.data())};
       },
       OV_ERRO_ARGUMENTO},
      {"a damaged executable", kFirst, 10, [](OvMissaoConfig&, Spans& s, const Big&) { s[0].tamanho = 64; },
       OV_ERRO_MEMORIA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Configuration and spans are built anew for each row, so a change made by one row cannot leak
    // into the next.
    OvMissaoConfig config = host_config();
    std::array<OvMissaoBytes, 10> spans = mission_spans(cd().monde01);
    c.change(config, spans, big);
    const std::uint64_t before = next_handle();
    // The world and the first context word hold marks, 77 and 5, that must survive the refused
    // call. A refusal leaves its outputs untouched.
    std::uint64_t world = 77;
    OvFrameInput context{};
    context.words[0] = 5;
    const std::uint32_t s =
        ov_missao_iniciar(spans.data(), c.count, text(c.name), size(c.name), &config, &world, &context);
    // In this table OV_ERRO_MEMORIA marks the cut executable, for which any failure is accepted.
    // The other rows must match their code exactly.
    if (c.code == OV_ERRO_MEMORIA) {
      EXPECT_NE(s, OV_OK) << "a cut executable is refused";
    } else {
      EXPECT_EQ(s, c.code) << last_error();
    }
    EXPECT_EQ(world, 77u) << "nothing written";
    EXPECT_EQ(context.words[0], 5u);
    EXPECT_EQ(next_handle(), before + 1) << "nothing registered";
  }
  // The name's own bounds.
  const OvMissaoConfig config = host_config();
  const auto spans = mission_spans(cd().monde01);
  std::uint64_t world = 0;
  OvFrameInput context{};
  // The length 11 is right for the name, so the null pointer is the single fault. The next call
  // turns this round, with a good pointer and a length of 0.
  EXPECT_EQ(ov_missao_iniciar(spans.data(), 10, nullptr, 11, &config, &world, &context), OV_ERRO_ARGUMENTO);
  EXPECT_EQ(ov_missao_iniciar(spans.data(), 10, text(kFirst), 0, &config, &world, &context), OV_ERRO_ARGUMENTO);
  // The declared length is 67108865 bytes while the string holds 11. The refusal has to come from
  // the number alone, before the name is read.
  EXPECT_EQ(ov_missao_iniciar(spans.data(), 10, text(kFirst), (64u << 20) + 1, &config, &world, &context),
            OV_ERRO_LIMITE);
  EXPECT_EQ(ov_missao_iniciar(spans.data(), 10, text(kFirst), size(kFirst), nullptr, &world, &context),
            OV_ERRO_ARGUMENTO);
  EXPECT_EQ(ov_missao_iniciar(spans.data(), 10, text(kFirst), size(kFirst), &config, nullptr, &context),
            OV_ERRO_ARGUMENTO);
  EXPECT_EQ(ov_missao_iniciar(spans.data(), 10, text(kFirst), size(kFirst), &config, &world, nullptr),
            OV_ERRO_ARGUMENTO);
}

// Runs each spoiled contract through both the mission start and the menu start and expects the
// same code from the two.
TEST(MissionStart, TheEventsContractIsCheckedFirst) {
  const OvMissaoConfig config = host_config();
  const auto spans = mission_spans(cd().monde01);
  struct Case {
    const char* what;
    // A row can spoil the record directly or change the contract behind it. The record carries
    // addresses and lengths of the contract's data, so a row that changes the contract must take
    // the record again.
    void (*change)(OvEventsHostContract&, ffi_test::Contract&);
    std::uint32_t code;
    const char* text;
  };
  const Case cases[] = {
      {"size 36", [](OvEventsHostContract& r, ffi_test::Contract&) { r.size = 36; }, OV_ERRO_VERSAO, nullptr},
      {"version 2", [](OvEventsHostContract& r, ffi_test::Contract&) { r.version = 2; }, OV_ERRO_VERSAO, nullptr},
      {"null folder", [](OvEventsHostContract& r, ffi_test::Contract&) { r.mapping = 0; }, OV_ERRO_ARGUMENTO, nullptr},
      {"null text", [](OvEventsHostContract& r, ffi_test::Contract&) { r.text = 0; }, OV_ERRO_ARGUMENTO, nullptr},
      {"folder of 245", [](OvEventsHostContract& r, ffi_test::Contract&) { r.mapping_length = 245; }, OV_ERRO_ARGUMENTO,
       nullptr},
      {"empty text", [](OvEventsHostContract& r, ffi_test::Contract&) { r.text_length = 0; }, OV_ERRO_ARGUMENTO,
       nullptr},
      {"text over 1 MiB", [](OvEventsHostContract& r, ffi_test::Contract&) { r.text_length = (1u << 20) + 1; },
       OV_ERRO_ARGUMENTO, nullptr},
      {"folder without a drive",
       [](OvEventsHostContract& r, ffi_test::Contract& c) {
         // Taking the record again makes its address and length follow the new folder. The old
         // record would still describe the previous string.
         c.mapping = "OSTVAR";
         r = c.record();
       },
       OV_ERRO_CAMINHO, "EVENTS host logical directory domain at 0x469a68"},
      {"folder ending in a backslash",
       [](OvEventsHostContract& r, ffi_test::Contract& c) {
         // Same code and text as the folder without a drive: both fall outside the form the host's
         // folder must have, which is a drive and a path with no closing backslash.
         c.mapping = "C:\\OSTVAR\\";
         r = c.record();
       },
       OV_ERRO_CAMINHO, "EVENTS host logical directory domain at 0x469a68"},
      {"a NUL in the text",
       [](OvEventsHostContract& r, ffi_test::Contract& c) {
         // Overwriting one byte keeps the length as it was, so it is the content that is refused
         // and not the size.
         c.text[3] = 0;
         r = c.record();
       },
       OV_ERRO_CAMINHO, "EVENTS host file bounds at 0x469a68"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The contract has to live as long as the record, which points into it. It is made per row
    // because some rows alter it.
    ffi_test::Contract contract;
    OvEventsHostContract record = contract.record();
    c.change(record, contract);
    std::uint64_t world = 0;
    OvFrameInput context{};
    // Wrong count too: the contract decides first.
    EXPECT_EQ(
        ov_missao_iniciar_eventos_v1(spans.data(), 9, text(kFirst), size(kFirst), &config, &record, &world, &context),
        c.code);
    // Rows with a null text check the code alone. The three path errors also fix the engine's
    // message and its address.
    if (c.text != nullptr) {
      EXPECT_EQ(last_error(), c.text);
    }
    // The menu start takes nine files, so ten is the wrong count here just as nine is for the
    // mission start above. The contract's code still comes back.
    EXPECT_EQ(ov_missao_iniciar_menu_eventos_v1(spans.data(), 10, &config, &record, &world, &context), c.code);
  }
  std::uint64_t world = 0;
  OvFrameInput context{};
  EXPECT_EQ(
      ov_missao_iniciar_eventos_v1(spans.data(), 10, text(kFirst), size(kFirst), &config, nullptr, &world, &context),
      OV_ERRO_ARGUMENTO);
  // The count is right this time, so the null contract is the only fault.
  EXPECT_EQ(ov_missao_iniciar_menu_eventos_v1(spans.data(), 9, &config, nullptr, &world, &context), OV_ERRO_ARGUMENTO);
}

TEST(MenuStart, BootsTheMainMenuInExecutionModeZero) {
  // Mode 2 and rules 3 are both unlike the defaults the checks look for, so the test can tell that
  // the mode is dropped to 0 while the rules are kept.
  const OvMissaoConfig config = host_config(2, 3);
  const auto spans = mission_spans(cd().monde01);
  std::uint64_t world = 0;
  OvFrameInput context{};
  // The tenth span is the stage file, which a menu has no use for. The start refuses the extra
  // span and does not ignore it, so the same array is passed again with a count of 9.
  EXPECT_EQ(ov_missao_iniciar_menu(spans.data(), 10, &config, &world, &context), OV_ERRO_ARGUMENTO);
  ASSERT_EQ(ov_missao_iniciar_menu(spans.data(), 9, &config, &world, &context), OV_OK) << last_error();
  // The start hands back the configuration's frame context byte for byte, ready for the host's
  // first step.
  EXPECT_EQ(std::memcmp(&context, &config.contexto, sizeof context), 0);
  std::uint32_t mode = 9, rules = 9, screen = 0;
  EXPECT_EQ(ov_execucao_modo(world, &mode), OV_OK);
  EXPECT_EQ(ov_regras(world, &rules), OV_OK);
  EXPECT_EQ(ov_missao_tela(world, &screen), OV_OK);
  EXPECT_EQ(mode, 0u) << "a menu world starts in mode 0 whatever the configuration says";
  EXPECT_EQ(rules, 3u);
  EXPECT_EQ(screen, 2u) << "the main menu";
  // With the events contract, bound so that a reload can be checked.
  const ffi_test::Contract contract;
  const OvEventsHostContract record = contract.record();
  std::uint64_t bound = 0;
  ASSERT_EQ(ov_missao_iniciar_menu_eventos_v1(spans.data(), 9, &config, &record, &bound, &context), OV_OK)
      << last_error();
  // Binding again works for the world started with a contract. The world from the plain menu start
  // has none to compare with and is refused on the next line.
  EXPECT_EQ(ov_eventos_reassociar_v1(bound, &record), OV_OK) << last_error();
  EXPECT_EQ(ov_eventos_reassociar_v1(world, &record), OV_ERRO_CAMINHO);
  ov_liberar_mundo(world);
  ov_liberar_mundo(bound);
}

// --- After a victory ----------------------------------------------------------------------

// A started mission the player has won (the result bytes a won game leaves).
std::uint64_t won_mission(std::uint32_t mode = 0) {
  const std::uint64_t w = start_mission(kFirst.c_str(), cd().monde01, host_config(mode, 1));
  // The checks inside return from the lambda alone, since the fatal gtest macros need a void
  // function. If one fails the test is marked failed, but the handle is still returned.
  on_world(w, [](World& x) {
    // The world's memory is not edited in place: an image is projected, the two victory bytes are
    // set in it, and the image then replaces the memory.
    auto image = x.project();
    ASSERT_TRUE(image);
    ASSERT_TRUE(image->set_u8(mm::kMissionResult, 1));
    ASSERT_TRUE(image->set_u8(mm::kWinFlag, 1));
    ASSERT_TRUE(x.replace_memory(std::move(*image)));
  });
  return w;
}

// Walks the size protocol in three calls: no buffer, one byte short, then exact. The length counts
// no closing NUL, unlike the error text, where "InvalidHandle" needs 14.
std::string next_name_of(std::uint64_t w) {
  std::uint32_t length = 0;
  EXPECT_EQ(ov_missao_nome_proxima(w, nullptr, 0, &length), OV_ERRO_BUFFER_PEQUENO);
  std::string name(length, '\0');
  // The refused call must write the full size back into the length, because the next call passes
  // that value as its capacity.
  EXPECT_EQ(ov_missao_nome_proxima(w, reinterpret_cast<std::uint8_t*>(name.data()), length - 1, &length),
            OV_ERRO_BUFFER_PEQUENO);
  EXPECT_EQ(ov_missao_nome_proxima(w, reinterpret_cast<std::uint8_t*>(name.data()), length, &length), OV_OK);
  return name;
}

TEST(MissionContinue, TheNextMissionIsANewWorldBesideTheOld) {
  const std::uint64_t w = won_mission();
  const std::string name = next_name_of(w);
  // The next name is a full path with the engine's own lower-case spelling. The continuation
  // compares against it, so a host has to pass it on as given.
  EXPECT_EQ(name, std::string(ov_test::kSyntheticDirectory) + "\\World\\monde02.ETA");
  std::uint32_t length = 0;
  EXPECT_EQ(ov_missao_nome_proxima(w, nullptr, 0, nullptr), OV_ERRO_ARGUMENTO);
  // A null buffer is a size probe only with capacity 0. Claiming 100 bytes behind a null pointer
  // is an argument error.
  EXPECT_EQ(ov_missao_nome_proxima(w, nullptr, 100, &length), OV_ERRO_ARGUMENTO);
  EXPECT_EQ(ov_missao_nome_proxima(0, nullptr, 0, &length), OV_ERRO_HANDLE);

  // Taken before the continuation so that the old world can be shown to keep every byte.
  const std::vector<std::uint8_t> before = projection(w);
  OvFrameInput in{};
  // Two distinct marks at different places make the comparison of the returned context meaningful;
  // an all-zero context would match an output nobody wrote.
  in.words[0] = 123;
  in.words[5] = 77;
  OvFrameInput out{};
  std::uint64_t next = 0;
  ASSERT_EQ(ov_missao_continuar(w, text(name), size(name), cd().monde02.data(),
                                static_cast<std::uint32_t>(cd().monde02.size()), cd().monstre.data(),
                                static_cast<std::uint32_t>(cd().monstre.size()), &in, &next, &out),
            OV_OK)
      << last_error();
  EXPECT_NE(next, w);
  EXPECT_EQ(projection(w), before) << "the old world stays, unchanged";
  EXPECT_EQ(std::memcmp(&out, &in, sizeof in), 0);
  on_world(next, [](World& x) { EXPECT_EQ(*x.memory().u8(mm::kMissionNumber), 2); });
  std::uint32_t screen = 9;
  EXPECT_EQ(ov_missao_tela(next, &screen), OV_OK);
  EXPECT_EQ(screen, 0u);
  // The new world's state names its own stage by the path it was continued
  // with.
  EXPECT_EQ(ov_missao_nome_v1(next, nullptr, 0, &length), OV_ERRO_BUFFER_PEQUENO);
  // This stops the test on a mismatch because the calls below write into a string of exactly this
  // size.
  ASSERT_EQ(length, name.size());
  std::string own(name.size(), '\0');
  EXPECT_EQ(ov_missao_nome_v1(next, reinterpret_cast<std::uint8_t*>(own.data()), length - 1, &length),
            OV_ERRO_BUFFER_PEQUENO);
  EXPECT_EQ(ov_missao_nome_v1(next, reinterpret_cast<std::uint8_t*>(own.data()), length, &length), OV_OK);
  EXPECT_EQ(own, name);
  EXPECT_EQ(ov_missao_nome_v1(next, nullptr, 0, nullptr), OV_ERRO_ARGUMENTO);
  EXPECT_EQ(ov_missao_nome_v1(0, nullptr, 0, &length), OV_ERRO_HANDLE);
  // The continuation leaves the old world registered, so the host owns two handles and releases
  // both.
  ov_liberar_mundo(next);
  ov_liberar_mundo(w);
}

TEST(MissionContinue, WithADifficultyEqualsTheEnginesContinuation) {
  const std::uint64_t w = won_mission();
  const std::string name = next_name_of(w);
  // The engine's own continuation starts from this copy for all three levels. The exported one
  // starts from the handle, whose world the continuation does not change, so every level begins at
  // the same victory.
  const World copy = ffi_test::world_copy(w);
  const auto m2 = static_cast<std::uint32_t>(cd().monde02.size());
  const auto ms = static_cast<std::uint32_t>(cd().monstre.size());
  OvFrameInput in{};
  in.words[1] = 45;
  std::vector<std::vector<std::uint8_t>> seen;
  for (std::uint32_t level : {0u, 1u, 2u}) {
    SCOPED_TRACE(level);
    std::uint64_t next = 0;
    OvFrameInput out{};
    ASSERT_EQ(ov_missao_continuar_dificuldade(w, text(name), size(name), cd().monde02.data(), m2, cd().monstre.data(),
                                              ms, &in, level, &next, &out),
              OV_OK)
        << last_error();
    auto expected =
        ov_core::difficulty::continue_victory(copy, ov_core::ByteView(text(name), name.size()), cd().monde02,
                                              cd().monstre, ostvar_engine::frame_input_in(&in), level);
    ASSERT_TRUE(expected);
    // The projection after the export must equal the packed image of the engine's result, so the
    // interface adds nothing of its own to the difficulty.
    EXPECT_EQ(projection(next), ostvar_engine::pack(*expected->first.project()).value());
    seen.push_back(projection(next));
    // The difficulty was applied at the load boundary: no second one.
    EXPECT_EQ(ov_aplicar_dificuldade(next, 1), OV_ERRO_CAMINHO);
    ov_liberar_mundo(next);
  }
  // Levels are pushed in order, so the index is the level: 0 easy, 1 normal, 2 hard. Without these
  // two checks a level that had no effect on either side would pass.
  EXPECT_NE(seen[0], seen[1]) << "easy differs from normal";
  EXPECT_NE(seen[2], seen[1]) << "hard differs from normal";
  ov_liberar_mundo(w);
}

TEST(MissionContinue, Refusals) {
  const std::uint64_t w = won_mission();
  // This world is in no way lost; it is a fresh start without the two victory bytes, which is
  // enough for the continuation to refuse it.
  const std::uint64_t lost = start_mission(kFirst.c_str(), cd().monde01, host_config(0, 1));
  const std::string name = next_name_of(w);
  // A well-formed stage path in the right folder, but one mission too far: after mission 1 only
  // monde02 is accepted.
  const std::string wrong = std::string(ov_test::kSyntheticDirectory) + "\\World\\monde03.ETA";
  const auto m2 = static_cast<std::uint32_t>(cd().monde02.size());
  const auto ms = static_cast<std::uint32_t>(cd().monstre.size());
  const std::uint8_t* stage = cd().monde02.data();
  const std::uint8_t* monstre = cd().monstre.data();
  OvFrameInput in{};
  struct Case {
    const char* what;
    std::uint64_t world;
    const std::string* name;
    // The declared length is what varies, while the stage pointer stays the same. The row over 64
    // MiB must thus be refused before the bytes are read.
    std::uint32_t stage_length;
    // False passes a null pointer but keeps the file's real length, so the pointer is the only
    // fault.
    bool monstre;
    bool context;
    std::uint32_t code;
    const char* text;
  };
  const Case cases[] = {
      {"another stage's name", w, &wrong, m2, true, true, OV_ERRO_CAMINHO,
       "MissionNext host filename mismatch at 0x46c08c"},
      {"no victory", lost, &name, m2, true, true, OV_ERRO_CAMINHO, "Mission continuation requires victory at 0x42ca6e"},
      {"unknown world", 999999, &name, m2, true, true, OV_ERRO_HANDLE, "InvalidHandle"},
      {"stage over 64 MiB", w, &name, (64u << 20) + 1, true, true, OV_ERRO_LIMITE, "ResourceLimit"},
      {"empty stage", w, &name, 0, true, true, OV_ERRO_ARGUMENTO, "InvalidArgument"},
      {"no MONSTRE.INI", w, &name, m2, false, true, OV_ERRO_ARGUMENTO, "InvalidArgument"},
      {"no frame context", w, &name, m2, true, false, OV_ERRO_ARGUMENTO, "InvalidArgument"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::uint64_t before = next_handle();
    std::uint64_t next = 55;
    OvFrameInput out{};
    out.words[0] = 9;
    EXPECT_EQ(ov_missao_continuar(c.world, text(*c.name), size(*c.name), stage, c.stage_length,
                                  c.monstre ? monstre : nullptr, ms, c.context ? &in : nullptr, &next, &out),
              c.code);
    // The text is checked beside the code because two rows share OV_ERRO_CAMINHO and three share
    // OV_ERRO_ARGUMENTO. For the path errors it tells which rule refused.
    EXPECT_EQ(last_error(), c.text);
    EXPECT_EQ(next, 55u);
    EXPECT_EQ(out.words[0], 9u);
    EXPECT_EQ(next_handle(), before + 1);
  }
  std::uint64_t next = 0;
  OvFrameInput out{};
  // Both the level 3 and the handle 999999 are wrong. The argument error, where the table has
  // OV_ERRO_HANDLE for that handle, gives the order.
  EXPECT_EQ(
      ov_missao_continuar_dificuldade(999999, text(name), size(name), stage, m2, monstre, ms, &in, 3, &next, &out),
      OV_ERRO_ARGUMENTO)
      << "the level is checked first";
  ov_liberar_mundo(w);
  ov_liberar_mundo(lost);
}

TEST(Difficulty, OnlyAFreshMissionTakesOne) {
  EXPECT_EQ(ov_aplicar_dificuldade(999999, 3), OV_ERRO_ARGUMENTO) << "checked before the look-up";
  EXPECT_EQ(ov_aplicar_dificuldade(999999, 0), OV_ERRO_HANDLE);
  const std::uint64_t w = start_mission(kFirst.c_str(), cd().monde01, host_config(0, 1));
  // Copied before the export runs, so the engine's own difficulty is applied to the same fresh
  // state.
  World expected = ffi_test::world_copy(w);
  ASSERT_TRUE(ov_core::difficulty::apply(expected, 2));
  ASSERT_EQ(ov_aplicar_dificuldade(w, 2), OV_OK) << last_error();
  EXPECT_EQ(projection(w), ostvar_engine::pack(*expected.project()).value());
  // No frame has run, yet the second call is refused: applying a difficulty uses up the fresh
  // state, even for a different level.
  EXPECT_EQ(ov_aplicar_dificuldade(w, 0), OV_ERRO_CAMINHO);
  EXPECT_EQ(last_error(), "Difficulty requires fresh stage before frame0 at 0x47ac30");

  // A second world is needed because the first already has its difficulty and would be refused for
  // that reason. This one is spoiled by a single frame and nothing else.
  const std::uint64_t played = start_mission(kFirst.c_str(), cd().monde01, host_config(0, 1));
  OvFrameInput input = host_config().contexto;
  ASSERT_EQ(ov_passo_quadro(played, 1, &input), OV_OK) << last_error();
  EXPECT_EQ(ov_aplicar_dificuldade(played, 1), OV_ERRO_CAMINHO) << "not after the first frame";
  ov_liberar_mundo(w);
  ov_liberar_mundo(played);
}

TEST(MissionProjection, EveryReadAndSaveIsTheWorldOfThatMoment) {
  // A world's projections and saves are built in buffers it keeps: each one
  // after a step, an interleaved save or another world's read must still be
  // the world's own of that moment.
  const OvMissaoConfig config = host_config(1, 2);
  const std::uint64_t w = start_mission(kFirst.c_str(), cd().monde01, config);
  // Never stepped. Reading it between the other world's steps shows whether the two share a buffer
  // they should not.
  const std::uint64_t still = start_mission(kFirst.c_str(), cd().monde01, config);
  // Asks for the size first and then fills a buffer of exactly that size, so each call builds the
  // save from the world as it stands.
  const auto saved = [](std::uint64_t world, const OvFrameInput& input) {
    std::uint32_t needed = 0;
    EXPECT_EQ(ov_salvar_bytes(world, &input, nullptr, 0, &needed), OV_ERRO_BUFFER_PEQUENO);
    std::vector<std::uint8_t> bytes(needed);
    EXPECT_EQ(ov_salvar_bytes(world, &input, bytes.data(), needed, &needed), OV_OK) << last_error();
    return bytes;
  };
  // The reference encodes a copy of the world, apart from the buffers the handle's world keeps.
  // Stale bytes left in those would show as a difference.
  const auto encoded = [](std::uint64_t world, const OvFrameInput& input) {
    ov_core::save::ResumeState resume;
    resume.input = ostvar_engine::frame_input_in(&input);
    return ov_core::save::encode(ffi_test::world_copy(world), resume).value();
  };
  OvFrameInput input = config.contexto;
  const std::vector<std::uint8_t> still_image = projection(still);
  // Each round reads, saves and reads the other world before it steps, so the states after 0, 1
  // and 2 frames are compared in full. The third step is covered by the inequality after the loop.
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    EXPECT_EQ(projection(w), ostvar_engine::pack(*ffi_test::world_copy(w).project()).value());
    EXPECT_EQ(saved(w, input), encoded(w, input));
    EXPECT_EQ(projection(still), still_image);
    ASSERT_EQ(ov_passo_quadro(w, 1, &input), OV_OK) << last_error();
  }
  // Both worlds started equal, so this proves that the steps changed something. Without it the
  // loop could pass on a world that never moved.
  EXPECT_NE(projection(w), still_image);
  ov_liberar_mundo(w);
  ov_liberar_mundo(still);
}

TEST(MissionScreen, Refusals) {
  EXPECT_EQ(ov_missao_tela(1, nullptr), OV_ERRO_ARGUMENTO);
  std::uint32_t screen = 0;
  EXPECT_EQ(ov_missao_tela(999999, &screen), OV_ERRO_HANDLE);
  const std::uint64_t empty = ffi_test::new_world();
  // The handle is valid, so the look-up succeeds and the failure comes from reading the variables.
  // That is why the code is a memory error and not OV_ERRO_HANDLE.
  EXPECT_EQ(ov_missao_tela(empty, &screen), OV_ERRO_MEMORIA) << "an image without the game's variables";
  ov_liberar_mundo(empty);
}

}  // namespace
}  // namespace mission_exports_test
