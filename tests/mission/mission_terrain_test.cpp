/*
 * Builds memory images, runs terrain::remap or terrain::place on them and reads the outcome back
 * from the raw maps and records. The remap tests mark walls in the class and collision maps, then
 * check the region number left for a cell in the unit map; one of them compares all 65536 numbers
 * with a separate flood fill. The placement tests fill unit or structure records field by field
 * and check the record, collision and sight bytes, or the refusal. Cells are numbered x + 256 * y
 * whatever the map's width, and all setup must precede the call, which changes the image in place.
 */
#include "mission/mission_terrain.hpp"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "support/unit_fixture.hpp"

namespace mission_terrain_test {

namespace {

using ov_core::Bytes;
using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
using namespace ov_test::map;
namespace terrain = ov_core::mission_terrain;
namespace unit = ov_test::unit;

constexpr u32 kObstacles = 0x2A00000;  // obstacle byte per tile number, pointer at 0x507DB0

// The obstacle table has 702 zero bytes, so tiles 0 to 701 have an entry and none is an obstacle
// until a test sets one. The default size fills the whole 256 by 256 grid, which leaves no cell
// outside the map.
MemoriaJogo image(u32 width = 256, u32 height = 256) {
  MemoriaJogo m = unit::world(width, height);
  EXPECT_TRUE(m.declare(kObstacles, Bytes(702, 0)));
  put32(m, ov_core::memory_map::kObstacleTablePtr, kObstacles);
  return m;
}

// A cell whose kind is 1: a wall class with collision bit 0 set.
void wall(MemoriaJogo& m, u32 cell) {
  put8(m, kClassMap + cell, 1);
  put8(m, kCollisionMap + cell, 1);
}

// Labels take two bytes a cell, hence the doubled index; after remap the unit map holds region
// numbers.
u16 label(const MemoriaJogo& m, u32 cell) { return get16(m, kUnitMap + 2 * cell); }

TEST(Remap, OpenMapIsOneRegionAndThePathFinderIsReset) {
  MemoriaJogo m = image();
  // These fields start with values unlike their reset values, so the checks below fail if remap
  // leaves one of them alone.
  put16(m, ov_core::memory_map::kPathRequestUnit, 7);
  put8(m, ov_core::memory_map::kPathRequestA, 1);
  put32(m, ov_core::memory_map::kPathRequestWord, 9);
  put8(m, unit::kNetworkMap + 300, 5);
  put8(m, ov_core::memory_map::kColourFlags + 9, 0);
  const auto r = terrain::remap(m);
  ASSERT_TRUE(r) << r.error().display();
  // The outer result tells whether remap ran; the bool inside is a separate answer, false once
  // there are too many regions.
  EXPECT_TRUE(*r);
  for (const u32 cell : {0u, 1u, 256u, 40000u, 65535u}) EXPECT_EQ(label(m, cell), 1) << cell;
  EXPECT_EQ(get16(m, ov_core::memory_map::kPathRequestUnit), 0xFFFF);
  EXPECT_EQ(get8(m, ov_core::memory_map::kPathRequestA), 0);
  EXPECT_EQ(get32(m, ov_core::memory_map::kPathRequestWord), 0u);
  EXPECT_EQ(get8(m, unit::kNetworkMap + 300), 0);
  EXPECT_EQ(get8(m, ov_core::memory_map::kColourFlags + 9), 1);
  // Entry 0 holds 255, not its own index as entry 200 does.
  EXPECT_EQ(get8(m, ov_core::memory_map::kColourFree), 255);
  EXPECT_EQ(get8(m, ov_core::memory_map::kColourFree + 200), 200);
}

TEST(Remap, DiagonalWallCellsAreEachTheirOwnRegion) {
  MemoriaJogo m = image();
  // The walls at cells 257, 514 and 771 meet only at corners. Wall cells join across edges alone,
  // so they become regions 2, 3 and 4 in index order.
  for (u32 k = 1; k <= 3; ++k) wall(m, k + 256 * k);
  ASSERT_TRUE(terrain::remap(m));
  // Cell 0 holds the first region; the open cells touch across the diagonal.
  EXPECT_EQ(label(m, 0), 1);
  EXPECT_EQ(label(m, 2 + 256 * 1), 1);
  EXPECT_EQ(label(m, 65535), 1);
  EXPECT_EQ(label(m, 1 + 256 * 1), 2);
  EXPECT_EQ(label(m, 2 + 256 * 2), 3);
  EXPECT_EQ(label(m, 3 + 256 * 3), 4);
}

TEST(Remap, KindComesFromTheCollisionMapOnlyForWallClassesAndObstacleTiles) {
  MemoriaJogo m = image();
  // Class 12 is not a wall class: its collision bit does not count.
  put8(m, kClassMap + 10, 12);
  put8(m, kCollisionMap + 10, 1);
  // Tile 700 is an obstacle tile; tile 702 lies past the table.
  put8(m, kObstacles + 700, 1);
  put16(m, kTileLayer + 2 * 20, 700);
  put8(m, kCollisionMap + 20, 1);
  put16(m, kTileLayer + 2 * 30, 702);
  put8(m, kCollisionMap + 30, 1);
  // Class 11 with collision bit 0 clear stays kind 0.
  put8(m, kClassMap + 40, 11);
  put8(m, kCollisionMap + 40, 2);
  ASSERT_TRUE(terrain::remap(m));
  EXPECT_EQ(label(m, 10), 1);
  // Tile 700 makes the collision bit of cell 20 count without a wall class. It is the one cell of
  // kind 1 here, so it opens region 2 while the other three stay in region 1.
  EXPECT_EQ(label(m, 20), 2);
  EXPECT_EQ(label(m, 30), 1);
  EXPECT_EQ(label(m, 40), 1);
}

TEST(Remap, CellsOutsideTheMapGetLabelZeroAfterTakingPartInTheFill) {
  // Width 10, height 10: a wall down column 5 of the map splits it, but the
  // open cells below the map join both halves.
  MemoriaJogo m = image(10, 10);
  // The right half begins at cell 6 and would become region 3 if the fill stopped at the map's
  // edge. The way round through the outside cells gives it label 1 instead.
  for (u32 y = 0; y < 10; ++y) wall(m, 5 + 256 * y);
  ASSERT_TRUE(terrain::remap(m));
  EXPECT_EQ(label(m, 0), 1);
  EXPECT_EQ(label(m, 9 + 256 * 9), 1);
  EXPECT_EQ(label(m, 5), 2);
  EXPECT_EQ(label(m, 5 + 256), 2);
  // These are the first cell right of the map, the end of row 0, the first cell below the map and
  // the last cell of the grid.
  for (const u32 cell : {10u, 255u, 256u * 10, 65535u}) {
    EXPECT_EQ(label(m, cell), 0) << cell;
    EXPECT_EQ(get8(m, kCollisionMap + cell), 1) << cell;
  }
  // Cell 9 is the last column inside, so its collision byte stays 0 where cell 10 gets 1.
  EXPECT_EQ(get8(m, kCollisionMap + 9), 0);
}

TEST(Remap, WidthOf200LeavesColumns200To255OutsideAndAWidthOf257IsRefused) {
  MemoriaJogo m = image(200, 256);
  ASSERT_TRUE(terrain::remap(m));
  for (const u32 y : {0u, 128u, 255u}) {
    EXPECT_EQ(label(m, 199 + 256 * y), 1);
    EXPECT_EQ(label(m, 200 + 256 * y), 0);
    EXPECT_EQ(get8(m, kCollisionMap + 255 + 256 * y), 1);
  }
  // Each pair exceeds the grid in one dimension only, so both limits are tested separately.
  for (const auto& [w, h] : {std::pair<u32, u32>{257, 256}, {256, 257}}) {
    MemoriaJogo bad = image();
    put16(bad, ov_core::memory_map::kMapWidth, w);
    put16(bad, ov_core::memory_map::kMapHeight, h);
    EXPECT_EQ(terrain::remap(bad).error(), EngineError::unported_callee("Chemin_Remap map dimensions", 0x42F0E2));
  }
}

TEST(Remap, SixteenThousandRegionsOrMoreAnswerFalseButSucceed) {
  // A checkerboard of wall cells: every wall cell is its own region, the open
  // cells touch across the corners.
  MemoriaJogo m = image();
  // Walls stand where x + y is odd, 32768 in all. Cell 0 opens region 1, so the last wall, cell
  // 65534 at (254, 255), gets 1 + 32768 = 32769.
  for (u32 y = 0; y < 256; ++y) {
    for (u32 x = 0; x < 256; ++x) {
      if ((x + y) % 2 == 1) wall(m, x + 256 * y);
    }
  }
  const auto r = terrain::remap(m);
  ASSERT_TRUE(r);
  // The false answer does not cut the labelling short: the checks below still find the last wall
  // numbered.
  EXPECT_FALSE(*r);
  EXPECT_EQ(label(m, 0), 1);
  EXPECT_EQ(label(m, 1), 2);
  EXPECT_EQ(label(m, 65534), 32769);
  EXPECT_EQ(label(m, 65535), 1);
}

// Labels by a plain flood fill from each unlabelled cell in index order.
std::vector<u16> flood_labels(const std::vector<u8>& kinds) {
  // Zero means not yet labelled and doubles as the visited mark, so region numbers start at 1.
  std::vector<u16> labels(65536, 0);
  u16 next = 0;
  for (u32 seed = 0; seed < 65536; ++seed) {
    if (labels[seed] != 0) continue;
    ++next;
    std::vector<u32> todo{seed};
    labels[seed] = next;
    while (!todo.empty()) {
      const u32 cell = todo.back();
      todo.pop_back();
      const int x = static_cast<int>(cell % 256);
      const int y = static_cast<int>(cell / 256);
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          // Open cells spread to eight neighbours, wall cells to the four that share an edge.
          if ((dx == 0 && dy == 0) || (kinds[cell] == 1 && dx != 0 && dy != 0)) continue;
          // Each axis is checked by itself: by index alone, the cell right of column 255 would be
          // column 0 of the next row.
          if (x + dx < 0 || x + dx > 255 || y + dy < 0 || y + dy > 255) continue;
          const u32 n = static_cast<u32>(x + dx + 256 * (y + dy));
          if (labels[n] != 0 || kinds[n] != kinds[cell]) continue;
          // Labelling on push, not on pop, keeps a cell from entering the list twice.
          labels[n] = next;
          todo.push_back(n);
        }
      }
    }
  }
  return labels;
}

TEST(Remap, LabelsMatchAFloodFillOnRandomWalls) {
  // Sparse, half and dense walls: spirals, pockets and regions that meet
  // only far below their first cell all occur.
  for (const u32 percent : {10u, 45u, 60u, 90u}) {
    MemoriaJogo m = image();
    // Seeding with the percentage repeats the same walls on every run.
    std::mt19937 random(percent);
    std::vector<u8> kinds(65536, 0);
    for (u32 cell = 0; cell < 65536; ++cell) {
      if (random() % 100 >= percent) continue;
      wall(m, cell);
      // The expected labels come from kinds alone, so it must mirror the cells passed to wall().
      kinds[cell] = 1;
    }
    ASSERT_TRUE(terrain::remap(m));
    const std::vector<u16> expected = flood_labels(kinds);
    // Mismatches are counted so that a failure reports one number per density, not one line per
    // cell.
    u32 wrong = 0;
    for (u32 cell = 0; cell < 65536; ++cell) wrong += label(m, cell) != expected[cell];
    EXPECT_EQ(wrong, 0u) << percent << "% walls";
  }
}

// --- Placement -------------------------------------------------------------------------

u32 u(u32 index, u32 offset) { return unit::field(index, offset); }

TEST(Placement, CarryingCapacityIsTheTypesBaseAndTheOwnersBonus) {
  MemoriaJogo m = image(64, 64);
  struct Case {
    u32 owner, type, state;
    u8 bonus;
    u16 expected;
  };
  // Expected is base plus bonus: type 13 gives 5 + 2 = 7 and type 17 gives 6 + 1 = 7. The rows
  // that expect 99 keep the value written beforehand, because state 4 and owners 200 and 4 get no
  // capacity.
  const Case cases[] = {
      {0, 5, 7, 0, 1},  {1, 13, 7, 2, 7}, {2, 17, 14, 1, 7},  {3, 0, 7, 4, 4},
      {0, 25, 7, 0, 0}, {1, 8, 4, 3, 99}, {200, 5, 7, 0, 99}, {4, 20, 7, 0, 99},
  };
  for (u32 i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    unit::set_unit(m, i, c.owner, c.type, c.state);
    put8(m, u(i, 114), 0);  // not on the map: no collision, sight or minimap
    put16(m, u(i, 12), 99);
    // The owner and type pairs differ from row to row, so no row overwrites another's bonus.
    if (c.owner < 4) unit::set_capacity_bonus(m, c.owner, c.type, c.bonus);
  }
  ASSERT_TRUE(terrain::place(m));
  for (u32 i = 0; i < std::size(cases); ++i) EXPECT_EQ(get16(m, u(i, 12)), cases[i].expected) << i;
}

TEST(Placement, UnitsOnTheMapGetCollisionSightAndMinimapMarks) {
  MemoriaJogo m = image(64, 64);
  const u16 cell = unit::cell(10, 10);
  // A player's unit, a neutral one and a monster.
  const u32 owners[3] = {1, 200, 4};
  for (u32 i = 0; i < 3; ++i) {
    unit::set_unit(m, i, owners[i], 1, 7);
    // The units stand three columns apart, at x = 10, 13 and 16 in row 10.
    put16(m, u(i, 8), static_cast<u16>(cell + 3 * i));
    // Any nonzero value would do to put the unit on the map; 9 shows that place rewrites it to 1.
    put8(m, u(i, 114), 9);
    put8(m, u(i, 187), 3);
    put8(m, u(i, 245), 1);
  }
  ASSERT_TRUE(terrain::place(m)) << terrain::place(m).error().display();
  for (u32 i = 0; i < 3; ++i) {
    EXPECT_EQ(get8(m, u(i, 114)), 1) << i;
    EXPECT_EQ(get8(m, kCollisionMap + cell + 3 * i) & 1, 1) << i;
  }
  // Sight radius 3 + 1 for player 1 only.
  EXPECT_EQ(get8(m, counter(1, cell)), 1);
  // Four columns away is the edge of sight, and six is beyond it but still within the discovery
  // radius of 7.
  EXPECT_EQ(get8(m, counter(1, cell + 4)), 1);
  EXPECT_EQ(get8(m, counter(1, cell + 6)), 0);
  EXPECT_EQ(get8(m, discovery(1, cell + 6)) & 0x10, 0);  // discovered: radius 4 + 2 + 1
  // This is the neutral unit's own cell, so its owner adds sight for none of these players.
  for (const u32 p : {0u, 2u, 3u}) EXPECT_EQ(get8(m, counter(p, cell + 3)), 0) << p;
}

TEST(Placement, UnitOffTheMapIsNotPlaced) {
  MemoriaJogo m = image(64, 64);
  unit::set_unit(m, 0, 0, 1, 14);
  // The position is valid; the zero in field 114 alone keeps the unit off the map.
  put16(m, u(0, 8), unit::cell(5, 5));
  put8(m, u(0, 114), 0);
  ASSERT_TRUE(terrain::place(m));
  EXPECT_EQ(get8(m, kCollisionMap + unit::cell(5, 5)), 0);
  EXPECT_EQ(get8(m, counter(0, unit::cell(5, 5))), 0);
}

TEST(Placement, SightOfAPlayerOutsideTheSightTablesIsRefused) {
  MemoriaJogo m = image(64, 64);
  // Owner 5 is neither a player from 0 to 3 nor one of the owners 4 and 200 that are placed
  // without error above.
  unit::set_unit(m, 0, 5, 1, 7);
  put16(m, u(0, 8), unit::cell(5, 5));
  put8(m, u(0, 114), 1);
  EXPECT_EQ(terrain::place(m).error(), EngineError::unported_callee("Terrain sight owner", 0x476851));
}

TEST(Placement, StructureOfATypeOutsideTheTypeTableIsRefused) {
  MemoriaJogo m = image(64, 64);
  // No unit is set up, so the refusal comes from the structure record alone.
  const u32 s = structure_record(3);
  put8(m, s + ov_core::structure::kStatus.offset, 1);
  put8(m, s + ov_core::structure::kOwner.offset, 0);
  put8(m, s + ov_core::structure::kType.offset, 22);
  EXPECT_EQ(terrain::place(m).error(), EngineError::unported_callee("PlaceBatiment type", 0x41C4AC));
}

}  // namespace

}  // namespace mission_terrain_test
