/*
 * Checks the mine, field, stock, sack and bag routines one at a time on a prepared game image. A
 * test writes the few bytes a routine reads, such as a mine entry, a class map code or a stock
 * word, then calls it and compares both the answer and the memory it changed. Routines reached by
 * name through leaf take and return registers, so leftover upper bits in their answers are checked
 * too; the others are plain functions that return a value or an error. Two routines are also
 * looked up in the table from register_routines, where a call must raise esp by 4 as well.
 */
#include "units/harvest.hpp"

#include <gtest/gtest.h>

#include <string>

#include "frame/routine_table.hpp"
#include "state/bag_record.hpp"
#include "state/memory_map.hpp"
#include "state/unit_record.hpp"
#include "support/cells.hpp"
#include "support/map_fixture.hpp"
#include "support/results.hpp"
#include "support/unit_fixture.hpp"

namespace harvest_test {

namespace {

namespace work = ov_core::harvest;
namespace map = ov_test::map;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
using ov_core::state::Registers;

constexpr u32 kMines = ov_core::memory_map::kMines;

using ov_test::cell;

// A mine entry takes 4 bytes: the cell of its top-left corner, then the units left in it. Mine 3
// therefore has its cell at kMines + 12 and its capacity at kMines + 14.
void mine(MemoriaJogo& m, u32 index, u16 top, u16 capacity) {
  map::put16(m, kMines + 4 * index, top);
  map::put16(m, kMines + 4 * index + 2, capacity);
}

// The fixed esp is the base for the tests that call a routine through the table: they expect
// 0x19FF04, one 32-bit stack slot higher.
Registers regs(u32 eax, u32 edx = 0, u32 ecx = 0) {
  Registers r;
  r.eax = eax;
  r.edx = edx;
  r.ebx = 0x0B;
  r.ecx = ecx;
  r.esp = 0x19FF00;
  return r;
}

TEST(Mines, AMineCoversItsFourCells) {
  auto m = map::game_image();
  mine(m, 3, cell(10, 10), 50);
  mine(m, 5, cell(10, 10), 50);  // a later mine on the same cells is never found
  struct Case {
    u16 cell;
    u32 index;
  };
  // The cell goes in with 0xABCD above it, so a lookup on all 32 bits of eax would find nothing.
  // Mines 3 and 5 cover the same cells and the lower index wins; 0xFFFF means that no mine covers
  // the cell.
  for (const Case c : {Case{cell(10, 10), 3}, Case{cell(11, 10), 3}, Case{cell(10, 11), 3}, Case{cell(11, 11), 3},
                       Case{cell(12, 12), 0xFFFF}, Case{cell(9, 10), 0xFFFF}, Case{0, 0xFFFF}}) {
    EXPECT_EQ(ov_test::must(work::leaf(m, "MineGetIndice", regs(0xABCD0000u | c.cell))).eax, c.index) << c.cell;
  }
}

TEST(Mines, MinersInsideAreCountedOnTheTopCells) {
  auto m = map::game_image();
  mine(m, 2, cell(20, 20), 50);
  // Whichever of the four cells is named, the count changes on both top cells. Entering by (21,
  // 21) and then by (20, 20) gives 2 on (20, 20) and on (21, 20); leaving by (20, 21) brings the
  // count to 1 and writes nothing on (20, 21) itself.
  EXPECT_EQ(ov_test::must(work::leaf(m, "MineSetWork", regs(cell(21, 21)))).eax, map::kObjectMap);
  EXPECT_EQ(ov_test::must(work::leaf(m, "MineSetWork", regs(cell(20, 20)))).eax, map::kObjectMap);
  EXPECT_EQ(map::get8(m, map::kObjectMap + cell(20, 20)), 2u);
  EXPECT_EQ(map::get8(m, map::kObjectMap + cell(21, 20)), 2u);
  EXPECT_EQ(*work::leave_mine(m, cell(20, 21)), map::kObjectMap);
  EXPECT_EQ(map::get8(m, map::kObjectMap + cell(20, 20)), 1u);
  EXPECT_EQ(map::get8(m, map::kObjectMap + cell(20, 21)), 0u);
  EXPECT_EQ(ov_test::must(work::leaf(m, "MineSetWork", regs(cell(40, 40)))).eax, 0xFFFFu);
}

// The last unit is still taken; the mine's top cells then show spent terrain.
TEST(Mines, DiggingEmptiesAMineAndLeavesSpentTerrain) {
  auto m = map::game_image();
  mine(m, 0, cell(5, 5), 2);
  map::put16(m, map::kTileLayer + 2 * cell(5, 5), 595);
  map::put16(m, map::kTileLayer + 2 * cell(6, 5), 596);
  struct Step {
    u32 eax;
    u16 left;
    u16 terrain;
  };
  // With 2 units the first dig answers a plain 1. The second takes the last unit, turns 595 into
  // 475 and answers 1 below 0x7777, the upper half of edx; the third finds nothing and answers 0
  // below that same half. Only the low half tells whether a unit was taken.
  for (const Step s : {Step{1, 1, 595}, Step{0x77770001, 0, 475}, Step{0x77770000, 0, 475}}) {
    EXPECT_EQ(ov_test::must(work::leaf(m, "MineRecolte", regs(cell(6, 6), 0x7777ABCD))).eax, s.eax);
    EXPECT_EQ(map::get16(m, kMines + 2), s.left);
    EXPECT_EQ(map::get16(m, map::kTileLayer + 2 * cell(5, 5)), s.terrain);
  }
  EXPECT_EQ(map::get16(m, map::kTileLayer + 2 * cell(6, 5)), 476u);
  // Away from any mine the answer is a plain 0, without the upper half of edx that an exhausted
  // mine returns.
  EXPECT_EQ(ov_test::must(work::leaf(m, "MineRecolte", regs(cell(60, 60), 0x7777ABCD))).eax, 0u);
}

// Taking the last unit answers it with edx's upper half above it.
TEST(Mines, TheLastUnitCarriesEdxsUpperHalfLegacyBehaviour) {
  auto m = map::game_image();
  mine(m, 1, cell(8, 8), 1);
  EXPECT_EQ(ov_test::must(work::leaf(m, "MineRecolte", regs(cell(8, 8), 0x12345678))).eax, 0x12340001u);
  EXPECT_EQ(ov_test::must(work::leaf(m, "MineRecolte", regs(cell(8, 8), 0xABCD0000))).eax, 0xABCD0000u);
}

TEST(Mines, MineTerrainIsWords595And596) {
  auto m = map::game_image();
  struct Case {
    u16 word;
    u32 eax;
  };
  // The low byte of eax is the yes or no, and the byte above it is the high byte of the terrain
  // word: 597 is 0x255 and gives 0x200, 475 is 0x1DB and gives 0x100. A caller that tests all of
  // eax against zero would take both for mine terrain.
  for (const Case c : {Case{595, 0x201}, Case{596, 0x201}, Case{597, 0x200}, Case{475, 0x100}}) {
    map::put16(m, map::kTileLayer + 2 * cell(3, 3), c.word);
    EXPECT_EQ(ov_test::must(work::leaf(m, "MineEstSurTerrain", regs(cell(3, 3)))).eax, c.eax) << c.word;
  }
}

TEST(Fields, ARipeFieldGrowsBackAndAnyOtherIsUsedUp) {
  auto m = map::game_image();
  struct Case {
    u8 code;
    u8 after;
    bool field;
  };
  // Codes 51 and 52 drop by 10, while 29, 30 and 50 are cleared to 0. The answer also tells the
  // cases apart: the address of the class map cell for a field, the untouched code itself for
  // anything else.
  for (const Case c : {Case{52, 42, true}, Case{51, 41, true}, Case{30, 0, true}, Case{29, 0, true}, Case{50, 0, true},
                       Case{60, 60, false}, Case{28, 28, false}}) {
    map::put8(m, map::kClassMap + cell(7, 8), c.code);
    const u32 eax = ov_test::must(work::leaf(m, "TerrainRecolte", regs(cell(7, 8)))).eax;
    EXPECT_EQ(eax, c.field ? map::kClassMap + cell(7, 8) : u32{c.code}) << int{c.code};
    EXPECT_EQ(map::get8(m, map::kClassMap + cell(7, 8)), c.after);
  }
}

// A player's stocks take 32 bytes and each resource 8 of them, so player 2's resource 1 lies at
// offset 32 × 2 + 8 × 1 = 72.
constexpr u32 kStock = ov_core::memory_map::kResourceStock;

TEST(Stock, ACreditIsCappedAt9999) {
  auto m = map::game_image();
  map::put16(m, kStock + 32 * 2 + 8 * 1, 9990);
  // The resource comes from the low part of eax and the player from the low part of edx; the bits
  // set above them must not move the address. The cap applies to the stored word only: ecx still
  // answers 9990 + 20 = 10010.
  const Registers r = ov_test::must(work::leaf(m, "AjouteMatiere", regs(0xFFFFFF01, 0x00010002, 20)));
  EXPECT_EQ(map::get16(m, kStock + 32 * 2 + 8 * 1), 9999u);
  EXPECT_EQ(r.eax, 72u);
  EXPECT_EQ(r.ecx, 10010u);
  EXPECT_EQ(r.edx, 9990u + 0x0u + 20u);  // (0x00010002 × 4) AND 0x30000 = 0
  // Players 0 to 3 and resources 0 to 3 only: anything else lies past the stocks.
  for (const Registers bad : {regs(0, 4, 1), regs(4, 0, 1), regs(0, 200, 1)}) {
    EXPECT_EQ(ov_test::shown(work::leaf(m, "AjouteMatiere", bad)),
              "AjouteMatiere outside the player stocks at 0x44bc74");
  }
}

// The sum is taken on 16 bits as the legacy routine does: an amount of 0xFFFF
// takes one away; edx is the old amount plus the amount, on 32 bits.
TEST(Stock, ACreditSumsOnSixteenBitsLegacyBehaviour) {
  auto m = map::game_image();
  map::put16(m, kStock + 8 * 3, 5);
  // 5 + 0xFFFF is 0x10004. The stock and ecx keep its low 16 bits, 4, which is below the cap,
  // while edx keeps the carry. The 0x20000 in edx does not change the player, who is still player
  // 0.
  const Registers r = ov_test::must(work::leaf(m, "AjouteMatiere", regs(3, 0x20000, 0xFFFF)));
  EXPECT_EQ(map::get16(m, kStock + 8 * 3), 4u);
  EXPECT_EQ(r.ecx, 4u);
  EXPECT_EQ(r.edx, 5u + 0xFFFFu);
}

TEST(Sacks, TakingTheLastSackClearsTheCell) {
  auto m = map::game_image();
  map::put8(m, map::kClassMap + cell(4, 4), 67);
  map::put8(m, map::kObjectMap + cell(4, 4), 1);
  // The answer follows the sack's code, not the number left: code 67 gives 1 although no sack
  // remains, and code 68 gives 2. The code is cleared only with the last sack, so the pile of 3
  // keeps 68 and goes down to 2.
  EXPECT_EQ(*work::sack_take(m, cell(4, 4)), 1u);
  EXPECT_EQ(map::get8(m, map::kClassMap + cell(4, 4)), 0u);
  EXPECT_EQ(map::get8(m, map::kObjectMap + cell(4, 4)), 0u);
  map::put8(m, map::kClassMap + cell(5, 4), 68);
  map::put8(m, map::kObjectMap + cell(5, 4), 3);
  EXPECT_EQ(*work::sack_take(m, cell(5, 4)), 2u);
  EXPECT_EQ(map::get8(m, map::kClassMap + cell(5, 4)), 68u);
  EXPECT_EQ(map::get8(m, map::kObjectMap + cell(5, 4)), 2u);
}

// A miner's bag takes resource units until it is full, then refuses.
TEST(Sacks, AMinersBagTakesUnitsUntilFull) {
  auto m = map::game_image();
  // The bag starts 10 bytes into the unit record and its first word is the count, which is what
  // the last check reads. Each append answers the count before the new unit went in; the refused
  // one leaves the count at 2.
  const u32 bag = map::unit_record(4) + 10;
  map::put16(m, bag + ov_core::bag::kCapacity.offset, 2);
  EXPECT_EQ(*work::append(m, bag, 2), 0u);
  EXPECT_EQ(*work::append(m, bag, 2), 1u);
  const auto full = work::append(m, bag, 2);
  ASSERT_FALSE(full.has_value());
  EXPECT_EQ(full.error().display(), "BagPrend full bag at 0x447483");
  EXPECT_EQ(map::get16(m, bag), 2u);
}

TEST(Sacks, AMinersDropCellIsItsDepotOrAPileOrAnEmptyCellNearIt) {
  auto m = ov_test::unit::world();
  const u32 r = map::unit_record(4);
  // An empty depot cell takes the load.
  map::put16(m, r + ov_core::unit::kDepot.offset, cell(30, 30));
  EXPECT_EQ(*work::ground_drop(m, r), cell(30, 30));
  // A full pile of the miner's sacks: the search finds that same cell first.
  map::put8(m, map::kClassMap + cell(30, 30), 68);
  map::put8(m, map::kObjectMap + cell(30, 30), 31);
  EXPECT_EQ(*work::ground_drop(m, r), cell(30, 30));
  EXPECT_EQ(map::get16(m, r + ov_core::unit::kDepot.offset), cell(30, 30));
  // Another object on the depot: a nearby pile, else an empty cell.
  map::put8(m, map::kClassMap + cell(30, 30), 12);
  map::put8(m, map::kClassMap + cell(33, 30), 68);
  // A pile three cells away is preferred to the empty cells nearer the depot, and the unit's depot
  // moves to it. The routine can thus rewrite the record it is given.
  EXPECT_EQ(*work::ground_drop(m, r), cell(33, 30));
  EXPECT_EQ(map::get16(m, r + ov_core::unit::kDepot.offset), cell(33, 30));
  map::put8(m, map::kClassMap + cell(33, 30), 0);
  // The search before this one moved the depot to (33, 30), which has just been emptied. Without
  // this reset that cell would take the load at once, and the search around the blocked (30, 30)
  // would not be tried.
  map::put16(m, r + ov_core::unit::kDepot.offset, cell(30, 30));
  EXPECT_EQ(*work::ground_drop(m, r), cell(29, 29));
}

TEST(Mines, OtherNamesFailWithTheEntrysOwnText) {
  auto m = map::game_image();
  // Names must match exactly, including case. MineGetCapacite is refused here although the routine
  // table answers it: leaf knows its own set of names.
  for (const char* name : {"MineGetCapacite", "minerecolte", "MineRecolt", "BagPrend", ""}) {
    EXPECT_EQ(ov_test::shown(work::leaf(m, name, regs(1))), "work leaf at 0x44bc74") << name;
  }
}

TEST(SackQuery, TheAmountOfASackInTheLowWord) {
  auto m = map::game_image();
  const u16 here = 5 + 256 * 7;
  map::put8(m, map::kObjectMap + here, 37);
  struct Case {
    u8 code;
    u32 value;
  };
  // Codes 66 to 68 are sacks; 65 and 69 stand just outside the range. For a sack the upper half of
  // the object map's address stays above the amount, so a caller must keep the low word only,
  // while any other code answers a full 0.
  for (const Case c : {Case{65, 0}, Case{66, (map::kObjectMap & 0xFFFF0000u) + 37},
                       Case{68, (map::kObjectMap & 0xFFFF0000u) + 37}, Case{69, 0}, Case{0, 0}}) {
    map::put8(m, map::kClassMap + here, c.code);
    EXPECT_EQ(*work::sack_amount(m, here), c.value) << int{c.code};
  }
}

TEST(MineQuery, TheRemainingCapacityOfAMine) {
  auto m = map::game_image();
  map::put16(m, ov_core::memory_map::kMines + 4 * 19 + 2, 0x1234);
  // Index 19 is the last one accepted and 20 is refused with an error, so the table holds 20
  // mines.
  EXPECT_EQ(*work::mine_capacity(m, 19), 0x1234u);
  EXPECT_EQ(work::mine_capacity(m, 20).error().display(), "MineGetCapacite invalid index at 0x475541");
  // Answered by name, the low half of eax names the mine and esp rises by 4.
  const auto* row = ov_core::frame::find_row(work::register_routines(), "MineGetCapacite");
  ASSERT_NE(row, nullptr);
  const Registers r = ov_test::must(row->routine(m, regs(0xFFFF0013)));
  EXPECT_EQ(r.eax, 0x1234u);
  EXPECT_EQ(r.esp, 0x19FF04u);
}

TEST(SackQuery, AnsweredByNameEspRises) {
  auto m = map::game_image();
  const u16 here = 5 + 256 * 7;
  map::put8(m, map::kClassMap + here, 65);
  const auto* row = ov_core::frame::find_row(work::register_routines(), "SacGetCapacite");
  ASSERT_NE(row, nullptr);
  // Code 65 is not a sack, hence the 0 in eax; esp rises all the same, whatever the query finds.
  const Registers r = ov_test::must(row->routine(m, regs(here)));
  EXPECT_EQ(r.eax, 0u);
  EXPECT_EQ(r.esp, 0x19FF04u);
  for (const char* name : {"SacGetCapacit", "sacGetCapacite", "iagVilleSendMessage", ""}) {
    EXPECT_EQ(ov_core::frame::find_row(work::register_routines(), name), nullptr) << name;
  }
}

}  // namespace

}  // namespace harvest_test
