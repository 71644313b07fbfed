// Sessions booted from an installation's legacy files: one mission, or the
// main menu; on a scripted engine, then one mission over the engine library.
#include "bridge/live_session.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "fake_engine.hpp"
#include "native_proofs.hpp"
#include "support/temp_dir.hpp"
#include "testkit/synthetic_cd.hpp"

namespace legacy_boot_test {

using ov_bridge::LiveSession;
using Bytes = ov_core::Bytes;

// Owns a session through live_free, so a test that leaves early on an ASSERT still releases it.
// unique_ptr skips the deleter for a null pointer, so a refused boot leaves nothing to free here.
struct Free {
  void operator()(LiveSession* s) const { ov_bridge::live_free(s); }
};
using Session = std::unique_ptr<LiveSession, Free>;

// The order matters: a file's index sets its size, and the mission and menu tests expect the spans
// in this order, as lengths 10 to 18. Moving a name here changes which length stands for which
// file.
constexpr const char* kGameFiles[] = {"OSTVAR.EXE",  "OSTVAR.INI",   "OSTVAR.RUL",  "OSTVAR.SBL", "TABLEAU.COL",
                                      "COULEUR.MAP", "PLATGAME.PIE", "MONSTRE.INI", "TEXTES.TXT"};

// An installation whose files are told apart by their sizes: game file i
// holds 10 + i bytes, the stage 40, asset i 50 + i, EVENTS.INI 7.
struct Installation {
  ov_test::TempDir dir;
  // The ranges 7, 10 to 18, 40 and 50 to 56 do not overlap, so a length seen by the scripted
  // engine names one file: 18 is TEXTES.TXT, 56 is asset6.bin.
  Installation() {
    for (std::size_t i = 0; i < 9; ++i) dir.put(std::string("INSTALHD/") + kGameFiles[i], Bytes(10 + i, 'a'));
    dir.put("INSTALHD/EVENTS.INI", Bytes(7, 'e'));
    dir.put("WORLD/MONDE03.ETA", Bytes(40, 's'));
    for (std::size_t i = 0; i < 7; ++i) dir.put("ASSETS/asset" + std::to_string(i) + ".bin", Bytes(50 + i, 'p'));
  }
};

// What the mission family of the scripted engine was handed, and answers.
struct Mission {
  // Span lengths in the order handed over. hand_in appends without clearing, so a second boot
  // needs a new table() first or its lengths follow those of the first.
  std::vector<std::uint32_t> lengths;
  std::string name;
  OvMissaoConfig config{};
  // Each step's answer. All start at OV_OK, so a case that sets one of them fails the boot at that
  // step alone; events_rc answers for both ways of giving the events, load_events and reassociate.
  std::uint32_t start_rc = OV_OK, difficulty_rc = OV_OK, events_rc = OV_OK, background_rc = OV_OK, render_rc = OV_OK,
                palette_rc = OV_OK;
  // The 99 differs from the difficulties 1 and 2 the tests pass, so a difficulty step that was not
  // reached shows as 99. The zeros do the same for the other steps.
  std::uint32_t difficulty = 99, events_length = 0, render_count = 0, render_surface = 0, contract_calls = 0;
  std::string contract_mapping, contract_text;
  bool out_of_memory = false;  // the difficulty step runs out of memory
};
// Shared by all the scripted functions below, since plain function pointers cannot carry state of
// their own. table() resets it.
Mission mission;

// Records what both kinds of start receive. The configuration is copied by value, so the tests can
// look at it after the boot call has returned.
void hand_in(const OvMissaoBytes* spans, std::uint32_t count, const OvMissaoConfig* config, OvFrameInput* context) {
  for (std::uint32_t i = 0; i < count; ++i) mission.lengths.push_back(spans[i].tamanho);
  mission.config = *config;
  context->words[0] = 123;
  context->words[1] = 45;
}
// Arguments are recorded before the answer is chosen, so a refused start can still be inspected.
// The world is written only on success, which is why a refused start has no world to release.
std::uint32_t start(const OvMissaoBytes* spans, std::uint32_t count, const std::uint8_t* name, std::uint32_t length,
                    const OvMissaoConfig* config, std::uint64_t* world, OvFrameInput* context) {
  hand_in(spans, count, config, context);
  mission.name.assign(reinterpret_cast<const char*>(name), length);
  if (mission.start_rc != OV_OK) return mission.start_rc;
  *world = 7;
  return OV_OK;
}
// Copies both texts while the call runs, by their given lengths and not up to a NUL. The checks
// made after the boot then read the recorder's strings and not the caller's memory.
void note_contract(const OvEventsHostContract* c) {
  // The contract carries its texts' addresses as numbers, as the interface passes them.
  const auto* mapping =
      reinterpret_cast<const char*>(static_cast<std::uintptr_t>(c->mapping));  // NOLINT(performance-no-int-to-ptr)
  const auto* text =
      reinterpret_cast<const char*>(static_cast<std::uintptr_t>(c->text));  // NOLINT(performance-no-int-to-ptr)
  mission.contract_mapping.assign(mapping, c->mapping_length);
  mission.contract_text.assign(text, c->text_length);
}
// Notes the contract, then answers exactly as the plain start does, so start_rc refuses a mission
// boot with or without a contract.
std::uint32_t start_with_events(const OvMissaoBytes* spans, std::uint32_t count, const std::uint8_t* name,
                                std::uint32_t length, const OvMissaoConfig* config, const OvEventsHostContract* events,
                                std::uint64_t* world, OvFrameInput* context) {
  note_contract(events);
  return start(spans, count, name, length, config, world, context);
}
// Takes no stage name, and a menu boot hands it only the nine game files: its lengths end at 18,
// without the stage's 40.
std::uint32_t start_menu(const OvMissaoBytes* spans, std::uint32_t count, const OvMissaoConfig* config,
                         const OvEventsHostContract* events, std::uint64_t* world, OvFrameInput* context) {
  note_contract(events);
  hand_in(spans, count, config, context);
  if (mission.start_rc != OV_OK) return mission.start_rc;
  *world = 7;
  return OV_OK;
}
// Overwrites the contract noted at the start, so after a full boot the recorded texts are those of
// this later call. The counter shows that the step ran and how often.
std::uint32_t reassociate(std::uint64_t, const OvEventsHostContract* c) {
  ++mission.contract_calls;
  note_contract(c);
  return mission.events_rc;
}
// Runs when the world already exists. Throwing here makes the boot deal with an exception while it
// holds world 7, which it must still free; the out of memory case expects one freed world.
std::uint32_t apply_difficulty(std::uint64_t, std::uint32_t difficulty) {
  mission.difficulty = difficulty;
  if (mission.out_of_memory) throw std::bad_alloc();
  return mission.difficulty_rc;
}
// Keeps only the length: 7 means EVENTS.INI was handed over, and 0 means this step was not called
// with any text.
std::uint32_t load_events(std::uint64_t, const std::uint8_t*, std::uint32_t length) {
  mission.events_length = length;
  return mission.events_rc;
}
// Fills the surface with the asset's length as a byte value, so asset6.bin with its 56 bytes
// leaves 56 in every byte. A refusal leaves the surface untouched.
std::uint32_t background(std::uint32_t, const std::uint8_t*, std::uint32_t length, std::uint8_t* surface,
                         std::uint32_t capacity) {
  if (mission.background_rc != OV_OK) return mission.background_rc;
  std::memset(surface, static_cast<int>(length), capacity);  // the picture shows which asset it came from
  return OV_OK;
}
// The renderer is written only on success, like the world in start. The surface length is kept so
// the test can compare it with kSurfaceBytes.
std::uint32_t render_cd(std::uint64_t, const OvRenderBytes*, std::uint32_t count, const OvRenderBytes* surface,
                        std::uint64_t* renderer) {
  mission.render_count = count;
  mission.render_surface = surface->tamanho;
  if (mission.render_rc != OV_OK) return mission.render_rc;
  *renderer = 9;
  return OV_OK;
}
// Fills the whole capacity, so checking the last byte of the palette shows that all of it was
// offered.
std::uint32_t palette(std::uint64_t, std::uint8_t* out, std::uint32_t capacity) {
  if (mission.palette_rc != OV_OK) return mission.palette_rc;
  std::memset(out, 0x2A, capacity);
  return OV_OK;
}

// The scripted engine with the mission family added. It resets `mission`, so failures must be set
// after this call and before the boot; in create_mission(table(), in) the reset comes inside the
// call, and anything set earlier is lost.
ov_bridge::EngineTable table() {
  mission = Mission{};
  auto e = fake_engine::table();
  e.missao_iniciar = &start;
  e.missao_iniciar_eventos = &start_with_events;
  e.missao_iniciar_menu_eventos = &start_menu;
  e.eventos_reassociar = &reassociate;
  e.aplicar_dificuldade = &apply_difficulty;
  e.carregar_eventos = &load_events;
  e.game_hud_background_initialize = &background;
  e.render_criar_cd = &render_cd;
  e.mundo_paleta_jogo = &palette;
  return e;
}

// What a boot gave: the session, null when it was refused, and the text left in the error buffer,
// so a test can compare or print it without a buffer of its own.
struct Created {
  Session session;
  std::string error;
};

// Boots at difficulty 2 through one of two entries: without a contract the plain one, with a
// contract the events one. The name can be changed to try one the boot refuses.
Created create_mission(const ov_bridge::EngineTable& engine, const Installation& in, const char* name = "MONDE03.ETA",
                       const OvEventsHostContract* contract = nullptr) {
  char error[512] = "";
  Session s(contract == nullptr
                ? ov_bridge::live_create_mission_with(engine, in.dir.str().c_str(), name, 2, error, sizeof error)
                : ov_bridge::live_create_mission_eventos_with(engine, in.dir.str().c_str(), name, 2, contract, error,
                                                              sizeof error));
  return {std::move(s), s == nullptr ? std::string(error) : std::string()};
}

// The contract borrows both strings by address, so they must outlive it and must not be
// reallocated while it is used. Passing a temporary would leave a dangling address. The lengths
// leave out the terminating NUL.
OvEventsHostContract contract_of(const std::string& mapping, const std::string& text) {
  OvEventsHostContract c{};
  c.size = sizeof c;
  c.version = 1;
  c.mapping = reinterpret_cast<std::uintptr_t>(mapping.data());
  c.mapping_length = static_cast<std::uint32_t>(mapping.size());
  c.text = reinterpret_cast<std::uintptr_t>(text.data());
  c.text_length = static_cast<std::uint32_t>(text.size());
  return c;
}

// Checks one good boot from end to end: the spans and configuration the engine received, then what
// the session kept from each step's answer.
TEST(LegacyBootTest, AMissionStartsFromTheInstallationsFilesWithTheBridgesConfiguration) {
  Installation in;
  // This default is set without a session, before the boot, and shows up as `regras` 3 in the
  // configuration.
  ov_bridge::live_default_rules(3);
  auto made = create_mission(table(), in);
  // Put back before the first ASSERT, so a failed boot cannot leave 3 behind for the tests that
  // follow.
  ov_bridge::live_default_rules(0);
  ASSERT_NE(made.session, nullptr) << made.error;
  const LiveSession& s = *made.session;
  // The nine game files in the order of kGameFiles, then the stage with its 40 bytes.
  EXPECT_EQ(mission.lengths, (std::vector<std::uint32_t>{10, 11, 12, 13, 14, 15, 16, 17, 18, 40}));
  EXPECT_EQ(mission.name, "MONDE03.ETA");
  const auto& c = mission.config;
  // The fields are laid out in one list so a single comparison covers them and a failure prints
  // them all. The 3 in eighth place is the rules default set above.
  const std::uint32_t words[] = {c.versao,       c.preenchimento, c.semente_ia, c.palavra_runtime, c.ticks_por_segundo,
                                 c.base_ms,      c.modo_execucao, c.regras,     c.contadores[0],   c.contadores[1],
                                 c.contadores[2]};
  EXPECT_EQ(std::vector<std::uint32_t>(std::begin(words), std::end(words)),
            (std::vector<std::uint32_t>{1, 0, 0x123456, 1, 20, 0, 1, 3, 5, 2, 1}));
  EXPECT_EQ(c.contexto.words[0], 400u);
  EXPECT_EQ(c.contexto.words[1], 300u);
  EXPECT_EQ(c.contexto.words[2], 0x60076000u);
  EXPECT_EQ(c.contexto.words[10], 0x2007EC0u);
  EXPECT_EQ(mission.difficulty, 2u);
  EXPECT_EQ(mission.events_length, 7u);  // no contract: EVENTS.INI itself
  EXPECT_EQ(mission.render_count, 7u);
  EXPECT_EQ(mission.render_surface, ov_bridge::kSurfaceBytes);
  EXPECT_EQ(s.surface[0], 56);  // the background of asset6.bin
  // The last of 768 bytes, so the palette was filled to its end.
  EXPECT_EQ(s.palette[767], 0x2A);
  // TEXTES.TXT is game file 8, so its size is 10 + 8 = 18.
  EXPECT_EQ(s.texts.size(), 18u);
  EXPECT_EQ(s.world, 7u);
  EXPECT_EQ(s.renderer, 9u);
  EXPECT_EQ((std::vector<std::uint32_t>{s.validation, s.play, s.texts_loaded, s.legacy_data, s.play_presentation,
                                        s.background_decoded, s.menu_session}),
            (std::vector<std::uint32_t>{0, 1, 1, 1, 1, 1, 0}));
  // No phase has run yet: the first advance takes the session to frame 0.
  EXPECT_EQ(s.status.phase_index, -1);
  // Play is chosen already: the mode is set and the texts are not read again.
  EXPECT_EQ(ov_bridge::live_validation(made.session.get(), 0), 0);
  EXPECT_EQ(fake_engine::script.execution_mode, 1u);
}

// The rows follow the order of the boot's steps. Those that fail before the start has handed out a
// world expect no freed world, the later ones expect exactly one.
TEST(LegacyBootTest, EachFailureOfAMissionBootHasItsTextAndReleasesTheWorld) {
  struct Case {
    const char* name;
    std::function<void(Installation&)> change;
    // Only the beginning of the error is compared, because some texts go on after the colon with a
    // reason that is not fixed here.
    std::string message;
    std::size_t worlds_freed;
  };
  // An engine refusal is reported as the step, the frame, the code and the engine's own text:
  // start_rc 5 with the text "boom" gives "ABI 5: boom" after the step's name.
  const Case cases[] = {
      {"no OSTVAR.SBL", [](Installation& in) { std::filesystem::remove(in.dir / "INSTALHD/OSTVAR.SBL"); },
       "Dados da missão ausentes: OSTVAR.SBL", 0},
      {"no stage", [](Installation& in) { std::filesystem::remove(in.dir / "WORLD/MONDE03.ETA"); },
       "Dados da missão ausentes: MONDE03.ETA", 0},
      {"empty TEXTES.TXT", [](Installation& in) { in.dir.put("INSTALHD/TEXTES.TXT", {}); },
       "Invalid native initialization inputs: ", 0},
      {"start refused", [](Installation&) { mission.start_rc = 5; }, "MissionLoad 0x46c2cf · quadro 1 · ABI 5: boom",
       0},
      {"difficulty refused", [](Installation&) { mission.difficulty_rc = 3; }, "Dificuldade · quadro 1 · ABI 3: boom",
       1},
      {"out of memory once the world stands", [](Installation&) { mission.out_of_memory = true; },
       "Invalid native initialization inputs", 1},
      {"no EVENTS.INI", [](Installation& in) { std::filesystem::remove(in.dir / "INSTALHD/EVENTS.INI"); },
       "EVENTS.INI ausente nos dados nativos; recompile o aplicativo", 1},
      {"events refused", [](Installation&) { mission.events_rc = 5; }, "EVENTS.INI · quadro 1 · ABI 5: boom", 1},
      {"no asset6.bin", [](Installation& in) { std::filesystem::remove(in.dir / "ASSETS/asset6.bin"); },
       "Invalid native initialization inputs: ", 1},
      {"background refused", [](Installation&) { mission.background_rc = 5; },
       "fundo original do jogo · quadro 1 · ABI 5: boom", 1},
      {"renderer refused", [](Installation&) { mission.render_rc = 6; }, "renderer create · quadro 1 · ABI 6: boom", 1},
      {"palette refused", [](Installation&) { mission.palette_rc = 2; }, "paleta do jogo · quadro 1 · ABI 2: boom", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, since a change may remove or empty files the next case needs.
    Installation in;
    auto engine = table();
    fake_engine::script.error_text = "boom";
    // Has to follow table(), which would otherwise reset the answer the case has just set in
    // `mission`.
    c.change(in);
    auto made = create_mission(engine, in);
    EXPECT_EQ(made.session, nullptr);
    EXPECT_EQ(made.error.substr(0, c.message.size()), c.message);
    EXPECT_EQ(fake_engine::script.freed_worlds.size(), c.worlds_freed);
  }
}

TEST(LegacyBootTest, ContractsAreCheckedCopiedAndUsedForTheEvents) {
  Installation in;
  const std::string mapping = "C:\\OSTVAR";
  std::string text = "[events]";
  auto good = contract_of(mapping, text);
  struct Case {
    const char* name;
    std::function<void(OvEventsHostContract&)> change;
  };
  // Each row spoils one field of a copy of the good contract, so the refusal can come from that
  // field only. The lengths are tried on both sides: 3 and 245 for the mapping, 0 and one byte
  // over 1,048,576 for the text.
  const Case bad[] = {
      {"size 36", [](OvEventsHostContract& c) { c.size = 36; }},
      {"version 2", [](OvEventsHostContract& c) { c.version = 2; }},
      {"no mapping", [](OvEventsHostContract& c) { c.mapping = 0; }},
      {"mapping of 3", [](OvEventsHostContract& c) { c.mapping_length = 3; }},
      {"mapping of 245", [](OvEventsHostContract& c) { c.mapping_length = 245; }},
      {"empty text", [](OvEventsHostContract& c) { c.text_length = 0; }},
      {"text of 1,048,577", [](OvEventsHostContract& c) { c.text_length = 1048577; }},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.name);
    auto contract = good;
    c.change(contract);
    auto engine = table();
    fake_engine::script.shell = 2;  // the contract is checked before the versions
    EXPECT_EQ(create_mission(engine, in, "MONDE03.ETA", &contract).error, "Contrato explícito de EVENTS inválido");
  }
  // A name with a slash is refused even with a good contract, and under a text that names the
  // mission as well.
  EXPECT_EQ(create_mission(table(), in, "a/b", &good).error, "Contrato explícito de missão/EVENTS inválido");

  auto made = create_mission(table(), in, "MONDE03.ETA", &good);
  ASSERT_NE(made.session, nullptr) << made.error;
  // Overwrites the characters in place without changing the size, so the contract's address stays
  // valid but now shows x's. Only a copy made during the boot can still read "[events]".
  text.assign(text.size(), 'x');  // the session holds its own copies
  // With a contract the reassociation takes the place of loading EVENTS.INI, so it runs once and
  // load_events not at all.
  EXPECT_EQ(mission.contract_calls, 1u);
  EXPECT_EQ(mission.events_length, 0u);  // EVENTS.INI is not read again
  EXPECT_EQ(mission.contract_mapping, mapping);
  EXPECT_EQ(mission.contract_text, "[events]");
  EXPECT_EQ(std::string(made.session->events_text.begin(), made.session->events_text.end()), "[events]");
}

// A boot names the start export it would call when the engine lacks it,
// before reading any file: a mission with a contract needs the events start,
// one without it the plain start, the menu its own.
TEST(LegacyBootTest, ABootNamesTheMissingStartItWouldCall) {
  Installation in;
  // The missing file serves as a marker: a boot that names an export stopped before reading files,
  // and one that names OSTVAR.SBL got past the export check.
  std::filesystem::remove(in.dir / "INSTALHD/OSTVAR.SBL");
  const std::string mapping = "C:\\OSTVAR", text = "[events]";
  const auto contract = contract_of(mapping, text);
  const auto missing = [](const std::string& name) { return name + " is not in the loaded engine library"; };

  auto engine = table();
  engine.missao_iniciar_eventos = nullptr;
  EXPECT_EQ(create_mission(engine, in, "MONDE03.ETA", &contract).error, missing("ov_missao_iniciar_eventos_v1"));
  // The same engine still serves a mission without a contract, which does not use the events
  // start; it gets as far as the missing file.
  EXPECT_EQ(create_mission(engine, in).error, "Dados da missão ausentes: OSTVAR.SBL");
  engine = table();
  engine.missao_iniciar = nullptr;
  EXPECT_EQ(create_mission(engine, in).error, missing("ov_missao_iniciar"));
  EXPECT_EQ(create_mission(engine, in, "MONDE03.ETA", &contract).error, "Dados da missão ausentes: OSTVAR.SBL");
  engine = table();
  engine.missao_iniciar_menu_eventos = nullptr;
  char error[512] = "";
  EXPECT_EQ(ov_bridge::live_create_menu_with(engine, in.dir.str().c_str(), 1, &contract, error, sizeof error), nullptr);
  EXPECT_EQ(std::string(error), missing("ov_missao_iniciar_menu_eventos_v1"));
}

// Follows the menu boot to each place where it stops: no contract, no front end, a refused start
// and a missing game file.
TEST(LegacyBootTest, TheMenuNeedsTheMappingAndBootsItsWorldWithoutARenderer) {
  Installation in;
  char error[512] = "";
  EXPECT_EQ(ov_bridge::live_create_menu_with(table(), in.dir.str().c_str(), 1, nullptr, error, sizeof error), nullptr);
  EXPECT_STREQ(error, "O menu original exige o mapeamento de EVENTS");

  const std::string mapping = "C:\\OSTVAR", text = "[events]";
  const auto contract = contract_of(mapping, text);
  auto engine = table();
  // The world is started before the screen is tried, so this failure comes late: the nine files
  // were handed over, and world 7 must be freed again.
  EXPECT_EQ(ov_bridge::live_create_menu_with(engine, in.dir.str().c_str(), 1, &contract, error, sizeof error), nullptr);
  // The scripted engine has no front-end family: the screen cannot open.
  EXPECT_STREQ(error, "Menu original: the front-end family is not in the loaded engine library");
  EXPECT_EQ(mission.lengths, (std::vector<std::uint32_t>{10, 11, 12, 13, 14, 15, 16, 17, 18}));
  EXPECT_EQ(mission.render_count, 0u);  // a menu session has no renderer
  EXPECT_EQ(fake_engine::script.freed_worlds, (std::vector<std::uint64_t>{7}));

  // A new table clears the failure and records of the boot before it; start_rc and the error text
  // are set only afterwards.
  engine = table();
  mission.start_rc = 5;
  fake_engine::script.error_text = "boom";
  EXPECT_EQ(ov_bridge::live_create_menu_with(engine, in.dir.str().c_str(), 1, &contract, error, sizeof error), nullptr);
  EXPECT_STREQ(error, "MenuInit 0x4682bb · quadro 1 · ABI 5: boom");

  std::filesystem::remove(in.dir / "INSTALHD/MONSTRE.INI");
  EXPECT_EQ(ov_bridge::live_create_menu_with(table(), in.dir.str().c_str(), 1, &contract, error, sizeof error),
            nullptr);
  EXPECT_STREQ(error, "Dados do menu ausentes: MONSTRE.INI");
}

// EVENTS.INI read from the installation folder into a contract; `why` says
// what is wrong.
int read_events(const ov_test::TempDir& dir, const std::string& mapping, ov_bridge::EventsFile& file,
                std::string& why) {
  // If the folder cannot be opened, -1 goes on to the reader and nothing is closed. Otherwise the
  // descriptor stays this function's own and is closed after the read, whatever the result.
  const int folder = ::open((dir / "INSTALHD").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int rc = ov_bridge::events_file_read(folder, reinterpret_cast<const ov_bridge::u8*>(mapping.data()),
                                             static_cast<ov_bridge::u32>(mapping.size()), &file, &why);
  if (folder >= 0) ::close(folder);
  return rc;
}

// Two kinds of refusal are told apart: a bad mapping gives 1 and no reason, a bad file gives 15
// and a reason that starts with the file's name.
TEST(LegacyBootTest, EventsIniIsReadWholeAndRegularOrNotAtAll) {
  struct Case {
    const char* name;
    std::function<void(Installation&)> change;
    std::string mapping;
    int rc;
    std::string why;
  };
  // Removes the regular file first, because a link, folder or pipe cannot be created under a name
  // that is taken.
  const auto replace = [](Installation& in, const std::function<void(const std::string&)>& make) {
    std::filesystem::remove(in.dir / "INSTALHD/EVENTS.INI");
    make(in.dir / "INSTALHD/EVENTS.INI");
  };
  // The mapping with a NUL is built with its length, 9. Without it the string would end at the NUL
  // with 2 characters and be refused for being short, not for the NUL.
  const Case cases[] = {
      {"a good file", [](Installation&) {}, "C:\\OSTVAR", 0, ""},
      {"mapping of 3", [](Installation&) {}, "C:\\", 1, ""},
      {"mapping of 245", [](Installation&) {}, std::string(245, 'm'), 1, ""},
      {"NUL in the mapping", [](Installation&) {}, std::string("C:\0OSTVAR", 9), 1, ""},
      {"missing", [](Installation& in) { std::filesystem::remove(in.dir / "INSTALHD/EVENTS.INI"); }, "C:\\OSTVAR", 15,
       "EVENTS.INI: o arquivo ou a pasta não existe"},
      {"empty", [](Installation& in) { in.dir.put("INSTALHD/EVENTS.INI", {}); }, "C:\\OSTVAR", 15, "EVENTS.INI: vazio"},
      {"1,048,577 bytes",
       [](Installation& in) {
         // One byte over the limit of 1,048,576. The file is made under another name, and the
         // rename then replaces the EVENTS.INI already there.
         in.dir.sparse("INSTALHD/EVENTS.INI.big", 1048577);
         std::filesystem::rename(in.dir / "INSTALHD/EVENTS.INI.big", in.dir / "INSTALHD/EVENTS.INI");
       },
       "C:\\OSTVAR", 15, "EVENTS.INI: 1048577 bytes, acima do limite de 1048576 bytes"},
      {"a link",
       [&replace](Installation& in) {
         // The link leads to a regular file with content, so only the link itself can be the
         // reason for the refusal.
         replace(in,
                 [&in](const std::string& p) { std::filesystem::create_symlink(in.dir / "INSTALHD/OSTVAR.INI", p); });
       },
       "C:\\OSTVAR", 15, "EVENTS.INI: é um link simbólico, não um arquivo comum"},
      {"a folder",
       [&replace](Installation& in) {
         replace(in, [](const std::string& p) { std::filesystem::create_directory(p); });
       },
       "C:\\OSTVAR", 15, "EVENTS.INI: é uma pasta, não um arquivo comum"},
      {"a pipe",
       [&replace](Installation& in) {
         // Opening a pipe for reading normally waits for a writer, and there is none here: a
         // reader that simply opened it would hang the test.
         replace(in, [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); });
       },
       "C:\\OSTVAR", 15, "EVENTS.INI: é um pipe nomeado, não um arquivo comum"},
      {"a NUL in the text",
       [](Installation& in) {
         // Three bytes, with the NUL in the middle, so the text is refused for what it contains
         // and not for being empty.
         in.dir.put("INSTALHD/EVENTS.INI", Bytes{'a', 0, 'b'});
       },
       "C:\\OSTVAR", 15, "EVENTS.INI: contém um byte NUL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Installation in;
    c.change(in);
    ov_bridge::EventsFile file{};
    std::string why;
    EXPECT_EQ(read_events(in.dir, c.mapping, file, why), c.rc);
    EXPECT_EQ(why, c.why);
    if (c.rc == 0) {
      EXPECT_EQ(file.contract.size, 40u);
      EXPECT_EQ(file.contract.text_length, 7u);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.mapping), file.contract.mapping_length), c.mapping);
    } else {
      // After a refusal no text is left in the result, yet events_file_free below is still called:
      // it has to accept both outcomes and leaves the contract's size at 0.
      EXPECT_EQ(file.text, nullptr);
    }
    ov_bridge::events_file_free(&file);
    EXPECT_EQ(file.contract.size, 0u);
  }
  // A device, where this user may make one (root): named, never opened.
  {
    Installation in;
    const auto path = in.dir / "INSTALHD/EVENTS.INI";
    std::filesystem::remove(path);
    // Where the device cannot be created the check is skipped, and the test does not fail for it.
    if (::mknod(path.c_str(), S_IFCHR | 0600, ::makedev(1, 5)) == 0) {
      ov_bridge::EventsFile file{};
      std::string why;
      EXPECT_EQ(read_events(in.dir, "C:\\OSTVAR", file, why), 15);
      EXPECT_EQ(why, "EVENTS.INI: é um dispositivo, não um arquivo comum");
      EXPECT_EQ(file.text, nullptr);
      ov_bridge::events_file_free(&file);
    }
  }

  Installation in;
  char error[512] = "";
  // The length is passed separately: 9 covers C:\OSTVAR, while the 0 in the first call counts as
  // no mapping although the pointer is valid.
  const auto* mapping = reinterpret_cast<const ov_bridge::u8*>("C:\\OSTVAR");
  EXPECT_EQ(
      ov_bridge::live_create_mission_host_v1(in.dir.str().c_str(), "MONDE03.ETA", 1, mapping, 0, error, sizeof error),
      nullptr);
  EXPECT_STREQ(error, "Mapeamento explícito de EVENTS ausente");
  EXPECT_EQ(ov_bridge::live_create_menu_host_v1((in.dir / "nowhere").c_str(), 1, mapping, 9, error, sizeof error),
            nullptr);
  EXPECT_STREQ(error, "Diretório de dados nativos indisponível");
  // Left empty from here on: the check through the link at the end relies on meeting this same
  // refusal.
  in.dir.put("INSTALHD/EVENTS.INI", {});
  EXPECT_EQ(
      ov_bridge::live_create_mission_host_v1(in.dir.str().c_str(), "MONDE03.ETA", 1, mapping, 9, error, sizeof error),
      nullptr);
  // The host entry puts the reader's code, 15, and its reason behind its own text, with the folder
  // added before the file's name.
  EXPECT_STREQ(error, "EVENTS.INI original ausente ou inválido · ABI 15: INSTALHD/EVENTS.INI: vazio");

  // A mapping the session would refuse is reported as the contract's fault,
  // before the installation is looked at.
  for (const std::string& bad : {std::string("C:\\"), std::string(245, 'm'), std::string("C:\0OSTVAR", 9)}) {
    // The folder does not exist either, so getting the contract's text and not the one for a
    // missing directory shows which check comes first.
    EXPECT_EQ(ov_bridge::live_create_mission_host_v1((in.dir / "nowhere").c_str(), "MONDE03.ETA", 1,
                                                     reinterpret_cast<const ov_bridge::u8*>(bad.data()),
                                                     static_cast<ov_bridge::u32>(bad.size()), error, sizeof error),
              nullptr);
    EXPECT_STREQ(error, "Contrato explícito de EVENTS inválido");
  }

  // The data directory may be reached through a link: the reader gets past
  // the folder and finds the (still empty) EVENTS.INI.
  ov_test::TempDir links;
  std::filesystem::create_symlink(in.dir.str(), links / "data");
  EXPECT_EQ(ov_bridge::live_create_mission_host_v1((links / "data").c_str(), "MONDE03.ETA", 1, mapping, 9, error,
                                                   sizeof error),
            nullptr);
  EXPECT_STREQ(error, "EVENTS.INI original ausente ou inválido · ABI 15: INSTALHD/EVENTS.INI: vazio");
}

// One stage of the synthetic CD over the engine library, played a few frames
// with a mouse move queued.
TEST(LegacyBootTest, AStageOfTheSyntheticCdPlaysThroughTheLibraryAndTheMenuOpensToItsFrontEnd) {
  ov_test::TempDir dir;
  std::string error;
  // The manifests are installed only if the CD was written, so `error` holds the text of the step
  // that failed.
  ASSERT_TRUE(ov_test::write_synthetic_cd(dir.path() / "cd", error) &&
              native_proofs::install_manifests(dir.path() / "cd", error))
      << error;
  const std::string mapping = "C:\\OSTVAR";
  char text[512] = "";
  Session s(ov_bridge::live_create_mission_host_v1((dir.path() / "cd").c_str(), "MONDE03.ETA", 1,
                                                   reinterpret_cast<const ov_bridge::u8*>(mapping.data()),
                                                   static_cast<ov_bridge::u32>(mapping.size()), text, sizeof text));
  ASSERT_NE(s, nullptr) << text;
  // Has to come before the mouse event, since a session in validation mode refuses input.
  ASSERT_EQ(ov_bridge::live_validation(s.get(), 0), 0) << s->status.message;
  EXPECT_EQ(ov_bridge::live_event(s.get(), ov_bridge::kMouseEvent, 0x200, 120, 90, 0, 0, 0), 0);
  // Five advances give four frames: the first one reaches frame 0, and each later one adds a frame
  // and two phases, which ends at frame 4 and phase index 8.
  for (int f = 0; f <= 4; ++f)
    ASSERT_EQ(ov_bridge::live_advance(s.get(), nullptr, nullptr), 0) << "frame " << f << ": " << s->status.message;
  EXPECT_EQ(s->status.frames, 4u);
  EXPECT_EQ(s->status.phase_index, 8);
  EXPECT_EQ(s->play_presentation, 1u);
  EXPECT_EQ(s->legacy_data, 1u);

  // The main menu boots its world and opens its screen through the front end.
  Session menu(ov_bridge::live_create_menu_host_v1((dir.path() / "cd").c_str(), 1,
                                                   reinterpret_cast<const ov_bridge::u8*>(mapping.data()),
                                                   static_cast<ov_bridge::u32>(mapping.size()), text, sizeof text));
  // Here the engine library supplies the front end that the scripted engine lacks, so the menu
  // opens. The mission session is still alive at this point, so both exist side by side.
  ASSERT_NE(menu, nullptr) << text;
}

}  // namespace legacy_boot_test
