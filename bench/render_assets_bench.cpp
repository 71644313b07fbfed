// Loading the renderer's assets (nine digests, 12,156 sprites decoded) and
// the front end's pictures (the LZSS end screen through its memory image, a
// PIE background), on the synthetic CD's files.
#include <benchmark/benchmark.h>

#include "frontend/screen_pictures.hpp"
#include "render/render_assets.hpp"
#include "testkit/render_assets_cd.hpp"

namespace {

const ov_test::RenderAssetSet& assets_set() {
  static const ov_test::RenderAssetSet set = ov_test::synthetic_render_assets();
  return set;
}

void BM_RenderAssetsLoad(benchmark::State& state) {
  const auto spans = assets_set().spans();
  const auto digests = assets_set().digests();
  std::int64_t bytes = 0;
  for (const auto s : spans) bytes += static_cast<std::int64_t>(s.size());
  for (auto _ : state) {
    auto assets = ov_core::render_assets::Assets::load(spans, digests);
    benchmark::DoNotOptimize(assets);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_RenderAssetsLoad)->Unit(benchmark::kMillisecond);

void BM_ShellPictureLzss(benchmark::State& state) {
  const ov_core::Bytes& file = assets_set().backgrounds[4];
  for (auto _ : state) {
    auto picture = ov_core::screen_pictures::decode_shell_file(file);
    benchmark::DoNotOptimize(picture);
  }
}
BENCHMARK(BM_ShellPictureLzss)->Unit(benchmark::kMillisecond);

void BM_ShellPicturePie(benchmark::State& state) {
  const ov_core::Bytes& file = assets_set().backgrounds[0];
  for (auto _ : state) {
    auto picture = ov_core::screen_pictures::decode_shell_file(file);
    benchmark::DoNotOptimize(picture);
  }
}
BENCHMARK(BM_ShellPicturePie)->Unit(benchmark::kMillisecond);

}  // namespace
