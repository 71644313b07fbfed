// The busiest game the engine runs: the synthetic CD's MONDE05.ETA with 800
// units (walkers crossing walls, idle units, pairs of fighters of both sides),
// 1,000 structures and 40 planted projectiles in flight (half landing on units
// and structures) besides the fighters' own shots. Measures one game tick
// through the engine's input step, as the application steps it, in every
// execution mode with the legacy and the modern path finder, the copy of the
// whole image, and reads and logged writes of unit fields through the image.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "bench_world.hpp"
#include "frame/main_loop.hpp"
#include "frame/tick_routines.hpp"
#include "services/core_routines.hpp"
#include "state/memory_map.hpp"
#include "state/unit_record.hpp"
#include "testkit/stage_busy.hpp"
#include "testkit/synthetic_cd_tick.hpp"
#include "units/unit_step.hpp"
#include "world/tick_routines.hpp"
#include "world/world.hpp"

namespace {

using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;

// The tick measured: every walker is on its way, the projectiles fly and
// player 0's fighters all fight.
constexpr u32 kBusyTick = 10;

const MemoriaJogo& battle_image() {
  static const MemoriaJogo image = [] {
    auto loaded = ov_test::synthetic_stage_busy_image_in_battle();
    if (!loaded) {
      std::fprintf(stderr, "busy stage: %s\n", loaded.error().diagnostic().c_str());
      std::abort();
    }
    return std::move(*loaded);
  }();
  return image;
}

using ov_bench::total_bytes;

using ov_bench::Started;

// The world after its start phase and the ticks before tick `kBusyTick`.
Started busy_world(u32 mode, u32 rules) {
  auto world =
      ov_core::world::World::load_with_rules(MemoriaJogo(battle_image()), ov_core::world::Clock{0, 0, 30}, rules);
  if (!world || !world->set_execution_mode(mode)) std::abort();
  auto out = world->frame_step(1, ov_test::synthetic_frame_input(), ov_core::tick_routines::legacy_phase());
  if (!out) {
    std::fprintf(stderr, "busy stage start phase: %s\n", out.error().diagnostic().c_str());
    std::abort();
  }
  ov_core::frame::FrameInput in = *out;
  for (u32 t = 1; t < kBusyTick; ++t) {
    for (const u32 phase : {2u, 3u}) {
      auto next = world->input_step(phase, in, ov_test::busy_tick_input(), ov_core::tick_routines::legacy_phase());
      if (!next) {
        std::fprintf(stderr, "busy stage tick %u: %s\n", t, next.error().diagnostic().c_str());
        std::abort();
      }
      in = *next;
    }
  }
  return {std::move(*world), in};
}

// One game tick: phases 2 and 3, each an input step without events.
void play_tick(ov_core::world::World& world, ov_core::frame::FrameInput in,
               const ov_core::player::DeclaredInput& host) {
  for (const u32 phase : {2u, 3u}) {
    auto out = world.input_step(phase, in, host, ov_core::tick_routines::legacy_phase());
    if (!out) {
      std::fprintf(stderr, "busy stage phase %u: %s\n", phase, out.error().diagnostic().c_str());
      std::abort();
    }
    in = *out;
  }
}

// The tick measured. Never inlined, so that an instruction count can collect
// it alone (bench/busy-tick-instructions), without the ticks that built the
// world or the warm-up.
[[gnu::noinline]] void measured_tick(ov_core::world::World& world, const ov_core::frame::FrameInput& in,
                                     const ov_core::player::DeclaredInput& host) {
  play_tick(world, in, host);
}

// One game tick on a fresh copy of the started world.
void BM_BusyTick(benchmark::State& state) {
  const auto mode = static_cast<u32>(state.range(0));
  const auto rules = static_cast<u32>(state.range(1));
  const Started start = busy_world(mode, rules);
  const ov_core::player::DeclaredInput host = ov_test::busy_tick_input();
  // One world assigned the start again before every tick, as the live game
  // keeps its world from tick to tick: its buffers (the undo log among them)
  // keep their room, as they do in play, instead of growing anew each tick.
  ov_core::world::World world = start.world;
  // One tick played untimed first, so that the first measured one finds the
  // buffers grown as every later one does.
  play_tick(world, start.input, host);
  for (auto _ : state) {
    state.PauseTiming();
    world = start.world;
    const ov_core::frame::FrameInput in = start.input;
    state.ResumeTiming();
    measured_tick(world, in, host);
    benchmark::DoNotOptimize(world.revision());
  }
  state.counters["units"] = ov_test::kBusyUnits;
  state.counters["structures"] = ov_test::kBusyStructures;
  state.counters["fighters"] = ov_test::kBusyFighters;
  state.counters["projectiles"] = ov_test::kBusyProjectiles;
}
BENCHMARK(BM_BusyTick)->ArgsProduct({{0, 1, 2}, {0, 1}})->ArgNames({"mode", "rules"})->Unit(benchmark::kMicrosecond);

// A deep copy of the whole image.
void BM_BusyImageClone(benchmark::State& state) {
  const MemoriaJogo& image = battle_image();
  for (auto _ : state) {
    MemoriaJogo copy = image.clone();
    benchmark::DoNotOptimize(copy);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total_bytes(image)));
  state.counters["blocks"] = static_cast<double>(image.blocks().size());
}
BENCHMARK(BM_BusyImageClone)->Unit(benchmark::kMicrosecond);

// Each iteration visits every unit record once: reads its state, cell and
// destination, and writes its reload counter and idle pose inside a
// transaction (the writes are logged), rolled back at the end of the pass.
void BM_BusyRegionAccess(benchmark::State& state) {
  namespace unit = ov_core::unit;
  MemoriaJogo image = battle_image().clone();
  const u32 table = *image.u32(ov_core::memory_map::kUnitTablePtr);
  u32 sum = 0;
  for (auto _ : state) {
    image.begin();
    for (u32 s = 0; s < ov_test::kBusyUnits; ++s) {
      const u32 r = table + ov_core::unit::kSize * s;
      sum += *image.get(r, unit::kState);
      sum += *image.get(r, unit::kCell);
      sum += *image.get(r, unit::kDestination);
      benchmark::DoNotOptimize(image.put(r, unit::kReload, static_cast<u16>(sum)));
      benchmark::DoNotOptimize(image.put(r, unit::kFrame, static_cast<u8>(sum)));
    }
    image.rollback();
  }
  benchmark::DoNotOptimize(sum);
  // Three reads and two writes per unit.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 5 * ov_test::kBusyUnits);
}
BENCHMARK(BM_BusyRegionAccess)->Unit(benchmark::kMicrosecond);

}  // namespace
