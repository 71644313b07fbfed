// The synthetic CD's MONDE03.ETA in play: the start phase and thirty game
// ticks run whole, give the same image in every execution mode frame by
// frame, and a second run repeats the first exactly.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "frame/main_loop.hpp"
#include "frame/tick_routines.hpp"
#include "testkit/stage_file.hpp"
#include "testkit/stage_tick.hpp"
#include "testkit/synthetic_cd.hpp"
#include "testkit/synthetic_cd_tick.hpp"
#include "world/tick_routines.hpp"
#include "world/world.hpp"

namespace synthetic_tick_run_test {

namespace {

using ov_core::u32;

constexpr u32 kFrames = 30;

// One frame's outcome: revision and image digest, and the boundary events
// the frame kept.
struct Frame {
  ov_core::u64 revision = 0;
  std::string digest;
  std::vector<ov_core::frame::FrameEvent> events;
  friend bool operator==(const Frame&, const Frame&) = default;
};

struct TickRun {
  std::vector<Frame> frames;  // frame 0 is the start phase
  std::optional<std::string> error;
};

TickRun run(u32 mode) {
  TickRun r;
  auto image = ov_test::synthetic_stage_tick_image();
  if (!image) {
    r.error = "image: " + image.error().display();
    return r;
  }
  auto world = ov_core::world::World::load(std::move(*image), ov_core::world::Clock{0, 0, 30});
  if (!world) {
    r.error = "world: " + world.error().display();
    return r;
  }
  if (const auto set = world->set_execution_mode(mode); !set) {
    r.error = "mode: " + set.error().display();
    return r;
  }
  auto in = ov_test::synthetic_frame_input();
  for (u32 f = 0; f <= kFrames; ++f) {
    Frame frame;
    const std::vector<u32> phases = f == 0 ? std::vector<u32>{1} : std::vector<u32>{2, 3};
    for (const u32 p : phases) {
      const auto out = world->frame_step(p, in, ov_core::tick_routines::legacy_phase());
      if (!out) {
        r.error = "frame " + std::to_string(f) + " phase " + std::to_string(p) + ": " + out.error().display();
        return r;
      }
      in = *out;
      for (const auto& e : world->frame_events()) {
        if (e.kind == ov_core::frame::event_kind::kBoundary) frame.events.push_back(e);
      }
    }
    frame.revision = world->revision();
    frame.digest = ov_test::image_sha256(world->memory());
    r.frames.push_back(std::move(frame));
  }
  return r;
}

TEST(SyntheticTickRun, TheStageHoldsOnlyIdleLowUnitsAndStructuresWithoutAStep) {
  const auto population = ov_test::synthetic_stage_tick_population();
  for (const auto& [type, count] : population[0].units) EXPECT_LT(type, 11) << "unit type " << +type;
  for (const auto& player : population) {
    for (const auto& [type, count] : player.structures) {
      for (const u32 stepped : {3u, 5u, 12u, 18u, 19u, 20u}) EXPECT_NE(u32{type}, stepped);
    }
  }
  EXPECT_TRUE(population[1].units.empty());  // player 1 is out from the load
}

TEST(SyntheticTickRun, ThirtyTicksRunWholeAndAlikeInEveryMode) {
  const TickRun first = run(0);
  ASSERT_FALSE(first.error) << *first.error;
  ASSERT_EQ(first.frames.size(), kFrames + 1);
  // Every frame changes the image: the tick counter, the music request...
  for (u32 f = 1; f <= kFrames; ++f) {
    EXPECT_NE(first.frames[f].digest, first.frames[f - 1].digest) << f;
    EXPECT_GT(first.frames[f].revision, first.frames[f - 1].revision) << f;
  }
  for (const u32 mode : {1u, 2u}) {
    const TickRun other = run(mode);
    ASSERT_FALSE(other.error) << "mode " << mode << ": " << *other.error;
    ASSERT_EQ(other.frames.size(), first.frames.size());
    // The modes keep different boundary events; the image and the revision
    // are the same frame by frame.
    for (u32 f = 0; f <= kFrames; ++f) {
      EXPECT_EQ(other.frames[f].digest, first.frames[f].digest) << "mode " << mode << " frame " << f;
      EXPECT_EQ(other.frames[f].revision, first.frames[f].revision) << "mode " << mode << " frame " << f;
    }
  }
}

// The tick's order-queue step does nothing without the order-queue rule or
// with an empty queue; with both it reads the queued units (here from an
// image that has none: the read fails and the queue is kept).
TEST(SyntheticTickRun, TheOrderQueueStepPassesWhenThereIsNothingToStart) {
  struct Case {
    u32 rules;
    bool queued;
    bool passes;
  };
  for (const Case c :
       {Case{0, false, true}, Case{2, false, true}, Case{0, true, true}, Case{2, true, false}, Case{3, true, false}}) {
    ov_core::memory::MemoriaJogo image;
    image.set_rules(c.rules);
    if (c.queued) image.order_queue().put(5, ov_core::order_queue::Waypoints{{ov_test::cell_of(3, 4)}, 0});
    const auto ran = ov_core::tick_routines::legacy_routines().order_queue_tick(image);
    EXPECT_EQ(ran.has_value(), c.passes) << c.rules << " " << c.queued;
    if (!ran) {
      EXPECT_NE(ran.error().kind(), ov_core::EngineError::Kind::UnportedCallee);
    }
    EXPECT_EQ(image.order_queue().size(), c.queued ? 1u : 0u);
  }
}

TEST(SyntheticTickRun, ARunRepeatsItselfExactly) {
  for (const u32 mode : {0u, 1u, 2u}) {
    const TickRun a = run(mode);
    const TickRun b = run(mode);
    ASSERT_FALSE(a.error) << *a.error;
    EXPECT_EQ(a.frames, b.frames) << "mode " << mode;
  }
}

}  // namespace

}  // namespace synthetic_tick_run_test
