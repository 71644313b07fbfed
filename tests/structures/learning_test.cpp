#include "structures/learning.hpp"

#include <gtest/gtest.h>

#include <bit>

#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "structures/production.hpp"
#include "support/entry_fixture.hpp"

namespace learning_test {

namespace {

using namespace ov_test::entry;
namespace mm = ov_core::memory_map;
namespace tails = ov_core::learning;
using ov_core::EngineError;

constexpr u16 kSchool = 11;
constexpr u32 kSpellTypes = ov_core::memory_map::kSpellTypes;  // 46-byte spell type records, learning time at +4
constexpr u32 kSites = 0x494000;                               // the rate factor lives below the fixture's data area
constexpr u32 kRecordTable = 0x500000;
constexpr u32 kPlayerRecord = 0x501000;

// A learning structure of player 2 with `staff` colonists; learning divisor 2,
// rate factor 10, spell 3 learnt in 100 × 5.
MemoriaJogo school(u32 staff) {
  MemoriaJogo m = world();
  if (auto r = m.declare(kSites, ov_core::Bytes(0x1000, 0)); !r) std::abort();
  const auto bits = std::bit_cast<std::uint64_t>(10.0);
  sd(m, mm::kProductionFactor, static_cast<u32>(bits));
  sd(m, mm::kProductionFactor + 4, static_cast<u32>(bits >> 32));
  sb(m, mm::kLearningDivisor, 2);
  sw(m, kSpellTypes + 46 * 3 + 4, 5);
  // Player 2's offer-bag record, its spell bag at +416.
  sd(m, mm::kBagBlockTable, kRecordTable);
  sd(m, kRecordTable + 4 * 2, kPlayerRecord);
  put_structure(m, kSchool, 2, 6, cell(20, 20));
  for (u16 k = 0; k < staff; ++k) {
    put_unit(m, static_cast<u16>(50 + k), 2, 9, cell(21, 21), 14);
    hold(m, structure_bag(kSchool), static_cast<u16>(50 + k), 1);
  }
  return m;
}

u32 rec(u32 offset) { return structure(kSchool) + offset; }

void learning(MemoriaJogo& m, u8 spell, u32 progress) {
  sb(m, rec(ov_core::structure::kClaim.offset), 1);
  sb(m, rec(ov_core::structure::kOrderType.offset), spell);
  sd(m, rec(ov_core::structure::kOrderProgress.offset), progress);
}

TEST(LearningStructure, TheFourCountersRunOnlyWhileStaffed) {
  struct Case {
    u32 staff;
    u16 before;
    u16 after_124;  // the counter at +124 tops at 500
  };
  // Legacy: a counter above its top keeps counting up to 65535 and wraps.
  for (const Case c : {Case{0, 7, 7}, Case{1, 7, 8}, Case{1, 500, 0}, Case{1, 600, 601}, Case{1, 65535, 0}}) {
    MemoriaJogo m = school(c.staff);
    sw(m, rec(124), c.before);
    sw(m, rec(126), 160);
    sw(m, rec(128), 3);
    sw(m, rec(130), 360);
    ASSERT_TRUE(tails::next(m, kSchool)) << c.before;
    EXPECT_EQ(w(m, rec(124)), c.after_124) << c.staff << " " << c.before;
    const bool ran = c.staff > 0;
    EXPECT_EQ(w(m, rec(126)), ran ? 0 : 160);
    EXPECT_EQ(w(m, rec(128)), ran ? 4 : 3);
    EXPECT_EQ(w(m, rec(130)), ran ? 0 : 360);
  }
}

TEST(LearningStructure, AnOrderGainsProgressThenTeachesTheSpell) {
  MemoriaJogo m = school(3);
  learning(m, 3, 1);
  // Three colonists, divisor 2, factor 10: 100 + trunc(15) a frame, to 500.
  ASSERT_TRUE(tails::next(m, kSchool));
  EXPECT_EQ(d(m, rec(ov_core::structure::kOrderProgress.offset)), 116u);
  for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(tails::next(m, kSchool));
  EXPECT_EQ(d(m, rec(ov_core::structure::kOrderProgress.offset)), 461u);
  EXPECT_EQ(b(m, mm::kKnownSpells + 5 * 2 + 3), 0);
  ASSERT_TRUE(tails::next(m, kSchool));
  EXPECT_EQ(b(m, mm::kKnownSpells + 5 * 2 + 3), 1);
  // The owner's spell bag now offers it.
  EXPECT_EQ(held(m, kPlayerRecord + 416), std::vector<u16>{3});
  // The order block is cleared.
  EXPECT_EQ(d(m, rec(ov_core::structure::kOrderProgress.offset)), 0u);
  EXPECT_EQ(b(m, rec(ov_core::structure::kClaim.offset)), 0);
  EXPECT_EQ(b(m, rec(ov_core::structure::kOrderType.offset)), 255);
  EXPECT_EQ(w(m, rec(ov_core::structure::kDeliveries.offset)), 0xFFFF);
  // The counters ran after the order ended: +124 was cleared with it.
  EXPECT_EQ(w(m, rec(124)), 1);
}

TEST(LearningStructure, AnOrderNotStartedWaitsAndTheDivisorCountsOnlyBelowTheTarget) {
  // Progress 0: the order waits, the counters still run, the divisor is not read.
  MemoriaJogo waiting = school(2);
  sb(waiting, mm::kLearningDivisor, 0);
  learning(waiting, 3, 0);
  ASSERT_TRUE(tails::next(waiting, kSchool));
  EXPECT_EQ(d(waiting, rec(ov_core::structure::kOrderProgress.offset)), 0u);
  EXPECT_EQ(w(waiting, rec(124)), 1);
  // Below the target the divisor 0 stops the step.
  MemoriaJogo below = school(2);
  sb(below, mm::kLearningDivisor, 0);
  learning(below, 3, 10);
  EXPECT_EQ(tails::next(below, kSchool).error(),
            EngineError::unported_callee("CalculTroupe learning capacity division", 0x425F81));
  // At the target it is not read: the spell is learnt.
  MemoriaJogo done = school(2);
  sb(done, mm::kLearningDivisor, 0);
  learning(done, 3, 500);
  ASSERT_TRUE(tails::next(done, kSchool));
  EXPECT_EQ(b(done, mm::kKnownSpells + 5 * 2 + 3), 1);
}

TEST(LearningStructure, RefusesOtherTypesAndSpellsPastTheTable) {
  MemoriaJogo m = school(1);
  sb(m, rec(ov_core::structure::kType.offset), 7);
  EXPECT_EQ(tails::next(m, kSchool).error(), EngineError::unported_callee("Building loop tails type", 0x426910));
  // A spell 255 would read its learning time from another table.
  MemoriaJogo beyond = school(1);
  learning(beyond, 255, 10);
  EXPECT_EQ(tails::next(beyond, kSchool).error(),
            EngineError::unported_callee("CalculTroupe learning spell above 4", 0x426910));
}

}  // namespace

}  // namespace learning_test
