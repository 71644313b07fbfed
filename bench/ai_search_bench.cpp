// Cost of the computer players' search for a free cell near a point
// ("I_DonneCaseLibreZoneProche"): squares of growing radius around the point,
// each cell tested against the unit map and the 400 influence frames. The
// worst case tests the whole map; the search visits each cell once.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>

#include "ai/rule_operations.hpp"
#include "state/memory.hpp"
#include "support/map_fixture.hpp"

namespace {

using ov_core::u32;
using ov_core::memory::MemoriaJogo;
using namespace ov_test::map;

constexpr u32 kOperation = 0x4801A2;
constexpr u32 cell(u32 x, u32 y) { return x + 256 * y; }

// Every influence frame empty but, when asked, one 1 × 1 frame `radius`
// cells right of the map's middle.
MemoriaJogo image(u32 radius) {
  MemoriaJogo m = game_image();
  for (u32 f = 0; f < 400; ++f) {
    put16(m, 0x50C614 + 10 * f, 0xFFFF);
    put16(m, 0x50C614 + 10 * f + 2, 0xFFFF);
  }
  if (radius != 0) {
    const u32 at = 0x50C614 + 10 * 398;
    put16(m, at, 128 + radius);
    put16(m, at + 2, 128);
    put16(m, at + 4, 128 + radius);
    put16(m, at + 6, 128);
  }
  return m;
}

void run(benchmark::State& state, u32 radius) {
  MemoriaJogo m = image(radius);
  const std::array<u32, 1> args = {cell(128, 128)};
  for (auto _ : state) {
    auto value = ov_core::rule_operations::operation(m, kOperation, args, 0);
    if (!value) std::abort();
    benchmark::DoNotOptimize(*value);
  }
}

// Nothing free anywhere: all 255 squares, 65,536 cells × 399 frames.
void BM_FreeCellNearNothingFree(benchmark::State& state) { run(state, 0); }
BENCHMARK(BM_FreeCellNearNothingFree)->Unit(benchmark::kMillisecond);

// A free cell 16 cells away.
void BM_FreeCellNearRadius16(benchmark::State& state) { run(state, 16); }
BENCHMARK(BM_FreeCellNearRadius16)->Unit(benchmark::kMicrosecond);

}  // namespace
