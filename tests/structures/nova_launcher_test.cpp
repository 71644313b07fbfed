/*
 * Builds a small game image holding one type-20 structure, calls next on it frame by frame and
 * reads the raw records back. The structure passes through two phases: it grows to the size in its
 * type record, opens its door and fills the owner's offer bag, then a progression of paid steps
 * runs until its state reaches 3. All state lives in the image, so a test can enter midway by
 * writing the state byte and the step count before the call. The error cases compare the exact
 * refusal, address included.
 */
#include "structures/nova_launcher.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "state/bag_record.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "structures/production.hpp"
#include "support/entry_fixture.hpp"

namespace nova_launcher_test {

namespace {

using namespace ov_test::entry;
namespace mm = ov_core::memory_map;
namespace t20 = ov_core::nova_launcher;
using ov_core::EngineError;

constexpr u16 kNova = 16;
constexpr u8 kOwner = 3;

u32 rec(u32 offset) { return structure(kNova) + offset; }
u32 growth_size() {
  return mm::kStructureTypes + ov_core::structure_type::kSize * 20 + ov_core::structure_type::kFullProgress.offset;
}
// Bags of 104 bytes, one per structure type, lie in player blocks of 2288 bytes, which is 22 bags;
// this is bag 20 of the owner.
u32 offer_bag() { return mm::kTechnologyBags + 2288 * kOwner + 104 * 20; }

// A housed type-20 structure of player 3; three steps of 4 food and 6 stone,
// one every 10 frames; the owner holds `food` and `stone`.
MemoriaJogo nova(u16 size, u16 food = 100, u16 stone = 100) {
  MemoriaJogo m = world();
  put_structure(m, kNova, kOwner, 20, cell(30, 30));
  // The colonist held in the structure's bag is what makes it housed; without an occupant next
  // changes nothing.
  put_unit(m, 40, kOwner, 9, cell(31, 31), 14);
  hold(m, structure_bag(kNova), 40, 1);
  sw(m, growth_size(), size);
  sw(m, mm::kNovaSteps, 3);
  sw(m, mm::kNovaStepPeriod, 10);
  sw(m, mm::kNovaStepFood, 4);
  sw(m, mm::kNovaStepStone, 6);
  // Both counters of each resource start equal, and a payment must lower the two together.
  for (u32 counter = 0; counter < 2; ++counter) {
    sw(m, stock(kOwner, 1, counter), food);
    sw(m, stock(kOwner, 2, counter), stone);
  }
  return m;
}

TEST(NovaStructure, GrowsToItsSizeThenOffersItsUnitAndSpell) {
  MemoriaJogo m = nova(40);
  // 20 a step, each step 21 frames apart.
  u32 frames = 0;
  // The door byte turns nonzero when growth is complete; the limit of 100 frames keeps a structure
  // that never finishes from hanging the test.
  while (b(m, rec(ov_core::structure::kDoorDirection.offset)) == 0 && frames < 100) {
    ASSERT_TRUE(t20::next(m, kNova));
    ++frames;
  }
  // Size 40 takes two steps of 20, and 2 × 21 + 1 = 43 frames.
  EXPECT_EQ(frames, 43u);
  EXPECT_EQ(w(m, rec(ov_core::structure::kFlightDy.offset)), 40);
  EXPECT_EQ(held(m, offer_bag()), (std::vector<u16>{4, 4}));
  EXPECT_EQ(b(m, offer_bag() + ov_core::bag::kCodes.offset), 6);
  EXPECT_EQ(b(m, offer_bag() + ov_core::bag::kCodes.offset + 1), 4);
  EXPECT_EQ(w(m, offer_bag() + ov_core::bag::kCapacity.offset), 2);
  // The open door starts the progression on the next frame (not a paying one).
  sd(m, mm::kFrameCounter, 1);
  ASSERT_TRUE(t20::next(m, kNova));
  EXPECT_EQ(b(m, rec(ov_core::structure::kProgressionState.offset)), 1);
  EXPECT_EQ(d(m, rec(ov_core::structure::kProgressionSteps.offset)), 1u);
}

TEST(NovaStructure, AStructureOfSizeZeroOffersOnItsFirstHousedFrame) {
  MemoriaJogo m = nova(0);
  ASSERT_TRUE(t20::next(m, kNova));
  EXPECT_EQ(b(m, rec(ov_core::structure::kDoorDirection.offset)), 1);
  EXPECT_EQ(held(m, offer_bag()).size(), 2u);
  // Not housed: nothing at all.
  MemoriaJogo empty = nova(0);
  // Both the count and the first code are cleared, so no trace of the colonist stays in the bag.
  sw(empty, structure_bag(kNova), 0);
  sb(empty, structure_bag(kNova) + ov_core::bag::kCodes.offset, 0);
  const MemoriaJogo before = empty;
  ASSERT_TRUE(t20::next(empty, kNova));
  EXPECT_EQ(empty, before);
}

TEST(NovaStructure, EachStepIsPaidOnItsFrameWhenTheOwnerCanAfford) {
  struct Case {
    const char* what;
    u32 frame;
    u16 food;
    u32 steps_after;
    u16 food_after;
    u16 stone_after;
  };
  // Frame 20 is a multiple of the period 10 and frame 21 is not. A paid step takes 100 - 4 = 96
  // food and 100 - 6 = 94 stone; with 3 food the cost of 4 is not met, so neither resource is
  // touched and the step count stays at 1.
  const Case cases[] = {
      {"paid", 20, 100, 2, 96, 94},
      {"not the step's frame", 21, 100, 1, 100, 100},
      {"too little food: retried later", 20, 3, 1, 3, 100},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = nova(0, c.food);
    sb(m, rec(ov_core::structure::kProgressionState.offset), 1);
    sd(m, rec(ov_core::structure::kProgressionSteps.offset), 1);
    sd(m, mm::kFrameCounter, c.frame);
    ASSERT_TRUE(t20::next(m, kNova)) << c.what;
    EXPECT_EQ(d(m, rec(ov_core::structure::kProgressionSteps.offset)), c.steps_after) << c.what;
    EXPECT_EQ(w(m, stock(kOwner, 1, 0)), c.food_after) << c.what;
    EXPECT_EQ(w(m, stock(kOwner, 1, 1)), c.food_after) << c.what;
    EXPECT_EQ(w(m, stock(kOwner, 2, 1)), c.stone_after) << c.what;
  }
}

TEST(NovaStructure, TheLastStepEndsTheProgression) {
  MemoriaJogo m = nova(0);
  sb(m, rec(ov_core::structure::kProgressionState.offset), 1);
  // The count already equals the 3 configured steps, so the first call moves the state to 2 and
  // the second to 3.
  sd(m, rec(ov_core::structure::kProgressionSteps.offset), 3);
  // Nonzero values are planted in the door frame and order phase so that the zeros checked at the
  // end prove a reset.
  sb(m, rec(ov_core::structure::kDoorFrame.offset), 5);
  sw(m, rec(ov_core::structure::kOrderPhase.offset), 9);
  ASSERT_TRUE(t20::next(m, kNova));
  EXPECT_EQ(b(m, rec(ov_core::structure::kProgressionState.offset)), 2);
  ASSERT_TRUE(t20::next(m, kNova));
  EXPECT_EQ(b(m, rec(ov_core::structure::kProgressionState.offset)), 3);
  EXPECT_EQ(b(m, rec(ov_core::structure::kRepairFlag.offset)), 1);
  EXPECT_EQ(w(m, rec(ov_core::structure::kOrderPhase.offset)), 0);
  EXPECT_EQ(b(m, rec(ov_core::structure::kDoorFrame.offset)), 0);
}

TEST(NovaStructure, NoFramesBetweenStepsIsRefused) {
  MemoriaJogo m = nova(0);
  // The period divides the frame counter, so 0 has to come back as an error instead of reaching
  // the division.
  sw(m, mm::kNovaStepPeriod, 0);
  sb(m, rec(ov_core::structure::kProgressionState.offset), 1);
  sd(m, rec(ov_core::structure::kProgressionSteps.offset), 1);
  EXPECT_EQ(t20::next(m, kNova).error(), EngineError::unported_callee("Nova progression tick division", 0x42647D));
}

}  // namespace

}  // namespace nova_launcher_test
