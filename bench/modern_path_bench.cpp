// Searches of the modern path finder on a 256 × 256 map: one that runs to its
// expansion cap (the goal is walled in, so every search spends its full
// allowance), one across open ground to a reachable goal, and one whose way
// is held by standing units.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "movement/modern_path.hpp"
#include "support/ascii_map.hpp"

namespace {

using ov_core::u16;
using ov_core::u32;
namespace mp = ov_core::modern_path;
namespace ascii = ov_test::ascii;

ascii::Scene capped_map() {
  std::vector<std::string> rows(256, std::string(256, '.'));
  for (std::size_t y = 248; y <= 252; ++y) {
    for (std::size_t x = 248; x <= 252; ++x) rows[y][x] = '#';
  }
  rows[250][250] = '*';
  rows[4][4] = 'A';
  return ascii::draw(rows);
}

ascii::Scene open_map() {
  std::vector<std::string> rows(256, std::string(256, '.'));
  for (std::size_t y = 20; y < 236; ++y) rows[y][128] = '#';
  rows[128][20] = 'A';
  rows[128][236] = '*';
  return ascii::draw(rows);
}

// The wall of open_map() with a gap every eight rows, each gap held by a
// standing friendly unit: the search looks the units up and weighs crossing
// them (40 more) against the long way round.
ascii::Scene guarded_map() {
  std::vector<std::string> rows(256, std::string(256, '.'));
  std::vector<ascii::UnitSpec> units;
  const std::string marks = "BCDEFGHIJKLMNOPQRSTUVWXYZbcdefghijklmnopqrstuvwxyz";
  for (std::size_t y = 20; y < 236; ++y) {
    rows[y][128] = '#';
    if (y % 8 == 0) {
      const char mark = marks[units.size()];
      rows[y][128] = mark;
      units.push_back({.mark = mark, .index = static_cast<u16>(units.size() + 1)});
    }
  }
  rows[128][20] = 'A';
  rows[128][236] = '*';
  return ascii::draw(rows, units);
}

void run(benchmark::State& st, const ascii::Scene& scene, u32 expect_expanded) {
  const mp::Mover who{0, 0, 0, 1, 1};
  const u16 from = scene.cell('A');
  const u16 to = scene.cell('*');
  for (auto _ : st) {
    auto plan = mp::search(scene.memory, who, from, to);
    if (!plan || (expect_expanded != 0 && plan->expanded != expect_expanded)) std::abort();
    benchmark::DoNotOptimize(plan->route.data());
  }
}

void BM_SearchAtExpansionCap(benchmark::State& st) { run(st, capped_map(), 0x4000); }
void BM_SearchRoundAWall(benchmark::State& st) { run(st, open_map(), 0); }
void BM_SearchPastStandingUnits(benchmark::State& st) { run(st, guarded_map(), 0); }

}  // namespace

BENCHMARK(BM_SearchAtExpansionCap)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchRoundAWall)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchPastStandingUnits)->Unit(benchmark::kMicrosecond);
