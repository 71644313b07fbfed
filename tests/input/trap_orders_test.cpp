// A trapper's step: it lays a trap on its trap cell over twenty frames and
// goes on to its next queued cell, or home.
#include <gtest/gtest.h>

#include "state/memory_map.hpp"
#include "state/unit_record.hpp"
#include "support/orders_fixture.hpp"
#include "units/traps.hpp"

namespace trap_orders_test {

namespace {

namespace mm = ov_core::memory_map;
using namespace ov_test::orders;

constexpr u32 kOwners = 0x3300000;  // the trap owner map, u8 per cell
constexpr u16 kTrapper = 8;
constexpr u16 kTrapCell = cell(7, 7);
constexpr u16 kQueuedCell = cell(9, 9);
constexpr u16 kHome = cell(3, 3);

// Player 1's trapper standing on its trap cell, still, two traps carried,
// one cell queued; player 1 at the machine and every cell discovered.
MemoriaJogo trap_world() {
  MemoriaJogo m = world();
  capture_sounds(m);
  sb(m, mm::kLocalPlayer, 1);
  EXPECT_TRUE(m.declare(mm::kObjectMap, ov_core::Bytes(4, 0)));
  sd(m, mm::kObjectMap, kOwners);
  EXPECT_TRUE(m.declare(kOwners, ov_core::Bytes(256 * 64, 0)));
  put_unit(m, kTrapper, 1, 14, kTrapCell);
  const u32 r = unit(kTrapper);
  sb(m, r + ov_core::unit::kState.offset, 22);
  sw(m, r + ov_core::unit::kDestination.offset, kTrapCell);
  sw(m, r + ov_core::unit::kWorkSite.offset, kTrapCell);
  sw(m, r + ov_core::unit::kNextCell.offset, kHome);
  sb(m, r + ov_core::unit::kCharge.offset, 2);
  sw(m, r + ov_core::unit::kQueue.entry<0>().offset, kQueuedCell);
  sw(m, r + ov_core::unit::kQueued.offset, 1);
  sb(m, r + ov_core::unit::kAttackFrameCount.offset, 4);  // the laying animation: four phases of three frames
  sb(m, r + ov_core::unit::kAttackFrameDelay.offset, 3);
  return m;
}

u8 object_at(const MemoriaJogo& m, u16 at) { return b(m, kClassMap + at); }

void step(MemoriaJogo& m, u16 u = kTrapper) {
  const auto r = ov_core::traps::calcul_piege(m, u);
  ASSERT_TRUE(r) << r.error().display();
}

TEST(TrapLaying, TheTrapIsLaidOnTheFirstOfTwentyFramesThenTheNextCellIsTaken) {
  MemoriaJogo m = trap_world();
  const u32 r = unit(kTrapper);
  step(m);  // arrives: laying starts
  EXPECT_EQ(b(m, r + ov_core::unit::kWorkStep.offset), 1);
  EXPECT_EQ(b(m, r + ov_core::unit::kTimer.offset), 20);
  EXPECT_EQ(object_at(m, kTrapCell), 0);

  step(m);  // the first laying frame
  EXPECT_EQ(object_at(m, kTrapCell), 70);
  EXPECT_EQ(b(m, kOwners + kTrapCell), 1);
  EXPECT_EQ(b(m, r + ov_core::unit::kCharge.offset), 1);
  const auto heard = sounds(m);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0][0], 0x44A98Eu);
  EXPECT_EQ(heard[0][2], 80u);
  EXPECT_EQ(heard[0][3], 14u * 0x10000u + 0x2300u);
  EXPECT_EQ(heard[0][4], r + ov_core::unit::kSound.offset);

  for (int i = 0; i < 18; ++i) step(m);
  EXPECT_EQ(b(m, r + ov_core::unit::kWorkStep.offset), 1) << "still laying after nineteen frames";
  EXPECT_EQ(b(m, r + ov_core::unit::kTimer.offset), 1);
  step(m);  // the twentieth: on to the queued cell
  EXPECT_EQ(b(m, r + ov_core::unit::kWorkStep.offset), 0);
  EXPECT_EQ(b(m, r + ov_core::unit::kState.offset), 22);
  EXPECT_EQ(w(m, r + ov_core::unit::kDestination.offset), kQueuedCell);
  EXPECT_EQ(w(m, r + ov_core::unit::kWorkSite.offset), kQueuedCell);
  EXPECT_EQ(w(m, r + ov_core::unit::kQueued.offset), 0);
  EXPECT_EQ(sounds(m).size(), 1u) << "the trap sounds once";
}

TEST(TrapLaying, WithNothingQueuedTheTrapperGoesHomeIdle) {
  MemoriaJogo m = trap_world();
  const u32 r = unit(kTrapper);
  sw(m, r + ov_core::unit::kQueued.offset, 0);
  for (int i = 0; i < 21; ++i) step(m);
  EXPECT_EQ(b(m, r + ov_core::unit::kState.offset), 7);
  EXPECT_EQ(w(m, r + ov_core::unit::kDestination.offset), kHome);
  EXPECT_EQ(b(m, r + ov_core::unit::kPathState.offset), 0);
}

// Reaching a cell that is not its trap cell, a trapper with no traps left
// stops although cells are queued; with traps left it takes the next cell.
TEST(TrapLaying, ATrapperWithoutTrapsStopsWhereItIsNotToLay) {
  for (const u8 stock : {u8{0}, u8{1}}) {
    SCOPED_TRACE(+stock);
    MemoriaJogo m = trap_world();
    const u32 r = unit(kTrapper);
    sw(m, r + ov_core::unit::kWorkSite.offset, cell(8, 7));
    sb(m, r + ov_core::unit::kCharge.offset, stock);
    step(m);
    EXPECT_EQ(b(m, r + ov_core::unit::kState.offset), stock == 0 ? 7 : 22);
    EXPECT_EQ(w(m, r + ov_core::unit::kDestination.offset), stock == 0 ? kTrapCell : kQueuedCell);
    EXPECT_EQ(b(m, r + ov_core::unit::kWorkStep.offset), 0);
  }
}

// The trap's sound: only where the local player sees the cell, and only
// while the trapper's voice is silent. The trap is laid either way; a stock
// of 0 stays 0.
TEST(TrapLaying, TheTrapIsHeardOnlyWhereSeenAndWhenTheVoiceIsFree) {
  struct Case {
    const char* what;
    bool seen;
    u32 voice;
    std::size_t heard;
  };
  for (const Case& c : {Case{"seen, silent", true, 0xFFFFFFFF, 1}, Case{"unseen", false, 0xFFFFFFFF, 0},
                        Case{"seen, speaking", true, 5, 0}}) {
    SCOPED_TRACE(c.what);
    MemoriaJogo m = trap_world();
    const u32 r = unit(kTrapper);
    sb(m, r + ov_core::unit::kCharge.offset, 0);
    if (!c.seen) sb(m, kDiscovery + 0x10000 * 1 + kTrapCell, 0x1F);
    sd(m, r + ov_core::unit::kSound.offset, c.voice);
    step(m);
    step(m);
    EXPECT_EQ(object_at(m, kTrapCell), 70);
    EXPECT_EQ(b(m, r + ov_core::unit::kCharge.offset), 0);
    EXPECT_EQ(sounds(m).size(), c.heard);
  }
}

TEST(TrapLaying, OtherUnitTypesAreLeftAlone) {
  MemoriaJogo m = trap_world();
  sb(m, unit(kTrapper) + ov_core::unit::kType.offset, 7);
  step(m);
  EXPECT_EQ(b(m, unit(kTrapper) + ov_core::unit::kWorkStep.offset), 0);
  EXPECT_EQ(b(m, unit(kTrapper) + ov_core::unit::kTimer.offset), 0);
}

}  // namespace

}  // namespace trap_orders_test
