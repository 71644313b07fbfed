// Speed of the memory image: typed reads and writes answered by the last-hit
// cache or by the index, and the copy that every frame step takes of an image
// shaped like the start-up image, against copying the same bytes plainly.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_world.hpp"
#include "state/memory.hpp"
#include "util/bytes.hpp"

namespace {

using ov_core::Bytes;
using ov_core::u32;
using ov_core::memory::MemoriaJogo;

constexpr u32 kExeBase = 0x400000;
constexpr std::size_t kExeSize = 2u << 20;  // the executable's image
constexpr u32 kHostBase = 0x3000000;
constexpr std::size_t kBlocks = 880;

// Block sizes of the start-up heap: 64 to 4,351 bytes, about 1.9 MiB together.
std::vector<std::size_t> block_sizes() {
  std::vector<std::size_t> sizes;
  u32 seed = 12345;
  for (std::size_t i = 0; i < kBlocks; ++i) {
    seed = seed * 1103515245u + 12345u;
    sizes.push_back(64 + (seed >> 16) % 4288);
  }
  return sizes;
}

// One 2 MiB region and 880 blocks 16 bytes apart, about 3.9 MiB in all.
MemoriaJogo startup_like_image() {
  MemoriaJogo image;
  Bytes exe(kExeSize);
  for (std::size_t i = 0; i < exe.size(); ++i) exe[i] = static_cast<std::uint8_t>(i * 7);
  (void)image.declare(kExeBase, std::move(exe));
  u32 at = kHostBase;
  for (std::size_t size : block_sizes()) {
    (void)image.declare(at, Bytes(size, static_cast<std::uint8_t>(size)));
    at += static_cast<u32>(size + 16);
  }
  return image;
}

const MemoriaJogo& shared_image() {
  static const MemoriaJogo image = startup_like_image();
  return image;
}

using ov_bench::total_bytes;

// --- Reads and writes ----------------------------------------------------------

// Reads and writes of u32 fields inside one 64 KiB stretch of the executable.
void BM_MemoryAccessOneRegion(benchmark::State& state) {
  MemoriaJogo image = shared_image().clone();
  u32 offset = 0;
  u32 sum = 0;
  for (auto _ : state) {
    const u32 a = kExeBase + (offset & 0xFFFC);
    sum += *image.u32(a);
    benchmark::DoNotOptimize(image.set_u32(a + 4, sum));
    sum += *image.u16(a + 8);
    offset += 4 * 97;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(3 * static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_MemoryAccessOneRegion);

// The same mix, each access in another block: the cache misses and the index
// answers.
void BM_MemoryAccessManyRegions(benchmark::State& state) {
  MemoriaJogo image = shared_image().clone();
  std::vector<u32> bases;
  for (const auto& [base, bytes] : image.blocks()) {
    if (base >= kHostBase) bases.push_back(base);
  }
  std::size_t i = 0;
  u32 sum = 0;
  for (auto _ : state) {
    const u32 a = bases[i];
    const u32 b = bases[(i + 331) % bases.size()];
    const u32 c = bases[(i + 613) % bases.size()];
    sum += *image.u32(a + 8);
    benchmark::DoNotOptimize(image.set_u32(b + 4, sum));
    sum += *image.u16(c + 2);
    i = (i + 157) % bases.size();
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(3 * static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_MemoryAccessManyRegions);

// Writes inside a transaction, with a rollback every 1,024 writes.
void BM_MemoryTransactionWrites(benchmark::State& state) {
  MemoriaJogo image = shared_image().clone();
  u32 n = 0;
  image.begin();
  for (auto _ : state) {
    benchmark::DoNotOptimize(image.set_u32(kExeBase + ((n * 4 * 131) & 0xFFFC), n));
    if (++n % 1024 == 0) {
      image.rollback();
      image.begin();
    }
  }
  image.rollback();
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_MemoryTransactionWrites);

// --- Copies --------------------------------------------------------------------

void BM_MemoryClone(benchmark::State& state) {
  const MemoriaJogo& image = shared_image();
  for (auto _ : state) {
    MemoriaJogo copy = image.clone();
    benchmark::DoNotOptimize(copy);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total_bytes(image)));
}
BENCHMARK(BM_MemoryClone)->Unit(benchmark::kMicrosecond);

// The same bytes copied into buffers that already exist.
void BM_PlainCopyPreallocated(benchmark::State& state) {
  const auto blocks = shared_image().blocks();
  std::vector<Bytes> target;
  target.reserve(blocks.size());
  for (const auto& [base, bytes] : blocks) target.emplace_back(bytes.size());
  for (auto _ : state) {
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      std::memcpy(target[i].data(), blocks[i].second.data(), blocks[i].second.size());
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total_bytes(shared_image())));
}
BENCHMARK(BM_PlainCopyPreallocated)->Unit(benchmark::kMicrosecond);

// The same bytes copied as fresh vectors, one per region.
void BM_PlainCopyVectors(benchmark::State& state) {
  std::vector<Bytes> source;
  const auto blocks = shared_image().blocks();
  source.reserve(blocks.size());
  for (const auto& [base, bytes] : blocks) source.emplace_back(bytes.begin(), bytes.end());
  for (auto _ : state) {
    std::vector<Bytes> copy = source;
    benchmark::DoNotOptimize(copy);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total_bytes(shared_image())));
}
BENCHMARK(BM_PlainCopyVectors)->Unit(benchmark::kMicrosecond);

}  // namespace
