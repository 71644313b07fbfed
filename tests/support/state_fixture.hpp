// Synthetic images for the typed game-state views: the stretch of the legacy
// executable that holds the frame globals, the structure table and the AI
// tables, a unit table of its own, and the runtime library's thread data, all
// filled with a deterministic pattern. Regions can be left out to test layout
// checks, and single fields planted.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "state/memory.hpp"
#include "util/bytes.hpp"

namespace ov_test {

using ov_core::u16;
using ov_core::u32;
using ov_core::u8;

// The executable stretch the fixture declares: every frame global, the
// structure table, the AI tables and both seeds' addresses lie inside it.
constexpr u32 kStateSpanBegin = 0x496000;
constexpr u32 kStateSpanEnd = 0x523000;
constexpr u32 kFixtureUnitTable = 0x2000000;
constexpr u32 kFixtureThreadData = 0x3400000;
constexpr u32 kFixtureThreadDataSize = 228;

struct StateImageSpec {
  u32 pattern_seed = 1;      // the fill pattern; 0 fills with zeros
  bool unit_pointer = true;  // 0x4E19A0 declared and pointing at the unit table
  bool unit_table = true;    // the unit table region declared
  u32 unit_table_address = kFixtureUnitTable;
  bool thread_data = true;                 // thread data declared, getter word and pointer bound to it
  bool list_bindings = true;               // list heads bound to 96-byte records at 0x512320
  std::vector<std::pair<u32, u32>> holes;  // (address, size) left undeclared inside the executable stretch

  StateImageSpec& with_seed(u32 seed) {
    pattern_seed = seed;
    return *this;
  }
  StateImageSpec& with_hole(u32 address, u32 size) {
    holes.emplace_back(address, size);
    return *this;
  }
};

// Builds the image; aborts the test binary on a declaration error.
ov_core::memory::MemoriaJogo state_image(const StateImageSpec& spec = {});

// Writes that must succeed (fixture set-up); abort otherwise.
void plant_u8(ov_core::memory::MemoriaJogo& memory, u32 address, u8 value);
void plant_u16(ov_core::memory::MemoriaJogo& memory, u32 address, u16 value);
void plant_u32(ov_core::memory::MemoriaJogo& memory, u32 address, u32 value);
u32 peek_u32(const ov_core::memory::MemoriaJogo& memory, u32 address);

// Record addresses in a fixture image.
u32 unit_record(const ov_core::memory::MemoriaJogo& memory, u32 slot);
constexpr u32 structure_record(u32 slot) { return 0x49A0C8 + 276 * slot; }
constexpr u32 task_record(u32 slot) { return 0x512320 + 96 * slot; }
constexpr u32 group_record(u32 slot) { return 0x51A9E0 + 32 * slot; }

}  // namespace ov_test
