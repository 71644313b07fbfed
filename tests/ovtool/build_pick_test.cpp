// The repository's build-pick script played through the engine's input step
// on the builders' stage, with player 0 allowed to build dwellings and
// barracks and a patch of buildable ground beside the first builder (the
// synthetic CD's research grants no structure and its map has no buildable
// ground): the builder is picked out, the panel's second icon arms the
// barracks' placement, a click where it may not stand orders nothing, a click
// on the patch sends the builder there, and the builder opens the site, the
// stock paying for it.
#include "committed_script.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/host_input.hpp"
#include "mission/play_start.hpp"
#include "research/technology.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "support/cells.hpp"
#include "testkit/stage_build.hpp"
#include "world/census.hpp"
#include "world/tick_routines.hpp"
#include "world/world.hpp"

namespace build_pick_test {

namespace {

using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
namespace mm = ov_core::memory_map;

constexpr u32 kFrames = 160;
using ov_test::cell;

constexpr u8 kBarracks = 2;
constexpr u16 kClicked = cell(7, 9);     // the structure stands centred there
constexpr u16 kPlacedSite = cell(6, 8);  // where its builder works, by the footprint's first cell
constexpr u16 kFirstSite = cell(9, 4);   // where the stage sends the builder

// The builders' stage with dwellings and barracks offered to player 0's
// builders and buildable, discovered ground on cells (3..10, 5..12).
MemoriaJogo stage() {
  auto image = ov_test::synthetic_stage_build_image();
  EXPECT_TRUE(image) << image.error().display();
  if (!image) return MemoriaJogo{};
  for (const u32 t : {1u, 2u}) EXPECT_TRUE(image->set_u8(mm::kStructureTechnology + t, 1));
  ov_core::state::Registers player0;
  EXPECT_TRUE(ov_core::technology::offer_bags(*image, player0));
  const u32 terrain = *image->u32(mm::kTerrainWords);
  const u32 discovery = *image->u32(mm::kDiscoveryMaps);
  for (u32 y = 5; y < 13; ++y) {
    for (u32 x = 3; x < 11; ++x) {
      EXPECT_TRUE(image->set_u16(terrain + 2 * cell(x, y), 360));
      EXPECT_TRUE(image->set_u8(discovery + cell(x, y), 0));
    }
  }
  return std::move(*image);
}

struct Seen {
  u16 mode = 0;
  u8 armed = 0;
  u16 cursor = 0;
  u32 hover = 0;
  std::vector<u16> costs;
  u8 build_type = 0;
  u16 site = 0;
};

u16 word(const MemoriaJogo& m, u32 address) { return m.u16(address).value_or(0xDEAD); }

Seen look(const MemoriaJogo& m) {
  const u32 builder = mm::unit_record(m, ov_test::kBuildWalker).value_or(0);
  return {word(m, mm::kInputMode),
          m.u8(mm::kArmedValue).value_or(0),
          word(m, mm::kCursorShape),
          m.u32(mm::kHoverText).value_or(0),
          {word(m, mm::kWork0), word(m, mm::kWork1), word(m, mm::kWork2), word(m, mm::kWork3)},
          m.u8(builder + ov_core::unit::kBuildType.offset).value_or(0),
          word(m, builder + ov_core::unit::kWorkSite.offset)};
}

TEST(BuildPick, TheBuilderRaisesTheStructurePickedFromThePanelWhereItMayStand) {
  const ovtool::InputScript script = ov_test::committed_script("build-pick.txt");
  MemoriaJogo image = stage();
  const auto before = ov_core::census::take(image);
  ASSERT_TRUE(before) << before.error().display();
  auto world = ov_core::play_start::world(std::move(image), {0, 0, 1});
  ASSERT_TRUE(world) << world.error().display();
  auto input = ov_core::play_start::host_input();
  std::vector<Seen> seen;
  for (u32 frame = 0; frame <= kFrames; ++frame) {
    for (const u32 phase : frame == 0 ? std::vector<u32>{1} : std::vector<u32>{2, 3}) {
      auto out = phase == 1 ? world->frame_step(phase, input, ov_core::tick_routines::legacy_phase())
                            : [&]() -> ov_core::Result<ov_core::frame::FrameInput> {
        const ovtool::FrameHostInput given = script.at(frame);
        auto declared = ov_core::host_input::declare(phase, given.record(phase, script.capture_flags()));
        if (!declared) return ov_core::fail(declared.error());
        return world->input_step(phase, input, std::move(*declared));
      }();
      ASSERT_TRUE(out) << "frame " << frame << ": " << out.error().display();
      input = *out;
    }
    seen.push_back(look(world->memory()));
  }

  // Resting on the second icon shows the barracks' name and costs.
  const u32 type_record = mm::kStructureTypes + ov_core::structure_type::kSize * kBarracks;
  EXPECT_EQ(seen[4].hover, type_record + ov_core::structure_type::kName);
  EXPECT_EQ(seen[4].costs,
            (std::vector<u16>{word(world->memory(), type_record + ov_core::structure_type::kCosts.offset),
                              word(world->memory(), type_record + ov_core::structure_type::kCosts.offset + 2),
                              word(world->memory(), type_record + ov_core::structure_type::kCosts.offset + 4), 0}));
  // The click arms its placement.
  EXPECT_EQ(seen[5].mode, 3);
  EXPECT_EQ(seen[5].armed, kBarracks);
  // Where it may not stand the pointer says so and the click orders nothing.
  for (const u32 f : {7u, 8u, 9u}) {
    EXPECT_EQ(seen[f].cursor, 7694) << f;
    EXPECT_EQ(seen[f].mode, 3) << f;
    EXPECT_EQ(seen[f].site, kFirstSite) << f;
  }
  // On the patch the click sends the builder and ends the placement.
  EXPECT_EQ(seen[10].cursor, 7640);
  EXPECT_EQ(seen[11].mode, 0);
  EXPECT_EQ(seen[11].build_type, kBarracks);
  EXPECT_EQ(seen[11].site, kPlacedSite);

  // The builder walked there and opened the site; the stock paid for it.
  const MemoriaJogo& m = world->memory();
  const u32 builder = *mm::unit_record(m, ov_test::kBuildWalker);
  EXPECT_EQ(*m.get(builder, ov_core::unit::kCell), kPlacedSite);
  const u16 s = *m.u16(builder + 192);
  ASSERT_LT(s, mm::kStructureSlots);
  const u32 record = *mm::structure_record(s);
  EXPECT_EQ(*m.get(record, ov_core::structure::kType), kBarracks);
  EXPECT_EQ(*m.get(record, ov_core::structure::kCell), kClicked);
  EXPECT_GT(*m.get(record, ov_core::structure::kProgress), 0);
  const auto after = ov_core::census::take(m);
  ASSERT_TRUE(after) << after.error().display();
  for (const u32 r : {1u, 2u}) {
    EXPECT_LT((*after->players[0].stock)[r], (*before->players[0].stock)[r]) << r;
  }
}

}  // namespace

}  // namespace build_pick_test
