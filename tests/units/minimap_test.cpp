/*
 * Checks how one map cell is painted as a block of minimap pixels, held in two mark layers and the
 * picture shown to the player. Mode 4 puts a unit's mark in layer A, mode 5 clears that mark and
 * repaints the terrain, and mode 6 puts a structure's mark in layer B. Marks reach the picture
 * only where the cell is lit. Refused calls must leave the memory exactly as it was, which the
 * tests check against a copy.
 */
#include <gtest/gtest.h>

#include <vector>

#include "state/memory_map.hpp"
#include "support/unit_fixture.hpp"
#include "units/spawn.hpp"

namespace minimap_test {

namespace {

namespace fs = ov_core::spawn;
namespace fx = ov_test::unit;
namespace map = ov_test::map;
using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;

const EngineError kDivision = EngineError::unported_callee("SetMiniMap map division", 0x46A3DC);
const EngineError kMode = EngineError::unported_callee("SetMiniMap mode", 0x46A388);

// Calls by name with the order player, mode, cell, whereas fs::minimap takes the cell before the
// mode. A failure is recorded and gives 0, so the calling test carries on.
u32 set_minimap(MemoriaJogo& m, u32 player, u32 mode, u32 cell) {
  const std::vector<u32> args = {player, mode, cell};
  auto r = fs::call(m, "SetMiniMap", args);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().display());
  return r ? *r : 0;
}

// The non-zero bytes of a layer as (offset, value) pairs.
std::vector<std::pair<u32, u8>> painted(const MemoriaJogo& m, u32 layer) {
  std::vector<std::pair<u32, u8>> out;
  auto bytes = m.read(layer, fx::kMinimapSide * fx::kMinimapSide);
  for (u32 i = 0; i < bytes->size(); ++i) {
    if ((*bytes)[i] != 0) out.emplace_back(i, (*bytes)[i]);
  }
  return out;
}

// A zero in the light map means the cell is seen; cells of a new world start unlit.
void light(MemoriaJogo& m, u32 cell) { map::put8(m, map::light(0, cell), 0); }

TEST(Minimap, BlockRowTimesTheMinimapHeightLegacyBehaviour) {
  // 64 × 64 cells on 128 × 128 pixels: 2 × 2 blocks; cell (3, 5) starts at 10 × 128 + 6.
  MemoriaJogo m = fx::world(64, 64);
  EXPECT_EQ(set_minimap(m, 1, 4, fx::cell(3, 5)), 2u);
  const u8 c = fx::marker(1);
  EXPECT_EQ(painted(m, fx::kLayerA),
            (std::vector<std::pair<u32, u8>>{{1286, c}, {1287, c}, {1286 + 128, c}, {1287 + 128, c}}));
  EXPECT_TRUE(painted(m, fx::kPicture).empty());  // the local player does not see the cell
}

TEST(Minimap, AWideMapStillHasOnePixelPerCell) {
  MemoriaJogo m = fx::world(200, 64);
  EXPECT_EQ(set_minimap(m, 1, 4, fx::cell(199, 1)), 2u);
  EXPECT_EQ(painted(m, fx::kLayerA).size(), 2u);
  // 128 / 200 is 0, so the block width is raised to one pixel, while the height stays 128 / 64 =
  // 2. The column multiplies before dividing: 128 * 199 / 200 = 127, which puts the first pixel at
  // 2 * 128 + 127 = 383.
  EXPECT_EQ(painted(m, fx::kLayerA).front().first, 2u * 128u + (128u * 199u) / 200u);
}

TEST(Minimap, NobodysUnitsAreColourThirtyWithoutReadingTheColours) {
  MemoriaJogo m = fx::world();
  // The hole covers the player colours, so looking one up for player 200 would fail the call.
  map::punch_hole(m, 0x4E24DC, 256);
  light(m, fx::cell(1, 1));
  set_minimap(m, 200, 4, fx::cell(1, 1));
  const u32 o = 2 * 128 + 2;
  EXPECT_EQ(map::get8(m, fx::layer_a(o)), 30);
  EXPECT_EQ(map::get8(m, fx::picture(o)), 30);  // seen: the picture shows the mark
}

TEST(Minimap, TerrainRepaintColours) {
  struct Case {
    const char* what;
    u16 tile;
    u8 cls;
    bool lit;
    u8 overlay;
    u8 expected;
  };
  const std::vector<Case> cases = {
      {"a tile's colour", 17, 0, true, 0, fx::tile_colour(17)},
      {"the fog of it when not lit", 17, 0, false, 0, fx::fog(fx::tile_colour(17))},
      {"the structure mark over it", 17, 0, true, 9, 9},
      {"no mark shown in the fog", 17, 0, false, 9, fx::fog(fx::tile_colour(17))},
      {"tile 702 and above show 30", 702, 0, true, 0, 30},
      {"class 40 shows 30", 17, 40, true, 0, 30},
      {"class 28 shows its tile", 17, 28, true, 0, fx::tile_colour(17)},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = fx::world();
    const u16 cell = fx::cell(4, 4);
    // Cell (4, 4) has a 2 x 2 block, so it starts at row 8, column 8.
    const u32 o = 8 * 128 + 8;
    map::put16(m, map::kTileLayer + 2 * cell, c.tile);
    map::put8(m, map::kClassMap + cell, c.cls);
    map::put8(m, map::discovery(0, cell), 0);
    if (c.lit) light(m, cell);
    // The 55 stands for an old unit mark: it must be cleared and must not show in the picture.
    map::put8(m, fx::layer_a(o), 55);
    map::put8(m, fx::layer_b(o), c.overlay);
    EXPECT_EQ(set_minimap(m, 3, 5, cell), 2u) << c.what;
    EXPECT_EQ(map::get8(m, fx::layer_a(o)), 0) << c.what;
    EXPECT_EQ(map::get8(m, fx::picture(o)), c.expected) << c.what;
    // o + 129 is the opposite corner of the block, one row down and one pixel right. The overlay
    // was planted at o alone, so here a lit cell shows the bare tile: each pixel looks up its own
    // layer B byte.
    EXPECT_EQ(map::get8(m, fx::picture(o + 129)), c.overlay != 0 && c.lit ? fx::tile_colour(17) : c.expected) << c.what;
  }
}

TEST(Minimap, TerrainRepaintOfAnUndiscoveredCellOnlyClearsTheMark) {
  MemoriaJogo m = fx::world();
  const u16 cell = fx::cell(4, 4);
  map::put8(m, map::discovery(0, cell), 0x01);  // a fog edge counts as undiscovered
  light(m, cell);
  // The values 77 and 55 are easy to recognise: the picture must keep its own although the cell is
  // lit, while layer A must lose its mark.
  map::put8(m, fx::picture(8 * 128 + 8), 77);
  map::put8(m, fx::layer_a(8 * 128 + 8), 55);
  set_minimap(m, 0, 5, cell);
  EXPECT_EQ(map::get8(m, fx::layer_a(8 * 128 + 8)), 0);
  EXPECT_EQ(map::get8(m, fx::picture(8 * 128 + 8)), 77);
}

TEST(Minimap, ModeErrors) {
  struct Case {
    u32 width;
    u32 mode;
    EngineError error;
  };
  const std::vector<Case> cases = {
      {0, 0, kDivision},  // the division comes before the mode
      {0, 4, kDivision}, {0, 1, kDivision}, {64, 0, kMode}, {64, 8, kMode}, {64, 0x1FF, kMode},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = fx::world(c.width, 64);
    const MemoriaJogo before = m;
    auto r = fs::minimap(m, 0, fx::cell(1, 1), c.mode);
    ASSERT_FALSE(r.has_value()) << c.mode;
    EXPECT_EQ(r.error(), c.error) << c.width << " " << c.mode;
    EXPECT_TRUE(m == before);
  }
  // A height of zero is refused in the same way as a width of zero.
  MemoriaJogo tall = fx::world(64, 0);
  EXPECT_EQ(fs::minimap(tall, 0, 0, 4).error(), kDivision);
}

TEST(Minimap, ModeIsTakenAsItsLowByte) {
  MemoriaJogo m = fx::world();
  // Only the low parts count: 0x104 becomes mode 4, and the cell loses the 0x10000 above its 16
  // bits.
  EXPECT_TRUE(fs::minimap(m, 2, 0x10000 + fx::cell(1, 1), 0x104).has_value());
  EXPECT_EQ(map::get8(m, fx::layer_a(2 * 128 + 2)), fx::marker(2));
}

TEST(Minimap, StructureModesGoToThePlayerSightCode) {
  MemoriaJogo m = fx::world();
  light(m, fx::cell(1, 1));
  set_minimap(m, 2, 6, fx::cell(1, 1));
  // Structure marks use the player's marker colour plus 2, which keeps them apart from unit marks.
  EXPECT_EQ(map::get8(m, fx::layer_b(2 * 128 + 2)), fx::marker(2) + 2);
  EXPECT_EQ(map::get8(m, fx::picture(2 * 128 + 2)), fx::marker(2) + 2);
}

TEST(Minimap, ABlockPastTheLayersIsRefused) {
  // A minimap taller than its 128-byte rows allow: the block of the last row
  // would start past the layer's bytes and paint over the next layer.
  MemoriaJogo m = fx::world(4, 4);
  // Each block is 200 / 4 = 50 pixels high, so map row 3 starts at pixel row 150. That is offset
  // 150 * 128 = 19200, beyond the 128 * 128 = 16384 bytes of a layer.
  map::put16(m, ov_core::memory_map::kMinimapWidth, 64);
  map::put16(m, ov_core::memory_map::kMinimapHeight, 200);
  const MemoriaJogo before = m;
  auto r = fs::minimap(m, 1, fx::cell(0, 3), 4);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), EngineError::unported_callee("SetMiniMap pixel outside minimap", 0x46A3DC));
  EXPECT_TRUE(m == before);
}

}  // namespace

}  // namespace minimap_test
