/*
 * These tests hand a World render outcomes built by hand and check the memory image, the mirrored
 * game state and the render receipt. Publishing an outcome that drew random values writes its
 * after-values into the world and leaves a receipt. While that receipt is pending, the boundary
 * memory shows the before-values again, so the same frame can be drawn twice without advancing the
 * random sources twice. A game step drops the receipt and lets the next render start from the
 * advanced values. Refusals are checked against a clone of the image taken before the call.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "frame/main_loop.hpp"
#include "render/render_outcome.hpp"
#include "state/memory_map.hpp"
#include "support/state_fixture.hpp"
#include "support/world_fixture.hpp"
#include "world/world.hpp"

namespace render_receipt_test {

namespace {

using ov_core::EngineError;
using ov_core::Result;
using ov_core::u32;
using ov_core::u64;
using ov_core::u8;
using ov_core::frame::FrameInput;
using ov_core::frame::PhaseResult;
using ov_core::memory::MemoriaJogo;
using ov_core::render::Outcome;
using ov_core::render::RandEffect;
using ov_core::world::Clock;
using ov_core::world::World;

constexpr u32 kPermutationIndex = ov_core::memory_map::kPermutationIndex;
// A rand effect has to name exactly this address; the disagreement test below shows that another
// one is refused.
constexpr u32 kRandSeed = ov_test::kFixtureThreadData + 12;

// Mode 0 stays as loaded, so set_execution_mode runs only for the others. The checks are EXPECT
// because ASSERT cannot be used in a function that returns a value.
World world(u32 mode = 0, ov_test::StateImageSpec spec = {}) {
  auto w = World::load(ov_test::state_image(spec), Clock{0, 0, 30});
  EXPECT_TRUE(w.has_value());
  if (mode != 0) {
    EXPECT_TRUE(w->set_execution_mode(mode).has_value());
  }
  return std::move(w).value();
}

u8 index_of(const MemoriaJogo& m) { return m.u8(kPermutationIndex).value(); }
u32 seed_of(const MemoriaJogo& m) { return m.u32(kRandSeed).value(); }

// What a render that drew from both random sources reports.
Outcome drawn(const World& w, u8 kind = 0, u8 index_step = 5) {
  // The before-values are read from the world as it stands now, so an outcome must be built before
  // it is published; one built afterwards would describe a second, later draw.
  Outcome o;
  o.render_kind = kind;
  o.index_before = index_of(w.memory());
  o.index_changed = true;
  // The index is one byte and wraps: 253 + 5 is 258, stored as 2.
  o.index_after = static_cast<u8>(o.index_before + index_step);
  const u32 seed = seed_of(w.memory());
  // XOR with a nonzero constant makes the new seed differ from the old one whatever the fixture
  // holds, so a missed write cannot pass unnoticed.
  o.rand_effect = RandEffect{kRandSeed, seed, seed ^ 0x5A5A5A5Au};
  return o;
}

TEST(RenderReceipt, ARenderWithoutRandomDrawsPublishesNothing) {
  World w = world();
  const MemoriaJogo before = w.memory().clone();
  Outcome o;
  o.index_before = index_of(w.memory());
  o.render_kind = ov_core::render::kRenderKindNone;  // not even looked at
  ASSERT_TRUE(w.publish_render_effects(o).has_value());
  EXPECT_FALSE(w.render_receipt().has_value());
  EXPECT_EQ(ov_test::image_difference(before, w.memory()), "");
}

TEST(RenderReceipt, TheSameFrameDrawnTwiceAdvancesTheRandomSourcesOnce) {
  for (const u32 mode : {0u, 1u, 2u}) {
    World w = world(mode);
    // Both values are taken before publishing, because afterwards the world itself holds only the
    // advanced ones.
    const u8 index0 = index_of(w.memory());
    const u32 seed0 = seed_of(w.memory());
    const u64 revision = w.revision();
    const Outcome o = drawn(w, 1);
    ASSERT_TRUE(w.publish_render_effects(o).has_value()) << "mode " << mode;
    // The world took the effects over, in its image and its game state.
    EXPECT_EQ(index_of(w.memory()), o.index_after);
    EXPECT_EQ(seed_of(w.memory()), o.rand_effect->after);
    EXPECT_EQ(w.state().rand_seed, o.rand_effect->after);
    EXPECT_EQ(w.state().frame->globals.permutation_index, o.index_after);
    // Publishing is no game step. The revision has to stay, since the receipt is tied to it and is
    // refused once the two differ.
    EXPECT_EQ(w.revision(), revision);
    ASSERT_TRUE(w.render_receipt().has_value());
    EXPECT_TRUE(w.validate_render_receipt().has_value());

    // Drawing again starts from the values before the first drawing ...
    const MemoriaJogo published = w.memory().clone();
    // The kind must be the one published, here 1; a pending receipt refuses a boundary for another
    // kind.
    auto again = w.render_boundary_memory(1);
    ASSERT_TRUE(again.has_value()) << again.error().display();
    EXPECT_EQ(index_of(again->get()), index0);
    EXPECT_EQ(seed_of(again->get()), seed0);
    EXPECT_EQ(ov_test::image_difference(published, w.memory()), "") << "the boundary never writes the world";
    // ... and publishing the same effects again changes nothing.
    ASSERT_TRUE(w.publish_render_effects(o).has_value());
    // The effects count as already applied: the image now holds the after-values, yet the
    // outcome's old before-values are accepted because they match the pending receipt.
    EXPECT_EQ(ov_test::image_difference(published, w.memory()), "");
    EXPECT_EQ(index_of(w.memory()), o.index_after);
  }
}

TEST(RenderReceipt, AfterAGameStepTheNextRenderStartsFromTheAdvancedValues) {
  World w = world();
  const Outcome o = drawn(w);
  ASSERT_TRUE(w.publish_render_effects(o).has_value());
  // The phase hands its input straight through, so a change in the receipt comes from frame_step
  // itself and not from the phase.
  const ov_test::FnPhase step(
      [](MemoriaJogo&, u32, FrameInput in) -> Result<PhaseResult> { return ov_test::passed(in); });
  ASSERT_TRUE(w.frame_step(3, FrameInput{}, step).has_value());
  EXPECT_FALSE(w.render_receipt().has_value());
  // With no receipt pending there is nothing to put back, so the boundary shows the world's
  // current values.
  auto next = w.render_boundary_memory(0);
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(index_of(next->get()), o.index_after);
  EXPECT_EQ(seed_of(next->get()), o.rand_effect->after);
}

TEST(RenderReceipt, DisagreementsAreRefusedAndLeaveTheWorldUnchanged) {
  // The outcome is a function and not a value because each case gets a new world and must take its
  // before-values from that one.
  struct Case {
    const char* what;
    std::function<Outcome(const World&)> outcome;
    EngineError error;
  };
  const EngineError mismatch = EngineError::execution_projection_mismatch();
  const std::vector<Case> cases = {
      {"index before differs from the image",
       [](const World& w) {
         Outcome o = drawn(w);
         // Only this one field is off; the rest of the outcome still agrees with the image, so the
         // refusal can be put down to it. The other cases work the same way.
         o.index_before = static_cast<u8>(o.index_before + 1);
         return o;
       },
       mismatch},
      {"rand before differs from the image",
       [](const World& w) {
         Outcome o = drawn(w);
         o.rand_effect->before += 1;
         return o;
       },
       mismatch},
      {"rand effect at another address",
       [](const World& w) {
         Outcome o = drawn(w);
         o.rand_effect->address = 0x497164;
         return o;
       },
       mismatch},
      {"no render kind", [](const World& w) { return drawn(w, ov_core::render::kRenderKindNone); }, mismatch},
      {"a render kind no receipt can hold", [](const World& w) { return drawn(w, 7); }, mismatch},
  };
  for (const Case& c : cases) {
    World w = world();
    const MemoriaJogo before = w.memory().clone();
    // A copy of the state is kept beside the clone of the image, as the world holds both and a
    // refused publish may touch neither.
    const auto state = w.state();
    const auto r = w.publish_render_effects(c.outcome(w));
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_EQ(r.error(), c.error) << c.what;
    EXPECT_EQ(ov_test::image_difference(before, w.memory()), "") << c.what;
    EXPECT_TRUE(w.state() == state) << c.what;
    EXPECT_FALSE(w.render_receipt().has_value()) << c.what;
  }
}

TEST(RenderReceipt, AnIndexEffectWithoutFrameGlobalsLeavesTheRandSeedUnwritten) {
  // The rand seed is bound, but there is no frame state to mirror the index.
  ov_test::StateImageSpec spec;
  // Without the unit table the loaded state has no frame, while the rand seed is still bound. The
  // two assertions below make sure the fixture really gives this mix.
  spec.unit_table = false;
  World w = world(0, spec);
  ASSERT_FALSE(w.state().frame.has_value());
  ASSERT_TRUE(w.state().rand_seed.has_value());
  const MemoriaJogo before = w.memory().clone();
  const Outcome o = drawn(w);
  const auto r = w.publish_render_effects(o);
  ASSERT_FALSE(r.has_value());
  // The error carries the address of the index, the field that could not be mirrored, although the
  // rand part alone would have been fine.
  EXPECT_EQ(r.error(), EngineError::incomplete_field(kPermutationIndex));
  // Checked before anything was written: the rand effect is not half-applied.
  EXPECT_EQ(ov_test::image_difference(before, w.memory()), "");
  EXPECT_EQ(w.state().rand_seed, o.rand_effect->before);
  EXPECT_FALSE(w.render_receipt().has_value());
}

TEST(RenderReceipt, APendingReceiptAcceptsOnlyItsOwnEffectsAndKind) {
  World w = world();
  const Outcome o = drawn(w, 0);
  ASSERT_TRUE(w.publish_render_effects(o).has_value());
  const MemoriaJogo published = w.memory().clone();

  // The receipt was published for kind 0, so asking for kind 1 is refused.
  EXPECT_EQ(w.render_boundary_memory(1).error(), EngineError::execution_projection_mismatch());
  Outcome other = o;
  other.index_after = static_cast<u8>(other.index_after + 1);
  EXPECT_EQ(w.publish_render_effects(other).error(), EngineError::execution_projection_mismatch());
  Outcome no_rand = o;
  // Leaving out a part that the receipt holds is as much a mismatch as a changed value.
  no_rand.rand_effect.reset();
  EXPECT_EQ(w.publish_render_effects(no_rand).error(), EngineError::execution_projection_mismatch());
  EXPECT_EQ(ov_test::image_difference(published, w.memory()), "");

  // A receipt that no longer describes the image is refused everywhere.
  w.render_receipt_mut()->index_after = static_cast<u8>(w.render_receipt()->index_after + 1);
  EXPECT_EQ(w.validate_render_receipt().error(), EngineError::execution_projection_mismatch());
  EXPECT_EQ(w.render_boundary_memory(0).error(), EngineError::execution_projection_mismatch());
  EXPECT_EQ(w.publish_render_effects(o).error(), EngineError::execution_projection_mismatch());
  // The index is put right first, so that the revision is the only thing left for the next check
  // to refuse.
  w.render_receipt_mut()->index_after = o.index_after;
  w.render_receipt_mut()->revision += 1;
  EXPECT_EQ(w.validate_render_receipt().error(), EngineError::execution_projection_mismatch());
}

TEST(RenderReceipt, AnIndexOnlyRenderRestoresOnlyTheIndex) {
  World w = world(1);
  Outcome o;
  o.render_kind = 0;
  o.index_before = index_of(w.memory());
  // No rand effect is set, so the receipt covers the index alone and the boundary must leave the
  // seed as it is.
  o.index_changed = true;
  o.index_after = static_cast<u8>(o.index_before + 1);
  const u32 seed = seed_of(w.memory());
  ASSERT_TRUE(w.publish_render_effects(o).has_value());
  EXPECT_FALSE(w.render_receipt()->rand_part);
  auto again = w.render_boundary_memory(0);
  ASSERT_TRUE(again.has_value());
  EXPECT_TRUE(again->is_owned()) << "the world's own image is copied before the restore";
  EXPECT_EQ(index_of(again->get()), o.index_before);
  EXPECT_EQ(seed_of(again->get()), seed);
  EXPECT_EQ(index_of(w.memory()), o.index_after);
}

}  // namespace

}  // namespace render_receipt_test
