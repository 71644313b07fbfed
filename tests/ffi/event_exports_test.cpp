// Event movies, the events contract of a loaded world and the load phase with
// held keys, through the exports: the declared table's rules, the running
// movie's state and its end, the rebinding check leaving the world as it
// was, and the first advance of a stage played in place.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "input/host_input.hpp"
#include "mission_fixture.hpp"
#include "state/memory_map.hpp"
#include "steps.hpp"
#include "support/state_fixture.hpp"
#include "util/bytes.hpp"

namespace event_exports_test {
namespace {

using ffi_test::cd;
using ffi_test::host_config;
using ffi_test::last_error;
using ffi_test::on_world;
using ffi_test::projection;
using ffi_test::start_mission;
using ov_core::world::World;
namespace mm = ov_core::memory_map;

// Exercises the exports for event movies, event-file rebinding and the load phase with held keys.
// A test makes a world from a mission or a prepared image, calls an export and checks the status,
// the error text, the projected memory or the render generation. A movie table has to be declared
// before a running movie's state can be read. entry builds one row of it: with a frame count it
// also fills an FLC header with a 64 by 48 picture and a delay of 70, without one the header stays
// zero and unflagged.
OvEventFlcEntry entry(const char* name, std::uint16_t frames = 0) {
  OvEventFlcEntry e{};
  // The record is zeroed beforehand and strncpy adds no terminator to a name that fills the array,
  // so a name has to be shorter than the array to end in zero.
  std::strncpy(e.name, name, sizeof e.name);
  if (frames != 0) {
    e.has_header = 1;
    ov_core::le::put_u16(e.header + 6, frames);
    ov_core::le::put_u16(e.header + 8, 64);
    ov_core::le::put_u16(e.header + 10, 48);
    ov_core::le::put_u32(e.header + 16, 70);
  }
  return e;
}

// A world whose game shows the event of movie FIM (the second of the table
// the test declares), in the event-movie mode when `mode22`.
std::uint64_t event_world(bool mode22) {
  ov_core::memory::MemoriaJogo image = ov_test::state_image();
  ov_test::plant_u8(image, mm::kEventRunning, 1);
  ov_test::plant_u32(image, mm::kHandle, 0x7100000);
  ov_test::plant_u8(image, mm::kGameMode, mode22 ? 22 : 0);
  ov_test::plant_u16(image, mm::kEventFrameCounter, 2);
  ov_test::plant_u8(image, mm::kGreyScreen, 0);
  const std::string path = "C:\\OSTVAR\\Events\\FIM.FLC";
  // The bound includes path.size(), so the closing zero byte is written after the name.
  for (std::size_t i = 0; i <= path.size(); ++i) {
    ov_test::plant_u8(image, mm::kPath + static_cast<ov_core::u32>(i),
                      static_cast<ov_core::u8>(i < path.size() ? path[i] : 0));
  }
  const OvEventFlcEntry fim = entry("FIM", 40);
  EXPECT_TRUE(image.declare(0x7100000, ov_core::Bytes(fim.header, fim.header + 128)));
  const std::uint64_t w = ffi_test::new_world();
  on_world(w, [&](World& x) { ASSERT_TRUE(x.replace_memory(std::move(image))); });
  return w;
}

// The render generation serves as a change counter: tests read it before and after a call to see
// whether the world was touched.
std::uint64_t revision(std::uint64_t w) {
  std::uint64_t generation = 0;
  std::uint32_t phase = 0, counter = 0;
  EXPECT_EQ(ov_render_geracao(w, &generation, &phase, &counter), OV_OK) << last_error();
  return generation;
}

TEST(EventMovieTable, EntriesAreCheckedBeforeTheWorld) {
  // Each row is valid by itself, so these must be refused on the count alone.
  std::vector<OvEventFlcEntry> many(257, entry("A"));
  const OvEventFlcEntry sixteen = [] {
    OvEventFlcEntry e = entry("");
    // All 16 bytes are letters, which leaves no room for a terminating zero.
    std::memset(e.name, 'A', sizeof e.name);
    return e;
  }();
  OvEventFlcEntry flag = entry("ABERTURA");
  flag.has_header = 2;
  struct Case {
    const char* what;
    const OvEventFlcEntry* entries;
    std::uint32_t count;
  };
  const Case cases[] = {{"257 entries", many.data(), 257},
                        {"no entries", many.data(), 0},
                        {"null entries", nullptr, 1},
                        {"16 name bytes", &sixteen, 1},
                        {"has_header 2", &flag, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // No world has handle 999999. Getting the argument error and not the handle error shows that
    // the rows are checked first; the valid row below does reach the handle check.
    EXPECT_EQ(ov_eventos_flc_v1(999999, c.entries, c.count), OV_ERRO_ARGUMENTO) << "before the handle";
  }
  const OvEventFlcEntry one = entry("ABERTURA", 10);
  EXPECT_EQ(ov_eventos_flc_v1(999999, &one, 1), OV_ERRO_HANDLE);
}

TEST(EventMovieTable, DeclaredOncePerWorldWithDistinctNames) {
  const std::uint64_t w = start_mission("MONDE01.ETA", cd().monde01, host_config());
  // Names are compared without regard to case, so these two count as one name declared twice.
  const OvEventFlcEntry same_but_case[] = {entry("fim"), entry("FIM")};
  const std::uint64_t before = revision(w);
  EXPECT_EQ(ov_eventos_flc_v1(w, same_but_case, 2), OV_ERRO_CAMINHO);
  EXPECT_EQ(last_error(), "EvenementInit FLC table name at 0x45a640");
  const OvEventFlcEntry empty_name = entry("");
  EXPECT_EQ(ov_eventos_flc_v1(w, &empty_name, 1), OV_ERRO_CAMINHO);
  const OvEventFlcEntry bad_char = entry("FIM-1");
  EXPECT_EQ(ov_eventos_flc_v1(w, &bad_char, 1), OV_ERRO_CAMINHO);
  EXPECT_EQ(revision(w), before) << "refusals change nothing";

  const OvEventFlcEntry table[] = {entry("abertura", 10), entry("FIM")};
  ASSERT_EQ(ov_eventos_flc_v1(w, table, 2), OV_OK) << last_error();
  // A successful declaration raises the generation by exactly one; the second attempt is refused
  // even with the same table.
  EXPECT_EQ(revision(w), before + 1);
  EXPECT_EQ(ov_eventos_flc_v1(w, table, 2), OV_ERRO_CAMINHO);
  EXPECT_EQ(last_error(), "EvenementInit FLC table already declared at 0x45a640");
  ov_liberar_mundo(w);
}

TEST(EventMovieState, IdleWorldReportsZerosAndKeepsReserved) {
  const std::uint64_t w = start_mission("MONDE01.ETA", cd().monde01, host_config());
  const OvEventFlcEntry table[] = {entry("ABERTURA", 10)};
  ASSERT_EQ(ov_eventos_flc_v1(w, table, 1), OV_OK) << last_error();
  OvEventFlcState state;
  // The 0x5A fill makes untouched bytes visible: the first seven words must become 0 and the
  // eighth, reserved, must keep the fill.
  std::memset(&state, 0x5A, sizeof state);
  ASSERT_EQ(ov_evento_flc_estado_v1(w, &state), OV_OK) << last_error();
  const std::uint32_t zeros[7] = {};
  EXPECT_EQ(std::memcmp(&state, zeros, sizeof zeros), 0);
  EXPECT_EQ(state.reserved, 0x5A5A5A5Au);
  EXPECT_EQ(ov_evento_flc_estado_v1(w, nullptr), OV_ERRO_ARGUMENTO);
  EXPECT_EQ(ov_evento_flc_estado_v1(999999, &state), OV_ERRO_HANDLE);

  // No movie runs: nothing to end, nothing changed.
  const std::vector<std::uint8_t> image = projection(w);
  const std::uint64_t before = revision(w);
  EXPECT_EQ(ov_evento_flc_terminar_v1(w), OV_ERRO_CAMINHO);
  EXPECT_EQ(last_error(), "event finish requires a running event in mode 22 at 0x45a640");
  EXPECT_EQ(projection(w), image);
  EXPECT_EQ(revision(w), before);
  EXPECT_EQ(ov_evento_flc_terminar_v1(999999), OV_ERRO_HANDLE);
  ov_liberar_mundo(w);
}

TEST(EventMovieState, TheRunningMovieIsReportedAndItsEndTaken) {
  const std::uint64_t w = event_world(true);
  OvEventFlcState state{};
  EXPECT_EQ(ov_evento_flc_estado_v1(w, &state), OV_ERRO_CAMINHO) << "no table declared";
  EXPECT_EQ(last_error(), "EvenementInit FLC table not declared by the host at 0x45a640");
  const OvEventFlcEntry table[] = {entry("ABERTURA"), entry("fim", 40)};
  ASSERT_EQ(ov_eventos_flc_v1(w, table, 2), OV_OK) << last_error();
  ASSERT_EQ(ov_evento_flc_estado_v1(w, &state), OV_OK) << last_error();
  // The game's path names FIM, which matches the second row whatever its case, hence index 1; 40,
  // 64, 48 and 70 are the frame count, width, height and delay that entry put in the header.
  const OvEventFlcState running{1, 1, 1, 40, 64, 48, 70, 0};
  EXPECT_EQ(std::memcmp(&state, &running, sizeof state), 0);

  // Ending the movie moves its frame counter from the planted 2 to 40, the frame count, as if it
  // had played through.
  ASSERT_EQ(ov_evento_flc_terminar_v1(w), OV_OK) << last_error();
  on_world(w, [](World& x) {
    EXPECT_EQ(*x.memory().u16(mm::kEventFrameCounter), 40) << "the movie's frame word at its frame count";
  });

  // The same event outside the event-movie mode cannot be ended.
  const std::uint64_t other = event_world(false);
  // The table is declared here too, so the mode is the only thing that differs from the world
  // above.
  ASSERT_EQ(ov_eventos_flc_v1(other, table, 2), OV_OK) << last_error();
  EXPECT_EQ(ov_evento_flc_terminar_v1(other), OV_ERRO_CAMINHO);
  // A table without the running movie's name.
  const std::uint64_t unknown = event_world(true);
  const OvEventFlcEntry without[] = {entry("ABERTURA")};
  ASSERT_EQ(ov_eventos_flc_v1(unknown, without, 1), OV_OK) << last_error();
  OvEventFlcState untouched{};
  // A marker value: a failed query must leave the caller's record as it was.
  untouched.index = 7;
  EXPECT_EQ(ov_evento_flc_estado_v1(unknown, &untouched), OV_ERRO_CAMINHO);
  EXPECT_EQ(last_error(), "EvenementInit FLC name outside the host's declared table at 0x45a640");
  EXPECT_EQ(untouched.index, 7u);
  for (std::uint64_t x : {w, other, unknown}) ov_liberar_mundo(x);
}

TEST(EventsRebinding, ChecksTheContractAndChangesNothing) {
  const ffi_test::Contract contract;
  const OvEventsHostContract record = contract.record();
  // One world is started with the events contract and one without; rebinding is accepted only for
  // the first.
  const std::uint64_t w = start_mission("MONDE01.ETA", cd().monde01, host_config(), &record);
  const std::uint64_t unbound = start_mission("MONDE01.ETA", cd().monde01, host_config());
  const std::vector<std::uint8_t> image = projection(w);
  const std::uint64_t before = revision(w);
  EXPECT_EQ(ov_eventos_reassociar_v1(w, &record), OV_OK) << last_error();
  EXPECT_EQ(projection(w), image);
  EXPECT_EQ(revision(w), before);

  ffi_test::Contract changed;
  // One flipped bit in the middle keeps the length the same, so the refusal has to come from
  // comparing the contents.
  changed.text[changed.text.size() / 2] ^= 1;
  const OvEventsHostContract other_text = changed.record();
  EXPECT_EQ(ov_eventos_reassociar_v1(w, &other_text), OV_ERRO_CAMINHO);
  EXPECT_EQ(last_error(), "EVENTS saved input differs from declared host file at 0x469a68");
  ffi_test::Contract moved;
  // Same text, other install folder: the logical file name alone makes this one fail.
  moved.mapping = "D:\\JOGOS\\OSTVAR";
  const OvEventsHostContract other_folder = moved.record();
  EXPECT_EQ(ov_eventos_reassociar_v1(w, &other_folder), OV_ERRO_CAMINHO);
  EXPECT_EQ(last_error(), "EVENTS saved logical filename mismatch or legacy unbound save at 0x469a68");
  EXPECT_EQ(ov_eventos_reassociar_v1(unbound, &record), OV_ERRO_CAMINHO);

  OvEventsHostContract short_record = record;
  short_record.size = 36;
  EXPECT_EQ(ov_eventos_reassociar_v1(w, &short_record), OV_ERRO_VERSAO);
  EXPECT_EQ(ov_eventos_reassociar_v1(w, nullptr), OV_ERRO_ARGUMENTO);
  EXPECT_EQ(ov_eventos_reassociar_v1(999999, &record), OV_ERRO_HANDLE);
  EXPECT_EQ(projection(w), image);
  ov_liberar_mundo(w);
  ov_liberar_mundo(unbound);
}

// --- The load phase with held keys ------------------------------------------------------------

OvHostInput held(const std::vector<OvKeyState>& keys, std::uint32_t flags = OV_ENTRADA_TEXTOS | OV_ENTRADA_SONS) {
  // Position and messages are empty because the load phase takes only held keys; the callers that
  // pass other flags do so to be refused.
  return ffi_test::host_input(flags, 0, 0, {}, keys);
}

TEST(LoadTailInput, TheFirstAdvanceOfAPlayedStage) {
  const OvMissaoConfig config = host_config(1, 2);
  const std::uint64_t w = start_mission("MONDE04.ETA", cd().monde04, config);
  // The copy is taken before the export runs. It then goes through the C++ phase with the same
  // context and keys, and both worlds must end with identical memory.
  World expected = ffi_test::world_copy(w);
  // Bit 0x8000 marks a key as down; the second state also has the low bit set, and both words are
  // handed on as they are.
  const std::vector<OvKeyState> keys = {{16, 0x8000}, {65, 0x8001}};
  const OvHostInput host = held(keys);
  // The call writes its result over this record, so the configuration's context is copied to stay
  // usable for the expected run.
  OvFrameInput input = config.contexto;
  ASSERT_EQ(ov_load_tail_entrada_v1(w, &input, &host), OV_OK) << last_error();

  ov_core::player::DeclaredInput declared;
  declared.capture_texts = true;
  declared.capture_sounds = true;
  for (const OvKeyState& k : keys) declared.keys[k.key] = k.state;
  const auto out = expected.start_phase_with_keys(ostvar_engine::frame_input_in(&config.contexto), declared);
  ASSERT_TRUE(out);
  EXPECT_EQ(std::memcmp(&input, out->words.data(), sizeof input), 0);
  EXPECT_EQ(projection(w), ostvar_engine::pack(*expected.project()).value());
  std::uint64_t ticks = 0;
  std::uint32_t ms = 0;
  EXPECT_EQ(ov_relogio(w, &ticks, &ms), OV_OK);
  EXPECT_EQ(ticks, 1u);
  // Only the first step of the stage.
  OvFrameInput again = input;
  EXPECT_EQ(ov_load_tail_entrada_v1(w, &again, &host), OV_ERRO_ARGUMENTO);
  EXPECT_EQ(std::memcmp(&again, &input, sizeof input), 0) << "not written on failure";
  ov_liberar_mundo(w);
}

TEST(LoadTailInput, OnlyHeldKeysOnAWorldWithoutPendingInputs) {
  const std::uint64_t w = start_mission("MONDE04.ETA", cd().monde04, host_config(1, 2));
  // The lists outlive the records that point at them.
  const std::vector<OvInputMessage> one = {{0x100, 65, 0}};
  const std::vector<OvKeyState> twice = {{16, 0x8000}, {16, 0x8000}};
  const std::vector<OvKeyState> beyond = {{256, 0x8000}};
  const std::vector<OvKeyState> shift = {{16, 0x8000}};
  struct Case {
    const char* what;
    OvHostInput host;
  };
  // Each row breaks one rule of the host record, so each has to be refused as an argument error.
  const Case cases[] = {
      {"the cursor flag", held({}, OV_ENTRADA_CURSOR | OV_ENTRADA_SONS)},
      {"a message", ffi_test::host_input(OV_ENTRADA_SONS, 0, 0, one, {})},
      {"the same key twice", held(twice)},
      {"key 256", held(beyond)},
      {"an unknown flag", held({}, OV_ENTRADA_SONS | 8)},
      {"257 keys",
       [&shift] {
         // The list has a single key; the count of 257 has to be refused before the list is read
         // that far.
         OvHostInput h = held(shift);
         h.key_count = 257;
         return h;
       }()},
      {"size 40",
       [] {
         OvHostInput h = held({});
         h.size = 40;
         return h;
       }()},
      {"keys without their list",
       [] {
         OvHostInput h = held({});
         // held leaves the list address at 0 for an empty list, so a count of 1 points at nothing.
         h.key_count = 1;
         return h;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OvFrameInput input{};
    EXPECT_EQ(ov_load_tail_entrada_v1(w, &input, &c.host), OV_ERRO_ARGUMENTO);
  }
  const OvHostInput none = held({});
  OvFrameInput input = host_config().contexto;
  EXPECT_EQ(ov_load_tail_entrada_v1(w, nullptr, &none), OV_ERRO_ARGUMENTO);
  EXPECT_EQ(ov_load_tail_entrada_v1(w, &input, nullptr), OV_ERRO_ARGUMENTO);
  EXPECT_EQ(ov_load_tail_entrada_v1(999999, &input, &none), OV_ERRO_HANDLE);
  // A world in mode 0 does not play in place.
  const std::uint64_t mode0 = start_mission("MONDE04.ETA", cd().monde04, host_config(0, 2));
  EXPECT_EQ(ov_load_tail_entrada_v1(mode0, &input, &none), OV_ERRO_ARGUMENTO);
  // Inputs still pending (a loaded game replays them first).
  const OvHostInput later = ffi_test::host_input(OV_ENTRADA_CURSOR, 10, 10, {}, {});
  // One queued input is enough to make the world busy, which is a different status from a bad
  // argument.
  ASSERT_EQ(ov_entrada_enfileirar(w, 2, &later), OV_OK) << last_error();
  EXPECT_EQ(ov_load_tail_entrada_v1(w, &input, &none), OV_ERRO_OCUPADO);
  ov_liberar_mundo(w);
  ov_liberar_mundo(mode0);
}

}  // namespace
}  // namespace event_exports_test
