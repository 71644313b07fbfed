// Drawing one frame of the game screen, with the recording of observations on
// and off: the busy stage in battle as far as the drawers reach (units and
// structures stop a frame where they would be drawn), and a 25 x 17 view of
// the renderer's test kit with mixed fog, trees and objects on a third of the
// cells and 50 projectiles in flight, drawn whole.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "render/render.hpp"
#include "state/memory_map.hpp"
#include "support/render_fixture.hpp"
#include "testkit/render_assets_cd.hpp"
#include "testkit/stage_busy.hpp"
#include "testkit/synthetic_cd.hpp"
#include "testkit/synthetic_cd_tick.hpp"
#include "world/world.hpp"

namespace {

using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
namespace mm = ov_core::memory_map;

ov_core::render::Renderer synthetic_renderer() {
  static const auto assets = [] {
    const auto set = ov_test::synthetic_render_assets(ov_test::synthetic_cd());
    auto loaded = ov_core::render_assets::Assets::load(set.spans(), set.digests());
    if (!loaded) {
      std::fprintf(stderr, "render assets: %s\n", loaded.error().debug().c_str());
      std::abort();
    }
    return *loaded;
  }();
  auto cache = assets->initial_cache();
  if (!cache) std::abort();
  auto r = ov_core::render::Renderer::create(assets, ov_core::Bytes(ov_core::render::kSurfaceSize, 0),
                                             std::move(*cache));
  if (!r) std::abort();
  return std::move(*r);
}

// The busy stage after its start phase and ten ticks.
const MemoriaJogo& battle_frame() {
  static const MemoriaJogo image = [] {
    auto loaded = ov_test::synthetic_stage_busy_image_in_battle();
    if (!loaded) std::abort();
    auto world = ov_core::state::World::load(std::move(*loaded), ov_core::state::Clock{0, 0, 30});
    if (!world || !world->set_execution_mode(1)) std::abort();
    auto input = world->frame_step(1, ov_test::synthetic_frame_input(), ov_core::frame::legacy_phase());
    for (u32 t = 0; input && t < 10; ++t) {
      input = world->frame_step(2, *input, ov_core::frame::legacy_phase());
      if (input) input = world->frame_step(3, *input, ov_core::frame::legacy_phase());
    }
    if (!input) {
      std::fprintf(stderr, "busy stage: %s\n", input.error().display().c_str());
      std::abort();
    }
    return world->memory();
  }();
  return image;
}

// The kit's view with mixed fog, objects and projectiles.
const MemoriaJogo& ground_view() {
  static const MemoriaJogo image = [] {
    MemoriaJogo m = ov_test::render_image();
    u32 seed = 12345;
    auto next = [&seed] {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 16) & 0x7FFF;
    };
    for (u32 y = 18; y < 50; ++y) {
      for (u32 x = 8; x < 45; ++x) {
        const auto cell = static_cast<u16>(x + 256 * y);
        const u32 r = next() % 12;
        // A quarter fogged, some edges, a few undiscovered.
        const u8 visibility = r < 3 ? 0x10 : (r == 3 ? 0x03 : 0);
        const u8 discovery = r == 4 ? 0x10 : (r == 5 ? 0x0C : 0);
        ov_test::set_fog(m, cell, discovery, visibility);
        ov_test::set_terrain(m, cell, static_cast<u16>(1 + next() % 600));
        const u32 o = next() % 9;
        if (o == 0) ov_test::set_object(m, cell, static_cast<u8>(1 + next() % 11), static_cast<u8>(next() % 4));
        if (o == 1) ov_test::set_object(m, cell, static_cast<u8>(28 + next() % 25), 0);
        if (o == 2) ov_test::set_object(m, cell, static_cast<u8>(23 + next() % 4), static_cast<u8>(next() % 16));
      }
    }
    for (u32 k = 0; k < 50; ++k) {
      const u32 p = ov_test::kKitProjectiles + 56 * k;
      (void)m.set_u8(p, static_cast<u8>(1 + k % 8));
      (void)m.set_u8(p + 2, 1);
      (void)m.set_u16(p + 0x0C, static_cast<u16>(32 * 10 + next() % 800));
      (void)m.set_u16(p + 0x0E, static_cast<u16>(32 * 20 + next() % 544));
      (void)m.set_u8(p + 0x18, static_cast<u8>(next() % 4));
    }
    return m;
  }();
  return image;
}

void run(benchmark::State& state, const MemoriaJogo& image, ov_core::render::Renderer base) {
  base.set_recording(state.range(0) != 0);
  ov_core::render::Renderer r = base.clone();
  u32 disposition = 0;
  std::size_t observations = 0;
  for (auto _ : state) {
    r.prepare_from(base);
    auto out = r.render(image, false);
    if (!out) {
      state.SkipWithError(out.error().debug().c_str());
      return;
    }
    disposition = out->disposition;
    observations = out->observations.size();
    benchmark::DoNotOptimize(r.surface().data());
  }
  state.counters["disposition"] = disposition;
  state.counters["observations"] = static_cast<double>(observations);
}

void BM_RenderGroundView(benchmark::State& state) {
  static const ov_core::render::Renderer base = ov_test::kit_renderer();
  run(state, ground_view(), base.clone());
}
BENCHMARK(BM_RenderGroundView)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_RenderBusyStage(benchmark::State& state) {
  static const ov_core::render::Renderer base = synthetic_renderer();
  run(state, battle_frame(), base.clone());
}
BENCHMARK(BM_RenderBusyStage)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
