/*
 * Checks that mine_capacity answers a cell with the amount stored in the first table entry whose 2
 * by 2 block covers it, and with an error where no entry does.
 */
#include "input/mine_capacity.hpp"

#include <gtest/gtest.h>

#include "state/memory_map.hpp"
#include "support/map_fixture.hpp"

namespace mine_capacity_test {

namespace {

namespace po = ov_core::player_orders;
namespace map = ov_test::map;
using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;

constexpr u32 kMines = ov_core::memory_map::kMines;

TEST(MineCapacity, AnyCellOfTheFirstCoveringMineAnswers) {
  auto m = map::game_image();
  // A cell is x + 256 * y, so this is (10, 10); a + 1 lies to its right and a + 256 below it.
  const u16 a = 10 + 256 * 10;
  map::put16(m, kMines + 4 * 0, 0);  // an empty entry is skipped, even for cell 0
  map::put16(m, kMines + 4 * 0 + 2, 99);
  map::put16(m, kMines + 4 * 3, a);
  map::put16(m, kMines + 4 * 3 + 2, 1200);
  map::put16(m, kMines + 4 * 7, a + 1);  // overlaps the first mine; the first one wins
  map::put16(m, kMines + 4 * 7 + 2, 500);
  struct Case {
    u16 cell;
    u16 capacity;
  };
  for (const Case c : {Case{a, 1200}, Case{u16(a + 1), 1200}, Case{u16(a + 256), 1200}, Case{u16(a + 257), 1200},
                       Case{u16(a + 2), 500}, Case{u16(a + 258), 500}}) {
    auto r = po::mine_capacity(m, c.cell);
    ASSERT_TRUE(r.has_value()) << c.cell;
    EXPECT_EQ(*r, c.capacity) << c.cell;
  }
  // Cells just left of, below and above the first block, plus cell 0, which the empty entry must
  // not claim.
  for (const u16 cell : {u16(0), u16(a - 1), u16(a + 512), u16(a - 256)}) {
    EXPECT_EQ(po::mine_capacity(m, cell).error(),
              EngineError::unported_callee("MineGetCapacite invalid index", 0x475541))
        << cell;
  }
}

}  // namespace

}  // namespace mine_capacity_test
