/*
 * Checks how a structure is laid on the map and how the wall networks follow. The tests plant
 * types, records and neighbouring objects straight into game memory, call ov_core::footprints and
 * read the maps back. Laying a structure writes tiles, collision flags and unit-map words, and its
 * marked cells join a network whose colour comes from a shared free list. Expected colours
 * therefore depend on the order of the calls before them: a fresh world hands out 255 first and
 * counts down, and a colour given back is the next one handed out.
 */
#include "structures/footprints.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "support/unit_fixture.hpp"

namespace footprints_test {

namespace {

namespace pb = ov_core::footprints;
namespace fx = ov_test::unit;
namespace map = ov_test::map;
using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;

constexpr u32 kMasks = 0x4A1000;  // footprint masks planted in the data area
constexpr u8 kWall = 60;
constexpr u8 kGate = 61;

u8 colour(const MemoriaJogo& m, u16 cell) { return map::get8(m, fx::kNetworkMap + cell); }
// The unit map holds 16-bit words, so a cell number is doubled to get its offset; the other maps
// read here hold one byte per cell.
u16 unit_word(const MemoriaJogo& m, u16 cell) { return map::get16(m, map::kUnitMap + 2u * cell); }
u8 object(const MemoriaJogo& m, u16 cell) { return map::get8(m, map::kClassMap + cell); }
u8 flags(const MemoriaJogo& m, u16 cell) { return map::get8(m, map::kCollisionMap + cell); }
u8 free_count(const MemoriaJogo& m) { return map::get8(m, ov_core::memory_map::kColourFree); }

// A structure type of the given footprint mask (row by row).
void plant_type(MemoriaJogo& m, u32 type, u32 width, u32 height, const std::vector<u8>& mask) {
  map::plant_structure_type(m, type, width, height);
  // Types are 0x100 bytes apart, so type 1 has its mask at 0x4A1100. A mask may hold up to 256
  // cells before it runs into the next type's; the largest planted here has 36.
  const u32 at = kMasks + 0x100 * type;
  // The type record refers to its mask by address, in the 32-bit word at offset 8.
  map::put32(m, map::structure_type(type) + 8, at);
  for (u32 i = 0; i < mask.size(); ++i) map::put8(m, at + i, mask[i]);
}

// Neighbours are recognised by comparing the class map with codes held in game memory, so both
// codes must be planted before a wall or gate shape is worked out.
MemoriaJogo walls_world() {
  MemoriaJogo m = fx::world();
  map::put8(m, ov_core::memory_map::kWallCode, kWall);
  map::put8(m, ov_core::memory_map::kGateCode, kGate);
  return m;
}

// Writes the class map alone: the cell gets no collision flag, no unit word and no network colour.
// That is enough for shape tests, but such a wall is not a member of any network.
void wall(MemoriaJogo& m, u16 cell) { map::put8(m, map::kClassMap + cell, kWall); }

TEST(PlaceStructure, FootprintTakesTerrainWordsAndMarksItsSolidCells) {
  MemoriaJogo m = fx::world();
  // The mask reads 1 0 1 over 1 1 0: four solid cells and two open ones.
  plant_type(m, 0, 3, 2, {1, 0, 1, 1, 1, 0});
  map::plant_structure(m, 5, 0, fx::cell(10, 10));
  for (u32 r = 0; r < 2; ++r) {
    for (u32 q = 0; q < 3; ++q) {
      const u16 c = fx::cell(10 + q, 10 + r);
      map::put8(m, map::kClassMap + c, 7);
      // The label depends on the column only: cell (10, 10) gets 0x010A, and so does cell (10, 11)
      // below it.
      map::put16(m, map::kUnitMap + 2u * c, 0x0100 + c % 256);  // region labels
    }
  }
  map::put16(m, map::kUnitMap + 2u * fx::cell(12, 10), 0x4123);  // a unit stands there
  // A marker in the second saved word, the one that belongs to the unit's cell. It shows whether
  // placing writes a slot it should pass over.
  map::put16(m, map::structure_record(5) + ov_core::structure::kSavedLabels.entry<0>().offset + 2, 0xBEEF);
  ASSERT_TRUE(pb::place(m, 5).has_value());

  for (u32 n = 0; n < 6; ++n) {
    const u16 c = fx::cell(10 + n % 3, 10 + n / 3);
    // All six cells take a tile and lose their object, the open ones included; the mask matters
    // only for blocking and marking.
    EXPECT_EQ(map::get16(m, map::kTileLayer + 2u * c), 762 + n) << n;
    EXPECT_EQ(object(m, c), 0) << n;
  }
  // Solid cells are blocked and marked, numbered in footprint order; the unit's
  // cell keeps its word and its slot, though it counts.
  EXPECT_EQ(unit_word(m, fx::cell(10, 10)), 0x8000 | (5 * 32) | 0);
  // In footprint order the solid cells (10, 10), (12, 10), (10, 11) and (11, 11) are numbers 0 to
  // 3. Structure 5 marks with 0x80A0 plus the number, and 0x80A1 appears nowhere because the unit
  // holds number 1.
  EXPECT_EQ(unit_word(m, fx::cell(12, 10)), 0x4123);
  EXPECT_EQ(unit_word(m, fx::cell(10, 11)), 0x8000 | (5 * 32) | 2);
  EXPECT_EQ(unit_word(m, fx::cell(11, 11)), 0x8000 | (5 * 32) | 3);
  EXPECT_EQ(unit_word(m, fx::cell(11, 10)), 0x010B);
  // The label a mark replaces is kept in the saved word of the same number, which is what lets the
  // cell be given back later. Word 1 still holds the marker.
  EXPECT_EQ(map::get16(m, map::structure_record(5) + ov_core::structure::kSavedLabels.entry<0>().offset), 0x010A);
  EXPECT_EQ(map::get16(m, map::structure_record(5) + ov_core::structure::kSavedLabels.entry<1>().offset), 0xBEEF);
  EXPECT_EQ(map::get16(m, map::structure_record(5) + ov_core::structure::kSavedLabels.entry<2>().offset), 0x010A);
  EXPECT_EQ(map::get16(m, map::structure_record(5) + ov_core::structure::kSavedLabels.entry<3>().offset), 0x010B);
  // Blocking follows the mask, not the mark: the unit's cell is blocked though its word was left
  // alone, and the open cell stays free.
  EXPECT_EQ(flags(m, fx::cell(12, 10)), 1);
  EXPECT_EQ(flags(m, fx::cell(11, 10)), 0);

  // The marked cells join into one network; the unit's cell stays out of it.
  EXPECT_EQ(colour(m, fx::cell(10, 10)), 255);
  EXPECT_EQ(colour(m, fx::cell(10, 11)), 255);
  EXPECT_EQ(colour(m, fx::cell(11, 11)), 255);
  EXPECT_EQ(colour(m, fx::cell(12, 10)), 0);
  // Of the 255 colours one is in use, as the three marked cells end up as a single network.
  EXPECT_EQ(free_count(m), 254);
}

TEST(PlaceStructure, Refusals) {
  struct Case {
    const char* what;
    u32 index;
    u32 type;
    u16 origin;
    u32 width, height;
    std::string_view error;
  };
  // The structure table ends at index 999. The third case has 6 * 6 = 36 solid cells, and the last
  // starts in row 255, so its second row would be row 256.
  const std::vector<Case> cases = {
      {"index 1000", 1000, 0, 0, 1, 1, "PlaceBatiment index"},
      {"type 22", 3, 22, 0, 1, 1, "PlaceBatiment type"},
      {"more solid cells than saved words", 3, 1, fx::cell(1, 1), 6, 6, "PlaceBatiment footprint cells"},
      {"a footprint past the last row", 3, 1, fx::cell(1, 255), 1, 2, "PlaceBatiment footprint outside map"},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = fx::world();
    plant_type(m, 1, c.width, c.height, std::vector<u8>(c.width * c.height, 1));
    // Index 1000 has no record to plant; writing one would land behind the table.
    if (c.index < 1000) map::plant_structure(m, c.index, c.type, c.origin);
    auto r = pb::place(m, c.index);
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_EQ(r.error(), EngineError::unported_callee(c.error, 0x41C4AC)) << c.what;
  }
}

TEST(PlaceStructure, AnEmptyFootprintLaysNothing) {
  MemoriaJogo m = fx::world();
  plant_type(m, 2, 0, 3, {});
  map::plant_structure(m, 1, 2, fx::cell(3, 3));
  // A copy of the whole game memory, so the comparison below catches a stray write anywhere, not
  // just on the footprint.
  const MemoriaJogo before = m;
  ASSERT_TRUE(pb::place(m, 1).has_value());
  EXPECT_TRUE(m == before);
}

TEST(PlaceStructure, WallPiecesTakeTheirShape) {
  MemoriaJogo m = walls_world();
  const u16 g = fx::cell(5, 5);
  wall(m, fx::cell(4, 5));  // left: 8
  wall(m, fx::cell(5, 4));  // above: 1
  map::plant_structure(m, 2, 9, g);
  ASSERT_TRUE(pb::place(m, 2).has_value());
  // The weights add up to 8 + 1 = 9, and the shape stored in the record is one less.
  EXPECT_EQ(map::get16(m, map::structure_record(2) + ov_core::structure::kOrderParameter.offset), 8);
  EXPECT_EQ(object(m, g), kWall);
  EXPECT_EQ(flags(m, g), 1);
  EXPECT_EQ(unit_word(m, g), 0x8000 | (2 * 32));
  // The two neighbours were planted without a colour, so the piece starts a network of its own.
  EXPECT_EQ(colour(m, g), 255);
}

TEST(PlaceStructure, Combinations) {
  struct Case {
    const char* what;
    std::vector<u16> walls;
    std::vector<u16> gates;
    u16 cell;
    u16 shape;
  };
  // Weights are 1 above, 2 right, 4 below and 8 left, and the shape is their sum less one: all
  // four give 15 - 1 = 14, below only gives 4 - 1 = 3. No neighbour gives 0, and so does a cell
  // that holds a gate. In the last case cell (0, 5) is number 1280 and (255, 4) is 1279, so plain
  // subtraction would find a neighbour across the map edge.
  const std::vector<Case> cases = {
      {"alone", {}, {}, fx::cell(5, 5), 0},
      {"all four", {fx::cell(4, 5), fx::cell(5, 6), fx::cell(6, 5), fx::cell(5, 4)}, {}, fx::cell(5, 5), 14},
      {"a gate counts as a wall", {}, {fx::cell(6, 5)}, fx::cell(5, 5), 1},
      {"below only", {fx::cell(5, 6)}, {}, fx::cell(5, 5), 3},
      {"a gate cell itself", {fx::cell(4, 5)}, {fx::cell(5, 5)}, fx::cell(5, 5), 0},
      {"column 0 has no left neighbour", {fx::cell(255, 4)}, {}, fx::cell(0, 5), 0},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = walls_world();
    for (u16 w : c.walls) wall(m, w);
    for (u16 g : c.gates) map::put8(m, map::kClassMap + g, kGate);
    EXPECT_EQ(*pb::combination(m, c.cell), c.shape) << c.what;
  }
}

TEST(PlaceStructure, GateDirections) {
  struct Case {
    const char* what;
    std::vector<u16> walls;
    u16 cell;
    u8 dir;
  };
  const u16 c = fx::cell(5, 5);
  // 0 means walls to the left and right, 1 walls above and below, 255 neither pair complete. The
  // pair across wins when both are there. In column 0, the cell numbered one lower is the end of
  // the row above, so without the edge test that case would give 0.
  const std::vector<Case> cases = {
      {"left and right", {fx::cell(4, 5), fx::cell(6, 5)}, c, 0},
      {"above and below", {fx::cell(5, 4), fx::cell(5, 6)}, c, 1},
      {"all four", {fx::cell(4, 5), fx::cell(6, 5), fx::cell(5, 4), fx::cell(5, 6)}, c, 0},
      {"left only", {fx::cell(4, 5)}, c, 255},
      {"above only", {fx::cell(5, 4)}, c, 255},
      {"column 0 is only tested upright", {fx::cell(255, 4), fx::cell(1, 5)}, fx::cell(0, 5), 255},
      {"row 0 is only tested across", {fx::cell(4, 0), fx::cell(6, 0)}, fx::cell(5, 0), 0},
  };
  for (const Case& k : cases) {
    MemoriaJogo m = walls_world();
    for (u16 w : k.walls) wall(m, w);
    EXPECT_EQ(*pb::gate(m, k.cell), k.dir) << k.what;
  }
}

TEST(PlaceStructure, AGateWithoutWallsIsNotLaid) {
  MemoriaJogo m = walls_world();
  map::plant_structure(m, 4, 12, fx::cell(5, 5));
  const MemoriaJogo before = m;
  // Placing reports success even when the gate finds no pair of walls, so the result alone does
  // not tell whether anything was laid.
  ASSERT_TRUE(pb::place(m, 4).has_value());
  EXPECT_TRUE(m == before);

  wall(m, fx::cell(5, 4));
  wall(m, fx::cell(5, 6));
  // A leftover value, planted to show that laying the gate clears this field.
  map::put16(m, map::structure_record(4) + ov_core::structure::kOrderUnit.offset, 9);
  ASSERT_TRUE(pb::place(m, 4).has_value());
  EXPECT_EQ(map::get16(m, map::structure_record(4) + ov_core::structure::kOrderParameter.offset), 1);
  EXPECT_EQ(map::get16(m, map::structure_record(4) + ov_core::structure::kOrderUnit.offset), 0);
  EXPECT_EQ(object(m, fx::cell(5, 5)), kGate);
  EXPECT_EQ(unit_word(m, fx::cell(5, 5)), 0x8000 | (4 * 32));
}

TEST(WallNetworks, ANewCellMergesTheNetworksAroundIt) {
  MemoriaJogo m = fx::world();
  ASSERT_TRUE(pb::add_wall(m, fx::cell(4, 5)).has_value());
  ASSERT_TRUE(pb::add_wall(m, fx::cell(6, 5)).has_value());
  ASSERT_TRUE(pb::add_wall(m, fx::cell(6, 6)).has_value());
  EXPECT_EQ(colour(m, fx::cell(4, 5)), 255);
  // The second wall took 254. Cell (6, 6) touches it, so the joined network moves to a fresh
  // colour, 253, and 254 goes back: two colours in use, 253 free.
  EXPECT_EQ(colour(m, fx::cell(6, 5)), 253);
  EXPECT_EQ(free_count(m), 253);
  ASSERT_TRUE(pb::add_wall(m, fx::cell(5, 5)).has_value());
  const u8 merged = colour(m, fx::cell(5, 5));
  for (u16 c : {fx::cell(4, 5), fx::cell(6, 5), fx::cell(6, 6)}) EXPECT_EQ(colour(m, c), merged);
  EXPECT_EQ(free_count(m), 254);  // one taken, both old colours back
  EXPECT_EQ(map::get8(m, ov_core::memory_map::kColourFlags + 255), 1);
  EXPECT_EQ(map::get8(m, ov_core::memory_map::kColourFlags + 253), 1);
  EXPECT_EQ(map::get8(m, ov_core::memory_map::kColourFlags + merged), 0);
}

TEST(WallNetworks, ACellGivenBackSplitsItsNetwork) {
  MemoriaJogo m = walls_world();
  const u16 left = fx::cell(4, 5), middle = fx::cell(5, 5), right = fx::cell(6, 5);
  // An earlier word under the middle cell, which tagging must save and untagging must restore.
  map::put16(m, map::kUnitMap + 2u * middle, 0x123);
  ASSERT_TRUE(pb::add_wall(m, left).has_value());
  ASSERT_TRUE(pb::add_wall(m, right).has_value());
  // The middle cell carries 0x8000 | (9 * 32) | 0 = 0x8120 and links both walls into one network.
  ASSERT_TRUE(pb::tag_cell(m, 9, middle, 0).has_value());
  ASSERT_EQ(colour(m, left), colour(m, right));
  // Not structure 8's cell, nor structure 9's second one.
  EXPECT_FALSE(*pb::untag_cell(m, 8, middle, 0));
  // Number 1 would need the word 0x8121. A mismatch returns false and must leave the cell alone,
  // or the matching call below would fail.
  EXPECT_FALSE(*pb::untag_cell(m, 9, middle, 1));
  EXPECT_TRUE(*pb::untag_cell(m, 9, middle, 0));
  EXPECT_EQ(unit_word(m, middle), 0x123);
  EXPECT_EQ(colour(m, middle), 0);
  EXPECT_NE(colour(m, left), 0);
  EXPECT_NE(colour(m, right), 0);
  // With the link gone the two ends no longer touch, so each must have its own colour.
  EXPECT_NE(colour(m, left), colour(m, right));
}

TEST(WallNetworks, FreeListBookkeeping) {
  MemoriaJogo m = fx::world();
  const MemoriaJogo before = m;
  ASSERT_TRUE(pb::free_color(m, 7).has_value());  // already listed
  // Colour 0 means no network and never enters the list.
  ASSERT_TRUE(pb::free_color(m, 0).has_value());
  EXPECT_TRUE(m == before);
  EXPECT_EQ(*pb::allocate_color(m, 1), 255);
  EXPECT_EQ(*pb::allocate_color(m, 0), 254);
  ASSERT_TRUE(pb::free_color(m, 255).has_value());
  EXPECT_EQ(*pb::allocate_color(m, 0), 255);
  // With no colour left, allocation answers 0 and the count stays at 0 instead of wrapping round
  // to 255.
  map::put8(m, ov_core::memory_map::kColourFree, 0);
  EXPECT_EQ(*pb::allocate_color(m, 0), 0);
  EXPECT_EQ(free_count(m), 0);
}

TEST(WallNetworks, RefillingAPairWithItsOwnColourIsRefused) {
  MemoriaJogo m = fx::world();
  map::put8(m, fx::kNetworkMap + fx::cell(3, 3), 9);
  map::put8(m, fx::kNetworkMap + fx::cell(4, 3), 9);
  // The fill finds cells still to do by their old colour. When old and new are equal, a filled
  // cell looks unfilled, and two cells would send the fill back and forth forever; hence the
  // refusal.
  auto r = pb::fill(m, fx::cell(3, 3), 9);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), EngineError::unported_callee("Remplit same-color pair does not terminate", 0x43E464));
  // A single cell, or three and more, is refilled (and stops once the stack is full).
  map::put8(m, fx::kNetworkMap + fx::cell(5, 3), 9);
  EXPECT_TRUE(pb::fill(m, fx::cell(3, 3), 9).has_value());
  EXPECT_TRUE(pb::fill(m, fx::cell(20, 20), 0).has_value());
  map::put8(m, fx::kNetworkMap + fx::cell(20, 20), 4);
  EXPECT_TRUE(pb::fill(m, fx::cell(20, 20), 4).has_value());
}

TEST(WallNetworks, FillRecoloursThePieceOnly) {
  MemoriaJogo m = fx::world(64, 64);
  for (u32 x = 0; x < 10; ++x) map::put8(m, fx::kNetworkMap + fx::cell(x, 2), 3);
  // A branch off the row, so the fill has to turn as well as run straight.
  map::put8(m, fx::kNetworkMap + fx::cell(5, 3), 3);
  map::put8(m, fx::kNetworkMap + fx::cell(11, 2), 3);  // another piece of the same colour
  ASSERT_TRUE(pb::fill(m, fx::cell(0, 2), 8).has_value());
  for (u32 x = 0; x < 10; ++x) EXPECT_EQ(colour(m, fx::cell(x, 2)), 8) << x;
  EXPECT_EQ(colour(m, fx::cell(5, 3)), 8);
  EXPECT_EQ(colour(m, fx::cell(11, 2)), 3);
}

}  // namespace

}  // namespace footprints_test
