// The synthetic movement stage (walking units ordered across a ridge) stepped
// in place, once with the legacy path finder and once with the modern one, so
// the two can be compared on the same orders. Each iteration runs the whole
// walk: the start phase and 400 frames, by which time every unit has arrived.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "frame/main_loop.hpp"
#include "frame/tick_routines.hpp"
#include "testkit/stage_move.hpp"
#include "testkit/synthetic_cd_tick.hpp"
#include "world/tick_routines.hpp"
#include "world/world.hpp"

namespace {

using ov_core::u32;

constexpr u32 kFrames = 400;

ov_core::world::World loaded_world(u32 rules) {
  auto image = ov_test::synthetic_stage_move_image();
  if (!image) std::abort();
  auto world = ov_core::world::World::load_with_rules(std::move(*image), ov_core::world::Clock{0, 0, 30}, rules);
  if (!world || !world->set_execution_mode(1)) std::abort();
  return std::move(*world);
}

void BM_MovementStageWalk(benchmark::State& state) {
  const auto rules = static_cast<u32>(state.range(0));
  const ov_core::world::World start = loaded_world(rules);
  for (auto _ : state) {
    state.PauseTiming();
    ov_core::world::World world = start;
    auto in = ov_test::synthetic_frame_input();
    state.ResumeTiming();
    for (u32 f = 0; f <= kFrames; ++f) {
      for (const u32 phase : {f == 0 ? 1u : 2u, 3u}) {
        if (f == 0 && phase == 3) break;
        auto out = world.frame_step(phase, in, ov_core::tick_routines::legacy_phase());
        if (!out) std::abort();
        in = *out;
      }
    }
    benchmark::DoNotOptimize(world.revision());
  }
  state.counters["frames"] = kFrames;
}
BENCHMARK(BM_MovementStageWalk)->Arg(0)->Arg(1)->ArgName("rules")->Unit(benchmark::kMillisecond);

}  // namespace
