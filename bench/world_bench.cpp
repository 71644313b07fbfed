// One frame step of a world holding a start-up-sized image (the 2 MiB
// executable region plus host blocks, 880 regions in all) whose phase writes a
// few hundred unit fields: on a projection (mode 0) and in place (mode 1);
// and one game tick of the crowd stage in each execution mode.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "frame/main_loop.hpp"
#include "support/world_fixture.hpp"
#include "testkit/stage_crowd.hpp"
#include "testkit/synthetic_cd_tick.hpp"
#include "world/tick_routines.hpp"
#include "world/world.hpp"

namespace {

using ov_core::u16;
using ov_core::u32;
using ov_core::frame::FrameInput;
using ov_core::frame::PhaseResult;
using ov_core::memory::MemoriaJogo;
using ov_core::world::Clock;
using ov_core::world::World;

constexpr u32 kUnitFieldWrites = 300;

void step_writing_units(benchmark::State& st, ov_core::u32 mode) {
  auto loaded = World::load(ov_test::startup_image(880), Clock{0, 0, 20});
  if (!loaded) std::abort();
  World world = std::move(loaded).value();
  if (!world.set_execution_mode(mode)) std::abort();
  u32 round = 0;
  const ov_test::FnPhase phase([&round](MemoriaJogo& m, u32, FrameInput in) -> ov_core::Result<PhaseResult> {
    ++round;
    for (u32 i = 0; i < kUnitFieldWrites; ++i) {
      const u32 record = ov_test::kStartupUnitTable + 276 * i;
      OV_TRY(m.set_u16(record + 8, static_cast<u16>(round + i)));  // cell
      OV_TRY(m.set_u16(record + 116, static_cast<u16>(round)));    // hunger
    }
    return ov_test::passed(in);
  });
  for (auto _ : st) {
    auto r = world.frame_step(3, FrameInput{}, phase);
    if (!r) st.SkipWithError(r.error().display().c_str());
    benchmark::DoNotOptimize(world.revision());
  }
  st.counters["regions"] = static_cast<double>(world.memory().region_count());
}

void BM_WorldStepProjection(benchmark::State& st) { step_writing_units(st, 0); }
void BM_WorldStepInPlace(benchmark::State& st) { step_writing_units(st, 1); }

BENCHMARK(BM_WorldStepProjection)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorldStepInPlace)->Unit(benchmark::kMicrosecond);

}  // namespace

// --- One game tick of the crowd stage in each execution mode --------------------
//
// 800 walking units with the legacy path finder, run up to their tenth tick
// (every unit on its way); each iteration times one tick (phases 2 and 3) on a
// fresh copy of that world.
namespace {

struct CrowdStart {
  World world;
  FrameInput input;
};

CrowdStart crowd_world(u32 mode, u32 tick) {
  auto image = ov_test::synthetic_stage_crowd_image();
  if (!image) std::abort();
  auto world = World::load_with_rules(std::move(*image), Clock{0, 0, 30}, 0);
  if (!world || !world->set_execution_mode(mode)) std::abort();
  auto out = world->frame_step(1, ov_test::synthetic_frame_input(), ov_core::tick_routines::legacy_phase());
  if (!out) std::abort();
  FrameInput in = *out;
  for (u32 t = 1; t < tick; ++t) {
    for (const u32 phase : {2u, 3u}) {
      auto next = world->frame_step(phase, in, ov_core::tick_routines::legacy_phase());
      if (!next) std::abort();
      in = *next;
    }
  }
  return {std::move(*world), in};
}

void BM_WorldCrowdTick(benchmark::State& st) {
  const auto mode = static_cast<u32>(st.range(0));
  const CrowdStart start = crowd_world(mode, 10);
  for (auto _ : st) {
    st.PauseTiming();
    World world = start.world;
    FrameInput in = start.input;
    st.ResumeTiming();
    for (const u32 phase : {2u, 3u}) {
      auto out = world.frame_step(phase, in, ov_core::tick_routines::legacy_phase());
      if (!out) std::abort();
      in = *out;
    }
    benchmark::DoNotOptimize(world.revision());
  }
}
BENCHMARK(BM_WorldCrowdTick)->DenseRange(0, 2)->ArgName("mode")->Unit(benchmark::kMillisecond);

}  // namespace
