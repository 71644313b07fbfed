// The event movie table: read from EVENTS.INI, declared once to a world on a
// scripted engine, the movie's state and end passed through; then the movie
// CD's stage over the engine library.
#include "bridge/event_movie_table.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake_engine.hpp"
#include "native_proofs.hpp"
#include "support/temp_dir.hpp"
#include "testkit/stage_message_movie.hpp"
#include "testkit/synthetic_cd.hpp"

namespace event_movie_table_test {

using ov_bridge::u32;
using ov_bridge::u8;
using Bytes = ov_core::Bytes;

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A movie file of `size` bytes whose byte i is `first` + i.
Bytes movie(std::size_t size, u8 first) {
  Bytes out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<u8>(first + i);
  return out;
}

std::string name_of(const OvEventFlcEntry& e) { return std::string(e.name, strnlen(e.name, sizeof e.name)); }

struct Table {
  int rc = 0;
  u32 count = 0;
  std::vector<OvEventFlcEntry> entries;
};

Table read_table(const ov_test::TempDir& dir, u32 capacity = 256) {
  Table t;
  t.entries.assign(capacity, OvEventFlcEntry{});
  t.rc = ov_bridge::live_event_flc_table((dir / "INSTALHD").c_str(), (dir / "EVENTS").c_str(),
                                         capacity != 0 ? t.entries.data() : nullptr, capacity, &t.count);
  return t;
}

TEST(EventMovieTableTest, NamesAreReadOnceUpperCasedAndSortedByByte) {
  ov_test::TempDir dir;
  dir.put("INSTALHD/EVENTS.INI", text("[FRANCAIS]\r\n1=NOT_A_MOVIE\r\n"
                                      "  [evenement]\n"
                                      "401=alianca\r\n\r\n402=  Alianca \t\n403=ALIANCA\n"
                                      "404=Z_1\n405=Z9\n406=ZA\n407=\n408 = 7\n"
                                      "[OUTRA]\n500=FORA\n"));
  dir.put("EVENTS/ALIANCA.FLC", movie(300, 3));
  dir.put("EVENTS/Z9.FLC", movie(100, 0));
  const Table t = read_table(dir);
  ASSERT_EQ(t.rc, 0);
  ASSERT_EQ(t.count, 5u);
  std::vector<std::string> names;
  for (u32 i = 0; i < t.count; ++i) names.push_back(name_of(t.entries[i]));
  // Digits before upper-case letters, letters before the underscore; an empty
  // value names no movie.
  EXPECT_EQ(names, (std::vector<std::string>{"7", "ALIANCA", "Z9", "ZA", "Z_1"}));
  // A long enough file gives its first 128 bytes; a short or missing one none.
  EXPECT_EQ(t.entries[1].has_header, 1u);
  EXPECT_EQ(Bytes(t.entries[1].header, t.entries[1].header + 128), movie(128, 3));
  for (const u32 i : {0u, 2u, 3u, 4u}) {
    EXPECT_EQ(t.entries[i].has_header, 0u) << names[i];
    EXPECT_EQ(Bytes(t.entries[i].header, t.entries[i].header + 128), Bytes(128, 0)) << names[i];
  }
}

TEST(EventMovieTableTest, TheTablesSizeAndEveryBadFileHaveTheirCode) {
  struct Case {
    const char* what;
    std::string ini;  // empty: no EVENTS.INI
    u32 capacity;
    int rc;
    u32 count;
  };
  std::string many = "[EVENEMENT]\n";
  for (int i = 0; i < 257; ++i) many += std::to_string(i) + "=M" + std::to_string(i) + "\n";
  const Case cases[] = {
      {"no file", "", 256, 15, 0},
      {"a hyphen", "[EVENEMENT]\n1=A\n2=ALI-ANCA\n", 256, 1, 0},
      {"sixteen characters", "[EVENEMENT]\n1=ABCDEFGHIJKLMNOP\n", 256, 1, 0},
      {"257 names", many, 256, 1, 0},
      {"a table too short", "[EVENEMENT]\n1=A\n2=B\n", 1, 6, 2},
      {"no table, one movie", "[EVENEMENT]\n1=A\n", 0, 6, 1},
      {"no table, no movie", "[EVENEMENT]\n1=\n", 0, 0, 0},
  };
  for (const Case& c : cases) {
    ov_test::TempDir dir;
    if (!c.ini.empty()) dir.put("INSTALHD/EVENTS.INI", text(c.ini));
    const Table t = read_table(dir, c.capacity);
    EXPECT_EQ(t.rc, c.rc) << c.what;
    EXPECT_EQ(t.count, c.count) << c.what;
  }
  u32 count = 0;
  EXPECT_EQ(ov_bridge::live_event_flc_table(nullptr, "x", nullptr, 0, &count), 1);
  EXPECT_EQ(ov_bridge::live_event_flc_table("x", "x", nullptr, 0, nullptr), 1);
}

// What the scripted engine's event movie exports were handed.
struct Movies {
  std::vector<std::vector<std::string>> declared;
  u32 declare_rc = OV_OK;
  u32 finished = 0;
  OvEventFlcState state{};
};
Movies movies;

u32 eventos_flc(std::uint64_t, const OvEventFlcEntry* entries, u32 count) {
  std::vector<std::string> names;
  for (u32 i = 0; i < count; ++i) names.push_back(name_of(entries[i]));
  movies.declared.push_back(names);
  return movies.declare_rc;
}
u32 evento_flc_estado(std::uint64_t, OvEventFlcState* state) {
  *state = movies.state;
  return OV_OK;
}
u32 evento_flc_terminar(std::uint64_t) {
  ++movies.finished;
  return OV_OK;
}

// A fake session over an installation whose EVENTS.INI is `ini`.
struct Fixture {
  ov_test::TempDir dir;
  std::unique_ptr<ov_bridge::LiveSession> s = fake_engine::session();
  explicit Fixture(const std::string& ini) {
    movies = Movies{};
    dir.put("INSTALHD/EVENTS.INI", text(ini));
    s->data_dir = dir.str();
    s->legacy_data = 1;
    s->engine.eventos_flc = &eventos_flc;
    s->engine.evento_flc_estado = &evento_flc_estado;
    s->engine.evento_flc_terminar = &evento_flc_terminar;
    // A world whose memory holds one block at 0x1000.
    fake_engine::script.projection = fake_engine::blocks_file({{0x1000, Bytes(8, 1)}});
  }
};

TEST(EventMovieTableTest, AWorldGetsTheTableOnceAndARefusalIsAFailure) {
  Fixture f("[EVENEMENT]\n1=B\n2=a\n");
  EXPECT_EQ(ov_bridge::live_event_flc_declare(*f.s), 0);
  EXPECT_EQ(ov_bridge::live_event_flc_declare(*f.s), 0);
  EXPECT_EQ(movies.declared, (std::vector<std::vector<std::string>>{{"A", "B"}}));
  EXPECT_STREQ(f.s->error.data(), "");

  // A new world is asked again; one that refuses (a second table) fails with
  // the engine's text.
  f.s->world = 8;
  movies.declare_rc = OV_ERRO_ARGUMENTO;
  fake_engine::script.error_text = "EvenementInit FLC table already declared";
  EXPECT_EQ(ov_bridge::live_event_flc_declare(*f.s), static_cast<int>(OV_ERRO_ARGUMENTO));
  EXPECT_STREQ(f.s->error.data(), "Tabela de eventos FLC recusada: EvenementInit FLC table already declared");
  EXPECT_EQ(f.s->event_movies_world, 7u);
}

TEST(EventMovieTableTest, AWorldThatHoldsATableOrHasNoMoviesIsNotDeclaredTo) {
  {
    // A loaded game's world holds its table already.
    Fixture f("[EVENEMENT]\n1=B\n");
    fake_engine::script.projection = fake_engine::blocks_file({{0x1000, Bytes(8, 1)}, {0x6300000, Bytes(152, 0)}});
    EXPECT_EQ(ov_bridge::live_event_flc_declare(*f.s), 0);
    EXPECT_TRUE(movies.declared.empty());
    EXPECT_EQ(f.s->event_movies_world, 7u);
  }
  {
    Fixture f("[EVENEMENT]\n1=\n");
    EXPECT_EQ(ov_bridge::live_event_flc_declare(*f.s), 0);
    EXPECT_TRUE(movies.declared.empty());
    EXPECT_EQ(fake_engine::script.projections, 0u);
  }
  {
    // A bad name: no table, and the text shows the code.
    Fixture f("[EVENEMENT]\n1=ALI-ANCA\n");
    EXPECT_EQ(ov_bridge::live_event_flc_declare(*f.s), 1);
    EXPECT_TRUE(movies.declared.empty());
    EXPECT_STREQ(f.s->error.data(), "Tabela de eventos FLC indisponível (1)");
  }
  {
    Fixture f("[EVENEMENT]\n1=B\n");
    f.s->world = 0;
    EXPECT_EQ(ov_bridge::live_event_flc_declare(*f.s), 0);
    EXPECT_TRUE(movies.declared.empty());
  }
}

TEST(EventMovieTableTest, StateNameAndFinishGoThroughTheSessionsWorld) {
  Fixture f("[EVENEMENT]\n1=ROMPIDA\n2=ALIANCA\n");
  movies.state = OvEventFlcState{1, 1, 1, 12, 320, 200, 5, 0};
  OvEventFlcState state{};
  ASSERT_EQ(ov_bridge::live_event_flc_state(f.s.get(), &state), 0);
  EXPECT_EQ(state.index, 1u);
  EXPECT_EQ(state.frames, 12u);

  // While a front-end screen is open, or without a world, no movie runs.
  for (const auto& [shell, world] : {std::pair<ov_bridge::u64, ov_bridge::u64>{3, 7}, {0, 0}}) {
    f.s->shell = shell;
    f.s->world = world;
    std::memset(&state, 0xAB, sizeof state);
    EXPECT_EQ(ov_bridge::live_event_flc_state(f.s.get(), &state), 0);
    EXPECT_EQ(state.active + state.mode22 + state.index + state.frames + state.width + state.height + state.speed +
                  state.reserved,
              0u);
  }
  EXPECT_EQ(ov_bridge::live_event_flc_finish(f.s.get()), 1);
  f.s->shell = 0;
  f.s->world = 7;
  EXPECT_EQ(ov_bridge::live_event_flc_finish(f.s.get()), 0);
  EXPECT_EQ(movies.finished, 1u);
  EXPECT_EQ(ov_bridge::live_event_flc_state(nullptr, &state), 1);
  EXPECT_EQ(ov_bridge::live_event_flc_state(f.s.get(), nullptr), 1);

  char name[16];
  ASSERT_EQ(ov_bridge::live_event_flc_name(f.s.get(), 1, name, sizeof name), 0);
  EXPECT_STREQ(name, "ROMPIDA");
  EXPECT_EQ(ov_bridge::live_event_flc_name(f.s.get(), 2, name, sizeof name), 1);
  EXPECT_EQ(ov_bridge::live_event_flc_name(f.s.get(), 0, name, 15), 1);
  EXPECT_EQ(ov_bridge::live_event_flc_supported(), 1);
}

// The movie CD's stage over the engine library: its world gets the CD's two
// movies when it boots, and a second declaration finds them in the world.
TEST(EventMovieTableTest, TheMovieCdsStageIsDeclaredItsMoviesThroughTheLibrary) {
  ov_test::TempDir dir;
  std::string error;
  std::unique_ptr<ov_bridge::LiveSession, void (*)(ov_bridge::LiveSession*)> s(
      native_proofs::movie_stage_session(dir.path(), error), ov_bridge::live_free);
  ASSERT_NE(s, nullptr) << error;
  EXPECT_STREQ(s->error.data(), "");
  EXPECT_EQ(s->event_movies_world, s->world);

  const u32 addresses[] = {0x6300000, 0x6300004, 0x6300004 + 148};
  const u32 lengths[] = {4, 16, 16};
  u8 bytes[36] = {};
  ASSERT_EQ(ov_bridge::live_peek(s.get(), addresses, lengths, 3, bytes), 0);
  EXPECT_EQ(bytes[0], 2);
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 4), "ALIANCA");
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 20), "ROMPIDA");

  s->event_movies_world = 0;
  EXPECT_EQ(ov_bridge::live_event_flc_declare(*s), 0);
  EXPECT_EQ(s->event_movies_world, s->world);
  OvEventFlcState state{};
  ASSERT_EQ(ov_bridge::live_event_flc_state(s.get(), &state), 0);
  EXPECT_EQ(state.active, 0u);
}

}  // namespace event_movie_table_test
