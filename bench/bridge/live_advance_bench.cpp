// One advance of the busy stage through the host bridge (the frame drawn
// into the session's surface and palette, the input phase with the queued
// input, the game phase, the status record copied out, the sound events
// drained) against the same work without the bridge: the two steps and a
// render through the engine library alone, as `ovtool step` plus a render.
// The bridge should cost within 15 % of the plain work; frames per second
// unpaced are reported as the items-per-second counter.
//
// The session runs in play mode over a native data directory of the busy
// stage, so the per-advance screen query is the engine's own. A native world
// has no mission files to start from: the load phase with held keys (none
// are held) and the gameplay background (blank) stand in, and so do the
// front-end and background version words when this executable does not
// export them by name.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bridge/live_session.hpp"
#include "common/file_io.hpp"
#include "native_proofs.hpp"

namespace {

using ov_bridge::u32;
using ov_bridge::u64;
using ov_bridge::u8;

// The native directory of the busy stage, made once; the folder goes with
// the function's static at exit.
std::filesystem::path busy_directory() {
  static const native_proofs::BusyStageFolder folder;
  return folder.native();
}

u32 plain_load(u64 world, OvFrameInput* input, const OvHostInput*) { return ov_passo_quadro(world, 1, input); }
u32 blank_background(u32, const u8*, u32, u8* surface, u32 capacity) {
  std::memset(surface, 0, capacity);
  return OV_OK;
}

void BM_BridgeAdvance(benchmark::State& state) {
  auto table = native_proofs::library_with_version_stand_ins();
  table.load_tail_entrada = &plain_load;
  table.game_hud_background_initialize = &blank_background;
  char text[512] = "";
  std::unique_ptr<ov_bridge::LiveSession, void (*)(ov_bridge::LiveSession*)> s(
      ov_bridge::live_create_with(table, busy_directory().c_str(), text, sizeof text), &ov_bridge::live_free);
  if (s == nullptr || ov_bridge::live_validation(s.get(), 0) != 0 || ov_bridge::live_sound_capture(s.get(), 1) != 0 ||
      ov_bridge::live_advance(s.get(), nullptr, nullptr) != 0) {
    state.SkipWithError(s == nullptr ? text : s->status.message);
    return;
  }
  // The advances measured must be the game's, not a paused or ended stage.
  u32 screen = 0;
  if (ov_missao_tela(s->world, &screen) != OV_OK || screen == 16 || screen == 19) {
    state.SkipWithError("the busy stage does not stand at the game screen");
    return;
  }
  ov_bridge::LiveStatus status{};
  std::vector<ov_bridge::SoundEvent> sounds(256);
  for (auto _ : state) {
    if (ov_bridge::live_advance(s.get(), nullptr, nullptr) != 0) {
      state.SkipWithError(s->status.message);
      return;
    }
    ov_bridge::live_status(s.get(), &status);
    while (ov_bridge::live_sound_events(s.get(), sounds.data(), 256) == 256) {
    }
    benchmark::DoNotOptimize(status);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BridgeAdvance)->Unit(benchmark::kMillisecond)->Iterations(200);

// The same world and renderer without the bridge: the two steps, then the
// frame drawn into a surface and palette of the caller's.
void BM_StepAndRender(benchmark::State& state) {
  const auto dir = busy_directory();
  auto read = [&](const char* name) {
    return ov_common::file_io::read_regular((dir / name).string(), 256u << 20).bytes;
  };
  const auto s0 = read("s0.bin");
  auto u32_at = [](const u8* p) {
    return static_cast<u32>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<u32>(p[3]) << 24;
  };
  std::vector<OvBloco> blocks;
  for (u32 i = 0, at = 4; i < u32_at(s0.data()); ++i) {
    const u32 length = u32_at(s0.data() + at + 4);
    blocks.push_back(OvBloco{u32_at(s0.data() + at), length, reinterpret_cast<std::uintptr_t>(s0.data() + at + 8)});
    at += 8 + length;
  }
  std::vector<std::vector<u8>> assets;
  std::vector<OvRenderBytes> spans;
  for (int i = 0; i < 9; ++i) {
    assets.push_back(read(("asset" + std::to_string(i) + ".bin").c_str()));
    spans.push_back(OvRenderBytes{reinterpret_cast<std::uintptr_t>(assets.back().data()),
                                  static_cast<u32>(assets.back().size()), 0});
  }
  const auto keys = read("keys.bin");
  const auto cache_bytes = read("cache.bin");
  const auto cursor = read("cursor.bin");
  std::vector<u8> surface(480000, 0), palette(768);
  const OvRenderBytes initial{reinterpret_cast<std::uintptr_t>(surface.data()), 480000, 0};
  OvRenderCache cache{};
  cache.cursor = reinterpret_cast<std::uintptr_t>(keys.data());
  cache.cursor_tamanho = static_cast<u32>(keys.size());
  cache.cache = reinterpret_cast<std::uintptr_t>(cache_bytes.data());
  cache.cache_tamanho = static_cast<u32>(cache_bytes.size());
  cache.count = u32_at(cursor.data());
  u64 world = 0, renderer = 0;
  OvFrameInput frame{};
  frame.words[2] = 0x60076000u;
  frame.words[3] = 1;
  frame.words[10] = 0x2007EC0u;
  frame.words[14] = 0x3000000u;
  if (ov_criar_mundo(OV_VERSAO, 20, 0, &world) != OV_OK ||
      ov_carregar_blocos(world, blocks.data(), static_cast<u32>(blocks.size())) != OV_OK ||
      ov_render_criar(world, spans.data(), 9, &initial, &cache, &renderer) != OV_OK ||
      ov_execucao_definir(world, 1) != OV_OK || ov_passo_quadro(world, 1, &frame) != OV_OK) {
    state.SkipWithError("the busy stage's world and renderer");
    return;
  }
  // The host input the bridge builds when nothing is queued.
  OvHostInput input_phase{};
  input_phase.size = sizeof input_phase;
  input_phase.flags = OV_ENTRADA_CURSOR | OV_ENTRADA_TEXTOS | OV_ENTRADA_SONS;
  OvHostInput game_phase = input_phase;
  game_phase.flags = OV_ENTRADA_TEXTOS | OV_ENTRADA_SONS;
  for (auto _ : state) {
    u64 generation = 0;
    u32 phase = 0, counter = 0;
    OvRenderResult result{};
    if (ov_render_geracao(world, &generation, &phase, &counter) != OV_OK ||
        ov_render_quadro(renderer, generation, 1, surface.data(), 480000, palette.data(), 768, &result) != OV_OK ||
        ov_passo_quadro_entrada(world, 2, &frame, &input_phase) != OV_OK ||
        ov_passo_quadro_entrada(world, 3, &frame, &game_phase) != OV_OK) {
      state.SkipWithError("a frame of the busy stage");
      break;
    }
    benchmark::DoNotOptimize(surface.data());
  }
  state.SetItemsProcessed(state.iterations());
  ov_render_liberar(renderer);
  ov_liberar_mundo(world);
}
BENCHMARK(BM_StepAndRender)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
