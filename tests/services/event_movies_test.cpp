#include "services/event_movies.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/memory_map.hpp"
#include "support/fixture.hpp"

namespace event_movies_test {

namespace {

using ov_core::Bytes;
using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::event_movies::Declared;
using ov_core::memory::MemoriaJogo;
namespace flc = ov_core::event_movies;

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A 128-byte FLC header with the fields the engine reports.
Bytes header(u16 frames, u16 width, u16 height, u32 speed) {
  Bytes h(128, 0);
  ov_core::le::put_u16(h.data() + 6, frames);
  ov_core::le::put_u16(h.data() + 8, width);
  ov_core::le::put_u16(h.data() + 10, height);
  ov_core::le::put_u32(h.data() + 16, speed);
  h[127] = 0xEE;
  return h;
}

EngineError refused(const char* text) { return EngineError::unported_callee(text, 0x45A640); }

TEST(EventFlcTable, LaysOutUpperCaseNamesFlagsAndHeaders) {
  MemoriaJogo mem;
  const Bytes h = header(12, 320, 200, 70);
  const std::vector<Declared> movies = {{text("evt_01"), h}, {text("Fim"), std::nullopt}};
  ASSERT_TRUE(flc::install_table(mem, movies));

  ASSERT_EQ(mem.region_length(0x6300000), 4u + 2 * 148);
  EXPECT_EQ(*mem.u32(0x6300000), 2u);
  Bytes name0 = text("EVT_01");
  name0.resize(16, 0);
  EXPECT_EQ(*mem.read_copy(0x6300004, 16), name0);
  EXPECT_EQ(*mem.u32(0x6300004 + 16), 1u);
  EXPECT_EQ(*mem.read_copy(0x6300004 + 20, 128), h);

  const u32 second = 0x6300004 + 148;
  Bytes name1 = text("FIM");
  name1.resize(16, 0);
  EXPECT_EQ(*mem.read_copy(second, 16), name1);
  EXPECT_EQ(*mem.u32(second + 16), 0u);
  EXPECT_EQ(*mem.read_copy(second + 20, 128), Bytes(128, 0));
}

TEST(EventFlcTable, AcceptsTheLimits) {
  std::vector<Declared> many;
  for (int i = 0; i < 256; ++i) many.push_back({text("M" + std::to_string(i)), std::nullopt});
  MemoriaJogo mem;
  ASSERT_TRUE(flc::install_table(mem, many));
  EXPECT_EQ(*mem.u32(0x6300000), 256u);

  MemoriaJogo mem2;
  const std::vector<Declared> longest = {{text("abcdefghij_1234"), std::nullopt}};
  EXPECT_TRUE(flc::install_table(mem2, longest));
}

TEST(EventFlcTable, RefusesMalformedTables) {
  struct Case {
    const char* what;
    std::vector<Declared> movies;
    const char* error;
  };
  std::vector<Declared> too_many;
  for (int i = 0; i < 257; ++i) too_many.push_back({text("M" + std::to_string(i)), std::nullopt});
  const Case cases[] = {
      {"no movie", {}, "EvenementInit FLC table size"},
      {"257 movies", too_many, "EvenementInit FLC table size"},
      {"empty name", {{Bytes{}, std::nullopt}}, "EvenementInit FLC table name"},
      {"16-byte name", {{text("abcdefghij_12345"), std::nullopt}}, "EvenementInit FLC table name"},
      {"dash", {{text("a-b"), std::nullopt}}, "EvenementInit FLC table name"},
      {"space", {{text("a b"), std::nullopt}}, "EvenementInit FLC table name"},
      {"NUL in name", {{Bytes{'a', 0}, std::nullopt}}, "EvenementInit FLC table name"},
      {"same name in other case",
       {{text("Abc"), std::nullopt}, {text("aBC"), std::nullopt}},
       "EvenementInit FLC table name"},
      {"short header", {{text("a"), Bytes(127, 0)}}, "EvenementInit FLC header must be 128 bytes"},
      {"empty header", {{text("a"), Bytes{}}}, "EvenementInit FLC header must be 128 bytes"},
  };
  for (const Case& c : cases) {
    MemoriaJogo mem;
    const auto r = flc::install_table(mem, c.movies);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), refused(c.error)) << c.what;
    EXPECT_EQ(mem.region_count(), 0u) << c.what;
  }
}

TEST(EventFlcTable, SecondTableIsRefused) {
  MemoriaJogo mem;
  const std::vector<Declared> movies = {{text("a"), std::nullopt}};
  ASSERT_TRUE(flc::install_table(mem, movies));
  const auto r = flc::install_table(mem, movies);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), refused("EvenementInit FLC table already declared"));
}

TEST(EventFlcLookup, FindsByFilePartIgnoringCase) {
  MemoriaJogo mem;
  const Bytes h = header(5, 1, 1, 1);
  const std::vector<Declared> movies = {{text("ab"), std::nullopt}, {text("ABC"), h}};
  ASSERT_TRUE(flc::install_table(mem, movies));

  auto r = flc::lookup(mem, text("C:\\JOGO\\Events\\abc.FLC"));
  ASSERT_TRUE(r);
  ASSERT_TRUE(r->has_value());
  EXPECT_EQ((*r)->index, 1u);
  EXPECT_EQ((*r)->header, h);

  r = flc::lookup(mem, text("AB.FLC"));
  ASSERT_TRUE(r && r->has_value());
  EXPECT_EQ((*r)->index, 0u);
  EXPECT_FALSE((*r)->header.has_value());

  r = flc::lookup(mem, text("C:\\Events\\.FLC"));
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->has_value());
}

TEST(EventFlcLookup, RefusesBadPathsUnknownNamesAndMissingTable) {
  MemoriaJogo empty;
  EXPECT_EQ(flc::lookup(empty, text("A.FLC")).error(), refused("EvenementInit FLC table not declared by the host"));

  MemoriaJogo mem;
  const std::vector<Declared> movies = {{text("abc"), std::nullopt}};
  ASSERT_TRUE(flc::install_table(mem, movies));
  EXPECT_EQ(flc::lookup(mem, text("C:\\abc.flc")).error(), refused("EvenementInit FLC path"));
  EXPECT_EQ(flc::lookup(mem, text("C:\\abc.FLC\\x")).error(), refused("EvenementInit FLC path"));
  EXPECT_EQ(flc::lookup(mem, text("FLC")).error(), refused("EvenementInit FLC path"));
  EXPECT_EQ(flc::lookup(mem, text("C:\\abcd.FLC")).error(),
            refused("EvenementInit FLC name outside the host's declared table"));
}

// An image with the event variables, the table and, optionally, a running
// movie in its FLC allocation.
struct EventImage {
  MemoriaJogo mem = ov_test::image_with({{0x4E1B00, 0x1500}});

  explicit EventImage(bool running, u8 mode = 22) {
    const std::vector<Declared> movies = {{text("um"), std::nullopt}, {text("dois"), header(40, 320, 200, 66)}};
    EXPECT_TRUE(flc::install_table(mem, movies));
    EXPECT_TRUE(mem.set_u8(ov_core::memory_map::kGameMode, mode));
    if (!running) return;
    EXPECT_TRUE(mem.declare(0x7100000, header(40, 320, 200, 66)));
    const Bytes path = text("C:\\JOGO\\Events\\DOIS.FLC");
    EXPECT_TRUE(mem.write(ov_core::memory_map::kPath, path));
    EXPECT_TRUE(mem.set_u8(ov_core::memory_map::kEventRunning, 1));
    EXPECT_TRUE(mem.set_u32(ov_core::memory_map::kHandle, 0x7100000));
  }
};

TEST(EventFlcState, ReportsTheRunningMovie) {
  EventImage img(true);
  const auto s = flc::state(img.mem);
  ASSERT_TRUE(s);
  EXPECT_EQ(*s, (flc::State{true, true, 1, 40, 320, 200, 66}));

  EventImage mode18(true, 18);
  EXPECT_FALSE(flc::state(mode18.mem)->mode22);
}

TEST(EventFlcState, AllZeroWhenNothingRunsOrTheAllocationIsNotTheEvents) {
  EventImage idle(false);
  EXPECT_EQ(*flc::state(idle.mem), flc::State{});

  // Credits movie holding the allocation: nothing pending.
  EventImage credits(true);
  ASSERT_TRUE(credits.mem.set_u8(ov_core::memory_map::kEventRunning, 0));
  EXPECT_EQ(*flc::state(credits.mem), flc::State{});

  EventImage other_handle(true);
  ASSERT_TRUE(other_handle.mem.set_u32(ov_core::memory_map::kHandle, 0));
  EXPECT_EQ(*flc::state(other_handle.mem), flc::State{});
}

TEST(EventFlcState, UnterminatedPathIsRefused) {
  EventImage img(true);
  ASSERT_TRUE(img.mem.write(ov_core::memory_map::kPath, Bytes(4200, 'A')));
  EXPECT_EQ(flc::state(img.mem).error(), refused("EvenementInit unterminated string"));
}

TEST(EventFlcFinish, SetsTheFrameCounterToTheEndAndGreysTheScreen) {
  EventImage img(true);
  ASSERT_TRUE(img.mem.set_u16(ov_core::memory_map::kEventFrameCounter, 3));
  ASSERT_TRUE(flc::finish(img.mem));
  EXPECT_EQ(*img.mem.u16(ov_core::memory_map::kEventFrameCounter), 40);
  EXPECT_EQ(*img.mem.u8(ov_core::memory_map::kGreyScreen), 1);
}

TEST(EventFlcFinish, RefusedUnlessAMovieRunsInMode22) {
  EventImage idle(false);
  EventImage mode18(true, 18);
  EventImage no_handle(true);
  ASSERT_TRUE(no_handle.mem.set_u32(ov_core::memory_map::kHandle, 0));
  for (EventImage* img : {&idle, &mode18, &no_handle}) {
    const MemoriaJogo before = img->mem;
    const auto r = flc::finish(img->mem);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), refused("event finish requires a running event in mode 22"));
    EXPECT_EQ(img->mem, before);
  }
}

}  // namespace

}  // namespace event_movies_test
