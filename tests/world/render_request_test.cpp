// A render request of a world: the frame drawn from the world's state, its
// random effects published once as the world's receipt, and the same frame
// given again for the same revision without drawing.
#include <gtest/gtest.h>

#include "state/memory_map.hpp"
#include "support/render_fixture.hpp"
#include "world/render_request.hpp"
#include "world/world.hpp"

namespace render_request_test {

namespace {

using namespace ov_core;
using namespace ov_test;
namespace mm = memory_map;

world::World world_of(memory::MemoriaJogo image) {
  auto w = world::World::load(std::move(image), world::Clock{0, 0, 30});
  EXPECT_TRUE(w) << w.error().display();
  return std::move(*w);
}

TEST(RenderRequest, AFrameWithoutRandomDrawsLeavesTheWorldAsItWas) {
  auto image = render_image();
  set_fog(image, 12 + 256 * 21, 0, 0x10);
  world::World world = world_of(image);
  const memory::MemoriaJogo before = world.memory();
  render_request::Slot slot{kit_renderer(), std::nullopt};
  const auto first = render_request::draw(world, slot, world.revision(), 0);
  ASSERT_TRUE(first) << first.error().debug();
  EXPECT_TRUE(first->drew);
  EXPECT_EQ(first->outcome.disposition, 0u);
  EXPECT_TRUE(world.memory() == before);
  EXPECT_FALSE(world.render_receipt());
  // Again: the kept frame, the same picture.
  const Bytes picture = slot.current.surface();
  const auto second = render_request::draw(world, slot, world.revision(), 0);
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->drew);
  EXPECT_EQ(second->outcome, first->outcome);
  EXPECT_EQ(slot.current.surface(), picture);
  // A stale revision and the other panel flag are refused; nothing changes.
  EXPECT_EQ(render_request::draw(world, slot, world.revision() + 1, 0).error(),
            render::Error::invalid("stale render revision"));
  const auto other = render_request::draw(world, slot, world.revision(), 1);
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().engine_error(), EngineError::execution_projection_mismatch());
  EXPECT_EQ(slot.current.surface(), picture);
}

TEST(RenderRequest, RandomDrawsArePublishedOnceAsTheReceipt) {
  auto image = render_image();
  set_object(image, 12 + 256 * 21, 27, 3);
  ASSERT_TRUE(image.set_u8(mm::kPermutationIndex, 7));
  world::World world = world_of(image);
  if (!world.state().frame) GTEST_SKIP() << "an image without frame globals keeps no index";
  render_request::Slot slot{kit_renderer(), std::nullopt};
  const auto first = render_request::draw(world, slot, world.revision(), 0);
  ASSERT_TRUE(first) << first.error().debug();
  ASSERT_TRUE(world.render_receipt());
  EXPECT_EQ(*world.memory().u8(mm::kPermutationIndex), 8);
  // Drawn again from the boundary the same frame starts from index 7 again.
  slot.current.cached_frame_mut().reset();
  const auto again = render_request::draw(world, slot, world.revision(), 0);
  ASSERT_TRUE(again) << again.error().debug();
  EXPECT_TRUE(again->drew);
  EXPECT_EQ(again->outcome, first->outcome);
  EXPECT_EQ(*world.memory().u8(mm::kPermutationIndex), 8);
}

}  // namespace

}  // namespace render_request_test
