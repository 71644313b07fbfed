// The repository's panel script played through the engine's input step on
// the panel stage (MONDE15.ETA): every order is given through the panel's
// icons and the map, as a player gives it, and carried out to the end.
// A local spy's attempt shows a message whose text comes from EVENTS.INI, so
// the EVENTS host is bound to the CD's first, as `ovtool --events` binds it.
#include "committed_script.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "mission/play_start.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "support/cells.hpp"
#include "support/stage_run.hpp"
#include "testkit/stage_panel.hpp"
#include "testkit/synthetic_cd.hpp"
#include "world/census.hpp"

namespace panel_stage_test {

namespace {

using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
namespace mm = ov_core::memory_map;

constexpr u32 kFrames = 1050;
using ov_test::cell;

// Unit record fields.
constexpr u32 kTraps = 218;

constexpr u8 kPlaced = 4;       // the structure type picked from the builder's icons
constexpr u8 kUpgraded = 20;    // what the type-15 structure becomes
constexpr u8 kTrapObject = 70;  // a cell's object byte with a trap on it
constexpr u16 kTrapCell = cell(8, 16);
constexpr u16 kForbidden = 7694;  // the pointer where the structure may not stand
constexpr u8 kSpying = 23;
constexpr u8 kLayingTraps = 22;

MemoriaJogo stage() {
  auto image = ov_test::synthetic_stage_panel_image();
  EXPECT_TRUE(image) << image.error().display();
  if (!image) return MemoriaJogo{};
  EXPECT_TRUE(ov_core::play_start::bind_events(*image, ov_test::synthetic_events_ini()));
  return std::move(*image);
}

struct Seen {
  u16 mode = 0;
  u8 armed = 0;
  u16 cursor = 0;
  std::vector<u16> selection;
  u16 structure = 0;
  u16 origin_x = 0, origin_y = 0;
};

u16 word(const MemoriaJogo& m, u32 at) { return m.u16(at).value_or(0xDEAD); }
u8 byte(const MemoriaJogo& m, u32 at) { return m.u8(at).value_or(0xDD); }

Seen look(const MemoriaJogo& m) {
  Seen s{word(m, mm::kInputMode),          byte(m, mm::kArmedValue), word(m, mm::kCursorShape), {},
         word(m, mm::kSelectedStructures), word(m, mm::kOriginX),    word(m, mm::kOriginY)};
  const u16 n = word(m, mm::kSelectionLists);
  for (u32 i = 0; i < n && i < 8; ++i) s.selection.push_back(word(m, mm::kSelectionLists + 2 + 2 * i));
  return s;
}

u8 unit_byte(const MemoriaJogo& m, u16 unit, u32 field) { return byte(m, *mm::unit_record(m, unit) + field); }

TEST(PanelStage, EveryOrderGivenThroughThePanelIsCarriedOut) {
  const ovtool::InputScript script = ov_test::committed_script("panel.txt");
  MemoriaJogo image = stage();
  const u32 upgradable = *mm::structure_record(ov_test::kPanelUpgradable);
  std::vector<Seen> seen;
  std::vector<u8> spy_state, trapper_state, traps;
  std::optional<u32> upgraded_at;
  ovtool::FrameHostInput given;  // the record of a phase points into it
  const auto observe = [&](u32 f, const MemoriaJogo& m) {
    seen.push_back(look(m));
    spy_state.push_back(unit_byte(m, ov_test::kPanelSpy, ov_core::unit::kState.offset));
    trapper_state.push_back(unit_byte(m, ov_test::kPanelTrapper, ov_core::unit::kState.offset));
    traps.push_back(unit_byte(m, ov_test::kPanelTrapper, kTraps));
    if (!upgraded_at && byte(m, upgradable + ov_core::structure::kType.offset) == kUpgraded) upgraded_at = f;
  };
  observe(0, image);  // as loaded, before the start phase
  const auto run = ov_test::play_stage(
      std::move(image), kFrames,
      [&](u32 f, u32 phase) {
        given = script.at(f);
        return given.record(phase, script.capture_flags());
      },
      observe);
  ASSERT_FALSE(run.error) << *run.error;
  ASSERT_EQ(seen.size(), kFrames + 1);
  const MemoriaJogo& end = *run.last;

  // The builder is picked out and stored as group 1; its fourth icon arms
  // the placement of type 4; over ground where it may not stand the pointer
  // says so and the click orders nothing; the click on the patch orders the
  // build and ends the mode.
  EXPECT_EQ(seen[2].selection, std::vector<u16>{ov_test::kPanelBuilder});
  EXPECT_EQ(seen[10].mode, 3);
  EXPECT_EQ(seen[10].armed, kPlaced);
  for (const u32 f : {14u, 15u, 16u}) {
    EXPECT_EQ(seen[f].cursor, kForbidden) << f;
    EXPECT_EQ(seen[f].mode, 3) << f;
  }
  EXPECT_EQ(seen[20].mode, 0);
  EXPECT_EQ(seen[20].armed, 0xFF);

  // The type-15 structure is picked out; its icon upgrades it.
  EXPECT_EQ(seen[29].structure, ov_test::kPanelUpgradable);
  EXPECT_EQ(upgraded_at.value_or(0), 35u);

  // Once player 2's carrier has brought food into its cave, the spy's second
  // icon arms the spy mode; the click on player 2's cave sends it to steal
  // resource 1 there; it makes its attempt and is used up.
  EXPECT_EQ(seen[435].selection, std::vector<u16>{ov_test::kPanelSpy});
  EXPECT_EQ(seen[441].mode, 11);
  EXPECT_EQ(spy_state[447], kSpying);
  EXPECT_EQ(spy_state.back(), 0);

  // The trapper, loaded carrying none, is let out of the workshop with five
  // traps; picked out, its icon
  // arms the trap mode and the click sends it to lay a trap.
  EXPECT_EQ(traps[0], 0);
  EXPECT_EQ(traps[470], 5);
  EXPECT_EQ(seen[475].selection, std::vector<u16>{ov_test::kPanelTrapper});
  EXPECT_EQ(seen[481].mode, 10);
  EXPECT_EQ(trapper_state[487], kLayingTraps);

  // The digit alone recalls group 1: the builder.
  EXPECT_EQ(seen[491].selection, std::vector<u16>{ov_test::kPanelBuilder});

  // With nothing selected, the click on the minimap moves the view.
  EXPECT_TRUE(seen[497].selection.empty());
  EXPECT_EQ(seen[497].origin_x, 0);
  EXPECT_EQ(seen[498].origin_x, 7);
  EXPECT_EQ(seen[498].origin_y, 15);

  // At the end: the trap lies on its cell under player 0, one trap fewer is
  // carried; the builder has raised the new structure (nobody's until a
  // colonist moves in) and the stock paid for it; the theft succeeded: half
  // of what player 2 held in its cave then (6) went to player 0's cave, and
  // player 0's theft chance is halved.
  EXPECT_EQ(byte(end, *end.u32(mm::kClassMap) + kTrapCell), kTrapObject);
  EXPECT_EQ(byte(end, *end.u32(mm::kObjectMap) + kTrapCell), 0);
  EXPECT_EQ(unit_byte(end, ov_test::kPanelTrapper, kTraps), 4);
  const auto census = ov_core::census::take(end);
  ASSERT_TRUE(census) << census.error().display();
  const auto& p0 = census->players[0];
  EXPECT_EQ(census->structures_by_status.count(2), 0u);
  EXPECT_EQ(census->structures_by_status.at(5), 6u);
  EXPECT_EQ(p0.traps, 1u);
  EXPECT_EQ(p0.structures_by_type.count(kUpgraded), 1u);
  EXPECT_EQ(p0.structures_by_type.count(15), 0u);
  EXPECT_EQ(p0.stock->at(1), 500 - 5 + 3);
  EXPECT_EQ(p0.stock->at(2), 400 - 5 - 2 * 5);  // the site, and stone for the five traps
  EXPECT_EQ(census->players[2].stock->at(1), 311 - 3);
  EXPECT_EQ(byte(end, mm::kTheftChance), 50 / 2);
}

}  // namespace

}  // namespace panel_stage_test
