// The colour remap tables built from the game palette.
#include <gtest/gtest.h>

#include "render/palette_tables.hpp"
#include "state/memory_map.hpp"
#include "support/fixture.hpp"

namespace palette_tables_test {

namespace {

namespace pt = ov_core::palette_tables;
using ov_core::EngineError;
using ov_core::u32;
using ov_core::u8;

// A palette of far-away white entries with the given colours planted.
pt::Palette palette_with(std::initializer_list<std::pair<std::size_t, std::array<u8, 3>>> colours) {
  pt::Palette p{};
  // White keeps the unplanted entries far from the dark colours the tests search for, so that a
  // planted entry wins.
  for (std::size_t i = 0; i < 256; ++i) p[3 * i] = p[3 * i + 1] = p[3 * i + 2] = 255;
  for (const auto& [index, rgb] : colours) {
    for (std::size_t c = 0; c < 3; ++c) p[3 * index + c] = rgb[c];
  }
  return p;
}

// Entries 3 and 4 are the same colour, which makes the tie visible, and entry 9 is one step away,
// ready to win when both are excluded.
TEST(PaletteTables, NearestKeepsTheLowestIndexAndSkipsActiveCycles) {
  const pt::Palette p = palette_with({{0, {0, 0, 0}}, {3, {30, 30, 30}}, {4, {30, 30, 30}}, {9, {31, 31, 31}}});
  pt::Cycles none;
  EXPECT_EQ(pt::nearest(p, pt::pack(30, 30, 30), none), 3) << "ties keep the lowest index";
  pt::Cycles one;
  one.count = 1;
  // Both ends of a range belong to the cycle: if 4 were left out of it, the search would return 4
  // here and not 9.
  one.ranges[0] = {3, 4};
  EXPECT_EQ(pt::nearest(p, pt::pack(30, 30, 30), one), 9) << "the next nearest outside the cycle";
  pt::Cycles over_zero;
  over_zero.count = 1;
  // Entries 1 to 200 are excluded and those from 201 on are white, so black at index 0 is the
  // nearest left for (1, 1, 1).
  over_zero.ranges[0] = {0, 200};
  EXPECT_EQ(pt::nearest(p, pt::pack(1, 1, 1), over_zero), 0) << "index 0 is never excluded";
  // Cycle 2 counts only when the count is 2 or more.
  pt::Cycles second_unused;
  second_unused.count = 1;
  second_unused.ranges[1] = {3, 4};
  EXPECT_EQ(pt::nearest(p, pt::pack(30, 30, 30), second_unused), 3);
  // Only the count changes between the two searches; it brings the range already stored in the
  // second place into force, and the answer moves from 3 to 9.
  second_unused.count = 2;
  EXPECT_EQ(pt::nearest(p, pt::pack(30, 30, 30), second_unused), 9);
}

TEST(PaletteTables, LightingComponents) {
  // Black lights to (30, 30, 30); 252 caps at 255; 4 becomes 6.
  const pt::Palette p =
      palette_with({{0, {0, 0, 0}}, {1, {30, 30, 30}}, {2, {252, 4, 0}}, {5, {255, 6, 30}}, {6, {254, 6, 30}}});
  const pt::Cycles none;
  // Entry 2, (252, 4, 0), lights to (255, 6, 30), which is entry 5 exactly. Entry 6 differs by one
  // in red, so a cap at 254 would pick it instead.
  const auto t = pt::eclairage(p, 60, none);
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ((*t)[0], 1);
  EXPECT_EQ((*t)[2], 5);
  // A factor of zero gives no table at all, so callers must test the result before using it.
  EXPECT_FALSE(pt::eclairage(p, 0, none).has_value());
}

TEST(PaletteTables, BlackWhiteNegativeAndGrey) {
  const pt::Palette p = palette_with({{0, {0, 0, 0}},
                                      {1, {252, 252, 252}},
                                      {2, {252, 0, 0}},
                                      {7, {63, 63, 63}},
                                      {8, {67, 63, 63}},
                                      {9, {10, 10, 10}},
                                      {10, {12, 40, 99}}});
  const pt::Cycles none;
  const pt::Table bw = pt::noir_blanc(p, none);
  EXPECT_EQ(bw[10], 9) << "min(12, 40, 99) = 12 is nearest to (10, 10, 10)";
  const pt::Table neg = pt::negatif(p, none);
  EXPECT_EQ(neg[0], 7) << "black negates to (63, 63, 63)";
  // Both negatives fit 63 minus the component in eight bits: 63 - 0 = 63, and 63 - 252 = -189,
  // which wraps to 67.
  EXPECT_EQ(neg[2], 8) << "252 wraps to 67";
  // The grey table takes no cycles because it searches for no colour. The three results fit 47
  // minus the component sum over 24: white gives 47 - 756 / 24 = 47 - 31 = 16, and pure red 47 -
  // 10 = 37.
  const pt::Table grey = pt::gris(p);
  EXPECT_EQ(grey[1], 16) << "white";
  EXPECT_EQ(grey[0], 47) << "black";
  EXPECT_EQ(grey[2], 47 - 252 / 24);
}

TEST(PaletteTables, ProgInitTablesWritesFourTablesAtTheirPointers) {
  // The palette and the four tables lie in blocks of their own, reached only through the pointers
  // stored in the low block, so the test fails if the code assumes fixed places for them.
  auto mem = ov_test::image_with({{0x400000, 0x200000}, {0x40000000, 768}, {0x40001000, 4 * 256}});
  ASSERT_TRUE(mem.set_u32(ov_core::memory_map::kGamePalette, 0x40000000).has_value());
  for (u32 k = 0; k < 4; ++k)
    ASSERT_TRUE(mem.set_u32(ov_core::memory_map::kLightingTable + 4 * k, 0x40001000 + 256 * k).has_value());
  pt::Palette p{};
  for (std::size_t i = 0; i < 768; ++i) p[i] = static_cast<u8>((i * 37) % 253);
  ASSERT_TRUE(mem.write(0x40000000, p).has_value());
  ASSERT_TRUE(mem.set_u8(ov_core::memory_map::kCycleCount, 1).has_value());
  ASSERT_TRUE(mem.set_u8(ov_core::memory_map::kPaletteCycleRanges, 10).has_value());
  ASSERT_TRUE(mem.set_u8(0x4E24E5, 20).has_value());

  ASSERT_TRUE(pt::prog_init_tables(mem, 60).has_value());
  // The cycles are read back from the image, so the expected tables are built with the same
  // exclusions that the call under test finds in memory.
  const pt::Cycles cycles = pt::Cycles::from_memory(mem).value();
  const pt::Table expected[4] = {*pt::eclairage(p, 60, cycles), pt::noir_blanc(p, cycles), pt::negatif(p, cycles),
                                 pt::gris(p)};
  for (u32 k = 0; k < 4; ++k) {
    const auto got = mem.read_copy(0x40001000 + 256 * k, 256).value();
    EXPECT_TRUE(std::equal(got.begin(), got.end(), expected[k].begin())) << "table " << k;
  }
  // The grey table is left out of this check: its formula can give 16 to 20, which lie inside the
  // cycle 10 to 20.
  for (u32 k = 0; k < 3; ++k) {
    for (std::size_t i = 0; i < 256; ++i) {
      const u8 v = expected[k][i];
      EXPECT_TRUE(v == 0 || v < 10 || v > 20) << "table " << k << " maps " << i << " into the cycle";
    }
  }
}

TEST(PaletteTables, FactorZeroWritesNothing) {
  auto mem = ov_test::image_with({{0x400000, 0x200000}, {0x40000000, 768}, {0x40001000, 4 * 256}});
  ASSERT_TRUE(mem.set_u32(ov_core::memory_map::kGamePalette, 0x40000000).has_value());
  for (u32 k = 0; k < 4; ++k)
    ASSERT_TRUE(mem.set_u32(ov_core::memory_map::kLightingTable + 4 * k, 0x40001000 + 256 * k).has_value());
  const auto before = mem;
  // The pointers and the palette are set up as in the test above, so the factor is what stops the
  // call. The tables that do not depend on the factor stay unwritten too.
  EXPECT_EQ(pt::prog_init_tables(mem, 0).error(), EngineError::incomplete_field(0x45FB46));
  EXPECT_TRUE(mem == before);
}

TEST(PaletteTables, UnreadablePaletteIsAMemoryError) {
  auto mem = ov_test::image_with({{0x400000, 0x200000}});
  ASSERT_TRUE(mem.set_u32(ov_core::memory_map::kGamePalette, 0x40000000).has_value());
  // The error names all 768 bytes, so the palette is read in one access. The table pointers were
  // never set here, yet the palette's failure is the one reported.
  EXPECT_EQ(pt::prog_init_tables(mem, 60).error(), EngineError::undeclared_access(0x40000000, 768));
}

}  // namespace

}  // namespace palette_tables_test
