// Memory accesses allocate nothing once the image is warmed up: typed reads,
// read views and logged writes inside a transaction, spread over several
// regions so that the last-hit cache keeps missing.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "alloc/alloc_counter.hpp"
#include "state/memory.hpp"
#include "util/bytes.hpp"

namespace memory_access_alloc_test {

namespace {

using ov_core::Bytes;
using ov_core::u32;
using ov_core::memory::MemoriaJogo;
using ov_test::alloc::Counter;

// Regions of different sizes, the way the start-up image mixes the executable
// with small heap blocks.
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

MemoriaJogo regions_image() {
  MemoriaJogo m;
  for (const Region& r : kRegions) {
    if (!m.declare(r.base, Bytes(r.size, std::uint8_t{0x11}))) ADD_FAILURE() << "declare " << r.base;
  }
  return m;
}

// The i-th address of the walk: region i mod 6, so consecutive accesses never
// hit the same region; the offset leaves room for four bytes.
u32 address(u32 i) {
  const Region& r = kRegions[i % kRegions.size()];
  return r.base + (i * 37u) % (r.size - 4u);
}

constexpr u32 kAccesses = 20000;

// Reads every size and a view at each address; the sum keeps the reads.
u32 read_walk(const MemoriaJogo& m) {
  u32 sum = 0;
  for (u32 i = 0; i < kAccesses; ++i) {
    const u32 a = address(i);
    const auto b = m.u8(a);
    const auto w = m.u16(a);
    const auto d = m.u32(a);
    const auto view = m.read(a, 4);
    const auto opt = m.optional_u32(a);
    if (!b || !w || !d || !view || !opt || !opt->has_value()) return 0;
    sum += *b + *w + *d + (*view)[3] + **opt;
  }
  return sum;
}

// One transaction of logged writes of every size, each one a real change.
bool write_walk(MemoriaJogo& m, std::uint8_t round) {
  m.begin();
  for (u32 i = 0; i < kAccesses; ++i) {
    const u32 a = address(i);
    const auto v = static_cast<std::uint8_t>(round + i);
    bool ok = false;
    switch (i % 3) {
      case 0:
        ok = m.set_u8(a, v).has_value();
        break;
      case 1:
        ok = m.set_u16(a, static_cast<std::uint16_t>(v * 257u + 1u)).has_value();
        break;
      default:
        ok = m.set_u32(a, v * 0x01010101u + 2u).has_value();
        break;
    }
    if (!ok) return false;
  }
  m.commit();
  return true;
}

TEST(MemoryAccessAlloc, ReadsAndViewsAcrossRegionsAllocateNothing) {
  const MemoriaJogo m = regions_image();
  const u32 warm = read_walk(m);
  ASSERT_NE(warm, 0u);
  const Counter c;
  const u32 sum = read_walk(m);
  EXPECT_EQ(c.count(), 0u);
  EXPECT_EQ(sum, warm);
}

TEST(MemoryAccessAlloc, UndeclaredReadsAllocateNothing) {
  const MemoriaJogo m = regions_image();
  const Counter c;
  u32 failures = 0;
  for (u32 i = 0; i < kAccesses; ++i) {
    if (!m.u32(0x100000u + i)) ++failures;
    if (!m.read(0x3000000u + 60u, 8)) ++failures;  // runs past the end of a region
  }
  EXPECT_EQ(c.count(), 0u);
  EXPECT_EQ(failures, 2 * kAccesses);
}

// The undo log keeps its room between transactions: after the first
// transaction of a size, later ones of that size allocate nothing.
TEST(MemoryAccessAlloc, LoggedWritesAllocateNothingOnceTheLogHasRoom) {
  MemoriaJogo m = regions_image();
  ASSERT_TRUE(write_walk(m, 1));  // warm-up: the log reaches its size
  for (std::uint8_t round = 2; round < 6; ++round) {
    const Counter c;
    ASSERT_TRUE(write_walk(m, round));
    EXPECT_EQ(c.count(), 0u) << "round " << int{round};
  }
}

// The first transaction grows the log geometrically: a handful of
// allocations for 20,000 writes, not one per write.
TEST(MemoryAccessAlloc, FirstTransactionGrowsTheLogGeometrically) {
  MemoriaJogo m = regions_image();
  const Counter c;
  ASSERT_TRUE(write_walk(m, 1));
  EXPECT_LE(c.count(), 8u);
}

// Writes that change nothing and writes outside a transaction log nothing.
TEST(MemoryAccessAlloc, UnloggedWritesAllocateNothing) {
  MemoriaJogo m = regions_image();
  const Counter c;
  for (u32 i = 0; i < kAccesses; ++i) {
    ASSERT_TRUE(m.set_u32(address(i), i));
  }
  m.begin();
  for (u32 i = 0; i < kAccesses; ++i) {
    ASSERT_TRUE(m.set_u8(address(i), *m.u8(address(i))));
  }
  m.commit();
  EXPECT_LE(c.count(), 1u);  // at most the log's first room, taken by begin()
}

// A logged write of more than eight bytes keeps its old bytes in the image's
// undo byte buffer, which commit empties but keeps: once a transaction has
// warmed the log up, the same writes allocate nothing.
TEST(MemoryAccessAlloc, LoggedWideWritesAllocateNothingAfterWarmUp) {
  MemoriaJogo m = regions_image();
  std::array<std::uint8_t, 16> bytes{};
  auto wide_round = [&](std::uint8_t round) {
    m.begin();
    for (u32 i = 0; i < 1000; ++i) {
      bytes.fill(static_cast<std::uint8_t>(round + i));
      const Region& r = kRegions[i % kRegions.size()];
      if (!m.write(r.base + (i * 37u) % (r.size - 16u), bytes)) return false;
    }
    return true;
  };
  ASSERT_TRUE(wide_round(1));
  m.commit();
  {
    const Counter c;
    ASSERT_TRUE(wide_round(2));
    m.rollback();
    EXPECT_EQ(c.count(), 0u) << "1,000 logged 16-byte writes and their rollback";
  }
  const Counter c;
  ASSERT_TRUE(wide_round(3));
  m.commit();
  EXPECT_EQ(c.count(), 0u) << "1,000 logged 16-byte writes after a rollback";
}

}  // namespace

}  // namespace memory_access_alloc_test
