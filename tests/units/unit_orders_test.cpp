/*
 * Checks how unit orders are given, reset and released, and how the path regions behind them are
 * read. Each test plants units, structures and map entries in a fresh memory image, calls the
 * spawn code directly or by its provider name, and reads the record bytes back. Move and reset
 * orders share the single pending path request, which they free when the ordered unit holds it.
 * The region tests follow a unit map entry to its label, directly or through the occupant, and
 * then ask whether two cells are joined.
 */
#include <gtest/gtest.h>

#include <vector>

#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "support/unit_fixture.hpp"
#include "units/spawn.hpp"

namespace unit_orders_test {

namespace {

namespace fs = ov_core::spawn;
namespace fx = ov_test::unit;
namespace map = ov_test::map;
using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;

constexpr u32 kPathOwner = ov_core::memory_map::kPathRequestUnit;

u8 byte(const MemoriaJogo& m, u32 unit, u32 offset) { return map::get8(m, fx::field(unit, offset)); }
u16 word(const MemoriaJogo& m, u32 unit, u32 offset) { return map::get16(m, fx::field(unit, offset)); }

// A pending path request of unit `owner`.
void pending_path(MemoriaJogo& m, u16 owner) {
  // None of these values is a released one, so each field must be written for a release to pass.
  map::put16(m, kPathOwner, owner);
  map::put8(m, ov_core::memory_map::kPathRequestA, 3);
  map::put8(m, ov_core::memory_map::kPathRequestB, 4);
  map::put32(m, ov_core::memory_map::kPathRequestWord, 0x12345678);
}

TEST(UnitOrders, ReleaseFreesOnlyTheUnitsOwnRequest) {
  MemoriaJogo m = fx::world();
  pending_path(m, 7);
  // The whole image is compared, so a release by a unit that does not hold the request may not
  // write anywhere.
  const MemoriaJogo before = m;
  ASSERT_TRUE(fs::release(m, 5).has_value());
  EXPECT_TRUE(m == before);
  // Only the low 16 bits name the unit: 0x30007 is unit 7, the holder.
  ASSERT_TRUE(fs::release(m, 0x30007).has_value());
  EXPECT_EQ(map::get16(m, kPathOwner), 0xFFFF);
  EXPECT_EQ(map::get8(m, ov_core::memory_map::kPathRequestA), 0);
  EXPECT_EQ(map::get8(m, ov_core::memory_map::kPathRequestB), 0);
  EXPECT_EQ(map::get32(m, ov_core::memory_map::kPathRequestWord), 0u);
}

TEST(UnitOrders, ResetBringsTheUnitToRestOnItsCell) {
  MemoriaJogo m = fx::world();
  fx::set_unit(m, 7, 1, 2, 30);
  // Field 124 is the unit's cell and 126 its destination. They start apart, so the reset has to
  // copy the cell (3, 3) over (9, 9).
  map::put16(m, fx::field(7, 124), fx::cell(3, 3));
  map::put16(m, fx::field(7, 126), fx::cell(9, 9));
  map::put8(m, fx::field(7, 136), 5);
  map::put8(m, fx::field(7, 130), 2);
  map::put8(m, fx::field(7, 164), 4);
  map::put8(m, fx::field(7, 169), 3);
  pending_path(m, 7);
  std::vector<u32> args = {7};
  auto r = fs::call(m, "ResetOrdre", args);
  ASSERT_TRUE(r.has_value());
  // By name the reset answers with the address of the unit's record, not with a status.
  EXPECT_EQ(*r, map::unit_record(7));
  // The state goes from 30 to 2, a move whose destination is the cell the unit already stands on.
  EXPECT_EQ(byte(m, 7, 2), 2);
  EXPECT_EQ(word(m, 7, 126), fx::cell(3, 3));
  EXPECT_EQ(byte(m, 7, 136), 0);
  EXPECT_EQ(byte(m, 7, 130), 0);
  EXPECT_EQ(word(m, 7, 178), 0xFFFF);
  EXPECT_EQ(byte(m, 7, 164), 0);
  EXPECT_EQ(byte(m, 7, 169), 0);
  EXPECT_EQ(map::get16(m, kPathOwner), 0xFFFF);
}

TEST(UnitOrders, ResetKeepsTheAnimationOfBalloonsAndOfUnitsBetweenCells) {
  struct Case {
    u8 type, offset_x, offset_y;
  };
  // Bytes 134 and 135 are the unit's offset within its cell. If either is non-zero the unit is
  // between cells, and fields 164 and 169 must keep running; type 16 keeps them even when centred.
  for (const Case& c : {Case{16, 0, 0}, Case{2, 5, 0}, Case{2, 0, 5}}) {
    MemoriaJogo m = fx::world();
    fx::set_unit(m, 1, 1, c.type, 2);
    map::put8(m, fx::field(1, 134), c.offset_x);
    map::put8(m, fx::field(1, 135), c.offset_y);
    map::put8(m, fx::field(1, 164), 4);
    map::put8(m, fx::field(1, 169), 3);
    ASSERT_TRUE(fs::reset_order(m, 1).has_value());
    EXPECT_EQ(byte(m, 1, 164), 4) << int{c.type};
    EXPECT_EQ(byte(m, 1, 169), 3) << int{c.type};
  }
}

TEST(UnitOrders, ResetLetsGoOfTheOrdersStructure) {
  struct Case {
    u8 stage, busy_before, busy_after;
  };
  // The claim is dropped in all three cases, but the door direction is cleared only when the door
  // frame is 15. At frame 14 the 6 stays.
  for (const Case& c : {Case{15, 6, 0}, Case{14, 6, 6}, Case{15, 0, 0}}) {
    MemoriaJogo m = fx::world();
    fx::set_unit(m, 1, 1, 13, 2);
    // Field 192 is the structure the order refers to; here it leads the reset to record 10.
    map::put16(m, fx::field(1, 192), 10);
    const u32 s = map::structure_record(10);
    map::put8(m, s + ov_core::structure::kClaim.offset, 2);
    map::put8(m, s + ov_core::structure::kDoorDirection.offset, c.busy_before);
    map::put8(m, s + ov_core::structure::kDoorFrame.offset, c.stage);
    ASSERT_TRUE(fs::reset_order(m, 1).has_value());
    EXPECT_EQ(map::get8(m, s + ov_core::structure::kClaim.offset), 0);
    EXPECT_EQ(map::get8(m, s + ov_core::structure::kDoorDirection.offset), c.busy_after);
  }
}

TEST(UnitOrders, WritesOutsideTheTablesAreRefused) {
  MemoriaJogo m = fx::world();
  fx::set_unit(m, 1, 1, 13, 2);
  // Structure 1000 lies past the table, so clearing its claim would write into other memory; the
  // reset refuses instead.
  map::put16(m, fx::field(1, 192), 1000);
  auto r = fs::reset_order(m, 1);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), EngineError::unported_callee("ResetOrdre order structure", 0x457E6C));
  // The copy is taken after the first refusal, so only the two refused unit numbers are shown to
  // leave the image untouched.
  const MemoriaJogo before = m;
  EXPECT_EQ(fs::reset_order(m, 0xFFFF).error(), EngineError::unported_callee("ResetOrdre unit index", 0x457E6C));
  EXPECT_EQ(fs::order(m, 0xFFFF, 0).error(), EngineError::unported_callee("SetDeplaceEngin unit index", 0x457E6C));
  EXPECT_TRUE(m == before);
}

TEST(UnitOrders, MoveOrders) {
  struct Case {
    const char* what;
    u8 type;
    u8 cls;
    u8 state;
    u8 harvest;
    u16 harvest_cell;
  };
  const u16 target = fx::cell(20, 21);
  // Harvesting needs both a type 6 unit and a target cell of class 66 or 54. Changing either one
  // gives a plain move in state 2 with no harvest cell.
  const std::vector<Case> cases = {
      {"a harvester to a class-66 cell harvests", 6, 66, 5, 1, target},
      {"a harvester to a class-54 cell harvests", 6, 54, 5, 1, target},
      {"a harvester to a field cell moves", 6, 28, 2, 0, 0xFFFF},
      {"any other unit moves", 7, 66, 2, 0, 0xFFFF},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = fx::world();
    fx::set_unit(m, 4, 1, c.type, 7);
    map::put8(m, map::kClassMap + target, c.cls);
    map::put16(m, fx::field(4, 192), 3);
    map::put8(m, fx::field(4, 136), 6);
    pending_path(m, 4);
    // The upper half of the cell argument is filled with 0xAB to show that only its low 16 bits
    // are used.
    std::vector<u32> args = {4, 0xAB0000u | target};
    auto r = fs::call(m, "SetDeplaceEngin", args);
    ASSERT_TRUE(r.has_value()) << c.what;
    EXPECT_EQ(*r, map::unit_record(4)) << c.what;
    EXPECT_EQ(byte(m, 4, 2), c.state) << c.what;
    EXPECT_EQ(byte(m, 4, 137), c.harvest) << c.what;
    EXPECT_EQ(word(m, 4, 178), c.harvest_cell) << c.what;
    EXPECT_EQ(word(m, 4, 126), target) << c.what;
    EXPECT_EQ(byte(m, 4, 136), 0) << c.what;
    EXPECT_EQ(map::get16(m, kPathOwner), 0xFFFF) << c.what;
    // The structure field, set to 3 above, is checked as cleared to 0xFFFF only for a move; for a
    // harvest order it is left unchecked.
    if (c.state == 2) {
      EXPECT_EQ(word(m, 4, 192), 0xFFFF) << c.what;
      EXPECT_EQ(byte(m, 4, 190), 255) << c.what;
    }
  }
}

TEST(PathRegions, RegionThroughTheOccupant) {
  MemoriaJogo m = fx::world();
  map::put16(m, map::kUnitMap + 2 * 10, 0x0123);
  // The high bits 01 mark a unit: 8 × 3 + 6 is unit 3 with part 6, whose label is read from byte
  // 254 of its record. An entry without high bits is itself the label.
  map::put16(m, map::kUnitMap + 2 * 11, 0x4000 + 8 * 3 + 6);
  map::put16(m, fx::field(3, 250 + 4), 0x0456);
  // The high bits 10 mark a structure: 32 × 10 + 5 is structure 10, part 5. Its label lies at 10 ×
  // 276 + 2 × 5 bytes from 0x49A194.
  map::put16(m, map::kUnitMap + 2 * 12, 0x8000 + 32 * 10 + 5);
  map::put16(m, 0x49A194 + 2760 + 10, 0x0789);
  EXPECT_EQ(*fs::region(m, 0x10000 + 10), 0x0123);
  EXPECT_EQ(*fs::region(m, 11), 0x0456);
  EXPECT_EQ(*fs::region(m, 12), 0x0789);
}

TEST(PathRegions, AccessibleOnlyOnTheMapAndInOneRegion) {
  MemoriaJogo m = fx::world(64, 32);
  // All four cells carry label 7, although (64, 0) and (5, 32) lie just past the 64 × 32 map. Only
  // the bounds check can tell them from joined cells.
  for (u32 c : {fx::cell(1, 1), fx::cell(63, 31), fx::cell(64, 0), fx::cell(5, 32)}) {
    map::put16(m, map::kUnitMap + 2 * c, 7);
  }
  map::put16(m, map::kUnitMap + 2 * fx::cell(2, 2), 8);
  struct Case {
    u32 a, b, joined;
  };
  const std::vector<Case> cases = {
      {fx::cell(1, 1), fx::cell(63, 31), 1},
      {fx::cell(1, 1), fx::cell(2, 2), 0},
      {fx::cell(1, 1), fx::cell(64, 0), 0},  // same label, but off the map
      {fx::cell(5, 32), fx::cell(1, 1), 0},
  };
  for (const Case& c : cases) {
    // Both provider names must give the same answers.
    for (std::string_view name : {"Chemin_Accessible", "Chemin_MemeZone"}) {
      std::vector<u32> args = {c.a, c.b};
      auto r = fs::call(m, name, args);
      ASSERT_TRUE(r.has_value());
      EXPECT_EQ(*r, c.joined) << name << " " << c.a << " " << c.b;
    }
  }
}

TEST(PathRegions, OffTheMapNoRegionIsRead) {
  MemoriaJogo m = fx::world(64, 32);
  map::put32(m, ov_core::memory_map::kUnitMap, 0x100);  // an unit map pointer to nowhere
  // The first cell is off the map, so the answer is false without following the bad pointer. With
  // both cells on the map the label has to be read, and that read fails.
  EXPECT_FALSE(*fs::accessible(m, fx::cell(64, 0), fx::cell(1, 1)));
  EXPECT_FALSE(fs::accessible(m, fx::cell(1, 1), fx::cell(1, 2)).has_value());
}

}  // namespace

}  // namespace unit_orders_test
