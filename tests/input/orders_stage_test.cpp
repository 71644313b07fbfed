// The synthetic CD's MONDE16.ETA played with the player at the machine: the
// trapper lays both its traps, the casters cast, and player 2's spy makes its
// attempt at player 0's cave and is used up.
#include <gtest/gtest.h>

#include "frame/tick_routines.hpp"
#include "input/host_input.hpp"
#include "state/memory_map.hpp"
#include "state/unit_record.hpp"
#include "support/cells.hpp"
#include "support/stage_run.hpp"
#include "testkit/stage_orders.hpp"
#include "testkit/synthetic_cd_tick.hpp"
#include "world/world.hpp"

namespace orders_stage_test {

namespace {

using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
namespace mm = ov_core::memory_map;

constexpr u32 kFrames = 600;

u8 unit8(const MemoriaJogo& m, u32 slot, u32 offset) { return *m.u8(*mm::unit_record(m, slot) + offset); }
u16 unit16(const MemoriaJogo& m, u32 slot, u32 offset) { return *m.u16(*mm::unit_record(m, slot) + offset); }
u8 layer(const MemoriaJogo& m, u32 pointer, u16 cell) { return *m.u8(*m.u32(pointer) + cell); }
using ov_test::cell;

TEST(OrdersStage, TrapsSpellsAndATheftPlayOut) {
  auto image = ov_test::synthetic_stage_orders_image();
  ASSERT_TRUE(image.has_value()) << image.error().display();
  const u8 chance = *image->u8(mm::kTheftChance + 2);
  const ov_test::StageRun run = ov_test::watch_stage(std::move(*image), kFrames);
  ASSERT_FALSE(run.error) << *run.error;
  const MemoriaJogo& m = *run.last;

  // Both traps lie on their cells under player 0; the trapper carries none
  // and stands idle on the second.
  for (const u16 at : {cell(6, 4), cell(8, 4)}) {
    EXPECT_EQ(layer(m, mm::kClassMap, at), 70) << at;
    EXPECT_EQ(layer(m, mm::kObjectMap, at), 0) << at;
  }
  EXPECT_EQ(unit8(m, ov_test::kOrdersTrapper, 218), 0);
  EXPECT_EQ(unit8(m, ov_test::kOrdersTrapper, ov_core::unit::kState.offset), 7);
  EXPECT_EQ(unit16(m, ov_test::kOrdersTrapper, ov_core::unit::kCell.offset), cell(8, 4));

  // Both casters cast and stand idle again.
  for (const u16 caster : {ov_test::kOrdersCasterAtUnit, ov_test::kOrdersCasterAtCell}) {
    EXPECT_EQ(unit8(m, caster, ov_core::unit::kState.offset), 7) << caster;
    EXPECT_LT(unit8(m, caster, 218), 200) << caster;
  }

  // The spy was used up at the cave: its slot is free and its player's
  // chance moved (lowered when caught, halved when it stole).
  EXPECT_EQ(unit8(m, ov_test::kOrdersSpy, ov_core::unit::kState.offset), 0);
  EXPECT_NE(*m.u8(mm::kTheftChance + 2), chance);
}

}  // namespace

}  // namespace orders_stage_test
