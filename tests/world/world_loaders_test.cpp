/*
 * Checks the calls that bring outside data into a World: the events file, the game texts and the
 * event-movie table, along with the query and the command for a running movie. A successful load
 * is judged by the new revision and by reading committed data back from fixed addresses. A failing
 * one goes through refused(), which compares snapshots from before and after, so the error and the
 * unchanged world are checked together.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/text.hpp"
#include "frame/main_loop.hpp"
#include "services/event_movies.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "support/state_fixture.hpp"
#include "support/world_fixture.hpp"
#include "testkit/legacy_files.hpp"
#include "world/world.hpp"

namespace world_loaders_test {

namespace {

using ov_core::Bytes;
using ov_core::EngineError;
using ov_core::Result;
using ov_core::u32;
using ov_core::u8;
using ov_core::event_movies::Declared;
using ov_core::frame::FrameEvent;
using ov_core::frame::FrameInput;
using ov_core::frame::PhaseResult;
using ov_core::memory::MemoriaJogo;
using ov_core::world::Clock;
using ov_core::world::World;
namespace flc = ov_core::event_movies;

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

World mission_world() {
  auto w = World::load(ov_test::state_image(), Clock{0, 0, 20});
  EXPECT_TRUE(w.has_value());
  return std::move(w).value();
}

// A world whose last step left frame and player events behind.
World stepped_world() {
  World w = mission_world();
  const ov_test::FnPhase phase([](MemoriaJogo& m, u32, FrameInput in) -> Result<PhaseResult> {
    // The two logs are filled by different routes: this order goes through the memory image handed
    // to the phase, the boundary event below through the returned PhaseResult.
    ov_core::player::event(m, ov_core::player::event_kind::kOrder, 0x45EDC0, {1, 2});
    PhaseResult r = ov_test::passed(in);
    FrameEvent e;
    e.kind = ov_core::frame::event_kind::kBoundary;
    e.id = 'h';
    r.events.push_back(e);
    return r;
  });
  EXPECT_TRUE(w.input_step(3, FrameInput{}, ov_core::player::DeclaredInput{}, phase).has_value());
  EXPECT_FALSE(w.frame_events().empty());
  EXPECT_FALSE(w.player_events().empty());
  EXPECT_NE(w.last_phase(), 0u);
  return w;
}

// Runs a loader that must fail and checks that the world did not change.
template <class Loader>
EngineError refused(World& w, Loader&& loader) {
  const ov_test::WorldSnapshot before = ov_test::snapshot(w);
  const ov_core::Status r = loader(w);
  EXPECT_FALSE(r);
  EXPECT_EQ(ov_test::difference(before, ov_test::snapshot(w)), "");
  // On an unexpected success there is no error to read, so a filler is returned that none of the
  // callers expects, and their own comparison fails too.
  return r ? EngineError::empty_region() : r.error();
}

// --- EVENTS.INI -----------------------------------------------------------------------

TEST(WorldLoadEvents, CommitsTheEventsRegionAsANewRevision) {
  World w = stepped_world();
  const auto revision = w.revision();
  const Bytes file = text("[TEXTE]\n007=Ola\n");
  ASSERT_TRUE(w.load_events(file));
  EXPECT_EQ(w.revision(), revision + 1);
  EXPECT_TRUE(w.frame_events().empty());
  EXPECT_TRUE(w.player_events().empty());
  EXPECT_EQ(w.last_phase(), 0u);
  // The region is a 32-bit length followed by the raw bytes: this file has 8 + 8 = 16 characters,
  // so the word at 0x6200000 is 16 and the text starts four bytes later.
  EXPECT_EQ(*w.memory().u32(0x6200000), file.size());
  EXPECT_EQ(*w.memory().read_copy(0x6200004, file.size()), file);
}

TEST(WorldLoadEvents, RefusedInputLeavesTheWorldUnchanged) {
  Bytes nul = text("[TEXTE]\n");
  nul.insert(nul.begin() + 3, 0);
  // No bytes at all, one byte more than 1 MiB (0x100000), and a NUL after the third character of a
  // short header. All three give the same error, so the size printed on failure (0, 1048577 or 9)
  // tells them apart.
  const Bytes cases[] = {Bytes{}, Bytes(0x100001, 'a'), nul};
  for (const Bytes& file : cases) {
    World w = mission_world();
    EXPECT_EQ(refused(w, [&](World& x) { return x.load_events(file); }),
              EngineError::unported_callee("MessageBoxSet unsupported EVENTS.INI input", 0x46994B))
        << file.size();
  }
}

TEST(WorldLoadEvents, SecondLoadOverlapsAndKeepsTheFirst) {
  World w = mission_world();
  ASSERT_TRUE(w.load_events(text("a=1\n")));
  // The region has a fixed address, so a second load would land on the first. Both texts are four
  // bytes long, which is why the check below compares content and not length.
  EXPECT_EQ(refused(w, [](World& x) { return x.load_events(text("b=2\n")); }), EngineError::overlapping_regions());
  EXPECT_EQ(*w.memory().read_copy(0x6200004, 4), text("a=1\n"));
}

// --- TEXTES.TXT -----------------------------------------------------------------------

TEST(WorldLoadTexts, LoadsLanguageZeroAndRefusesEveryOther) {
  // 256 has a zero low byte and would pass for language 0 if the value were cut to eight bits;
  // 0xFFFFFFFF is -1 when read as signed.
  for (const u32 language : {1u, 2u, 256u, 0xFFFFFFFFu}) {
    auto w = World::load(ov_test::text_image(4), Clock{0, 0, 20});
    ASSERT_TRUE(w);
    EXPECT_EQ(refused(*w, [&](World& x) { return x.load_texts(ov_test::standard_textes_txt(2), language); }),
              EngineError::unported_callee("InitTextLangue: only the bundled PT-BR FRANCAIS section is ported",
                                           ov_core::text::kInitTextLangue))
        << language;
  }
  auto w = World::load(ov_test::text_image(4), Clock{0, 0, 20});
  ASSERT_TRUE(w);
  ASSERT_TRUE(w->load_texts(ov_test::standard_textes_txt(2), 0));
  EXPECT_EQ(w->revision(), 1u);
  EXPECT_EQ(*w->memory().u32(ov_core::memory_map::kTextTablePointer), 0x6000000u);
}

// --- Event-movie table and the running movie ---------------------------------------

Bytes header(ov_core::u16 frames) {
  // Zeros apart from four little-endian fields; 64, 48 and 70 are fixed and come back in the State
  // that event_state reports, so changing them here breaks that test.
  Bytes h(128, 0);
  ov_core::le::put_u16(h.data() + 6, frames);
  ov_core::le::put_u16(h.data() + 8, 64);
  ov_core::le::put_u16(h.data() + 10, 48);
  ov_core::le::put_u32(h.data() + 16, 70);
  return h;
}

TEST(WorldLoadEventFlc, CommitsTheTableAndRefusesASecondOrMalformedOne) {
  World w = mission_world();
  const std::vector<Declared> movies = {{text("abertura"), header(10)}, {text("fim"), std::nullopt}};
  ASSERT_TRUE(w.load_event_flc(movies));
  EXPECT_EQ(w.revision(), 1u);
  EXPECT_EQ(*w.memory().u32(0x6300000), 2u);
  EXPECT_EQ(refused(w, [&](World& x) { return x.load_event_flc(movies); }),
            EngineError::unported_callee("EvenementInit FLC table already declared", 0x45A640));

  // The names differ only in case and still count as duplicates.
  const std::vector<Declared> twice = {{text("a"), std::nullopt}, {text("A"), std::nullopt}};
  World fresh = mission_world();
  EXPECT_EQ(refused(fresh, [&](World& x) { return x.load_event_flc(twice); }),
            EngineError::unported_callee("EvenementInit FLC table name", 0x45A640));
  EXPECT_EQ(refused(fresh, [&](World& x) { return x.load_event_flc({}); }),
            EngineError::unported_callee("EvenementInit FLC table size", 0x45A640));
}

// A mission world with a declared table whose second movie runs in mode 22.
World running_world() {
  MemoriaJogo image = ov_test::state_image();
  ov_test::plant_u8(image, ov_core::memory_map::kEventRunning, 1);
  ov_test::plant_u32(image, ov_core::memory_map::kHandle, 0x7100000);
  ov_test::plant_u8(image, ov_core::memory_map::kGameMode, 22);
  // Well below the 40 frames of the header, so that the jump made by event_finish shows; the
  // grey-screen byte starts at 0 for the same reason.
  ov_test::plant_u16(image, ov_core::memory_map::kEventFrameCounter, 2);
  ov_test::plant_u8(image, ov_core::memory_map::kGreyScreen, 0);
  // The table calls this movie fim, with no folder or extension and in lower case, yet the running
  // path must match it and yield index 1.
  const Bytes path = text("C:\\OSTVAR\\Events\\FIM.FLC");
  for (u32 i = 0; i < path.size(); ++i) ov_test::plant_u8(image, ov_core::memory_map::kPath + i, path[i]);
  ov_test::plant_u8(image, ov_core::memory_map::kPath + static_cast<u32>(path.size()), 0);
  EXPECT_TRUE(image.declare(0x7100000, header(40)));
  auto w = World::load(std::move(image), Clock{0, 0, 20});
  EXPECT_TRUE(w);
  const std::vector<Declared> movies = {{text("abertura"), std::nullopt}, {text("fim"), header(40)}};
  EXPECT_TRUE(w->load_event_flc(movies));
  return std::move(w).value();
}

TEST(WorldEventState, ReportsTheRunningMovieWithoutChangingTheWorld) {
  World w = running_world();
  const ov_test::WorldSnapshot before = ov_test::snapshot(w);
  const auto s = w.event_state();
  ASSERT_TRUE(s) << s.error().display();
  EXPECT_EQ(*s, (flc::State{true, true, 1, 40, 64, 48, 70}));
  EXPECT_EQ(ov_test::difference(before, ov_test::snapshot(w)), "");

  World idle = mission_world();
  ov_test::WorldSnapshot idle_before = ov_test::snapshot(idle);
  // With no movie running the query still succeeds and just reports that, unlike event_finish,
  // which returns an error.
  EXPECT_FALSE(idle.event_state().value().running);
  EXPECT_EQ(ov_test::difference(idle_before, ov_test::snapshot(idle)), "");
}

TEST(WorldEventState, InPlaceModesReadTheWorldsOwnImage) {
  World w = running_world();
  ASSERT_TRUE(w.set_execution_mode(1));
  EXPECT_EQ(w.event_state().value().index, 1u);
}

TEST(WorldEventFinish, LetsTheNextDisplayStepEndTheMovie) {
  World w = running_world();
  const auto revision = w.revision();
  ASSERT_TRUE(w.event_finish());
  EXPECT_EQ(w.revision(), revision + 1);
  // The counter goes from 2 to the header's frame count and the grey byte from 0 to 1; ending the
  // movie is left to the next display step.
  EXPECT_EQ(*w.memory().u16(ov_core::memory_map::kEventFrameCounter), 40);
  EXPECT_EQ(*w.memory().u8(ov_core::memory_map::kGreyScreen), 1);
}

TEST(WorldEventFinish, RefusedWhenNoMovieRuns) {
  MemoriaJogo image = ov_test::state_image();
  ov_test::plant_u8(image, ov_core::memory_map::kEventRunning, 0);
  auto loaded = World::load(std::move(image), Clock{0, 0, 20});
  ASSERT_TRUE(loaded);
  World w = std::move(loaded).value();
  EXPECT_EQ(refused(w, [](World& x) { return x.event_finish(); }),
            EngineError::unported_callee("event finish requires a running event in mode 22", 0x45A640));
}

}  // namespace

}  // namespace world_loaders_test
