// One advance of the busiest stage as the host runs it: the input steps of
// phases 2 and 3, then the frame drawn into the host's 800 x 600 surface and
// palette. Once through the engine's interface (the ov_ functions, their
// checks, handles and copies) and once through the engine directly, from the
// same saved world, for the same number of advances: the interface should
// cost within a tenth of the direct work.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_world.hpp"
#include "frame/main_loop.hpp"
#include "ostvar_engine.h"
#include "render/render.hpp"
#include "render/render_assets.hpp"
#include "testkit/render_assets_cd.hpp"
#include "testkit/stage_busy.hpp"
#include "testkit/synthetic_cd_tick.hpp"
#include "world/render_request.hpp"
#include "world/save.hpp"

namespace {

using ov_core::u32;
using ov_core::u64;

// Neither benchmark resets its world between iterations, so each advance plays the tick after the
// last one. The fixed count makes both cover the same stretch of the battle: 60 advances, or 120
// input steps. With a count chosen by the library, the two could average different ticks.
constexpr int kAdvances = 60;

// The busy stage in battle after its start phase, as saved-game bytes.
const ov_core::Bytes& busy_start() {
  // Built on the first call and kept until exit. Both benchmarks call this before their timed
  // loop, so building the stage is never measured.
  static const ov_core::Bytes bytes = [] {
    auto image = ov_test::synthetic_stage_busy_image_in_battle();
    if (!image) std::abort();
    auto world = ov_core::world::World::load_with_rules(std::move(*image), ov_core::world::Clock{0, 0, 30}, 0);
    if (!world) std::abort();
    auto input = world->frame_step(1, ov_test::synthetic_frame_input());
    if (!input) std::abort();
    ov_core::save::ResumeState resume;
    // The input that the start phase returns is saved with the world, because the first phase 2
    // step after loading takes it.
    resume.input = *input;
    auto saved = ov_core::save::encode(*world, resume);
    if (!saved) std::abort();
    return std::move(*saved);
  }();
  return bytes;
}

// Kept until exit, so the addresses that the interface benchmark puts in its spans stay valid for
// as long as its renderer lives.
const ov_test::RenderAssetSet& assets() {
  static const ov_test::RenderAssetSet set = ov_test::synthetic_render_assets();
  return set;
}

void BM_AdvanceDirect(benchmark::State& state) {
  auto loaded = ov_core::save::decode(busy_start());
  if (!loaded) std::abort();
  ov_core::world::World& world = loaded->world;
  ov_core::frame::FrameInput input = loaded->resume.input;
  auto shared = ov_core::render_assets::Assets::load(assets().spans(), assets().digests());
  if (!shared) std::abort();
  auto cache = (*shared)->initial_cache();
  if (!cache) std::abort();
  auto renderer = ov_core::render::Renderer::create(*shared, ov_core::Bytes(480000, 0), std::move(*cache));
  if (!renderer) std::abort();
  ov_core::render_request::Slot slot{std::move(*renderer), std::nullopt};
  // One byte per pixel: 800 x 600 = 480,000.
  std::vector<std::uint8_t> surface(480000);
  std::vector<std::uint8_t> palette(768);
  for (auto _ : state) {
    for (const u32 phase : {2u, 3u}) {
      auto out = world.input_step(phase, input, ov_test::busy_tick_input());
      if (!out) std::abort();
      // Phase 2's result feeds phase 3, and phase 3's result feeds phase 2 of the next advance.
      input = *out;
    }
    // The revision is read after both steps, so the frame requested is that of the world as it now
    // stands.
    auto drawn = ov_core::render_request::draw(world, slot, world.revision(), 1);
    if (!drawn) std::abort();
    // These copies stand for the ones into the caller's buffers on the interface side; without
    // them the direct work would look cheaper than it is.
    std::memcpy(surface.data(), slot.current.surface().data(), surface.size());
    std::memcpy(palette.data(), slot.current.assets().palette().data(), palette.size());
    benchmark::DoNotOptimize(surface.data());
  }
}
BENCHMARK(BM_AdvanceDirect)->Iterations(kAdvances)->Unit(benchmark::kMillisecond);

void BM_AdvanceThroughInterface(benchmark::State& state) {
  const std::string manifest = assets().manifest();
  if (ov_instalar_manifesto_render_v1(reinterpret_cast<const std::uint8_t*>(manifest.data()),
                                      static_cast<u32>(manifest.size())) != OV_OK) {
    std::abort();
  }
  u64 world = 0;
  OvFrameInput input{};
  const ov_core::Bytes& start = busy_start();
  if (ov_carregar_bytes(start.data(), static_cast<u32>(start.size()), &world, &input) != OV_OK) std::abort();
  OvRenderBytes spans[9];
  for (std::size_t i = 0; i < 9; ++i) {
    spans[i] = {reinterpret_cast<std::uintptr_t>(assets().assets[i].data()),
                static_cast<u32>(assets().assets[i].size()), 0};
  }
  std::vector<std::uint8_t> surface(480000, 0);
  std::vector<std::uint8_t> palette(768);
  // The renderer starts from a blank picture, as in the direct benchmark. The same buffer later
  // receives every drawn frame.
  const OvRenderBytes initial{reinterpret_cast<std::uintptr_t>(surface.data()), 480000, 0};
  u64 renderer = 0;
  if (ov_render_criar_cd(world, spans, 7, &initial, &renderer) != OV_OK) std::abort();
  const OvHostInput host{48, OV_ENTRADA_SONS, 0, 0, 0, 0, 0, 0, 0, 0};
  OvRenderResult result;
  for (auto _ : state) {
    for (const u32 phase : {2u, 3u}) {
      // One input record serves both phases and carries over to the next advance.
      if (ov_passo_quadro_entrada(world, phase, &input, &host) != OV_OK) std::abort();
    }
    u64 generation = 0;
    u32 last = 0;
    u32 counter = 0;
    // Asked anew after the steps, since the draw below names the generation it wants. The last
    // phase and the counter are not used here.
    if (ov_render_geracao(world, &generation, &last, &counter) != OV_OK) std::abort();
    if (ov_render_quadro(renderer, generation, 1, surface.data(), 480000, palette.data(), 768, &result) != OV_OK) {
      std::abort();
    }
    benchmark::DoNotOptimize(surface.data());
  }
  // The renderer was created from this world, so it is released first.
  ov_render_liberar(renderer);
  ov_liberar_mundo(world);
}
BENCHMARK(BM_AdvanceThroughInterface)->Iterations(kAdvances)->Unit(benchmark::kMillisecond);

}  // namespace
