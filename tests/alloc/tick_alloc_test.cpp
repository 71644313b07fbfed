// Allocations of whole game ticks on the synthetic stages, in each execution
// mode and with both path finders. A tick may allocate: mode 0 steps on a copy
// of the image (one allocation per region, each phase), every phase starts an
// event log of its own and a path search builds its route. No tick allocates
// per memory access, per routine call or per unit: on the busy stage (800
// units, 1,000 structures, 100 projectiles) that would be thousands a tick,
// far above the bounds here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "alloc/alloc_counter.hpp"
#include "frame/main_loop.hpp"
#include "frame/tick_routines.hpp"
#include "testkit/stage_busy.hpp"
#include "testkit/stage_move.hpp"
#include "testkit/stage_tick.hpp"
#include "testkit/synthetic_cd_tick.hpp"
#include "world/tick_routines.hpp"
#include "world/world.hpp"

namespace tick_alloc_test {

namespace {

using ov_core::u32;
using ov_test::alloc::Counter;

constexpr u32 kTicks = 60;

struct TickCount {
  std::uint64_t allocations = 0;
  std::uint64_t bytes = 0;
};

struct TickRun {
  std::size_t regions = 0;       // of the image at the load
  std::vector<TickCount> ticks;  // each game tick's (phases 2 and 3) after the start phase
};

TickRun tick_allocations(ov_core::Result<ov_core::memory::MemoriaJogo> image, u32 mode, u32 rules,
                         const std::optional<ov_core::player::DeclaredInput>& host) {
  TickRun run;
  std::vector<TickCount>& out = run.ticks;
  out.reserve(kTicks);
  if (!image) {
    ADD_FAILURE() << image.error().display();
    return run;
  }
  run.regions = image->region_count();
  auto world = ov_core::world::World::load_with_rules(std::move(*image), ov_core::world::Clock{0, 0, 30}, rules);
  if (!world || !world->set_execution_mode(mode)) {
    ADD_FAILURE() << "world in mode " << mode;
    return run;
  }
  auto in = ov_test::synthetic_frame_input();
  const auto start = world->frame_step(1, in, ov_core::tick_routines::legacy_phase());
  if (!start) {
    ADD_FAILURE() << start.error().display();
    return run;
  }
  in = *start;
  for (u32 t = 0; t < kTicks; ++t) {
    const Counter c;
    for (const u32 phase : {2u, 3u}) {
      const auto next = host ? world->input_step(phase, in, *host, ov_core::tick_routines::legacy_phase())
                             : world->frame_step(phase, in, ov_core::tick_routines::legacy_phase());
      if (!next) {
        ADD_FAILURE() << "tick " << t << ": " << next.error().display();
        return run;
      }
      in = *next;
    }
    out.push_back({c.count(), c.bytes()});
  }
  return run;
}

struct Case {
  const char* stage;
  u32 mode;
  u32 rules;
  // Allocations allowed per tick after the first, besides the image copies of
  // mode 0 (one per phase: an allocation per region and a few for the index
  // and the values carried beside the memory).
  std::uint64_t cap;
};

class TickAlloc : public testing::TestWithParam<Case> {};

// What the busy stage's larger run may allocate beyond the smaller one's in
// its busiest tick: the walkers are the same, but more units on the map may
// put a walker or a chasing monster to a path search a frame earlier or later
// (a path search builds its route; the modern path finder's searches are
// the bulk of a tick's allocations, and more fighters search more often, so
// the average grows with them while the busiest tick does not).
constexpr std::uint64_t kUnitSlack = 4;

// The most a tick after the first allocates, and the first tick's count.
struct Most {
  std::uint64_t first = 0;
  TickCount most;
  TickCount sum;
};
Most most_of(const TickRun& run) {
  Most m;
  if (run.ticks.empty()) return m;
  m.first = run.ticks[0].allocations;
  for (u32 t = 1; t < run.ticks.size(); ++t) {
    m.most.allocations = std::max(m.most.allocations, run.ticks[t].allocations);
    m.most.bytes = std::max(m.most.bytes, run.ticks[t].bytes);
    m.sum.allocations += run.ticks[t].allocations;
    m.sum.bytes += run.ticks[t].bytes;
  }
  return m;
}

TEST_P(TickAlloc, StaysWithinItsBound) {
  const Case& p = GetParam();
  const std::string stage = p.stage;
  auto image = stage == ov_test::kTickStageName   ? ov_test::synthetic_stage_tick_image()
               : stage == ov_test::kMoveStageName ? ov_test::synthetic_stage_move_image()
                                                  : ov_test::synthetic_stage_busy_image_in_battle();
  // The busy stage's fighters step through the input step.
  const bool busy = stage == ov_test::kBusyStageName;
  const TickRun run = tick_allocations(std::move(image), p.mode, p.rules,
                                       busy ? std::optional(ov_test::busy_tick_input()) : std::nullopt);
  const std::vector<TickCount>& ticks = run.ticks;
  ASSERT_EQ(ticks.size(), kTicks);
  const auto [first, most, sum] = most_of(run);
  std::cout << "[ allocs   ] " << p.stage << " mode " << p.mode << " rules " << p.rules << ": first tick " << first
            << " allocations (" << ticks[0].bytes << " bytes); then at most " << most.allocations << " per tick ("
            << most.bytes << " bytes), on average " << sum.allocations / (kTicks - 1) << " ("
            << sum.bytes / (kTicks - 1) << " bytes)\n";
  RecordProperty("allocations_per_tick", std::to_string(most.allocations));
  const std::uint64_t copies = p.mode == 0 ? 2 * (run.regions + 16) : 0;
  EXPECT_LE(most.allocations, copies + p.cap);
}

// Mode 1 on the idle stage starts the two phases' event logs and nothing
// else; mode 2 also grows them as it records everything. Path searches add a
// few vectors each (the modern path finder more than the legacy one).
INSTANTIATE_TEST_SUITE_P(
    Stages, TickAlloc,
    testing::Values(Case{ov_test::kTickStageName, 0, 0, 2}, Case{ov_test::kTickStageName, 1, 0, 2},
                    Case{ov_test::kTickStageName, 2, 0, 8}, Case{ov_test::kMoveStageName, 0, 0, 16},
                    Case{ov_test::kMoveStageName, 1, 0, 16}, Case{ov_test::kMoveStageName, 2, 0, 24},
                    Case{ov_test::kMoveStageName, 1, 1, 16}, Case{ov_test::kBusyStageName, 0, 0, 32},
                    Case{ov_test::kBusyStageName, 1, 0, 32}, Case{ov_test::kBusyStageName, 0, 1, 256},
                    Case{ov_test::kBusyStageName, 1, 1, 256}, Case{ov_test::kBusyStageName, 2, 0, 48},
                    Case{ov_test::kBusyStageName, 2, 1, 272}),
    [](const testing::TestParamInfo<Case>& param) {
      std::string name = param.param.stage;
      name = name.substr(0, name.find('.'));
      return name + "_mode" + std::to_string(param.param.mode) + "_rules" + std::to_string(param.param.rules);
    });

// A mode-1 tick of the busy stage allocates no more at its busiest with all
// its 800 units than with the walkers, a few fighters and the towns alone
// (400): nothing is allocated per unit, per structure or per projectile.
TEST(TickAllocBusy, AModeOneTickAllocatesAlikeWhateverTheNumberOfUnits) {
  for (const u32 rules : {0u, 1u}) {
    SCOPED_TRACE("rules " + std::to_string(rules));
    Most at[2];
    const ov_core::u16 counts[2] = {400, ov_test::kBusyUnits};
    for (u32 i = 0; i < 2; ++i) {
      const TickRun run = tick_allocations(ov_test::synthetic_stage_busy_image_in_battle(counts[i]), 1, rules,
                                           ov_test::busy_tick_input());
      ASSERT_EQ(run.ticks.size(), kTicks);
      at[i] = most_of(run);
      std::cout << "[ allocs   ] busy stage with " << counts[i] << " units, mode 1 rules " << rules << ": at most "
                << at[i].most.allocations << " per tick after the first, on average "
                << at[i].sum.allocations / (kTicks - 1) << "\n";
    }
    EXPECT_LE(at[1].most.allocations, at[0].most.allocations + kUnitSlack);
  }
}

}  // namespace

}  // namespace tick_alloc_test
