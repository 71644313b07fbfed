// Stages of the synthetic CD drawn by the renderer after their first frame:
// the walls of the builders' stage, which the executable marks with the object
// bytes the drawers know a wall piece and a gate by, and a selected fighter of
// the battle stage, whose food reserve names one of the food icons.
#include <gtest/gtest.h>

#include "render/render.hpp"
#include "render/render_assets.hpp"
#include "state/memory_map.hpp"
#include "state/unit_record.hpp"
#include "support/cells.hpp"
#include "support/stage_run.hpp"
#include "testkit/render_assets_cd.hpp"
#include "testkit/stage_battle.hpp"
#include "testkit/stage_build.hpp"
#include "testkit/synthetic_cd.hpp"
#include "world/render_request.hpp"
#include "world/world.hpp"

namespace stage_drawing_test {

namespace {

using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
namespace mm = ov_core::memory_map;

using ov_test::cell;

ov_core::render::Renderer synthetic_renderer() {
  const auto set = ov_test::synthetic_render_assets();
  const auto spans = set.spans();
  auto assets = ov_core::render_assets::Assets::load(spans, set.digests());
  EXPECT_TRUE(assets) << assets.error().debug();
  auto cache = (*assets)->initial_cache();
  EXPECT_TRUE(cache) << cache.error().debug();
  auto renderer =
      ov_core::render::Renderer::create(*assets, ov_core::Bytes(ov_core::render::kSurfaceSize, 0), std::move(*cache));
  EXPECT_TRUE(renderer) << renderer.error().debug();
  return std::move(*renderer);
}

// The stage's image after its start phase and one frame watched.
ov_core::memory::MemoriaJogo first_frame(ov_core::Result<ov_core::memory::MemoriaJogo> image) {
  EXPECT_TRUE(image) << image.error().display();
  if (!image) return {};
  ov_test::StageRun run = ov_test::watch_stage(std::move(*image), 1);
  EXPECT_FALSE(run.error) << *run.error;
  return run.last ? std::move(*run.last) : ov_core::memory::MemoriaJogo{};
}

// The frame of the image drawn without the panel into the slot's renderer.
ov_core::render::Result<ov_core::render_request::Drawn> draw(const ov_core::memory::MemoriaJogo& m,
                                                             ov_core::render_request::Slot& slot) {
  auto world = ov_core::world::World::load(m, ov_core::world::Clock{0, 0, 30});
  if (!world) return ov_core::render::invalid(world.error().display());
  return ov_core::render_request::draw(*world, slot, world->revision(), 0);
}

TEST(StageDrawing, TheWallPiecesOfTheBuildersStageAreDrawnByTheWallDrawer) {
  EXPECT_NE(ov_test::kSyntheticWallCode, ov_test::kSyntheticGateCode);
  const ov_core::memory::MemoriaJogo m = first_frame(ov_test::synthetic_stage_build_image());

  // The standing piece at (20, 11), shape 0, below the piece being finished.
  const u16 wall = cell(20, 11);
  EXPECT_EQ(*m.u8(mm::kWallCode), ov_test::kSyntheticWallCode);
  EXPECT_EQ(*m.u8(mm::kGateCode), ov_test::kSyntheticGateCode);
  EXPECT_EQ(*m.u8(*m.u32(mm::kClassMap) + wall), ov_test::kSyntheticWallCode);

  ov_core::render_request::Slot slot{synthetic_renderer(), std::nullopt};
  const auto drawn = draw(m, slot);
  ASSERT_TRUE(drawn) << drawn.error().debug();
  EXPECT_EQ(drawn->outcome.disposition, 0u) << drawn->outcome.stop_text.value_or("");

  // Player 0 looks from (0, 0): the piece's cell is at (640, 352) and the
  // wall sprite of shape 0 covers it, its opaque pixels pasted plain.
  const auto sprite = slot.current.assets().sprite(7360);
  ASSERT_TRUE(sprite) << sprite.error().debug();
  const ov_core::Bytes& surface = slot.current.surface();
  u32 seen = 0;
  for (u32 row = 0; row < 32 && row < (*sprite)->height; ++row) {
    for (u32 column = 0; column < 32 && column < (*sprite)->width; ++column) {
      if (!(*sprite)->opaque(column, row)) continue;
      EXPECT_EQ(surface[(352 + row) * ov_core::render::kSurfaceWidth + 640 + column],
                (*sprite)->colour_row(row)[column])
          << column << ", " << row;
      ++seen;
    }
  }
  EXPECT_GT(seen, 0u);
}

// A fighter of player 0 picked out shows its marks, the food icon among them;
// the frame then goes on to the first unit the drawers have no body for.
TEST(StageDrawing, ASelectedFighterWithItsFoodIconIsDrawnBeforeTheUnitWithoutABody) {
  ov_core::memory::MemoriaJogo m = first_frame(ov_test::synthetic_stage_battle_image());
  constexpr u32 kFighter = 5;  // a type-0 unit of the west column, in a row above the type-19 unit
  const u32 fighter = *mm::unit_record(m, kFighter);
  ASSERT_EQ(*m.get(fighter, ov_core::unit::kOwner), 0);
  ASSERT_EQ(*m.get(fighter, ov_core::unit::kType), 0);
  ASSERT_TRUE(m.put(fighter, ov_core::unit::kSelected, 1));  // its selected flag
  ov_core::render_request::Slot slot{synthetic_renderer(), std::nullopt};
  const auto drawn = draw(m, slot);
  ASSERT_TRUE(drawn) << drawn.error().debug();
  EXPECT_EQ(drawn->outcome.disposition, 2u);
  EXPECT_EQ(drawn->outcome.stop_address, 0x41591Fu);
  EXPECT_EQ(drawn->outcome.stop_text, "AffEngin unit 9 type 19 has no committed body");
}

}  // namespace

}  // namespace stage_drawing_test
