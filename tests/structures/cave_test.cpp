#include <gtest/gtest.h>

#include "state/memory_map.hpp"
#include "structures/cave.hpp"
#include "support/unit_fixture.hpp"

namespace cave_test {

namespace {

namespace fx = ov_test::unit;
namespace map = ov_test::map;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;

constexpr u16 kCave = 3;
constexpr u32 kHalfRate = ov_core::memory_map::kFrameCounter2;

u32 cave(u32 offset) { return map::structure_record(kCave) + offset; }

// A cave of player 0 holding `colonists` colonists (units 1, 2, ...) and
// a held unit of type 5 (unit 20), entrance at frame `frame` and direction
// `door`.
MemoriaJogo cave_with(u32 colonists, u8 frame, u8 door) {
  MemoriaJogo m = fx::world();
  map::plant_structure(m, kCave, 3, fx::cell(8, 8));
  map::put8(m, cave(5), 5);
  map::put16(m, cave(12 + 2), 10);
  fx::set_unit(m, 20, 0, 5, 14);
  map::put8(m, cave(12 + 66), 1);
  map::put16(m, cave(12 + 6), 20);
  for (u32 i = 1; i <= colonists; ++i) {
    fx::set_unit(m, i, 0, 9, 14);
    map::put8(m, cave(12 + 66 + i), 1);
    map::put16(m, cave(12 + 6 + 2 * i), i);
  }
  map::put16(m, cave(12), colonists + 1);
  map::put8(m, cave(118), frame);
  map::put8(m, cave(117), door);
  return m;
}

// The entrance moves one frame a step toward open (up to 15) or shut, on
// even half-rate ticks, and only while a colonist lives in the cave.
TEST(PlayerCave, TheEntranceMovesWhileColonistsLiveThere) {
  struct Case {
    u32 colonists;
    u32 half;
    u8 frame;
    u8 door;
    u32 answer;
    u8 frame_after;
  };
  for (const Case c : {Case{0, 0, 4, 1, 0, 4}, Case{1, 1, 4, 1, 3, 4}, Case{2, 2, 4, 1, 4, 5},
                       Case{1, 0, 15, 1, 15, 15}, Case{1, 0, 4, 0, 4 + 256 * 3, 3}, Case{1, 0, 0, 0, 0, 0}}) {
    auto m = cave_with(c.colonists, c.frame, c.door);
    map::put32(m, kHalfRate, c.half);
    const auto answer = ov_core::cave::step(m, kCave);
    ASSERT_TRUE(answer.has_value()) << answer.error().display();
    EXPECT_EQ(*answer, c.answer) << c.colonists << " " << int{c.frame} << " " << int{c.door};
    EXPECT_EQ(map::get8(m, cave(118)), c.frame_after) << c.colonists << " " << int{c.frame};
  }
}

// Only the bag's thirty slots are read whatever its capacity word says, and
// an entry naming no unit slot is nobody: the cave counts as empty.
TEST(PlayerCave, OnlyRealUnitsInTheBagsThirtySlotsCount) {
  auto m = cave_with(0, 4, 1);
  map::put16(m, cave(12 + 2), 0xFFFF);
  map::put8(m, cave(12 + 66 + 1), 1);
  map::put16(m, cave(12 + 6 + 2), 900);
  // The byte after the codes would be the 31st code.
  fx::set_unit(m, 7, 0, 9, 14);
  map::put8(m, cave(12 + 96), 1);
  const auto answer = ov_core::cave::step(m, kCave);
  ASSERT_TRUE(answer.has_value()) << answer.error().display();
  EXPECT_EQ(*answer, 0u);
  EXPECT_EQ(map::get8(m, cave(118)), 4);
}

TEST(PlayerCave, AStructureOfAnotherTypeIsRefused) {
  auto m = cave_with(1, 4, 1);
  map::put8(m, cave(8), 2);
  const auto answer = ov_core::cave::step(m, kCave);
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error().display(), "BatimentNextEtape type-3 body at 0x426aff");
}

// On a register record: the structure in ax, the answer in eax, esp + 4;
// a refusal comes back as the step gave it.
TEST(PlayerCave, TheRegisterFormAnswersInEax) {
  auto m = cave_with(1, 4, 1);
  map::put32(m, kHalfRate, 2);
  ov_core::state::Registers in;
  in.eax = 0xABCD0000u + kCave;
  in.ecx = 0x77;
  in.esp = 0x4F0000;
  const auto answer = ov_core::cave::step_registers(m, in);
  ASSERT_TRUE(answer.has_value()) << answer.error().display();
  ov_core::state::Registers want = in;
  want.eax = 4;
  want.esp = 0x4F0004;
  EXPECT_EQ(*answer, want);
  EXPECT_EQ(map::get8(m, cave(118)), 5);
  map::put8(m, cave(8), 2);
  const auto refused = ov_core::cave::step_registers(m, in);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().display(), "BatimentNextEtape type-3 body at 0x426aff");
}

}  // namespace

}  // namespace cave_test
