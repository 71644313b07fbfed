// Allocations of whole game ticks on the synthetic stages, in each execution
// mode. A tick may allocate: mode 0 steps on a copy of the image, every phase
// starts an event log of its own and a path search builds its route; but no
// tick allocates per memory access or per routine call, so an idle stage's
// tick in place allocates only its event logs, and no count grows with the
// frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "alloc/alloc_counter.hpp"
#include "frame/frame.hpp"
#include "frame/frame_tick.hpp"
#include "state/world.hpp"
#include "support/stage_move.hpp"
#include "support/stage_tick.hpp"
#include "support/synthetic_cd_tick.hpp"

namespace {

using ov_core::u32;
using ov_test::alloc::Counter;

constexpr u32 kTicks = 60;

struct TickCount {
  std::uint64_t allocations = 0;
  std::uint64_t bytes = 0;
};

// The allocations of each game tick (phases 2 and 3) after the start phase.
std::vector<TickCount> tick_allocations(ov_core::Result<ov_core::memory::MemoriaJogo> image, u32 mode) {
  std::vector<TickCount> out;
  out.reserve(kTicks);
  if (!image) {
    ADD_FAILURE() << image.error().display();
    return out;
  }
  auto world = ov_core::state::World::load(std::move(*image), ov_core::state::Clock{0, 0, 30});
  if (!world || !world->set_execution_mode(mode)) {
    ADD_FAILURE() << "world in mode " << mode;
    return out;
  }
  auto in = ov_test::synthetic_frame_input();
  const auto start = world->frame_step(1, in, ov_core::frame::legacy_phase());
  if (!start) {
    ADD_FAILURE() << start.error().display();
    return out;
  }
  in = *start;
  for (u32 t = 0; t < kTicks; ++t) {
    const Counter c;
    for (const u32 phase : {2u, 3u}) {
      const auto next = world->frame_step(phase, in, ov_core::frame::legacy_phase());
      if (!next) {
        ADD_FAILURE() << "tick " << t << ": " << next.error().display();
        return out;
      }
      in = *next;
    }
    out.push_back({c.count(), c.bytes()});
  }
  return out;
}

struct Case {
  const char* stage;
  u32 mode;
  // Allocations allowed per tick after the first; 0 for no fixed bound.
  std::uint64_t cap;
};

class TickAlloc : public testing::TestWithParam<Case> {};

TEST_P(TickAlloc, StaysWithinItsBoundAndDoesNotGrow) {
  const Case& p = GetParam();
  const std::string stage = p.stage;
  const auto ticks = tick_allocations(
      stage == ov_test::kTickStageName ? ov_test::synthetic_stage_tick_image() : ov_test::synthetic_stage_move_image(),
      p.mode);
  ASSERT_EQ(ticks.size(), kTicks);
  auto total = [&](u32 from, u32 to) {
    TickCount sum;
    for (u32 t = from; t < to; ++t) {
      sum.allocations += ticks[t].allocations;
      sum.bytes += ticks[t].bytes;
    }
    return sum;
  };
  std::uint64_t most = 0;
  for (u32 t = 1; t < kTicks; ++t) most = std::max(most, ticks[t].allocations);
  const TickCount early = total(1, 30);
  const TickCount later = total(30, kTicks);
  std::cout << "[ allocs   ] " << p.stage << " mode " << p.mode << ": first tick " << ticks[0].allocations
            << " allocations (" << ticks[0].bytes << " bytes); then at most " << most << " per tick, "
            << later.allocations / (kTicks - 30) << " per tick (" << later.bytes / (kTicks - 30)
            << " bytes) over the last " << kTicks - 30 << "\n";
  RecordProperty("allocations_per_tick", std::to_string(most));
  if (p.cap != 0) {
    EXPECT_LE(most, p.cap);
  }
  // The last 30 ticks allocate no more than the 29 before them, give or take
  // a path search.
  EXPECT_LE(later.allocations, early.allocations + early.allocations / 4 + 8);
  EXPECT_LE(later.bytes, early.bytes + early.bytes / 4 + 8192);
}

// The idle stage's ticks in place: mode 1 starts the two phases' event logs,
// mode 2 also grows them as it records everything.
INSTANTIATE_TEST_SUITE_P(Stages, TickAlloc,
                         testing::Values(Case{ov_test::kTickStageName, 0, 0}, Case{ov_test::kTickStageName, 1, 2},
                                         Case{ov_test::kTickStageName, 2, 8}, Case{ov_test::kMoveStageName, 0, 0},
                                         Case{ov_test::kMoveStageName, 1, 0}, Case{ov_test::kMoveStageName, 2, 0}),
                         [](const testing::TestParamInfo<Case>& param) {
                           std::string name = param.param.stage;
                           name = name.substr(0, name.find('.'));
                           return name + "_mode" + std::to_string(param.param.mode);
                         });

}  // namespace
