// Cost of a legacy routine call by name through `frame::call` on the synthetic
// stage, for a routine of each provider, and of memory accesses that keep
// leaving the last-hit region, with the allocations each makes (none expected).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "alloc_counter.hpp"
#include "frame/call_by_name.hpp"
#include "state/memory.hpp"
#include "testkit/stage_tick.hpp"
#include "util/bytes.hpp"

namespace {

using ov_core::u32;
using ov_core::memory::MemoriaJogo;

struct Dispatch {
  std::string_view name;
  std::array<u32, 4> args;
};

// Cheap routines: a pure bit test and a generator step of the core provider,
// a global answered by frame::call itself, and a pure routine of the movement
// provider, which the name reaches after the core provider's table.
constexpr std::array<Dispatch, 4> kDispatch = {{
    {"GetBit", {0x5A, 3, 0, 0}},
    {"Random", {0, 0, 0, 0}},
    {"MissionGetNum", {0, 0, 0, 0}},
    {"Distance2d", {1, 2, 30, 40}},
}};

const MemoriaJogo& stage_image() {
  static const MemoriaJogo image = [] {
    auto m = ov_test::synthetic_stage_tick_image();
    if (!m) std::abort();
    return std::move(*m);
  }();
  return image;
}

void set_allocs(benchmark::State& state, const char* counter, std::uint64_t before, std::uint64_t per) {
  const auto n = static_cast<double>(state.iterations()) * static_cast<double>(per);
  state.counters[counter] = static_cast<double>(ov_bench::allocations() - before) / (n > 0 ? n : 1);
}

void BM_FrameCallDispatch(benchmark::State& state) {
  const Dispatch& d = kDispatch[static_cast<std::size_t>(state.range(0))];
  MemoriaJogo m = stage_image();
  const std::span<const u32> args(d.args);
  if (!ov_core::frame::call(m, d.name, args)) std::abort();
  const std::uint64_t before = ov_bench::allocations();
  for (auto _ : state) {
    auto r = ov_core::frame::call(m, d.name, args);
    benchmark::DoNotOptimize(r);
  }
  set_allocs(state, "allocs_per_call", before, 1);
  state.SetLabel(std::string(d.name));
}
BENCHMARK(BM_FrameCallDispatch)->DenseRange(0, kDispatch.size() - 1)->ArgName("routine");

// Six regions of mixed sizes; each access goes to the next region.
struct Region {
  u32 base;
  u32 size;
};
constexpr std::array<Region, 6> kRegions = {{
    {0x400000, 0x20000},
    {0x3000000, 64},
    {0x3000100, 4096},
    {0x3010000, 276 * 16},
    {0x4000000, 300},
    {0x5000000, 0x10000},
}};
constexpr u32 kWalk = 1024;

std::array<u32, kWalk> walk_addresses() {
  std::array<u32, kWalk> out{};
  for (u32 i = 0; i < kWalk; ++i) {
    const Region& r = kRegions[i % kRegions.size()];
    out[i] = r.base + (i * 37u) % (r.size - 4u);
  }
  return out;
}

MemoriaJogo regions_image() {
  MemoriaJogo m;
  for (const Region& r : kRegions) {
    if (!m.declare(r.base, ov_core::Bytes(r.size, std::uint8_t{0x11}))) std::abort();
  }
  return m;
}

// Per iteration: 1,024 u8, u16 and u32 reads, each in another region than the one before.
void BM_RegionAccessRead(benchmark::State& state) {
  const MemoriaJogo m = regions_image();
  const auto addresses = walk_addresses();
  const std::uint64_t before = ov_bench::allocations();
  for (auto _ : state) {
    u32 sum = 0;
    for (const u32 a : addresses) {
      sum += *m.u8(a) + *m.u16(a + 1) + *m.u32(a);
    }
    benchmark::DoNotOptimize(sum);
  }
  set_allocs(state, "allocs_per_access", before, 3 * kWalk);
  state.SetItemsProcessed(state.iterations() * 3 * kWalk);
}
BENCHMARK(BM_RegionAccessRead);

// Per iteration: one transaction of 1,024 logged writes of 1, 2 and 4 bytes
// that each change the image, then its commit.
void BM_RegionAccessLoggedWrite(benchmark::State& state) {
  MemoriaJogo m = regions_image();
  const auto addresses = walk_addresses();
  u32 round = 0;
  m.begin();
  m.commit();
  const std::uint64_t before = ov_bench::allocations();
  for (auto _ : state) {
    ++round;
    m.begin();
    for (u32 i = 0; i < kWalk; ++i) {
      const u32 a = addresses[i];
      const u32 v = round * 7u + i;
      switch (i % 3) {
        case 0:
          benchmark::DoNotOptimize(m.set_u8(a, static_cast<std::uint8_t>(v)));
          break;
        case 1:
          benchmark::DoNotOptimize(m.set_u16(a, static_cast<std::uint16_t>(v)));
          break;
        default:
          benchmark::DoNotOptimize(m.set_u32(a, v));
          break;
      }
    }
    m.commit();
  }
  set_allocs(state, "allocs_per_access", before, kWalk);
  state.SetItemsProcessed(state.iterations() * kWalk);
}
BENCHMARK(BM_RegionAccessLoggedWrite);

}  // namespace
