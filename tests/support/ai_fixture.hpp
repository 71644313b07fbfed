// A game image for the computer players' kernels: players 0 to 3 computer
// players with empty task lists, every problem kind with rules, every kernel
// period 1, no groups, an empty build-order table, and helpers that read a
// solver context's tasks back.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "state/memory.hpp"
#include "state/memory_map.hpp"
#include "state/player_records.hpp"
#include "util/bytes.hpp"

namespace ov_test::ai {

using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;

inline constexpr u32 kNone = 0xFFFFFFFF;
inline constexpr u32 kRecords = 0x3000000;     // five 20-byte player records
inline constexpr u32 kBuildOrder = 0x3000080;  // a 44-byte build-order table
inline constexpr u32 kScratch = 0x30000C0;     // 64 free bytes (legacy stacks, unit tables)
inline constexpr u32 kFrame = ov_core::memory_map::kFrameCounter;

constexpr u32 status(u32 p) { return 0x51A98C + 16 * p; }
constexpr u32 build(u32 p) { return 0x51B84C + 124 * p; }
constexpr u32 res(u32 p) { return 0x51BA3C + 168 * p; }
constexpr u32 war(u32 p) { return 0x51BCFC + 4420 * p; }
constexpr u32 stock(u32 p) { return ov_core::memory_map::kPlayerStock + ov_core::stock::kPlayerSize * p; }
constexpr u32 group_head(u32 p, u32 kind) { return 0x51B664 + 96 * p + 4 * kind; }

MemoriaJogo image();

struct Task {
  u32 kind;
  std::array<u32, 6> regs;
  friend bool operator==(const Task&, const Task&) = default;
};
inline Task task(u32 kind, u32 r1 = 0, u32 r2 = 0, u32 r3 = 0) { return Task{kind, {r1, r2, r3, 0, 0, 0}}; }

// The tasks of a solver context, in list order.
std::vector<Task> tasks(const MemoriaJogo& m, u32 context);

// Posts a task that must be created.
u32 post(MemoriaJogo& m, u32 p, u32 kind, std::array<u32, 6> regs = {});

}  // namespace ov_test::ai
