/*
 * Follows event movies from the table the host declares to the end of a running movie, inside a
 * simulated game memory with fixed addresses. The table has to be installed first, since lookup
 * and start both search it. A message in the ring then starts a movie, which opens the one FLC
 * allocation; the first display starts its sound, finish moves the frame counter to the end, and
 * the next display closes the allocation and advances the ring. EventImage writes the running
 * state by hand to test state and finish alone, while Life goes through the real calls.
 */
#include "services/event_movies.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "state/screens.hpp"
#include "support/fixture.hpp"
#include "support/map_fixture.hpp"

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
  // A nonzero last byte makes a header copied one byte short compare unequal.
  h[127] = 0xEE;
  return h;
}

// The table, lookup, state and finish refusals share this one site; errors with another site are
// spelled out where they are expected.
EngineError refused(const char* text) { return EngineError::unported_callee(text, 0x45A640); }

TEST(EventFlcTable, LaysOutUpperCaseNamesFlagsAndHeaders) {
  MemoriaJogo mem;
  const Bytes h = header(12, 320, 200, 70);
  const std::vector<Declared> movies = {{text("evt_01"), h}, {text("Fim"), std::nullopt}};
  ASSERT_TRUE(flc::install_table(mem, movies));

  // A 4-byte count is followed by records of 148 bytes: a 16-byte name, a 4-byte header flag and
  // the 128-byte header. Two movies take 4 + 296 = 300 bytes, and the second record begins at
  // 0x6300098.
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
  // A movie declared without a header still takes a full record, with flag 0 and zeros where the
  // header would be.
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
  // Fifteen characters are the longest name accepted, which leaves one zero byte in the 16-byte
  // field. Digits and the underscore are allowed as well.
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
  // Names clash by the upper case they are stored in, so Abc and aBC are both ABC. A header that
  // is present but empty is an error, unlike std::nullopt, which declares a movie without one.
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
    // The list is checked before the table's region is declared, so a refused table leaves no
    // memory behind.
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
  // AB is the beginning of ABC, so finding index 1 for abc and index 0 for AB shows that whole
  // names are compared.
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

  // An empty file part is a success without a movie, not an error, which fits the ring message
  // with an empty name that opens nothing.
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
  // Names ignore case but the extension does not: the path has to end in upper-case .FLC. The path
  // abcd.FLC is well formed and fails for another reason, because no such movie is declared.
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
    // The path tells which movie is running: state looks its file name up in the table, and DOIS
    // is entry 1.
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
  // finish does not close the movie. It moves the counter from 3 to the header's 40 frames, which
  // makes the next display end it.
  ASSERT_TRUE(flc::finish(img.mem));
  EXPECT_EQ(*img.mem.u16(ov_core::memory_map::kEventFrameCounter), 40);
  EXPECT_EQ(*img.mem.u8(ov_core::memory_map::kGreyScreen), 1);
}

TEST(EventFlcFinish, RefusedUnlessAMovieRunsInMode22) {
  EventImage idle(false);
  EventImage mode18(true, 18);
  EventImage no_handle(true);
  ASSERT_TRUE(no_handle.mem.set_u32(ov_core::memory_map::kHandle, 0));
  // Each image misses one condition: a running movie, mode 22, or the handle. Comparing the whole
  // image shows that the refusal changes nothing.
  for (EventImage* img : {&idle, &mode18, &no_handle}) {
    const MemoriaJogo before = img->mem;
    const auto r = flc::finish(img->mem);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), refused("event finish requires a running event in mode 22"));
    EXPECT_EQ(img->mem, before);
  }
}

// --- The FLC allocation and the movie's life --------------------------------------

namespace mm = ov_core::memory_map;

// Screens that only remember where the game was silenced.
class SilenceLog final : public ov_core::state::Screens {
 public:
  explicit SilenceLog(std::vector<u32>* sites) : sites_(sites) {}
  ov_core::Result<bool> open_in_game_menu(MemoriaJogo&, u8) const override { return false; }
  ov_core::Status stop_sounds(MemoriaJogo&, u32 site) const override {
    sites_->push_back(site);
    return {};
  }

 private:
  std::vector<u32>* sites_;
};

constexpr u32 kRing = ov_core::memory_map::kMessageBoxes;
// Size in bytes of one ring message. Message 3 begins 3 * 518 = 1554 bytes into the ring, and its
// movie name, 262 bytes further, at 1816.
constexpr u32 kEntry = 518;

// A game image with the movie table (UM without a header, DOIS with one of
// `frames` frames), the data path "C:\OSTVAR", a message of kind 10 naming
// DOIS at the head of the ring (entry 3) and a runtime that logs sounds.
struct Life {
  MemoriaJogo mem = ov_test::map::game_image();
  std::vector<u32> silenced;

  explicit Life(u16 frames = 40) {
    const std::vector<Declared> movies = {{text("um"), std::nullopt}, {text("dois"), header(frames, 32, 20, 66)}};
    EXPECT_TRUE(flc::install_table(mem, movies));
    EXPECT_TRUE(mem.write(mm::kPathPrefix, text(std::string("C:\\OSTVAR") + '\0')));
    EXPECT_TRUE(mem.set_u8(mm::kGameMode, 18));
    message(3, 10, "dois");
    // Read 3 and write 4 leave one message waiting; when its movie ends, read becomes 4 and the
    // ring is empty.
    EXPECT_TRUE(mem.set_u16(mm::kMessageRead, 3));
    EXPECT_TRUE(mem.set_u16(mm::kMessageBoxWrite, 4));
    ov_core::player::Runtime runtime;
    runtime.input.capture_sounds = true;
    mem.attach_runtime(runtime);
    // The screens keep a plain pointer to this object's own silenced list and do not own it, so a
    // Life must not be copied or moved while its image is still in use.
    mem.set_screens(std::make_shared<SilenceLog>(&silenced));
  }
  void message(u32 k, u8 kind, const std::string& movie) {
    EXPECT_TRUE(mem.set_u8(kRing + kEntry * k, kind));
    EXPECT_TRUE(mem.write(kRing + kEntry * k + 262, text(movie + '\0')));
  }
  // The sound requests logged: site and value.
  std::vector<std::pair<u32, u32>> sounds() const {
    std::vector<std::pair<u32, u32>> out;
    // The fields that are equal in every request are checked here, and just the site and edx are
    // handed back. The tests see edx 0x40000 when a movie starts and 0x40100 when it ends.
    for (const auto& r : ov_core::player::fixture_sound_requests(mem)) {
      EXPECT_EQ(r[1], 1u);           // request kind
      EXPECT_EQ(r[2], 65u);          // eax
      EXPECT_EQ(r[4], 0x496CD0u);    // ebx: the event's sound handle
      EXPECT_EQ(r[5], 0u);           // ecx
      EXPECT_EQ(r[7], 256u);         // volume
      out.emplace_back(r[0], r[3]);  // site, edx
    }
    return out;
  }
  u8 byte(u32 a) const { return *mem.u8(a); }
};

using Sounds = std::vector<std::pair<u32, u32>>;

TEST(EventFlcAllocation, OpensFromAHeaderAndClosesEveryRegion) {
  struct Case {
    const char* what;
    u16 width;
    u16 height;
    bool frame_buffer;
  };
  // The frame buffer is declared when width and height are both nonzero. Its address 0x7110000 is
  // written into the block at 0x7101000 in all three cases, so the pointer is no proof that the
  // region exists.
  const Case cases[] = {{"a picture", 32, 20, true}, {"no width", 0, 20, false}, {"no height", 32, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoriaJogo mem;
    const Bytes h = header(7, c.width, c.height, 66);
    const auto handle = flc::open_header(mem, ov_core::ByteView(h));
    ASSERT_TRUE(handle) << handle.error().display();
    EXPECT_EQ(*handle, 0x7100000u);
    EXPECT_EQ(*mem.read_copy(0x7100000, 128), h);
    EXPECT_EQ(*mem.u32(0x7100000 + 132), 0x7101000u);
    EXPECT_EQ(*mem.u32(0x7100000 + 136), 0xFFFFFFFFu);
    EXPECT_EQ(*mem.u32(0x7101000), 0x7110000u);
    EXPECT_EQ(*mem.u32(0x7101004), 0x7102000u);
    EXPECT_EQ(mem.region_length(0x7102000), std::optional<std::size_t>(768));
    EXPECT_EQ(mem.region_length(0x7110000).has_value(), c.frame_buffer);
    ASSERT_TRUE(flc::close_handle(mem));
    // Equality with a new image shows that closing removes each region that opening declared, the
    // optional frame buffer included.
    EXPECT_EQ(mem, MemoriaJogo{});
  }
}

TEST(EventFlcAllocation, RefusesASecondOneAndAWrongHeader) {
  MemoriaJogo mem;
  // No header gives handle 0 as a success and leaves the allocation free. The refused short header
  // leaves it free too, or the proper open further down would fail.
  EXPECT_EQ(*flc::open_header(mem, std::nullopt), 0u);
  const Bytes shorter(127, 0);
  EXPECT_EQ(flc::open_header(mem, ov_core::ByteView(shorter)).error(), refused("FlicOpen header must be 128 bytes"));
  const Bytes h = header(7, 2, 2, 66);
  ASSERT_TRUE(flc::open_header(mem, ov_core::ByteView(h)));
  EXPECT_EQ(flc::open_header(mem, ov_core::ByteView(h)).error(),
            EngineError::unported_callee("FlicOpen allocation already in use", 0x45A61B));
}

TEST(EventMovieLife, AClickedMessagePlaysItsMovieAndTheRingMovesOn) {
  Life life;
  ASSERT_TRUE(flc::message_box_run(life.mem, 0x4297CD));
  // The data path, \Events\, the name and .FLC are joined as they come. The name keeps its lower
  // case, which the lookup ignores.
  EXPECT_EQ(*flc::cstring(life.mem, mm::kPath, 0), text("C:\\OSTVAR\\Events\\dois.FLC"));
  EXPECT_EQ(*life.mem.u32(mm::kHandle), 0x7100000u);
  EXPECT_EQ(life.byte(mm::kEventRunning), 1u);
  EXPECT_EQ(life.byte(mm::kGreyScreen), 1u);
  EXPECT_EQ(life.byte(mm::kEventPending), 1u);
  EXPECT_EQ(*life.mem.u16(mm::kEventFrameCounter), 0u);
  // The test enters mode 22 itself, since finish refuses to act in another mode.
  ASSERT_TRUE(life.mem.set_u8(mm::kGameMode, 22));
  EXPECT_EQ(*flc::state(life.mem), (flc::State{true, true, 1, 40, 32, 20, 66}));

  // The first display silences the game and starts the movie's sound.
  ASSERT_TRUE(flc::affiche(life.mem));
  EXPECT_EQ(life.byte(mm::kGreyScreen), 0u);
  EXPECT_EQ(life.silenced, std::vector<u32>{0x458390});
  EXPECT_EQ(life.sounds(), (Sounds{{0x4583AB, 0x40000}}));
  // It waits for the host.
  ASSERT_TRUE(flc::affiche(life.mem));
  // The frame counter still stands at 0 of 40 frames, so the second display leaves the movie
  // running and asks for no further sound.
  EXPECT_EQ(life.byte(mm::kEventRunning), 1u);

  // Played: the next display ends it.
  ASSERT_TRUE(flc::finish(life.mem));
  ASSERT_TRUE(flc::affiche(life.mem));
  EXPECT_EQ(life.byte(mm::kEventRunning), 0u);
  EXPECT_EQ(life.byte(mm::kEventPending), 1u);
  EXPECT_EQ(life.byte(mm::kGreyScreen), 0u);
  EXPECT_FALSE(life.mem.region_length(0x7100000).has_value());
  EXPECT_FALSE(life.mem.region_length(0x7110000).has_value());
  EXPECT_EQ(*life.mem.u16(mm::kMessageRead), 4u);
  EXPECT_EQ(life.silenced, (std::vector<u32>{0x458390, 0x45837A}));
  EXPECT_EQ(life.sounds(), (Sounds{{0x4583AB, 0x40000}, {0x4583AB, 0x40100}}));
  EXPECT_EQ(*flc::state(life.mem), flc::State{});
}

TEST(EventMovieLife, AMovieOfNoFramesEndsAtItsFirstDisplay) {
  // With no frames the counter's 0 is already the end, so the first display goes straight to the
  // ending: one silence at 0x45837A, one sound with edx 0x40100, and no starting sound.
  Life life(0);
  ASSERT_TRUE(flc::message_box_run(life.mem, 0x4297CD));
  ASSERT_TRUE(flc::affiche(life.mem));
  EXPECT_EQ(life.byte(mm::kEventRunning), 0u);
  EXPECT_EQ(life.silenced, std::vector<u32>{0x45837A});
  EXPECT_EQ(life.sounds(), (Sounds{{0x4583AB, 0x40100}}));
}

TEST(EventMovieLife, ClickOrEscapeInMode22EndsTheMovie) {
  struct Case {
    const char* what;
    u8 down;
    u8 released;
    std::optional<u32> escape;
    bool ends;
  };
  // A click needs both the press and the release. For Escape the high bit 0x8000, key held now, is
  // what counts; the low bit, which GetAsyncKeyState may set for an earlier press, does not end
  // the movie.
  const Case cases[] = {
      {"a click", 1, 1, std::nullopt, true},
      {"Escape held", 0, 0, 0x8000, true},
      {"Escape pressed before, not held", 0, 0, 0x0001, false},
      {"a press without its release", 1, 0, std::nullopt, false},
      {"nothing", 0, 0, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Life life;
    ASSERT_TRUE(flc::message_box_run(life.mem, 0x4297CD));
    ASSERT_TRUE(life.mem.set_u8(mm::kGameMode, 22));
    ASSERT_TRUE(life.mem.set_u8(mm::kLeftDown, c.down));
    ASSERT_TRUE(life.mem.set_u8(mm::kLeftReleased, c.released));
    if (c.escape) life.mem.runtime()->input.keys[27] = *c.escape;
    ASSERT_TRUE(flc::calcul_mode22(life.mem));
    EXPECT_EQ(life.byte(mm::kEventRunning), c.ends ? 0u : 1u);
    EXPECT_EQ(life.byte(mm::kGameMode), c.ends ? 18u : 22u);
    EXPECT_EQ(*life.mem.u16(mm::kMessageRead), c.ends ? 4u : 3u);
    EXPECT_EQ(life.silenced, c.ends ? std::vector<u32>{0x4580B7} : std::vector<u32>{});
    EXPECT_EQ(life.sounds(), (c.ends ? Sounds{{0x4580CB, 0x40100}} : Sounds{}));
  }
}

TEST(EventMovieLife, Mode22WithoutAClickNeedsTheHostsKeys) {
  Life life;
  ASSERT_TRUE(flc::message_box_run(life.mem, 0x4297CD));
  // There is no click here, so the routine has to ask about Escape, and with the runtime taken
  // away no key state can answer.
  life.mem.take_runtime();
  EXPECT_EQ(flc::calcul_mode22(life.mem).error(), EngineError::unported_callee("declared GetAsyncKeyState", 0x42D1B2));
}

TEST(EventMovieLife, StartsThatOpenNothingOrAreRefused) {
  // A movie without a header: its path is kept, nothing is pending and the
  // message stays at the head of the ring.
  Life no_header;
  no_header.message(3, 10, "um");
  ASSERT_TRUE(flc::message_box_run(no_header.mem, 0x4297CD));
  EXPECT_EQ(*flc::cstring(no_header.mem, mm::kPath, 0), text("C:\\OSTVAR\\Events\\um.FLC"));
  EXPECT_EQ(*no_header.mem.u32(mm::kHandle), 0u);
  EXPECT_EQ(no_header.byte(mm::kEventRunning), 0u);
  EXPECT_EQ(*no_header.mem.u16(mm::kMessageRead), 3u);

  // An empty name opens nothing either.
  Life empty;
  empty.message(3, 10, "");
  ASSERT_TRUE(flc::message_box_run(empty.mem, 0x4297CD));
  EXPECT_EQ(empty.byte(mm::kEventRunning), 0u);

  // No name at all, while nothing is pending.
  Life null_name;
  // The pending check comes before the name check: pointer 0 is an error while nothing is pending,
  // but is ignored once a movie is.
  EXPECT_EQ(flc::init(null_name.mem, 0).error(),
            EngineError::unported_callee("EvenementInit name pointer 0 (original access violation)", 0x45813D));
  // While a movie is pending, a second start does nothing.
  ASSERT_TRUE(flc::message_box_run(null_name.mem, 0x4297CD));
  const MemoriaJogo running = null_name.mem;
  ASSERT_TRUE(flc::init(null_name.mem, 0));
  EXPECT_EQ(null_name.mem, running);

  // The CD plays music: refused.
  Life cd;
  ASSERT_TRUE(cd.mem.set_u8(mm::kCdAudio1, 1));
  ASSERT_TRUE(cd.mem.set_u8(mm::kCdAudio0, 1));
  EXPECT_EQ(flc::message_box_run(cd.mem, 0x4297CD).error(),
            EngineError::unported_callee("MenuInit CD audio stop", 0x467A66));

  // The credits movie holds the allocation.
  Life credits;
  // The allocation is opened directly, without the event flags, so it is in use but is not an
  // event's. That is why state still reports nothing after the refused start.
  const Bytes h = header(3, 2, 2, 66);
  ASSERT_TRUE(flc::open_header(credits.mem, ov_core::ByteView(h)));
  EXPECT_EQ(flc::message_box_run(credits.mem, 0x4297CD).error(),
            EngineError::unported_callee("FlicOpen allocation already in use", 0x45A61B));
  EXPECT_EQ(*flc::state(credits.mem), flc::State{});
}

// The movie path's buffer holds 256 bytes, up to the random permutation: a
// data path or a movie name that would run past it is refused, the
// permutation untouched.
TEST(EventMovieLife, ThePathStaysInsideItsBuffer) {
  // 200 + 43 + 13 = 256 just fits, and a name of 44 is one too many; a data path of 243 leaves
  // room for an empty name, 244 does not. The data path is judged before the name, so 250 with a
  // one-letter name reports the data path.
  struct Case {
    const char* what;
    std::size_t prefix;
    std::size_t name;
    const char* error;  // null: accepted
    u32 site;
  };
  // "\Events\", ".FLC" and the NUL take 13 bytes.
  const Case cases[] = {
      {"exactly full", 200, 43, nullptr, 0},
      {"a name one byte too long", 200, 44, "EvenementInit movie name too long for the movie path", 0x45813D},
      {"a data path that leaves no room", 243, 0, nullptr, 0},
      {"a data path one byte too long", 244, 0, "EvenementInit data path too long for the movie path", 0x4580F2},
      {"a data path too long by itself", 250, 1, "EvenementInit data path too long for the movie path", 0x4580F2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Life life;
    ASSERT_TRUE(life.mem.write(mm::kPathPrefix, text(std::string(c.prefix, 'P') + '\0')));
    life.message(3, 10, std::string(c.name, 'n'));
    // The permutation lies right after the path buffer, so a copy taken beforehand reveals even a
    // single byte written too far.
    const Bytes permutation = *life.mem.read_copy(mm::kPermutation, 256);
    const auto r = flc::message_box_run(life.mem, 0x4297CD);
    if (c.error == nullptr) {
      // The name is not declared, or empty: the path was built whole first.
      if (c.name != 0) {
        EXPECT_EQ(r.error(), refused("EvenementInit FLC name outside the host's declared table"));
      } else {
        EXPECT_TRUE(r);
      }
      // The size leaves out the NUL: 200 + 43 + 12 = 255 characters in a buffer of 256 bytes.
      EXPECT_EQ(flc::cstring(life.mem, mm::kPath, 0)->size(), c.prefix + c.name + 12);
    } else {
      EXPECT_EQ(r.error(), EngineError::unported_callee(c.error, c.site));
    }
    EXPECT_EQ(*life.mem.read_copy(mm::kPermutation, 256), permutation);
  }
}

TEST(EventMovieLife, EndingNeedsTheEventAllocation) {
  Life life;
  // Life prepares a message but opens nothing, so there is no allocation to close. The error
  // carries the closing routine's site, not the one passed in.
  EXPECT_EQ(flc::end(life.mem, 0x4583AB).error(),
            EngineError::unported_callee("FlicClose handle outside the event allocation", 0x45AAEB));
  ASSERT_TRUE(flc::message_box_run(life.mem, 0x4297CD));
  ASSERT_TRUE(flc::stop_event(life.mem));
  // stop_event leaves the same two sites as a click or Escape in mode 22, not those of a movie
  // that played to its end.
  EXPECT_EQ(life.silenced, std::vector<u32>{0x4580B7});
  EXPECT_EQ(life.sounds(), (Sounds{{0x4580CB, 0x40100}}));
}

}  // namespace

}  // namespace event_movies_test
