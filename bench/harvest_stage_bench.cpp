// A harvest in full swing: the synthetic CD's MONDE11.ETA camp repeated 28
// times over a 256 x 256 map, 308 workers (field workers, harvesters, miners
// in 20 mines, gatherers, heavy and cave transports) harvesting and
// delivering at once, with the player at the machine. Measures one game tick
// in every execution mode, taken once the work is under way.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "bench_world.hpp"
#include "frame/tick_routines.hpp"
#include "input/host_input.hpp"
#include "testkit/stage_harvest.hpp"
#include "testkit/synthetic_cd_tick.hpp"
#include "world/tick_routines.hpp"
#include "world/world.hpp"

namespace {

using ov_core::u32;
using ov_core::memory::MemoriaJogo;

constexpr u32 kCamps = 28;
// The tick measured: every worker has been at work for a while (walking,
// harvesting, digging, carrying or unloading).
constexpr u32 kHarvestTick = 300;

const MemoriaJogo& harvest_image() {
  static const MemoriaJogo image = [] {
    auto loaded = ov_test::synthetic_stage_harvest_image(kCamps);
    if (!loaded) {
      std::fprintf(stderr, "harvest stage: %s\n", loaded.error().diagnostic().c_str());
      std::abort();
    }
    return std::move(*loaded);
  }();
  return image;
}

// One tick's two input steps of a player who only watches.
bool tick(ov_core::world::World& world, ov_core::frame::FrameInput& in) {
  ov_core::host_input::Record watching;
  watching.flags = ov_core::host_input::kFlagSounds;
  for (const u32 phase : {2u, 3u}) {
    auto declared = ov_core::host_input::declare(phase, watching);
    if (!declared) return false;
    auto out = world.input_step(phase, in, std::move(*declared));
    if (!out) {
      std::fprintf(stderr, "harvest stage phase %u: %s\n", phase, out.error().diagnostic().c_str());
      return false;
    }
    in = *out;
  }
  return true;
}

using ov_bench::Started;

Started harvest_world(u32 mode) {
  auto world = ov_core::world::World::load_with_rules(MemoriaJogo(harvest_image()), ov_core::world::Clock{0, 0, 30}, 0);
  if (!world || !world->set_execution_mode(mode)) std::abort();
  auto out = world->frame_step(1, ov_test::synthetic_frame_input(), ov_core::tick_routines::legacy_phase());
  if (!out) {
    std::fprintf(stderr, "harvest stage start phase: %s\n", out.error().diagnostic().c_str());
    std::abort();
  }
  ov_core::frame::FrameInput in = *out;
  for (u32 t = 1; t < kHarvestTick; ++t) {
    if (!tick(*world, in)) std::abort();
  }
  return {std::move(*world), in};
}

void BM_HarvestTick(benchmark::State& state) {
  const auto mode = static_cast<u32>(state.range(0));
  const Started start = harvest_world(mode);
  for (auto _ : state) {
    state.PauseTiming();
    ov_core::world::World world = start.world;
    ov_core::frame::FrameInput in = start.input;
    state.ResumeTiming();
    if (!tick(world, in)) std::abort();
    benchmark::DoNotOptimize(world.revision());
  }
  state.counters["workers"] = kCamps * ov_test::kHarvestCampWorkers;
}
BENCHMARK(BM_HarvestTick)->ArgsProduct({{0, 1, 2}})->ArgNames({"mode"})->Unit(benchmark::kMicrosecond);

}  // namespace
