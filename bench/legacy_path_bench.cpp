// One request of the legacy path finder on a 256 × 256 map: round a single
// wall (a short search), and round a long comb-shaped wall whose contour is
// longer than a route can hold, so that both passes walk their full 255 steps
// and the longest route is shortened.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "movement/legacy_path.hpp"
#include "state/memory_map.hpp"
#include "support/ascii_map.hpp"

namespace {

using ov_core::u16;
using ov_core::u32;
namespace fp = ov_core::legacy_path;
namespace ascii = ov_test::ascii;
namespace map = ov_test::map;

constexpr u16 kUnit = 3;

std::vector<std::string> blank_rows() { return std::vector<std::string>(256, std::string(256, '.')); }

ascii::Scene wall_map() {
  std::vector<std::string> rows = blank_rows();
  for (std::size_t y = 60; y < 200; ++y) rows[y][128] = '#';
  rows[128][127] = 'A';
  rows[130][250] = '*';
  return ascii::draw(rows, {{.mark = 'A', .index = kUnit, .destination = '*'}});
}

ascii::Scene comb_map() {
  std::vector<std::string> rows = blank_rows();
  for (std::size_t x = 2; x < 254; ++x) rows[200][x] = '#';
  for (std::size_t x = 3; x < 253; x += 2) {
    for (std::size_t y = 2; y < 200; ++y) rows[y][x] = '#';
  }
  rows[199][128] = 'A';
  rows[240][128] = '*';
  return ascii::draw(rows, {{.mark = 'A', .index = kUnit, .destination = '*'}});
}

void one_search(benchmark::State& st, ascii::Scene scene) {
  ov_core::memory::MemoriaJogo& m = scene.memory;
  for (auto _ : st) {
    // A fresh claim each time; the answer overwrites the whole request block.
    map::put8(m, ov_core::memory_map::kPathRequestA, 0);
    if (!fp::begin(m, kUnit)) std::abort();
    benchmark::DoNotOptimize(map::get8(m, ov_core::memory_map::kPathStatus));
  }
  st.counters["route"] = static_cast<double>(map::get16(m, ascii::route_buffer(kUnit)));
  st.counters["status"] = static_cast<double>(map::get8(m, ov_core::memory_map::kPathStatus));
}

void BM_LegacyPathRoundAWall(benchmark::State& st) { one_search(st, wall_map()); }
void BM_LegacyPathRoundAComb(benchmark::State& st) { one_search(st, comb_map()); }

}  // namespace

BENCHMARK(BM_LegacyPathRoundAWall)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LegacyPathRoundAComb)->Unit(benchmark::kMicrosecond);
