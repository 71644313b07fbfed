// The walls of the synthetic CD's builders' stage drawn by the renderer: the
// executable plants the object bytes the drawers know a wall piece and a gate
// by, so a wall in view is drawn by the wall drawer instead of stopping the
// ground objects' drawer.
#include <gtest/gtest.h>

#include "render/render.hpp"
#include "render/render_assets.hpp"
#include "state/memory_map.hpp"
#include "support/stage_run.hpp"
#include "testkit/render_assets_cd.hpp"
#include "testkit/stage_build.hpp"
#include "testkit/synthetic_cd.hpp"
#include "world/render_request.hpp"
#include "world/world.hpp"

namespace {

using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
namespace mm = ov_core::memory_map;

constexpr u16 cell(u32 x, u32 y) { return static_cast<u16>(x + 256 * y); }

ov_core::render::Renderer synthetic_renderer() {
  const auto set = ov_test::synthetic_render_assets();
  const auto spans = set.spans();
  auto assets = ov_core::render_assets::Assets::load(spans, set.digests());
  EXPECT_TRUE(assets) << assets.error().debug();
  auto cache = (*assets)->initial_cache();
  EXPECT_TRUE(cache) << cache.error().debug();
  auto renderer = ov_core::render::Renderer::create(*assets, ov_core::Bytes(ov_core::render::kSurfaceSize, 0),
                                                    std::move(*cache));
  EXPECT_TRUE(renderer) << renderer.error().debug();
  return std::move(*renderer);
}

TEST(StageWalls, TheWallPiecesOfTheBuildersStageAreDrawnByTheWallDrawer) {
  EXPECT_NE(ov_test::kSyntheticWallCode, ov_test::kSyntheticGateCode);
  auto image = ov_test::synthetic_stage_build_image();
  ASSERT_TRUE(image) << image.error().display();
  ov_test::StageRun run = ov_test::watch_stage(std::move(*image), 1);
  ASSERT_FALSE(run.error) << *run.error;
  const ov_core::memory::MemoriaJogo& m = *run.last;

  // The standing piece at (20, 11), shape 0, below the piece being finished.
  const u16 wall = cell(20, 11);
  EXPECT_EQ(*m.u8(mm::kWallCode), ov_test::kSyntheticWallCode);
  EXPECT_EQ(*m.u8(mm::kGateCode), ov_test::kSyntheticGateCode);
  EXPECT_EQ(*m.u8(*m.u32(mm::kClassMap) + wall), ov_test::kSyntheticWallCode);

  auto world = ov_core::state::World::load(m, ov_core::state::Clock{0, 0, 30});
  ASSERT_TRUE(world) << world.error().display();
  ov_core::render_request::Slot slot{synthetic_renderer(), std::nullopt};
  const auto drawn = ov_core::render_request::draw(*world, slot, world->revision(), 0);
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

}  // namespace
