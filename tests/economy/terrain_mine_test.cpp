// The mine table's questions: which mine covers a cell, what a mine holds,
// which ground is a mine's, and the same on a register record.
#include "economy/terrain_mine.hpp"

#include <gtest/gtest.h>

#include "state/memory_map.hpp"
#include "support/economy_fixture.hpp"

namespace terrain_mine_test {

namespace {

using namespace ov_test::economy;
using ov_core::EngineError;
using ov_core::state::Registers;
namespace mine = ov_core::terrain_mine;
namespace mm = ov_core::memory_map;

// Checks the mine queries on memory images filled by hand. put_mine writes one four-byte table
// record, the cell word followed by the capacity word, so mine 2 starts 8 bytes into the table.
// The tests then ask which mine covers a cell, what it holds and whether a cell's terrain word is
// mine ground, first through the typed functions and last through the register entry.
void put_mine(MemoriaJogo& m, u32 i, u16 cell, u16 capacity) {
  put16(m, mm::kMines + 4 * i, cell);
  put16(m, mm::kMines + 4 * i + 2, capacity);
}

}  // namespace

// A cell word has the row in its high byte and the column in its low byte. A mine at 0x0A0A covers
// 0x0A0A, 0x0A0B, 0x0B0A and 0x0B0B; for one at 0xFFFE, the row below would wrap to 0x00FE.
TEST(TerrainMine, IndexOfTheFirstMineWhoseFourCellsHoldTheCell) {
  MemoriaJogo m = image();
  put_mine(m, 2, 0x0A0A, 100);
  put_mine(m, 5, 0x0A0B, 60);  // overlaps mine 2: the first in table order wins
  put_mine(m, 7, 0xFFFE, 9);   // at the map's last row: never wraps to row 0
  struct Case {
    u16 cell;
    u16 index;
  };
  for (const Case& c :
       {Case{0x0A0A, 2}, Case{0x0A0B, 2}, Case{0x0B0A, 2}, Case{0x0B0B, 2}, Case{0x0A0C, 5}, Case{0x0B0C, 5},
        Case{0x0C0A, mine::kNoMine}, Case{0xFFFF, 7}, Case{0x00FE, mine::kNoMine}, Case{0, mine::kNoMine}}) {
    const auto r = mine::mine_index(m, c.cell);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, c.index) << std::hex << c.cell;
  }
}

TEST(TerrainMine, CapacityOfTheTwentyMinesOnly) {
  MemoriaJogo m = image();
  put_mine(m, 19, 0x0303, 77);
  EXPECT_EQ(*mine::mine_capacity(m, 19), 77u);
  EXPECT_EQ(mine::mine_capacity(m, 20).error(),
            EngineError::unported_callee("MineGetCapacite invalid index", 0x475541));
}

TEST(TerrainMine, OnlyFourTerrainWordsAreMineGround) {
  MemoriaJogo m = image();
  // The range runs past both ends of the accepted words and also crosses the gap at 595 and 596.
  for (u16 word = 590; word <= 600; ++word) {
    put16(m, kTerrainMap + 2 * 0x0405, word);
    const bool ground = word == 593 || word == 594 || word == 597 || word == 598;
    EXPECT_EQ(*mine::terrain_est_mine(m, 0x0405), ground) << word;
  }
}

TEST(TerrainMine, RegisterEntryAnswersTheThreeQueries) {
  MemoriaJogo m = image();
  put_mine(m, 4, 0x0202, 31);
  put16(m, kTerrainMap + 2 * 0x0303, 598);
  struct Case {
    u32 kind, eax, answer;
  };
  for (const Case& c :
       {Case{0, 0x0303, 1}, Case{0, 0x0404, 0}, Case{1, 0x0303, 4}, Case{1, 0x0909, 0xFFFF}, Case{2, 4, 31}}) {
    Registers r;
    r.eax = c.eax;
    r.ecx = 0x55;
    r.esp = 0x1000;
    const auto out = mine::entry(m, c.kind, r);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->eax, c.answer) << c.kind;
    // The entry behaves like a called routine: its return takes one 4-byte slot off the stack.
    EXPECT_EQ(out->esp, 0x1004u);
    EXPECT_EQ(out->ecx, 0x55u);
  }
  EXPECT_EQ(mine::entry(m, 3, Registers{}).error(),
            EngineError::unported_callee("unknown terrain mine fixture entry", 0x476263));
}

}  // namespace terrain_mine_test
