/*
 * Checks that the sack query answers the amount from the object layer in its low word, under the
 * high half of that layer's address, for class codes 66 and 68, and plain 0 for 0, 65 and 69.
 */
#include "units/chain_queries.hpp"

#include <gtest/gtest.h>

#include "support/map_fixture.hpp"

namespace {

namespace cq = ov_core::chain_queries;
namespace map = ov_test::map;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;

TEST(SackQuery, TheAmountOfASackInTheLowWord) {
  auto m = map::game_image();
  const u16 cell = 5 + 256 * 7;
  map::put8(m, map::kObjectMap + cell, 37);
  struct Case {
    u8 code;
    u32 value;
  };
  for (const Case c : {Case{65, 0}, Case{66, (map::kObjectMap & 0xFFFF0000u) + 37}, Case{68, (map::kObjectMap & 0xFFFF0000u) + 37},
                       Case{69, 0}, Case{0, 0}}) {
    map::put8(m, map::kClassMap + cell, c.code);
    EXPECT_EQ(*cq::sack(m, cell), c.value) << int{c.code};
  }
}

}  // namespace
