#include <gtest/gtest.h>

#include <optional>

#include "state/memory_map.hpp"
#include "support/fixture.hpp"
#include "support/world_fixture.hpp"
#include "world/world.hpp"

namespace runner_test {

namespace {

using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;
using ov_core::u64;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
using ov_core::state::RunnerRegisters;
using ov_core::world::BcdDigits;
using ov_core::world::Clock;
using ov_core::world::World;

constexpr u32 kSeeds = 0x497160;      // a small region holding the Park-Miller seed at 0x497164
constexpr u32 kGetter = 0x4990C8;     // holds the thread-data getter word at 0x4990CC
constexpr u32 kThreadPtr = 0x522240;  // holds the thread-data pointer at 0x522244
constexpr u32 kThread = 0x3400000;    // the thread data; rand's seed 12 bytes in
constexpr u32 kDigits = 0x6100000;    // a scratch region for the digit routines

struct RunnerSetup {
  std::optional<u32> park_miller = std::nullopt;
  std::optional<u32> getter = 0x48E7C7;
  u32 thread_pointer = kThread;
  std::optional<u32> rand_seed = std::nullopt;
};

World runner_world(const RunnerSetup& s) {
  MemoriaJogo image = ov_test::image_with({{kGetter, 16}, {kThreadPtr, 16}, {kDigits, 64}});
  if (s.park_miller) {
    EXPECT_TRUE(image.declare(kSeeds, ov_test::filled(16)).has_value());
    EXPECT_TRUE(image.set_u32(ov_core::memory_map::kRandomSeed, *s.park_miller).has_value());
  }
  EXPECT_TRUE(image.set_u32(ov_core::memory_map::kThreadGetter, s.getter.value_or(0)).has_value());
  EXPECT_TRUE(image.set_u32(ov_core::memory_map::kThreadDataPointer, s.thread_pointer).has_value());
  if (s.rand_seed) {
    EXPECT_TRUE(image.declare(kThread, ov_test::filled(228)).has_value());
    EXPECT_TRUE(image.set_u32(kThread + 12, *s.rand_seed).has_value());
  }
  auto w = World::load(std::move(image), Clock{0, 0, 20});
  EXPECT_TRUE(w.has_value());
  return std::move(w).value();
}

RunnerRegisters regs(u32 eax, u32 word3) {
  RunnerRegisters r;
  r.words = {eax, 0x11111111, 0x22222222, word3, 0x44444444, 0x55555555, 0x66666666};
  return r;
}

// The registers the routines do not touch come back unchanged.
void expect_passed_through(const RunnerRegisters& r) {
  EXPECT_EQ(r.words[1], 0x11111111u);
  EXPECT_EQ(r.words[2], 0x22222222u);
  EXPECT_EQ(r.words[4], 0x44444444u);
  EXPECT_EQ(r.words[5], 0x55555555u);
  EXPECT_EQ(r.words[6], 0x66666666u);
}

TEST(RoutineRunner, ParkMillerRandomAdvancesTheSeed) {
  struct Case {
    u32 seed;
    u32 next;
  };
  // A seed of 0 gives the modulus: the legacy routine's result, kept.
  for (const Case c : {Case{1, 16807}, Case{0, 2147483647}, Case{2147483646, 2147466840}, Case{2, 33614}}) {
    World w = runner_world({.park_miller = c.seed});
    const u64 revision = w.revision();
    auto r = w.step(0, regs(0, 0));
    ASSERT_TRUE(r.has_value()) << c.seed;
    EXPECT_EQ(r->eax(), c.next) << c.seed;
    expect_passed_through(*r);
    EXPECT_EQ(*w.memory().u32(ov_core::memory_map::kRandomSeed), c.next);
    EXPECT_EQ(w.state().park_miller_seed, c.next);
    EXPECT_EQ(w.revision(), revision + 1);
  }
}

TEST(RoutineRunner, RandAdvancesTheThreadDataSeed) {
  for (const u8 routine : {u8{1}, u8{2}}) {
    World w = runner_world({.rand_seed = 1});
    auto r = w.step(routine, regs(0, 0));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->eax(), 16838u);
    expect_passed_through(*r);
    EXPECT_EQ(*w.memory().u32(kThread + 12), 1103527590u);
    EXPECT_EQ(w.state().rand_seed, 1103527590u);
  }
}

TEST(RoutineRunner, RandWithAThreadPointerWrappingToZeroGivesZeroAndLeavesTheSeed) {
  World w = runner_world({.thread_pointer = 0xFFFFFFF4});
  const u64 revision = w.revision();
  auto r = w.step(1, regs(77, 0));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->eax(), 0u);
  EXPECT_EQ(w.revision(), revision + 1);  // still a commit
}

TEST(RoutineRunner, RefusalsLeaveTheWorldUnchanged) {
  struct Case {
    const char* name;
    RunnerSetup setup;
    u8 routine;
    RunnerRegisters in;
    EngineError error;
  };
  const Case cases[] = {
      {"no Park-Miller seed", {}, 0, regs(0, 0), EngineError::undeclared_access(0x497164, 4)},
      {"another thread getter",
       {.getter = 0x48C000},
       1,
       regs(0, 0),
       EngineError::unsupported_thread_getter(0x48C513, 0x48C000)},
      {"no rand seed", {.thread_pointer = 0x3500000}, 2, regs(0, 0), EngineError::undeclared_access(0x350000C, 4)},
      // The region's last byte is eax + 2: the thousands byte, written first, fails.
      {"digits past the region", {}, 3, regs(kDigits + 61, 1234), EngineError::undeclared_access(kDigits + 64, 1)},
      {"destination undeclared", {}, 4, regs(0x100, kDigits), EngineError::undeclared_access(0x100, 2)},
      {"digits partly undeclared", {}, 4, regs(kDigits, kDigits + 62), EngineError::undeclared_access(kDigits + 64, 1)},
  };
  for (const Case& c : cases) {
    World w = runner_world(c.setup);
    w.set_stage_start(0);
    const auto before = ov_test::snapshot(w);
    EXPECT_EQ(w.step(c.routine, c.in).error(), c.error) << c.name;
    EXPECT_EQ(ov_test::difference(before, ov_test::snapshot(w)), "") << c.name;
  }
}

TEST(RoutineRunner, NumberToDigitBytes) {
  struct Case {
    u32 number;
    std::array<u8, 4> bytes;  // at eax .. eax + 3
  };
  const Case cases[] = {
      {1234, {4, 3, 2, 1}},
      {65535, {5, 3, 5, 65}},       // thousands above 9
      {0x10000 + 7, {7, 0, 0, 0}},  // the number is taken modulo 65,536
      {9, {9, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    World w = runner_world({});
    w.set_stage_start(0);
    auto r = w.step(3, regs(kDigits + 8, c.number));
    ASSERT_TRUE(r.has_value()) << c.number;
    EXPECT_EQ(r->eax(), 0u);
    EXPECT_EQ(r->word3(), 1u);
    expect_passed_through(*r);
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(*w.memory().u8(kDigits + 8 + i), c.bytes[i]) << c.number << " byte " << i;
    EXPECT_FALSE(w.stage_start().has_value());
    EXPECT_EQ(w.last_phase(), 0u);
    EXPECT_EQ(BcdDigits::encode(static_cast<u16>(c.number)).digits, c.bytes);
  }
}

TEST(RoutineRunner, DigitBytesToNumber) {
  struct Case {
    const char* name;
    u32 destination_offset;  // from the digits' address
    u16 value;
  };
  const Case cases[] = {
      {"destination far away", 32, 1234}, {"destination on the digits", 0, 1200},  // d0 and d1 read the cleared word
  };
  for (const Case& c : cases) {
    World w = runner_world({});
    MemoriaJogo image = w.memory().clone();
    const BcdDigits digits{{4, 3, 2, 1}};
    ASSERT_TRUE(digits.project(image, kDigits + 8).has_value());
    ASSERT_TRUE(w.replace_memory(std::move(image)).has_value());
    auto r = w.step(4, regs(kDigits + 8 + c.destination_offset, kDigits + 8));
    ASSERT_TRUE(r.has_value()) << c.name;
    EXPECT_EQ(r->eax(), kDigits + 8 + c.destination_offset);
    EXPECT_EQ(r->word3(), 10000u);
    expect_passed_through(*r);
    EXPECT_EQ(*w.memory().u16(kDigits + 8 + c.destination_offset), c.value) << c.name;
  }
  // Every routine number from 4 up runs the same routine.
  World w = runner_world({});
  auto r = w.step(200, regs(kDigits, kDigits + 16));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->word3(), 10000u);
}

TEST(BcdDigits, DecodingReadsDigitsInsideTheDestinationWordAsItStands) {
  const BcdDigits d{{4, 3, 2, 1}};
  const u32 a = 0x1000;
  struct Case {
    u32 destination;
    u16 value;
  };
  const Case cases[] = {
      {a + 100, 1234},
      {a, 1200},                                    // d0 is the cleared low byte, d1 the high byte (0)
      {a - 1, 1230},                                // d0 lies in the cleared word's high byte
      {a + 1, 4 + 10 * 4 + 100 * 0 + 1000},         // d1 reads v's low byte (4), d2 v's high byte (0)
      {a + 2, 34 + 100 * 34 + 1000 * 13},           // d2 reads 34, d3 the high byte of 3434 (13)
      {a + 3, static_cast<u16>(234 + 1000 * 234)},  // d3 reads the low byte of 234; wraps
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BcdDigits::decode_aliasing(d, a, c.destination), c.value) << "destination " << c.destination - a;
  }
}

}  // namespace

}  // namespace runner_test
