// Saving the synthetic CD's MONDE03.ETA after some ticks and resuming the
// saved game runs the following ticks to the same images as stepping straight
// through, in every execution mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/main_loop.hpp"
#include "testkit/stage_tick.hpp"
#include "testkit/synthetic_cd_tick.hpp"
#include "world/save.hpp"
#include "world/tick_routines.hpp"
#include "world/world.hpp"

namespace save_resume_tick_test {

namespace {

using ov_core::u32;
using ov_core::u64;
using ov_core::save::ResumeState;
using ov_core::world::World;

// One frame's fingerprint. The defaulted comparison takes in all three members, so two runs that
// reach the same image by a different number of ticks or commits still count as different.
struct Line {
  u64 ticks = 0;
  u64 revision = 0;
  std::string digest;
  friend bool operator==(const Line&, const Line&) = default;
};

World tick_world(u32 mode) {
  auto image = ov_test::synthetic_stage_tick_image();
  if (!image) ADD_FAILURE() << image.error().display();
  auto world = World::load(std::move(*image), ov_core::world::Clock{0, 0, 30});
  if (!world) ADD_FAILURE() << world.error().display();
  if (const auto set = world->set_execution_mode(mode); !set) ADD_FAILURE() << set.error().display();
  return std::move(*world);
}

// Runs frames first..last the way `ovtool step` does (frame 0 is the start
// phase, every later frame phases 2 and 3), one line per frame.
std::vector<Line> frames(World& world, ResumeState& resume, u32 first, u32 last) {
  std::vector<Line> lines;
  for (u32 f = first; f <= last; ++f) {
    // Frame 0 makes one phase call and each later frame two, so frames 0 to 12 are 25 calls but 13
    // lines.
    for (const u32 p : f == 0 ? std::vector<u32>{1} : std::vector<u32>{2, 3}) {
      const auto out = world.frame_step(p, resume.input, ov_core::tick_routines::legacy_phase());
      if (!out) {
        ADD_FAILURE() << "frame " << f << " phase " << p << ": " << out.error().display();
        // A refused phase ends the run with fewer lines than frames asked for, which the callers
        // notice by checking the size.
        return lines;
      }
      // Each phase's output is the next one's input. It stays in the caller's resume state, so a
      // save made after this call carries on from the last phase.
      resume.input = *out;
    }
    lines.push_back({world.ticks(), world.revision(), ov_test::image_sha256(world.memory())});
  }
  return lines;
}

TEST(SaveResumeTick, ResumingASavedStageGoesOnAsSteppingStraightThrough) {
  constexpr u32 kSavedAt = 12;
  constexpr u32 kLast = 30;
  for (const u32 mode : {0u, 1u, 2u}) {
    World straight = tick_world(mode);
    ResumeState straight_resume;
    straight_resume.input = ov_test::synthetic_frame_input();
    const std::vector<Line> expected = frames(straight, straight_resume, 0, kLast);
    ASSERT_EQ(expected.size(), kLast + 1) << "mode " << mode;

    // A second world runs the same first frames from scratch, so the save shares nothing with the
    // straight run it is compared with.
    World saved = tick_world(mode);
    ResumeState saved_resume;
    saved_resume.input = ov_test::synthetic_frame_input();
    ASSERT_EQ(frames(saved, saved_resume, 0, kSavedAt).size(), kSavedAt + 1);
    const auto bytes = ov_core::save::encode(saved, saved_resume);
    ASSERT_TRUE(bytes.has_value()) << bytes.error().display();
    auto loaded = ov_core::save::decode(*bytes);
    ASSERT_TRUE(loaded.has_value()) << loaded.error().display();
    // Frames 0 to 12 have run, so 13 ticks are expected: one for each frame, not one for each
    // phase call.
    EXPECT_EQ(loaded->world.ticks(), kSavedAt + 1u);
    EXPECT_EQ(loaded->world.execution_mode(), mode);
    EXPECT_EQ(ov_test::image_sha256(loaded->world.memory()), expected[kSavedAt].digest) << "mode " << mode;

    const std::vector<Line> resumed = frames(loaded->world, loaded->resume, kSavedAt + 1, kLast);
    // The resumed run covers frames 13 to 30, which are the last 18 of the 31 expected lines.
    // Comparing whole lines checks that ticks and revisions also go on from the saved values
    // instead of starting again.
    EXPECT_EQ(resumed, std::vector<Line>(expected.begin() + kSavedAt + 1, expected.end())) << "mode " << mode;
  }
}

}  // namespace

}  // namespace save_resume_tick_test
