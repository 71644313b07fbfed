// A whole game tick of a crowd: 800 walking units with move orders to far
// cells, stepped with the modern path finder (whose searches run into the
// step's work budget) and with the legacy one on the same orders. The world is
// loaded once and run up to the tick measured (the first, or the tenth when
// every unit of the legacy run is on its way); each iteration times that one
// tick (phases 2 and 3) on a fresh copy.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "bench_world.hpp"
#include "frame/main_loop.hpp"
#include "frame/tick_routines.hpp"
#include "movement/modern_path.hpp"
#include "testkit/stage_crowd.hpp"
#include "testkit/synthetic_cd_tick.hpp"
#include "world/tick_routines.hpp"
#include "world/world.hpp"

namespace {

using ov_core::u32;

using ov_bench::Started;

// The world after its start phase and the ticks before tick `tick`.
Started budget_world(u32 rules, u32 tick) {
  auto image = ov_test::synthetic_stage_crowd_image();
  if (!image) {
    std::fprintf(stderr, "crowd stage: %s\n", image.error().diagnostic().c_str());
    std::abort();
  }
  auto world = ov_core::world::World::load_with_rules(std::move(*image), ov_core::world::Clock{0, 0, 30}, rules);
  if (!world || !world->set_execution_mode(1)) std::abort();
  auto out = world->frame_step(1, ov_test::synthetic_frame_input(), ov_core::tick_routines::legacy_phase());
  if (!out) {
    std::fprintf(stderr, "crowd stage start phase: %s\n", out.error().diagnostic().c_str());
    std::abort();
  }
  ov_core::frame::FrameInput in = *out;
  for (u32 t = 1; t < tick; ++t) {
    for (const u32 phase : {2u, 3u}) {
      auto next = world->frame_step(phase, in, ov_core::tick_routines::legacy_phase());
      if (!next) std::abort();
      in = *next;
    }
  }
  return {std::move(*world), in};
}

void BM_PathBudgetCrowdTick(benchmark::State& state) {
  const auto rules = static_cast<u32>(state.range(0));
  const auto tick = static_cast<u32>(state.range(1));
  const Started start = budget_world(rules, tick);
  u32 work = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ov_core::world::World world = start.world;
    ov_core::frame::FrameInput in = start.input;
    state.ResumeTiming();
    work = 0;
    for (const u32 phase : {2u, 3u}) {
      auto out = world.frame_step(phase, in, ov_core::tick_routines::legacy_phase());
      if (!out) {
        std::fprintf(stderr, "crowd stage phase %u: %s\n", phase, out.error().diagnostic().c_str());
        std::abort();
      }
      in = *out;
      work = std::max(work, world.memory().path_work());
    }
    benchmark::DoNotOptimize(world.revision());
  }
  // The modern path finder must have run into the step's budget.
  if (rules == 1 && work < ov_core::modern_path::kWorkLimit) {
    state.SkipWithError("the modern searches did not reach the step's work budget");
  }
  state.counters["units"] = ov_test::kCrowdUnits;
  state.counters["path_work"] = work;
  state.counters["work_limit"] = ov_core::modern_path::kWorkLimit;
}
BENCHMARK(BM_PathBudgetCrowdTick)
    ->ArgsProduct({{0, 1}, {1, 10}})
    ->ArgNames({"rules", "tick"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
