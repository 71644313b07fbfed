// The minimap of a synthetic stage dragged with the right button towards
// each corner of the picture: the drag's routine keeps it inside the view by
// the extent the executable gives, so that the minimap and its frame are
// drawn on the picture wherever the player leaves it.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "render/render.hpp"
#include "services/discovery.hpp"
#include "state/memory_map.hpp"
#include "state/registers.hpp"
#include "support/stage_drawing.hpp"
#include "support/stage_run.hpp"
#include "testkit/stage_build.hpp"
#include "world/render_request.hpp"
#include "world/world.hpp"

namespace synthetic_minimap_test {

namespace {

using ov_core::u16;
using ov_core::u32;
namespace mm = ov_core::memory_map;

TEST(SyntheticMinimap, ADraggedMinimapStaysOnThePictureAndIsDrawn) {
  auto image = ov_test::synthetic_stage_build_image();
  ASSERT_TRUE(image) << image.error().display();
  ov_test::StageRun run = ov_test::watch_stage(std::move(*image), 1);
  ASSERT_FALSE(run.error) << *run.error;
  ASSERT_TRUE(run.last.has_value());
  ASSERT_EQ(*run.last->u8(mm::kMinimapShown), 1);
  const u16 width = *run.last->u16(mm::kMinimapWidth);
  const u16 height = *run.last->u16(mm::kMinimapHeight);

  struct Corner {
    u32 x, y;
  };
  for (const Corner to : {Corner{799, 599}, Corner{799, 0}, Corner{0, 599}, Corner{0, 0}}) {
    SCOPED_TRACE("dragged to " + std::to_string(to.x) + ", " + std::to_string(to.y));
    ov_core::memory::MemoriaJogo m = run.last->clone();
    // The drag took the minimap by its top-left corner; the pointer moves
    // to `to` with the right button held.
    ASSERT_TRUE(m.set_u16(mm::kMinimapOffsetX, 0));
    ASSERT_TRUE(m.set_u16(mm::kMinimapOffsetY, 0));
    ov_core::state::Registers pointer;
    pointer.eax = to.x;
    pointer.edx = 0;
    pointer.ebx = 1;
    pointer.ecx = to.y;
    const auto moved = ov_core::discovery::set_minimap_position(m, pointer);
    ASSERT_TRUE(moved) << moved.error().display();
    const u16 left = *m.u16(mm::kMinimapX);
    const u16 top = *m.u16(mm::kMinimapY);
    EXPECT_LE(left + width + 1u, ov_core::render::kSurfaceWidth) << left;
    EXPECT_LE(top + height + 1u, ov_core::render::kSurfaceHeight) << top;

    // Drawn with the panel, the minimap in it.
    auto world = ov_core::world::World::load(m, ov_core::world::Clock{0, 0, 30});
    ASSERT_TRUE(world) << world.error().display();
    ov_core::render_request::Slot slot{ov_test::synthetic_renderer(), std::nullopt};
    const auto drawn = ov_core::render_request::draw(*world, slot, world->revision(), 1);
    ASSERT_TRUE(drawn) << drawn.error().debug();
    EXPECT_EQ(drawn->outcome.disposition, 0u) << drawn->outcome.stop_text.value_or("");
  }
}

}  // namespace

}  // namespace synthetic_minimap_test
