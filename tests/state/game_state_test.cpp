#include "state/game_state.hpp"

#include <gtest/gtest.h>

#include "support/state_fixture.hpp"

namespace {

using ov_core::EngineError;
using ov_core::state::GameShape;
using ov_core::state::GameState;
using ov_test::StateImageSpec;

TEST(GameState, InspectThenProjectReproducesTheImage) {
  const auto image = ov_test::state_image();
  auto inspected = GameState::inspect(image);
  ASSERT_TRUE(inspected) << inspected.error().display();
  ASSERT_TRUE(inspected->state.frame.has_value());
  EXPECT_TRUE(inspected->state.frame->runtime_present);
  EXPECT_EQ(inspected->shape.rand_seed_address, ov_test::kFixtureThreadData + 12);
  auto projected = inspected->state.project(image, inspected->shape);
  ASSERT_TRUE(projected) << projected.error().display();
  EXPECT_TRUE(*projected == image);
}

}  // namespace
