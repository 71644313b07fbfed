/*
 * Checks that the spell order record lookup uses only the low 16 bits of a unit index, so
 * 0xABCD0005 finds the same record as 5.
 */
#include "input/spell_order_acceptance.hpp"

#include <gtest/gtest.h>

#include "support/map_fixture.hpp"

namespace {

namespace map = ov_test::map;
using ov_core::u32;

TEST(SpellOrderRecord, AUnitsRecordByTheLowHalfOfItsIndex) {
  auto m = map::game_image();
  for (const u32 index : {0u, 5u, 799u}) {
    EXPECT_EQ(*ov_core::spell_order_acceptance::record(m, index), map::unit_record(index));
    EXPECT_EQ(*ov_core::spell_order_acceptance::record(m, 0xABCD0000u + index), map::unit_record(index));
  }
}

}  // namespace
