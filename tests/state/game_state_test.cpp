/*
 * Takes whole images through GameState: inspect reads the typed state and a GameShape that records
 * which parts the image had, and project writes the state into a copy of an image. The shape ties
 * the two calls together, because project compares state, shape and image and refuses when they
 * disagree. Two parts are independent of each other: the random seeds, and the frame state with
 * units, structures, globals and the AI runtime. Further tests cover how the rand seed's address
 * is found, which field a refusal names, and what equality takes in.
 */
#include "state/game_state.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "support/state_fixture.hpp"

namespace game_state_test {

namespace {

using ov_core::EngineError;
using ov_core::u32;
using ov_core::memory::MemoriaJogo;
using ov_core::state::GameShape;
using ov_core::state::GameState;
using ov_core::state::Inspection;
using ov_test::StateImageSpec;

// A failed inspection marks the test as failed and hands back an empty Inspection, so the caller
// goes on without touching a missing value.
Inspection inspect(const MemoriaJogo& image) {
  auto r = GameState::inspect(image);
  EXPECT_TRUE(r) << r.error().display();
  return r ? *r : Inspection{};
}

// An image without the unit pointer, which inspects as having no frame state while the seeds are
// still there.
StateImageSpec front_end() {
  StateImageSpec spec;
  spec.unit_pointer = false;
  return spec;
}

TEST(GameState, InspectThenProjectReproducesTheImageByteForByte) {
  for (u32 seed : {1u, 2u, 3u}) {
    const auto image = ov_test::state_image(StateImageSpec().with_seed(seed));
    const Inspection in = inspect(image);
    // Asserted because the next line looks inside the optional.
    ASSERT_TRUE(in.state.frame.has_value());
    EXPECT_TRUE(in.state.frame->runtime_present);
    EXPECT_TRUE(in.shape.frame_state_present);
    // The seed lies 12 bytes into the thread's data, and its address is kept in the shape, not in
    // the state.
    EXPECT_EQ(in.shape.rand_seed_address, ov_test::kFixtureThreadData + 12);
    EXPECT_EQ(in.state.park_miller_seed, ov_test::peek_u32(image, 0x497164));
    EXPECT_EQ(in.state.rand_seed, ov_test::peek_u32(image, ov_test::kFixtureThreadData + 12));
    auto projected = in.state.project(image, in.shape);
    ASSERT_TRUE(projected) << projected.error().display();
    EXPECT_TRUE(*projected == image);
  }
}

TEST(GameState, ProjectionWritesTheTypedStateIntoACopy) {
  const auto image = ov_test::state_image();
  Inspection in = inspect(image);
  // A reference, so the edits below land in the inspection whose shape is passed to project.
  GameState& state = in.state;
  state.park_miller_seed = 0x2A;
  state.rand_seed = 0x1234;
  state.frame->units[17].hunger = 0xBEEF;
  state.frame->structures[3].lit[2] = 1;
  state.frame->globals.game_tick = 999;
  // An empty optional has to reach the image as all ones, which the raw read of task 4's first
  // word confirms below.
  state.frame->runtime->tasks[4].next.reset();
  state.frame->runtime->group_lists[0] = 7;

  auto projected = state.project(image, in.shape);
  ASSERT_TRUE(projected) << projected.error().display();
  // Inspecting the result proves that the two directions agree; the raw reads after it prove that
  // they agree on the right addresses, which a mistake shared by both would hide.
  EXPECT_EQ(inspect(*projected).state, state);
  EXPECT_EQ(ov_test::peek_u32(*projected, 0x497164), 0x2Au);
  EXPECT_EQ(ov_test::peek_u32(*projected, ov_test::kFixtureThreadData + 12), 0x1234u);
  EXPECT_EQ(ov_test::peek_u32(*projected, ov_test::task_record(4)), 0xFFFFFFFFu);
  // The world's own image is left as it was.
  EXPECT_EQ(inspect(image).state, inspect(ov_test::state_image()).state);
}

// The expected image is a clone with just the two seed words planted, so a projection that wrote
// anything else would fail the comparison.
TEST(GameState, FrontEndImageHasNoFrameStateAndProjectsOnlyTheSeeds) {
  const auto image = ov_test::state_image(front_end());
  Inspection in = inspect(image);
  EXPECT_FALSE(in.state.frame.has_value());
  EXPECT_FALSE(in.shape.frame_state_present);
  ASSERT_TRUE(in.state.park_miller_seed.has_value());
  in.state.park_miller_seed = 5;
  in.state.rand_seed = 6;
  auto projected = in.state.project(image, in.shape);
  ASSERT_TRUE(projected);
  auto expected = image.clone();
  ov_test::plant_u32(expected, 0x497164, 5);
  ov_test::plant_u32(expected, ov_test::kFixtureThreadData + 12, 6);
  EXPECT_TRUE(*projected == expected);
}

// Without declared memory both state and shape equal their default values, and a projection with
// nothing to write succeeds instead of failing.
TEST(GameState, EmptyImageHasNothing) {
  const MemoriaJogo empty;
  const Inspection in = inspect(empty);
  EXPECT_EQ(in.state, GameState{});
  EXPECT_EQ(in.shape, GameShape{});
  auto projected = in.state.project(empty, in.shape);
  ASSERT_TRUE(projected);
  EXPECT_TRUE(*projected == empty);
}

// Which images bind the runtime library's rand seed.
struct RandCase {
  const char* name;
  std::function<void(MemoriaJogo&)> change;
  // Separate from seed_present because the address can be known while no memory is declared there:
  // the pointer 0x7000000 gives 0x700000C, but no seed can be read.
  std::optional<u32> address;
  bool seed_present;
};

void PrintTo(const RandCase& c, std::ostream* os) { *os << c.name; }

class RandSeedBinding : public ::testing::TestWithParam<RandCase> {};

// Inspect and find_rand_seed_address are two ways to the same address, so each change to the image
// must lead both to the same answer.
TEST_P(RandSeedBinding, FollowsTheGetterWordAndThreadPointer) {
  auto image = ov_test::state_image(front_end());
  GetParam().change(image);
  const Inspection in = inspect(image);
  EXPECT_EQ(in.shape.rand_seed_address, GetParam().address);
  EXPECT_EQ(in.state.rand_seed.has_value(), GetParam().seed_present);
  auto found = GameState::find_rand_seed_address(image);
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, GetParam().address);
}

// The address needs the expected word at 0x4990CC and a usable pointer at 0x522244. A pointer of
// 0xFFFFFFF4 plus 12 is exactly 2^32, which wraps to 0 and counts as no address.
INSTANTIATE_TEST_SUITE_P(
    GameState, RandSeedBinding,
    ::testing::Values(RandCase{"bound", [](MemoriaJogo&) {}, ov_test::kFixtureThreadData + 12, true},
                      RandCase{"other_getter", [](MemoriaJogo& m) { ov_test::plant_u32(m, 0x4990CC, 0x48E7C8); },
                               std::nullopt, false},
                      // P + 12 wraps to zero.
                      RandCase{"pointer_wraps", [](MemoriaJogo& m) { ov_test::plant_u32(m, 0x522244, 0xFFFFFFF4); },
                               std::nullopt, false},
                      RandCase{"pointer_undeclared",
                               [](MemoriaJogo& m) { ASSERT_TRUE(m.remove(ov_test::kStateSpanBegin)); }, std::nullopt,
                               false},
                      // Bound, but the seed's address lies outside the declared memory.
                      RandCase{"seed_undeclared", [](MemoriaJogo& m) { ov_test::plant_u32(m, 0x522244, 0x7000000); },
                               0x700000C, false}),
    [](const ::testing::TestParamInfo<RandCase>& param_info) { return std::string(param_info.param.name); });

TEST(GameState, ThreadPointerDeclaredInPartFailsInspectionOnly) {
  // The inspection reads the thread pointer whatever the getter word says;
  // the in-place update reads it only when the getter binds the seed.
  StateImageSpec spec = front_end().with_hole(0x522246, 2);
  spec.thread_data = false;
  const auto image = ov_test::state_image(spec);
  auto inspected = GameState::inspect(image);
  ASSERT_FALSE(inspected);
  EXPECT_EQ(inspected.error(), EngineError::incomplete_field(0x522244));
  auto found = GameState::find_rand_seed_address(image);
  ASSERT_TRUE(found);
  EXPECT_FALSE(found->has_value());
}

// A projection into an image of another shape is refused.
struct ShapeCase {
  const char* name;
  // Runs after the inspection and may change the state, the shape or the image, so that one of
  // them no longer fits the other two.
  std::function<void(GameState&, GameShape&, MemoriaJogo&)> spoil;
  // The address the refusal must carry, which tells a maintainer which part disagreed.
  u32 address;
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class ProjectionShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ProjectionShape, MismatchNamesTheField) {
  auto image = ov_test::state_image();
  Inspection in = inspect(image);
  GetParam().spoil(in.state, in.shape, image);
  auto projected = in.state.project(image, in.shape);
  ASSERT_FALSE(projected);
  EXPECT_EQ(projected.error(), EngineError::projection_field_mismatch(GetParam().address));
}

// A seed problem names the seed's own address, except when the shape has none to name: then it is
// the thread pointer's, 0x522244. Frame problems name 0x4E19A0, and a changed AI binding names the
// task table, 0x512320.
INSTANTIATE_TEST_SUITE_P(
    GameState, ProjectionShape,
    ::testing::Values(
        ShapeCase{"park_miller_undeclared",
                  [](GameState&, GameShape&, MemoriaJogo& m) {
                    // The whole image is replaced by one with a four-byte hole, so the seed is
                    // absent there while state and shape still hold it.
                    m = ov_test::state_image(StateImageSpec().with_hole(0x497164, 4));
                  },
                  0x497164},
        ShapeCase{"park_miller_missing_in_state",
                  [](GameState& s, GameShape&, MemoriaJogo&) { s.park_miller_seed.reset(); }, 0x497164},
        ShapeCase{"rand_seed_missing_in_state", [](GameState& s, GameShape&, MemoriaJogo&) { s.rand_seed.reset(); },
                  ov_test::kFixtureThreadData + 12},
        ShapeCase{"rand_seed_address_undeclared",
                  [](GameState&, GameShape& shape, MemoriaJogo&) { shape.rand_seed_address = 0x7000000; }, 0x7000000},
        ShapeCase{"rand_seed_without_address",
                  [](GameState&, GameShape& shape, MemoriaJogo&) { shape.rand_seed_address.reset(); }, 0x522244},
        ShapeCase{"frame_not_recorded",
                  [](GameState&, GameShape& shape, MemoriaJogo&) { shape.frame_state_present = false; }, 0x4E19A0},
        ShapeCase{"frame_recorded_but_absent", [](GameState& s, GameShape&, MemoriaJogo&) { s.frame.reset(); },
                  0x4E19A0},
        ShapeCase{"image_lost_its_unit_table",
                  [](GameState&, GameShape&, MemoriaJogo& m) { ASSERT_TRUE(m.remove(ov_test::kFixtureUnitTable)); },
                  0x4E19A0},
        ShapeCase{"image_lost_its_ai_bindings",
                  [](GameState&, GameShape&, MemoriaJogo& m) { ov_test::plant_u32(m, 0x5148F8, 95); }, 0x512320}),
    [](const ::testing::TestParamInfo<ShapeCase>& param_info) { return std::string(param_info.param.name); });

// Load is given a clone, so the original remains for comparison; it must return the image
// unchanged, with the same state and shape that inspect finds.
TEST(GameState, LoadKeepsTheImage) {
  const auto image = ov_test::state_image();
  auto loaded = GameState::load(image.clone());
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->image == image);
  const Inspection in = inspect(image);
  EXPECT_EQ(loaded->state, in.state);
  EXPECT_EQ(loaded->shape, in.shape);
}

// Makes one small change per piece, each on a fresh copy, so a member left out of the comparison
// is caught by its own case. Flipping a bit with ^= always gives a different value, whatever the
// fixture put there, and units[799] and binding_words[11] check that arrays are compared far
// beyond their first element.
TEST(GameState, EqualityCoversEveryPiece) {
  const GameState base = inspect(ov_test::state_image()).state;
  const std::function<void(GameState&)> changes[] = {
      [](GameState& s) { s.park_miller_seed = *s.park_miller_seed + 1; },
      [](GameState& s) { s.rand_seed.reset(); },
      [](GameState& s) { s.frame->units[799].target_structure ^= 1; },
      [](GameState& s) { s.frame->structures[0].word2 ^= 1; },
      [](GameState& s) { s.frame->globals.double_click ^= 1; },
      [](GameState& s) { s.frame->runtime->binding_words[11] ^= 1; },
      [](GameState& s) { s.frame->unit_table ^= 4; },
  };
  for (const auto& change : changes) {
    GameState other = base;
    change(other);
    EXPECT_NE(other, base);
  }
}

}  // namespace

}  // namespace game_state_test
