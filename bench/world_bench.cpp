// One frame step of a world holding a start-up-sized image (the 2 MiB
// executable region plus host blocks, 880 regions in all) whose phase writes a
// few hundred unit fields: on a projection (mode 0) and in place (mode 1).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "frame/frame.hpp"
#include "state/world.hpp"
#include "support/world_fixture.hpp"

namespace {

using ov_core::u16;
using ov_core::u32;
using ov_core::frame::FrameInput;
using ov_core::frame::PhaseResult;
using ov_core::memory::MemoriaJogo;
using ov_core::state::Clock;
using ov_core::state::World;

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
