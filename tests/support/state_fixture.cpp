/*
 * Builds a memory image region by region, each filled from its own pseudo-random stream, then
 * overwrites chosen words so that pointers and list heads lead to known addresses. Regions must be
 * declared before anything is planted in them; a failed declaration, write or read prints the
 * error and aborts.
 */
#include "support/state_fixture.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace ov_test {

namespace {

using ov_core::Bytes;
using ov_core::memory::MemoriaJogo;

[[noreturn]] void die(const char* what, const ov_core::EngineError& error) {
  std::fprintf(stderr, "state fixture: %s: %s\n", what, error.display().c_str());
  std::abort();
}

// A xorshift byte stream: different for each region, the same on every run.
Bytes pattern(std::size_t size, u32 seed, u32 base) {
  Bytes out(size, 0);
  if (seed == 0) return out;
  // The base is mixed in so that regions differ under one seed. A hole therefore also changes the
  // bytes after it, as the next region starts a new stream.
  u32 x = seed * 2654435761u ^ base;
  // Xorshift never leaves 0, so a zero state would fill the region with zeros.
  if (x == 0) x = 1;
  for (auto& b : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<u8>(x >> 24);
  }
  return out;
}

void declare(MemoriaJogo& memory, u32 base, std::size_t size, u32 seed) {
  if (auto r = memory.declare(base, pattern(size, seed, base)); !r) die("declare", r.error());
}

}  // namespace

MemoriaJogo state_image(const StateImageSpec& spec) {
  MemoriaJogo memory;
  std::vector<std::pair<u32, u32>> holes = spec.holes;
  if (!spec.unit_pointer) holes.emplace_back(0x4E19A0, 4);
  std::sort(holes.begin(), holes.end());

  // The executable stretch, minus the holes.
  u32 cursor = kStateSpanBegin;
  for (const auto& [address, size] : holes) {
    if (address > cursor) declare(memory, cursor, address - cursor, spec.pattern_seed);
    // With the one hole (0x4E19A0, 4), 0x496000 to 0x4E19A0 is declared and the cursor moves to
    // 0x4E19A4. The max keeps it from moving back when holes overlap.
    cursor = std::max(cursor, address + size);
  }
  if (cursor < kStateSpanEnd) declare(memory, cursor, kStateSpanEnd - cursor, spec.pattern_seed);

  if (spec.unit_table) declare(memory, spec.unit_table_address, 800 * 276, spec.pattern_seed);
  if (spec.unit_pointer) plant_u32(memory, 0x4E19A0, spec.unit_table_address);

  if (spec.thread_data) {
    declare(memory, kFixtureThreadData, kFixtureThreadDataSize, spec.pattern_seed);
    plant_u32(memory, 0x4990CC, 0x48E7C7);
    plant_u32(memory, 0x522244, kFixtureThreadData);
  } else if (memory.contains(0x4990CC, 4)) {
    // The pattern would leave an arbitrary word here; a hole may also cover it, hence the check.
    plant_u32(memory, 0x4990CC, 0);
  }

  if (spec.list_bindings) {
    for (u32 h = 0; h < 6; ++h) {
      const u32 head = 0x5148A0 + 16 * h;
      if (memory.contains(head + 8, 8)) {
        plant_u32(memory, head + 8, 96);
        plant_u32(memory, head + 12, 0x512320);
      }
    }
  }
  return memory;
}

void plant_u8(MemoriaJogo& memory, u32 address, u8 value) {
  if (auto r = memory.set_u8(address, value); !r) die("plant", r.error());
}
void plant_u16(MemoriaJogo& memory, u32 address, u16 value) {
  if (auto r = memory.set_u16(address, value); !r) die("plant", r.error());
}
void plant_u32(MemoriaJogo& memory, u32 address, u32 value) {
  if (auto r = memory.set_u32(address, value); !r) die("plant", r.error());
}
u32 peek_u32(const MemoriaJogo& memory, u32 address) {
  auto r = memory.u32(address);
  if (!r) die("peek", r.error());
  return *r;
}

u32 unit_record(const MemoriaJogo& memory, u32 slot) { return peek_u32(memory, 0x4E19A0) + 276 * slot; }

}  // namespace ov_test
