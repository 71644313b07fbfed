/*
 * Checks how a structure comes to stand on the map: whether its footprint fits, how creation takes
 * a record slot, charges the stock and lays the cells, and how wall pieces and gates join up. The
 * tests plant bytes in a memory image, call the engine and read the records and maps back. A
 * structure type and its mask of solid cells are planted before the calls that use that type. Two
 * kinds of refusal are kept apart: a full pool or a short stock answers 0xFFFF, while state that
 * cannot be handled comes back as an error.
 */
#include "structures/construction_sites.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "structures/footprints.hpp"
#include "support/unit_fixture.hpp"

namespace construction_sites_test {

namespace {

namespace pb = ov_core::construction_sites;
namespace fp = ov_core::footprints;
namespace fx = ov_test::unit;
namespace map = ov_test::map;
using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;

// Each planted type has its mask at 0x100 × type from here, so a mask may cover at most 256 cells
// before it runs into the next type's.
constexpr u32 kMasks = 0x4A1000;
constexpr u8 kWall = 60;
constexpr u8 kGate = 61;
constexpr u32 kStock = ov_core::memory_map::kPlayerStock;  // + 32p + 8k: first word, second word at +2

// The second word of player 1's resource 2 is 32 + 16 + 2 = 50 bytes past the base.
u16 stock(const MemoriaJogo& m, u32 p, u32 k, u32 word) { return map::get16(m, kStock + 32 * p + 8 * k + 2 * word); }
void set_stock(MemoriaJogo& m, u32 p, u32 k, u16 first, u16 second) {
  map::put16(m, kStock + 32 * p + 8 * k, first);
  map::put16(m, kStock + 32 * p + 8 * k + 2, second);
}
// A structure's cell holds 0x8000, the structure number times 32 and the cell's index in the
// footprint: structure 1 with index 5 gives 0x8025. The cell number is doubled because an entry is
// two bytes, while the collision, class and network maps use one.
u16 unit_word(const MemoriaJogo& m, u16 cell) { return map::get16(m, map::kUnitMap + 2u * cell); }
u8 colour(const MemoriaJogo& m, u16 cell) { return map::get8(m, fx::kNetworkMap + cell); }

// A structure type of the given footprint, costs and bag capacity; every cell solid.
void plant_type(MemoriaJogo& m, u32 type, u32 width, u32 height, u16 cost1 = 0, u16 cost2 = 0, u8 bag = 0) {
  map::plant_structure_type(m, type, width, height);
  const u32 at = kMasks + 0x100 * type;
  // The type record holds the mask's address, not the mask itself, so both have to be written.
  map::put32(m, map::structure_type(type) + 8, at);
  for (u32 i = 0; i < width * height; ++i) map::put8(m, at + i, 1);
  map::put16(m, map::structure_type(type) + 12, cost1);
  map::put16(m, map::structure_type(type) + 14, cost2);
  map::put8(m, map::structure_type(type) + 18, bag);
}

// Type 9 serves as the wall piece and type 12 as the gate. Both get a one-cell footprint and no
// cost, so creating either needs no stock.
MemoriaJogo walls_world() {
  MemoriaJogo m = fx::world();
  map::put8(m, ov_core::memory_map::kWallCode, kWall);
  map::put8(m, ov_core::memory_map::kGateCode, kGate);
  plant_type(m, 9, 1, 1);
  plant_type(m, 12, 1, 1);
  map::put8(m, 0x495D8A, 1);  // the wall piece's one cell is solid
  return m;
}

// A wall piece of `owner` laid at `cell` as structure `s`.
void lay_wall(MemoriaJogo& m, u32 s, u16 cell, u8 owner = 0) {
  map::plant_structure(m, s, 9, cell);
  map::put8(m, map::structure_record(s) + ov_core::structure::kStatus.offset, 5);
  map::put8(m, map::structure_record(s) + ov_core::structure::kOwner.offset, owner);
  ASSERT_TRUE(fp::place(m, s).has_value());
}

TEST(ConstructionSite, CreatePaysLaysAndNumbersTheStructure) {
  MemoriaJogo m = fx::world();
  plant_type(m, 0, 3, 2, 5, 7, 4);
  map::put8(m, map::structure_record(0) + ov_core::structure::kStatus.offset, 5);  // slot 0 in use
  set_stock(m, 1, 1, 20, 30);
  // The second word decides whether the cost can be met: the first, 4, is below the cost of 7 and
  // creation still goes through. The first then stops at 0, and the second goes from 9 to 2.
  set_stock(m, 1, 2, 4, 9);
  map::put8(m, map::structure_record(1) + ov_core::structure::kBag.offset + 66, 9);  // a stale bag code
  const u16 corner = fx::cell(12, 11);
  auto s = pb::create(m, corner, 0, 1);
  ASSERT_TRUE(s.has_value()) << s.error().display();
  EXPECT_EQ(*s, 1);
  const u32 rec = map::structure_record(1);
  EXPECT_EQ(map::get8(m, rec + ov_core::structure::kStatus.offset), 2);
  EXPECT_EQ(map::get8(m, rec + ov_core::structure::kOwner.offset), 200);  // neutral until lodged in
  // The corner passed in is the bottom-right one, while the record keeps the top-left: for 3 × 2
  // cells, 12 - 3 + 1 = 10 and 11 - 2 + 1 = 10.
  EXPECT_EQ(map::get16(m, rec + ov_core::structure::kCell.offset), fx::cell(10, 10));
  EXPECT_EQ(map::get8(m, rec + ov_core::structure::kType.offset), 0);
  EXPECT_EQ(map::get16(m, rec + ov_core::structure::kProgress.offset), 1);
  EXPECT_EQ(map::get16(m, rec + ov_core::structure::kDamage.offset), 0);
  EXPECT_EQ(map::get16(m, rec + ov_core::structure::kBag.offset + 2), 4);  // the type's bag capacity
  EXPECT_EQ(map::get8(m, rec + ov_core::structure::kBag.offset + 66), 0);
  // Both words of each resource pay, never below 0.
  EXPECT_EQ(stock(m, 1, 1, 0), 15);
  EXPECT_EQ(stock(m, 1, 1, 1), 25);
  EXPECT_EQ(stock(m, 1, 2, 0), 0);
  EXPECT_EQ(stock(m, 1, 2, 1), 2);
  // Laid into the unit map as structure 1.
  EXPECT_EQ(unit_word(m, fx::cell(12, 11)), 0x8000 | 32 | 5);
}

TEST(ConstructionSite, OwnersByType) {
  struct Case {
    u8 type;
    u8 owner;
  };
  // Type 0 starts out neutral, while type 17 and the wall piece belong to the building player at
  // once.
  for (const Case c : {Case{0, 200}, Case{17, 2}, Case{9, 2}}) {
    MemoriaJogo m = walls_world();
    plant_type(m, 0, 1, 1);
    plant_type(m, 17, 1, 1);
    auto s = pb::create(m, fx::cell(5, 5), c.type, 2);
    ASSERT_TRUE(s.has_value()) << s.error().display();
    EXPECT_EQ(map::get8(m, map::structure_record(*s) + 4), c.owner) << int{c.type};
  }
}

TEST(ConstructionSite, NoSlotOrNoStockChangesNothing) {
  MemoriaJogo m = fx::world();
  plant_type(m, 0, 1, 1, 5, 5);
  set_stock(m, 0, 1, 9, 4);  // one short of the first cost
  set_stock(m, 0, 2, 9, 9);
  MemoriaJogo before = m;
  // 0xFFFF arrives as a value, not as an error, so a caller must compare against it before using
  // the answer as a structure number.
  EXPECT_EQ(*pb::create(m, fx::cell(5, 5), 0, 0), 0xFFFF);
  EXPECT_TRUE(m == before);

  // The stock now covers both costs, so the next refusal can only come from the full pool of 1000
  // records.
  set_stock(m, 0, 1, 9, 9);
  for (u32 s = 0; s < 1000; ++s) map::put8(m, map::structure_record(s) + ov_core::structure::kStatus.offset, 5);
  // The copy is taken again because the stock and the status bytes have just been changed.
  before = m;
  EXPECT_EQ(*pb::create(m, fx::cell(5, 5), 0, 0), 0xFFFF);
  EXPECT_TRUE(m == before);
}

TEST(ConstructionSite, IndicatorFollowsTheCaves) {
  MemoriaJogo m = fx::world();
  set_stock(m, 0, 1, 0, 40);
  set_stock(m, 0, 2, 0, 30);
  // No caves: nothing shown.
  map::put8(m, ov_core::memory_map::kCaveLevel, 9);
  ASSERT_TRUE(pb::indicator(m, 0, 0x41FFD0).has_value());
  EXPECT_EQ(map::get8(m, ov_core::memory_map::kCaveLevel), 9);
  // Two caves of scale 10: (70 / 2) × 7 / 10.
  map::put16(m, ov_core::memory_map::kPlayerBuildCounters, 2);
  // 70 / 2 = 35, 35 × 7 = 245, and 245 / 10 in whole numbers is the 24 read back below.
  map::put16(m, ov_core::memory_map::kCaveCapacity, 10);
  ASSERT_TRUE(pb::indicator(m, 0, 0x41FFD0).has_value());
  EXPECT_EQ(map::get8(m, ov_core::memory_map::kCaveLevel), 24);
  // A scale of 0 is refused at the caller's site.
  map::put16(m, ov_core::memory_map::kCaveCapacity, 0);
  // The site passed in comes back inside the error, which is how a refusal names its caller.
  auto r = pb::indicator(m, 0, 0x42004E);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), EngineError::unported_callee("CreerBatiment indicator division by zero", 0x42004E));
}

TEST(ConstructionSite, Constructible) {
  struct Case {
    const char* what;
    std::vector<u16> blocked;
    bool builder_there;
    u16 corner;
    bool fits;
  };
  // A 2 × 2 footprint with its bottom-right corner at (11, 11) covers columns and rows 10 to 11,
  // so (10, 11) blocks it and (12, 11) does not. A corner at (0, 11) would need column -1.
  const std::vector<Case> cases = {
      {"free ground", {}, false, fx::cell(11, 11), true},
      {"a blocked cell", {fx::cell(10, 11)}, false, fx::cell(11, 11), false},
      {"blocked by the builder itself", {fx::cell(10, 11)}, true, fx::cell(11, 11), true},
      {"a blocked cell outside the footprint", {fx::cell(12, 11)}, false, fx::cell(11, 11), true},
      {"past the first column", {}, false, fx::cell(0, 11), false},
      {"past the first row", {}, false, fx::cell(11, 0), false},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = fx::world();
    plant_type(m, 0, 2, 2);
    fx::set_unit(m, 3, 0, 7, 11);
    // Offset 8 of the unit record is its cell. The collision byte is 1 in both rows that block
    // (10, 11), so only this position tells the builder's own cell from a foreign obstacle.
    map::put16(m, fx::field(3, 8), c.builder_there ? fx::cell(10, 11) : fx::cell(30, 30));
    for (u16 b : c.blocked) map::put8(m, map::kCollisionMap + b, 1);
    // The builder's own cell answers "EnginOccupeCase" by its position.
    auto r = pb::constructible(m, 0, c.corner, 3);
    ASSERT_TRUE(r.has_value()) << c.what << ": " << r.error().display();
    EXPECT_EQ(*r, c.fits) << c.what;
  }
}

// Tries one cell three times: with no wall, with a wall of player 0, and with that wall handed to
// player 1, who owns the builder. Only the last one fits.
TEST(ConstructionSite, AGateNeedsAWallOfItsBuildersPlayer) {
  MemoriaJogo m = walls_world();
  fx::set_unit(m, 3, 1, 7, 11);
  const u16 c = fx::cell(8, 8);
  EXPECT_FALSE(*pb::constructible(m, 12, c, 3));
  lay_wall(m, 4, c, 0);
  EXPECT_FALSE(*pb::constructible(m, 12, c, 3));
  map::put8(m, map::structure_record(4) + ov_core::structure::kOwner.offset, 1);
  EXPECT_TRUE(*pb::constructible(m, 12, c, 3));
}

TEST(ConstructionSite, FreeAdjacentSearchesInsideTheMap) {
  MemoriaJogo m = fx::world();
  fx::set_unit(m, 3, 0, 7, 11);
  map::put16(m, fx::field(3, 8), fx::cell(30, 30));    // the builder stands
  map::put16(m, fx::field(3, 124), fx::cell(30, 31));  // and goes back far away
  // Everything blocked but one cell: the search finds it.
  for (u32 y = 0; y < 4; ++y)
    for (u32 x = 0; x < 4; ++x) map::put8(m, map::kCollisionMap + fx::cell(x, y), 1);
  map::put8(m, map::kCollisionMap + fx::cell(2, 6), 0);
  // (2, 6) is open but lies outside the block searched around (1, 1), so the answer is none rather
  // than a distant cell.
  EXPECT_EQ(*pb::free_adjacent(m, 3, fx::cell(1, 1)), 0xFFFF);
  map::put8(m, map::kCollisionMap + fx::cell(2, 1), 0);
  // At x = 0 the block starts in column 0: (2, 1) is in it.
  EXPECT_EQ(*pb::free_adjacent(m, 3, fx::cell(0, 1)), fx::cell(2, 1));
}

TEST(Walls, WallSurroundReshapesTheNeighbouringPieces) {
  MemoriaJogo m = walls_world();
  lay_wall(m, 1, fx::cell(4, 5));
  lay_wall(m, 2, fx::cell(6, 5));
  // Only the class map is marked, with no structure record behind the middle piece; that is enough
  // for its neighbours to take it for a wall.
  map::put8(m, map::kClassMap + fx::cell(5, 5), kWall);  // the new middle piece
  ASSERT_TRUE(pb::wall_surround(m, fx::cell(5, 5)).has_value());
  // The shape stored is the neighbour's bit less one: 2 for a wall on the right gives 1, and 8 for
  // one on the left gives 7.
  EXPECT_EQ(map::get16(m, map::structure_record(1) + ov_core::structure::kOrderParameter.offset), 2 - 1);  // right
  EXPECT_EQ(map::get16(m, map::structure_record(2) + ov_core::structure::kOrderParameter.offset), 8 - 1);  // left
}

TEST(Walls, WallSurroundStaysInsideTheMap) {
  // A piece in column 0 has nothing on its left: the last cell of the row
  // above is not its neighbour and keeps its shape.
  MemoriaJogo m = fx::world(256, 64);
  map::put8(m, ov_core::memory_map::kWallCode, kWall);
  plant_type(m, 9, 1, 1);
  // On a map 256 cells wide, (255, 4) is numbered just before (0, 5), so stepping left by cell
  // number alone would land on it. The shape of 11 set below shows whether that happened.
  lay_wall(m, 1, fx::cell(255, 4));
  map::put16(m, map::structure_record(1) + ov_core::structure::kOrderParameter.offset, 11);
  map::put8(m, map::kClassMap + fx::cell(0, 5), kWall);
  ASSERT_TRUE(pb::wall_surround(m, fx::cell(0, 5)).has_value());
  // The very first cell has no neighbour on the left or above, so a step either way would leave
  // the map.
  ASSERT_TRUE(pb::wall_surround(m, fx::cell(0, 0)).has_value());
  EXPECT_EQ(map::get16(m, map::structure_record(1) + ov_core::structure::kOrderParameter.offset), 11);
}

TEST(Walls, WallSurroundRefusesAWordPastThePool) {
  MemoriaJogo m = walls_world();
  map::put8(m, map::kClassMap + fx::cell(4, 5), kWall);
  // The word has ten bits for the structure number, which reach 1023, while the pool has 1000
  // records: 1010 fits the word but names no record.
  map::put16(m, map::kUnitMap + 2u * fx::cell(4, 5), 0x8000 | (1010 << 5));
  auto r = pb::wall_surround(m, fx::cell(5, 5));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), EngineError::unported_callee("SetMurAllentour structure index beyond pool", 0x41C2C7));
}

TEST(Walls, AGateTakesTheWallPiecesPlace) {
  MemoriaJogo m = walls_world();
  fx::set_unit(m, 3, 0, 7, 11);
  lay_wall(m, 1, fx::cell(5, 4));
  lay_wall(m, 2, fx::cell(5, 5));
  lay_wall(m, 3, fx::cell(5, 6));
  // Read before the gate is built, to show that neighbouring pieces start in one network. The gate
  // may bring a new colour, so the last checks compare the cells with each other and not with this
  // one.
  const u8 joined = colour(m, fx::cell(5, 5));
  ASSERT_EQ(colour(m, fx::cell(5, 4)), joined);
  auto s = pb::create(m, fx::cell(5, 5), 12, 0);
  ASSERT_TRUE(s.has_value()) << s.error().display();
  // The walls hold slots 1 to 3, so the gate gets slot 0, not the slot of the piece it replaces.
  EXPECT_EQ(*s, 0);
  // The wall piece's record is free, the gate stands between the two others.
  const u32 old = map::structure_record(2);
  EXPECT_EQ(map::get8(m, old + 5), 0);
  EXPECT_EQ(map::get8(m, old + 0), 255);
  EXPECT_EQ(map::get8(m, old + 123), 255);
  EXPECT_EQ(map::get16(m, old + 120), 0xFFFF);
  EXPECT_EQ(map::get16(m, map::structure_record(0) + ov_core::structure::kOrderParameter.offset), 1);
  EXPECT_EQ(map::get8(m, map::kClassMap + fx::cell(5, 5)), kGate);
  EXPECT_EQ(unit_word(m, fx::cell(5, 5)), 0x8000);
  EXPECT_EQ(map::get8(m, map::structure_record(0) + ov_core::structure::kOwner.offset), 0);
  // One network again through the gate.
  EXPECT_EQ(colour(m, fx::cell(5, 4)), colour(m, fx::cell(5, 5)));
  EXPECT_EQ(colour(m, fx::cell(5, 6)), colour(m, fx::cell(5, 5)));
}

TEST(PlaceStructure, SavedWordsStopBeforeTheSoundHandle) {
  // 26 solid cells fill +204 to +255; a 27th would write over the sound handle.
  for (const u32 cells : {26u, 27u}) {
    MemoriaJogo m = fx::world();
    // Each solid cell saves a two-byte word: 204 + 26 × 2 = 256, where the sound handle begins.
    plant_type(m, 1, cells, 1);
    map::plant_structure(m, 3, 1, fx::cell(2, 2));
    map::put32(m, map::structure_record(3) + ov_core::structure::kSound.offset, 0xFFFFFFFF);
    auto r = fp::place(m, 3);
    if (cells == 26) {
      ASSERT_TRUE(r.has_value()) << r.error().display();
      // The planted cell is the top-left one here, so index 25 falls in column 2 + 25 = 27.
      EXPECT_EQ(unit_word(m, fx::cell(27, 2)), 0x8000 | (3 * 32) | 25);
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), EngineError::unported_callee("PlaceBatiment footprint cells", 0x41C4AC));
    }
    EXPECT_EQ(map::get32(m, map::structure_record(3) + ov_core::structure::kSound.offset), 0xFFFFFFFFu) << cells;
  }
}

TEST(WallNetworks, AFillStopsWhenItsStackIsFull) {
  // A 64 × 64 block of one colour pends more than 1023 cells at once: the fill
  // stops there, its stack never written past its last entry.
  MemoriaJogo m = fx::world();
  for (u32 y = 0; y < 64; ++y)
    for (u32 x = 0; x < 64; ++x) map::put8(m, fx::kNetworkMap + fx::cell(x, y), 3);
  map::put16(m, ov_core::memory_map::kFillStack + 2 * 1023, 0xABCD);
  // A full stack is not reported as an error: the call succeeds with part of the block still in
  // its old colour, which is why both counts below must be above zero.
  ASSERT_TRUE(fp::fill(m, fx::cell(0, 0), 8).has_value());
  u32 recoloured = 0, left = 0;
  for (u32 y = 0; y < 64; ++y)
    for (u32 x = 0; x < 64; ++x) (colour(m, fx::cell(x, y)) == 8 ? recoloured : left) += 1;
  EXPECT_GT(recoloured, 0u);
  EXPECT_GT(left, 0u);
  EXPECT_EQ(map::get16(m, ov_core::memory_map::kFillStack + 2 * 1023), 0xABCD);
}

}  // namespace

}  // namespace construction_sites_test
