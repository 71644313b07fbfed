#include "services/sight.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "state/memory_map.hpp"
#include "state/unit_record.hpp"
#include "support/fixture.hpp"
#include "support/unit_fixture.hpp"

namespace sight_test {

namespace {

namespace ps = ov_core::sight;
namespace fx = ov_test::unit;
namespace map = ov_test::map;
using ov_core::EngineError;
using ov_core::i32;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;

const std::string_view kRadius = "Terrain sight radius outside validated domain";

// The cells whose sight counter of `player` is not 0.
std::vector<u16> counted(const MemoriaJogo& m, u32 player) {
  std::vector<u16> out;
  auto bytes = m.read(map::counter(player, 0), 0x10000);
  for (u32 c = 0; c < 0x10000; ++c) {
    if ((*bytes)[c] != 0) out.push_back(static_cast<u16>(c));
  }
  return out;
}

TEST(PlayerSight, OnlyTheFourPlayersHaveSight) {
  for (u32 player : {4u, 5u, 200u}) {
    MemoriaJogo m = fx::world();
    const MemoriaJogo before = m;
    auto r = ps::area(m, fx::cell(5, 5), 2, player, 1);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), EngineError::unported_callee("Terrain sight owner", 0x476851)) << player;
    EXPECT_TRUE(m == before);
  }
}

TEST(PlayerSight, RadiusBounds) {
  struct Case {
    u32 mode;
    u32 radius;
    u32 refused_at;  // 0: accepted
  };
  const std::vector<Case> cases = {
      {0, 23, 0}, {0, 24, 0x476851}, {1, 20, 0}, {1, 21, 0x476CB3}, {2, 20, 0}, {2, 21, 0x476E82}, {7, 21, 0x476E82},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = fx::world();
    if (c.mode != 1) {
      // Removing needs sight to remove; nothing changes either way on a refusal.
      ASSERT_TRUE(ps::area(m, fx::cell(30, 30), 20, 1, 1).has_value());
    }
    const MemoriaJogo before = m;
    auto r = ps::area(m, fx::cell(30, 30), c.radius, 1, c.mode);
    if (c.refused_at == 0) {
      EXPECT_TRUE(r.has_value()) << c.mode << " " << c.radius;
    } else {
      ASSERT_FALSE(r.has_value()) << c.mode << " " << c.radius;
      EXPECT_EQ(r.error(), EngineError::unported_callee(kRadius, c.refused_at));
      EXPECT_TRUE(m == before);
    }
  }
}

TEST(PlayerSight, DiscSizes) {
  const std::vector<std::pair<u32, std::size_t>> cases = {{0, 1}, {1, 5}, {2, 21}, {3, 37}};
  for (const auto& [radius, cells] : cases) {
    MemoriaJogo m = fx::world();
    ASSERT_TRUE(ps::area(m, fx::cell(30, 30), radius, 2, 1).has_value());
    EXPECT_EQ(counted(m, 2).size(), cells) << radius;
  }
}

TEST(PlayerSight, CellsOffTheMapAreSkipped) {
  MemoriaJogo m = fx::world(64, 64);
  ASSERT_TRUE(ps::area(m, fx::cell(0, 0), 1, 2, 1).has_value());
  EXPECT_EQ(counted(m, 2), (std::vector<u16>{fx::cell(0, 0), fx::cell(1, 0), fx::cell(0, 1)}));
  MemoriaJogo e = fx::world(64, 64);
  ASSERT_TRUE(ps::area(e, fx::cell(63, 63), 1, 2, 1).has_value());
  EXPECT_EQ(counted(e, 2), (std::vector<u16>{fx::cell(63, 62), fx::cell(62, 63), fx::cell(63, 63)}));
}

TEST(PlayerSight, SightIsCountedPerDisc) {
  MemoriaJogo m = fx::world();
  const u16 c = fx::cell(10, 10);
  ASSERT_TRUE(ps::area(m, c, 0, 1, 1).has_value());
  ASSERT_TRUE(ps::area(m, c, 0, 1, 1).has_value());
  ASSERT_TRUE(ps::area(m, c, 0, 1, 2).has_value());
  EXPECT_EQ(map::get8(m, map::counter(1, c)), 1);
  EXPECT_EQ(map::get8(m, map::light(1, c)) & 0x10, 0);
  ASSERT_TRUE(ps::area(m, c, 0, 1, 2).has_value());
  EXPECT_EQ(map::get8(m, map::counter(1, c)), 0);
  EXPECT_EQ(map::get8(m, map::light(1, c)) & 0x10, 0x10);
  ASSERT_TRUE(ps::area(m, c, 0, 1, 2).has_value());  // nothing left to remove
  EXPECT_EQ(map::get8(m, map::counter(1, c)), 0);
}

TEST(PlayerSight, ACounterAtTheTopStaysThere) {
  MemoriaJogo m = fx::world();
  const u16 c = fx::cell(10, 10);
  map::put8(m, map::counter(1, c), 255);
  ASSERT_TRUE(ps::area(m, c, 0, 1, 1).has_value());
  EXPECT_EQ(map::get8(m, map::counter(1, c)), 255);
  ASSERT_TRUE(ps::area(m, c, 0, 1, 2).has_value());
  EXPECT_EQ(map::get8(m, map::counter(1, c)), 254);
}

TEST(PlayerSight, FogEdgesOfACellComingIntoSight) {
  MemoriaJogo m = fx::world(64, 64);
  const u16 c = fx::cell(10, 10);
  for (u16 n : {fx::cell(9, 10), fx::cell(10, 9), fx::cell(11, 10), fx::cell(10, 11), c}) {
    map::put8(m, map::light(1, n), 0x1F);
  }
  ASSERT_TRUE(ps::area(m, c, 0, 1, 1).has_value());
  EXPECT_EQ(map::get8(m, map::light(1, fx::cell(9, 10))), 0x1F & ~0x02);   // its east edge
  EXPECT_EQ(map::get8(m, map::light(1, fx::cell(10, 9))), 0x1F & ~0x01);   // its south edge
  EXPECT_EQ(map::get8(m, map::light(1, fx::cell(11, 10))), 0x1F & ~0x08);  // its west edge
  EXPECT_EQ(map::get8(m, map::light(1, fx::cell(10, 11))), 0x1F & ~0x04);  // its north edge
  EXPECT_EQ(map::get8(m, map::light(1, c)), 0x0F);                         // its own edges stay
  ASSERT_TRUE(ps::area(m, c, 0, 1, 2).has_value());
  EXPECT_EQ(map::get8(m, map::light(1, fx::cell(9, 10))), 0x1F);
  EXPECT_EQ(map::get8(m, map::light(1, c)), 0x1F);
}

TEST(PlayerSight, AtTheMapBorderTheCellsOwnEdgesChange) {
  MemoriaJogo m = fx::world(64, 64);
  map::put8(m, map::light(1, fx::cell(0, 0)), 0x1F);
  ASSERT_TRUE(ps::area(m, fx::cell(0, 0), 0, 1, 1).has_value());
  EXPECT_EQ(map::get8(m, map::light(1, fx::cell(0, 0))), 0x03);  // west and north cleared
  map::put8(m, map::light(1, fx::cell(63, 63)), 0x1F);
  ASSERT_TRUE(ps::area(m, fx::cell(63, 63), 0, 1, 1).has_value());
  EXPECT_EQ(map::get8(m, map::light(1, fx::cell(63, 63))), 0x0C);  // east and south cleared
}

TEST(PlayerSight, DiscoveringPaintsTheLocalPlayersFog) {
  MemoriaJogo m = fx::world(64, 64);
  const u16 c = fx::cell(10, 10);
  map::put16(m, map::kTileLayer + 2 * c, 5);
  ASSERT_TRUE(ps::area(m, c, 0, 0, 0).has_value());  // discovers radius 1
  EXPECT_EQ(map::get8(m, map::discovery(0, c)) & 0x10, 0);
  EXPECT_EQ(map::get8(m, map::discovery(0, fx::cell(11, 10))) & 0x10, 0);
  EXPECT_EQ(map::get8(m, map::discovery(0, fx::cell(11, 11))) & 0x10, 0x10);
  EXPECT_EQ(map::get8(m, fx::picture(20 * 128 + 20)), fx::fog(fx::tile_colour(5)));
  // Another player's discovery leaves the picture alone.
  MemoriaJogo other = fx::world(64, 64);
  ASSERT_TRUE(ps::area(other, c, 0, 3, 0).has_value());
  EXPECT_EQ(map::get8(other, map::discovery(3, c)) & 0x10, 0);
  EXPECT_EQ(map::get8(other, fx::picture(20 * 128 + 20)), 0);
}

TEST(PlayerSight, DiscoveringAgainClearsAnEdgeLeftBesideADiscoveredRow) {
  // A disc discovered already, then one fog edge facing one of its rows set
  // again: discovering the disc once more clears that edge and writes nothing else.
  struct Case {
    u32 x, y;  // the disc's centre
    u32 at_x, at_y;
    u8 edge;
  };
  const Case cases[] = {
      {20, 20, 16, 20, 0x02},  // west of the middle row: its east edge
      {20, 20, 24, 20, 0x08},  // east of the middle row: its west edge
      {20, 20, 20, 16, 0x01},  // above the top row: its south edge
      {20, 20, 20, 24, 0x04},  // below the bottom row: its north edge
      {20, 20, 18, 17, 0x01},  // above a row, beside the shorter row before it
      {0, 5, 0, 5, 0x08},      // on the map's west border: the cell's own edge
      {5, 63, 5, 63, 0x01},    // on the map's south border
  };
  for (const Case& c : cases) {
    MemoriaJogo m = fx::world(64, 64);
    const u16 centre = fx::cell(c.x, c.y);
    ASSERT_TRUE(ps::area(m, centre, 2, 1, ps::kDiscover).has_value());
    const u32 at = map::discovery(1, fx::cell(c.at_x, c.at_y));
    const MemoriaJogo discovered = m;
    map::put8(m, at, static_cast<u8>(map::get8(m, at) | c.edge));
    ASSERT_TRUE(ps::area(m, centre, 2, 1, ps::kDiscover).has_value());
    EXPECT_TRUE(m == discovered) << c.at_x << "," << c.at_y;
  }
}

TEST(PlayerSight, DiscoveringAgainRepaintsTheRimOnTheLocalPlayersMinimap) {
  // A disc discovered already by the local player: discovering it once more
  // repaints the minimap pixels of its rim cells, whose own edges face cells
  // still hidden, and leaves those of the cells inside alone; a rim cell
  // hidden again is discovered again too.
  const u16 centre = fx::cell(30, 30);
  const u16 rim = fx::cell(33, 30);  // the middle row's last cell
  const u32 rim_pixel = fx::picture(60 * 128 + 66);
  const u32 inner_pixel = fx::picture(60 * 128 + 60);
  for (const u8 hidden : {u8{0}, u8{0x10}}) {
    MemoriaJogo m = fx::world(64, 64);
    // Every cell hidden behind its four edges.
    for (u32 y = 0; y < 64; ++y) {
      for (u32 x = 0; x < 64; ++x) map::put8(m, map::discovery(0, fx::cell(x, y)), 0x1F);
    }
    ASSERT_TRUE(ps::area(m, centre, 2, 0, ps::kDiscover).has_value());
    ASSERT_EQ(map::get8(m, map::discovery(0, rim)), 0x02);  // its east edge
    ASSERT_NE(map::get8(m, rim_pixel), 0xEE);
    MemoriaJogo expected = m;
    map::put8(expected, inner_pixel, 0xEE);
    map::put8(m, inner_pixel, 0xEE);
    map::put8(m, rim_pixel, 0xEE);
    map::put8(m, map::discovery(0, rim), static_cast<u8>(map::get8(m, map::discovery(0, rim)) | hidden));
    ASSERT_TRUE(ps::area(m, centre, 2, 0, ps::kDiscover).has_value());
    EXPECT_TRUE(m == expected) << int{hidden};
    EXPECT_EQ(map::get8(m, inner_pixel), 0xEE);
    EXPECT_NE(map::get8(m, rim_pixel), 0xEE);
  }
}

TEST(PlayerSight, DiscoveringAgainFindsAnyBitLeftAlongAWideRow) {
  // A disc of radius 10 discovered already (rows up to 21 cells), then one
  // bit set again somewhere along a row: discovering once more clears it,
  // wherever it stands in the row, and writes nothing else.
  struct Case {
    u32 at_x, at_y;
    u8 bits;
  };
  const Case cases[] = {
      {20, 30, 0x10}, {23, 30, 0x10}, {27, 30, 0x10}, {28, 30, 0x10},  // the middle row, 21 cells from x 20
      {33, 30, 0x10}, {38, 30, 0x10}, {40, 30, 0x10}, {26, 21, 0x10},
      {30, 21, 0x12}, {34, 21, 0x10},  // a row of 9 cells from x 26
      {29, 20, 0x10}, {31, 20, 0x10},  // the top row, 3 cells
      {21, 29, 0x01}, {35, 29, 0x01},  // a south edge above the middle row
      {22, 31, 0x04}, {39, 31, 0x04},  // a north edge below it
  };
  for (const Case& c : cases) {
    MemoriaJogo m = fx::world(64, 64);
    const u16 centre = fx::cell(30, 30);
    ASSERT_TRUE(ps::area(m, centre, 9, 1, ps::kDiscover).has_value());
    const u32 at = map::discovery(1, fx::cell(c.at_x, c.at_y));
    const MemoriaJogo discovered = m;
    map::put8(m, at, static_cast<u8>(map::get8(m, at) | c.bits));
    ASSERT_FALSE(m == discovered);
    ASSERT_TRUE(ps::area(m, centre, 9, 1, ps::kDiscover).has_value());
    EXPECT_TRUE(m == discovered) << c.at_x << "," << c.at_y;
  }
}

TEST(PlayerSight, DiscoverRadiusIsTakenOnSixteenBitsLegacyBehaviour) {
  // Legacy behaviour: the discovery radius is one more than asked, on 16 bits,
  // so 0xFFFF discovers the centre cell alone.
  MemoriaJogo m = fx::world(64, 64);
  ASSERT_TRUE(ps::area(m, fx::cell(10, 10), 0xFFFF, 1, 0).has_value());
  EXPECT_EQ(map::get8(m, map::discovery(1, fx::cell(10, 10))) & 0x10, 0);
  EXPECT_EQ(map::get8(m, map::discovery(1, fx::cell(11, 10))) & 0x10, 0x10);
}

TEST(PlayerSight, ComingIntoSightShowsTheMarks) {
  MemoriaJogo m = fx::world(64, 64);
  const u16 c = fx::cell(10, 10);
  const u32 o = 20 * 128 + 20;
  map::put8(m, fx::layer_b(o), 9);
  map::put8(m, fx::layer_a(o + 1), 8);
  map::put8(m, fx::layer_b(o + 1), 9);
  ASSERT_TRUE(ps::area(m, c, 0, 0, 1).has_value());
  EXPECT_EQ(map::get8(m, fx::picture(o)), 9);
  EXPECT_EQ(map::get8(m, fx::picture(o + 1)), 8);  // layer A first
  EXPECT_EQ(map::get8(m, fx::picture(o + 128)), fx::tile_colour(0));
  ASSERT_TRUE(ps::area(m, c, 0, 0, 2).has_value());
  EXPECT_EQ(map::get8(m, fx::picture(o)), fx::fog(fx::tile_colour(0)));
}

TEST(PlayerSight, StructureMarkDoesNotCoverAUnitMark) {
  MemoriaJogo m = fx::world(64, 64);
  const u16 c = fx::cell(10, 10);
  const u32 o = 20 * 128 + 20;
  map::put8(m, map::light(0, c), 0);
  map::put8(m, map::discovery(0, c), 0);
  map::put8(m, fx::layer_a(o), 8);
  ASSERT_EQ(*ps::minimap(m, 2, c, 6), 2u);
  EXPECT_EQ(map::get8(m, fx::layer_b(o)), fx::marker(2) + 2);
  EXPECT_EQ(map::get8(m, fx::picture(o)), 8);
  EXPECT_EQ(map::get8(m, fx::picture(o + 1)), fx::marker(2) + 2);
  // Erasing it shows the unit mark where there is one, the terrain elsewhere.
  ASSERT_TRUE(ps::minimap(m, 2, c, 7).has_value());
  EXPECT_EQ(map::get8(m, fx::layer_b(o)), 0);
  EXPECT_EQ(map::get8(m, fx::picture(o)), 8);
  EXPECT_EQ(map::get8(m, fx::picture(o + 1)), fx::tile_colour(0));
}

TEST(PlayerSight, MinimapErrors) {
  MemoriaJogo m = fx::world(0, 64);
  EXPECT_EQ(ps::minimap(m, 0, 0, 2).error(), EngineError::unported_callee("SetMiniMap map division", 0x46A3DC));
  MemoriaJogo n = fx::world();
  for (u32 mode : {0u, 8u, 200u}) {
    EXPECT_EQ(ps::minimap(n, 0, 0, mode).error(), EngineError::unported_callee("SetMiniMap mode", 0x46A388));
  }
}

TEST(PlayerSight, TerrainColourAndVisibility) {
  MemoriaJogo m = fx::world();
  const u16 c = fx::cell(3, 3);
  map::put16(m, map::kTileLayer + 2 * c, 701);
  EXPECT_EQ(*ps::terrain_color(m, c), fx::tile_colour(701));
  map::put8(m, map::kClassMap + c, 29);
  EXPECT_EQ(*ps::terrain_color(m, c), 30);
  map::put8(m, map::kClassMap + c, 53);
  EXPECT_EQ(*ps::terrain_color(m, c), fx::tile_colour(701));
  map::put8(m, map::discovery(0, c), 0x04);
  map::put8(m, map::light(0, c), 0x00);
  EXPECT_FALSE(*ps::visible(m, c, 0));
  EXPECT_TRUE(*ps::visible(m, c, 1));
}

}  // namespace

namespace {

// Only players 0 to 3 have sight maps; the pointer tables go on with other
// maps (the visibility table with the sight counters, all 0 = "clear").
TEST(PlayerSight, ALocalPlayerWithoutSightMapsSeesNothing) {
  for (const u32 local : {0u, 3u, 4u, 5u, 200u, 255u}) {
    MemoriaJogo m = fx::world();
    const u16 c = fx::cell(4, 4);
    for (u32 p = 0; p < 4; ++p) {
      map::put8(m, map::discovery(p, c), 0);
      map::put8(m, map::light(p, c), 0);
    }
    map::put8(m, ov_core::memory_map::kLocalPlayer, local);
    const bool has_maps = local < 4;
    EXPECT_EQ(*ps::visible(m, c, 0), has_maps) << local;
    EXPECT_EQ(*ps::visible(m, c, 1), has_maps) << local;
  }
}

// Marks are drawn in their player's colour: players 0 to 4 and the neutral
// owner 200 have one; the bytes after the five colours are not a player's.
TEST(PlayerSight, MarksOfPlayersWithoutAColourAreRefused) {
  struct Case {
    u32 player;
    bool drawn;
    u8 colour;
  };
  const Case cases[] = {
      {0, true, fx::marker(0)}, {4, true, fx::marker(4)}, {200, true, 30}, {5, false, 0}, {7, false, 0},
      {199, false, 0},          {201, false, 0},          {255, false, 0}};
  for (const Case& c : cases) {
    for (const u32 mode : {4u, 6u}) {
      MemoriaJogo m = fx::world();
      const MemoriaJogo before = m;
      auto r = ps::minimap(m, c.player, fx::cell(2, 2), mode);
      const u32 layer = mode == 4 ? fx::kLayerA : fx::kLayerB;
      const u32 offset = 2 * 2 + 2 * 128 * 2;  // 2 × 2 pixels per cell on a 64 × 64 map
      if (c.drawn) {
        ASSERT_TRUE(r.has_value()) << c.player;
        EXPECT_EQ(map::get8(m, layer + offset), static_cast<u8>(mode == 6 ? c.colour + 2 : c.colour)) << c.player;
      } else {
        ASSERT_FALSE(r.has_value()) << c.player;
        EXPECT_EQ(r.error(), EngineError::unported_callee("SetMiniMap player", 0x46A388)) << c.player;
        EXPECT_TRUE(m == before) << c.player;
      }
    }
    // Erasing a mark needs no colour.
    MemoriaJogo m = fx::world();
    EXPECT_TRUE(ps::minimap(m, c.player, fx::cell(2, 2), 5).has_value()) << c.player;
  }
}

TEST(PlayerSight, MapsCutAcrossADiscActAsWholeOnes) {
  // A walker's sight moved cell by cell on maps in one region each, and on a
  // twin whose discovery, visibility and counter maps are each cut in two
  // inside the discs: the same bytes and the same writes, in the same order,
  // at every step, and each step rolls back.
  const u32 cuts[] = {map::discovery(0, fx::cell(23, 19)), map::light(0, fx::cell(21, 21)),
                      map::counter(0, fx::cell(22, 20))};
  MemoriaJogo whole = fx::world(64, 64);
  map::put8(whole, map::counter(0, fx::cell(24, 20)), 255);  // a counter at the top
  // Cells discovered already, each beside a hidden cell whose facing edge is
  // still set: discovering them again clears that edge.
  struct Beside {
    u16 discovered;
    u16 hidden;
    u8 edge;
  };
  const Beside planted[] = {
      {fx::cell(29, 16), fx::cell(28, 16), 0x02},  // the west neighbour's east edge
      {fx::cell(22, 17), fx::cell(22, 16), 0x01},  // the north neighbour's south edge
      {fx::cell(29, 23), fx::cell(30, 23), 0x08},  // the east neighbour's west edge
      {fx::cell(24, 24), fx::cell(24, 25), 0x04},  // the south neighbour's north edge
  };
  for (const Beside& p : planted) {
    map::put8(whole, map::discovery(0, p.discovered), 0);
    map::put8(whole, map::discovery(0, p.hidden), 0x10u | p.edge);
  }
  MemoriaJogo cut = whole;
  for (const u32 at : cuts) ov_test::split_region(cut, at);
  constexpr u32 kSight = 4;
  const auto step = [&](u16 from, u16 to, bool first) {
    const MemoriaJogo before = whole;
    for (MemoriaJogo* m : {&whole, &cut}) {
      m->begin();
      if (!first) {
        ASSERT_TRUE(ps::area(*m, from, kSight, 0, ps::kRemoveSight));
      }
      ASSERT_TRUE(ps::area(*m, to, kSight + 2, 0, ps::kDiscover));
      ASSERT_TRUE(ps::area(*m, to, kSight, 0, ps::kAddSight));
    }
    EXPECT_EQ(whole.changes(), cut.changes()) << to;
    MemoriaJogo undone = whole;
    undone.rollback();
    EXPECT_TRUE(undone == before) << to;
    whole.commit();
    cut.commit();
    MemoriaJogo joined = cut;
    for (const u32 at : cuts) ov_test::join_regions(joined, at);
    EXPECT_TRUE(joined == whole) << to;
  };
  u16 at = fx::cell(20, 20);
  step(at, at, true);
  for (u32 x = 21; x <= 26; ++x) {
    const u16 next = fx::cell(x, x % 2 == 0 ? 20 : 21);
    step(at, next, false);
    at = next;
  }
  for (const Beside& p : planted) EXPECT_EQ(map::get8(whole, map::discovery(0, p.hidden)), 0) << p.hidden;
  EXPECT_FALSE(counted(whole, 0).empty());
}

TEST(PlayerSight, APictureOverTheTerrainWordsIsPaintedAsEachPixelFindsThem) {
  // The minimap picture laid over the terrain words, so that the first pixel
  // of a cell's block is the high byte of the cell's own terrain word: that
  // pixel's colour turns the cell's tile into one past the tile colours, and
  // the block's other pixels show the neutral colour. Coming into sight
  // (mode 2) and leaving it (mode 3) paint what minimap() paints, pixel by
  // pixel.
  const u16 c = fx::cell(10, 10);
  const u32 o = 20 * 128 + 20;  // the cell's first pixel
  constexpr u16 kTile = 0x0105;
  constexpr u8 kNeutral = 30;
  const auto laid_over = [&](u8 counter) {
    MemoriaJogo m = fx::world(64, 64);
    map::put16(m, map::kTileLayer + 2 * c, kTile);
    map::put32(m, ov_core::memory_map::kMinimapTerrain, map::kTileLayer + 2 * c + 1 - o);
    map::put8(m, map::counter(0, c), counter);
    map::put8(m, map::light(0, c), counter == 0 ? 0x10 : 0);
    return m;
  };
  struct Case {
    u32 mode;
    u8 counter;  // before
    u8 first;    // the first pixel, painted from the tile
    u8 others;   // the other three, painted from the neutral colour
  };
  const Case cases[] = {
      {ps::kAddSight, 0, fx::tile_colour(kTile), kNeutral},
      {ps::kRemoveSight, 1, fx::fog(fx::tile_colour(kTile)), fx::fog(kNeutral)},
  };
  for (const Case& k : cases) {
    MemoriaJogo swept = laid_over(k.counter);
    ASSERT_TRUE(ps::area(swept, c, 0, 0, k.mode).has_value()) << k.mode;
    // The same cell by the public steps: fog edges, hidden bit, picture, counter.
    MemoriaJogo by_hand = laid_over(k.counter);
    const bool seen = k.mode == ps::kAddSight;
    ASSERT_TRUE(ps::borders(by_hand, map::light(0, 0), c, seen).has_value());
    map::put8(by_hand, map::light(0, c), seen ? 0 : 0x10);
    ASSERT_TRUE(ps::minimap(by_hand, 0, c, seen ? 2 : 3).has_value());
    map::put8(by_hand, map::counter(0, c), seen ? 1 : 0);
    EXPECT_TRUE(swept == by_hand) << k.mode;
    const u32 picture = map::kTileLayer + 2 * c + 1 - o;
    EXPECT_EQ(map::get8(swept, picture + o), k.first) << k.mode;
    for (const u32 at : {o + 1, o + 128, o + 129}) EXPECT_EQ(map::get8(swept, picture + at), k.others) << k.mode;
  }
}

TEST(PlayerSight, ADiscRepaintsTheMinimapAsMinimapDoes) {
  // One cell swept by area(), whose repaint reads the minimap's layers and
  // tables once for the disc, and the same cell by the public steps, whose
  // minimap() reads them again for each pixel: the same bytes in every
  // mode, with marks on some of the cell's four pixels, for the local
  // player (0) and for another one, whose picture stays as it is.
  const u16 c = fx::cell(10, 10);
  const u32 o = 20 * 128 + 20;  // the cell's first pixel
  struct Mark {
    u32 layer;
    u32 offset;
    u8 colour;
  };
  const std::vector<std::vector<Mark>> marks = {
      {},
      {{fx::kLayerA, o, 8}},
      {{fx::kLayerB, o + 129, 9}},
      {{fx::kLayerA, o + 1, 8}, {fx::kLayerB, o + 1, 9}, {fx::kLayerB, o + 128, 7}},
  };
  for (const u32 mode : {ps::kDiscover, ps::kAddSight, ps::kRemoveSight}) {
    for (const u32 player : {0u, 2u}) {
      for (std::size_t k = 0; k < marks.size(); ++k) {
        MemoriaJogo start = fx::world(64, 64);
        map::put16(start, map::kTileLayer + 2 * c, 5);
        for (const Mark& mark : marks[k]) map::put8(start, mark.layer + mark.offset, mark.colour);
        map::put8(start, map::discovery(player, c), 0x1F);
        map::put8(start, map::light(player, c), mode == ps::kRemoveSight ? 0 : 0x10);
        map::put8(start, map::counter(player, c), mode == ps::kRemoveSight ? 1 : 0);
        const std::string what = std::to_string(mode) + " p" + std::to_string(player) + " marks " + std::to_string(k);

        MemoriaJogo swept = start;
        // Discovering with radius 0xFFFF takes the centre alone.
        ASSERT_TRUE(ps::area(swept, c, mode == ps::kDiscover ? 0xFFFF : 0, player, mode).has_value()) << what;

        MemoriaJogo by_hand = start;
        if (mode == ps::kDiscover) {
          ASSERT_TRUE(ps::borders(by_hand, map::discovery(player, 0), c, true).has_value());
          ASSERT_TRUE(ps::minimap(by_hand, player, c, 1).has_value());
          map::put8(by_hand, map::discovery(player, c),
                    static_cast<u8>(map::get8(by_hand, map::discovery(player, c)) & ~0x10));
        } else {
          const bool seen = mode == ps::kAddSight;
          ASSERT_TRUE(ps::borders(by_hand, map::light(player, 0), c, seen).has_value());
          map::put8(by_hand, map::light(player, c), seen ? 0 : 0x10);
          ASSERT_TRUE(ps::minimap(by_hand, player, c, seen ? 2 : 3).has_value());
          map::put8(by_hand, map::counter(player, c), seen ? 1 : 0);
        }
        EXPECT_TRUE(swept == by_hand) << what;
        const bool painted = map::get8(swept, fx::picture(o)) != 0;
        EXPECT_EQ(painted, player == 0) << what;
      }
    }
  }
}

}  // namespace

// A unit's sight moved by step() writes what the three sweeps it stands for
// write one after the other (taking sight off the old cell, the unit's cell
// field, discovering and adding sight around the new one), fails where they
// fail with the same bytes left behind, and rolls back.
namespace stepping {

constexpr u32 kCellField = fx::field(3, ov_core::unit::kCell.offset);

ov_core::Status separate(MemoriaJogo& m, u16 from, u16 to, u32 radius, u32 player, u32 cell_field = kCellField) {
  OV_TRY(ps::area(m, from, radius, player, ps::kRemoveSight));
  OV_TRY(m.set_u16(cell_field, to));
  OV_TRY(ps::area(m, to, radius + 2, player, ps::kDiscover));
  return ps::area(m, to, radius, player, ps::kAddSight);
}

// Takes the byte at `address` out of its region, so that touching it fails.
void punch(MemoriaJogo& m, u32 address) {
  ov_test::split_region(m, address);
  ov_test::split_region(m, address + 1);
  ASSERT_TRUE(m.remove(address).has_value());
}

// Runs step() and the separate sweeps on copies of `m`; both answer alike
// and leave the same bytes, and step() rolls back to `m`.
// Answers the count of writes step() logged and that of the separate sweeps.
std::pair<std::size_t, std::size_t> expect_same(const MemoriaJogo& m, u16 from, u16 to, u32 radius, u32 player,
                                                const std::string& what, u32 cell_field = kCellField) {
  MemoriaJogo one = m;
  MemoriaJogo apart = m;
  one.begin();
  apart.begin();
  const ov_core::Status stepped = ps::step(one, from, to, radius, player, cell_field);
  const ov_core::Status swept = separate(apart, from, to, radius, player, cell_field);
  EXPECT_EQ(stepped.has_value(), swept.has_value()) << what;
  if (!stepped.has_value() && !swept.has_value()) {
    EXPECT_EQ(stepped.error(), swept.error()) << what;
  }
  EXPECT_TRUE(one == apart) << what;
  const std::pair<std::size_t, std::size_t> writes{one.changes().size(), apart.changes().size()};
  one.rollback();
  EXPECT_TRUE(one == m) << what;
  return writes;
}

// Sight of radius `radius` at `at` twice over its inner disc: counters of 2
// inside, 1 on the rim, so that a move keeps some and takes others out of
// sight; a counter at the top and one at 3 in the middle.
MemoriaJogo seen_around(u16 at, u32 radius, u32 player, u32 width = 64, u32 height = 64) {
  MemoriaJogo m = fx::world(width, height);
  map::put8(m, map::counter(player, at), 255);
  map::put8(m, map::counter(player, static_cast<u16>(at + 1)), 1);
  const auto sees = [&](u32 r) { EXPECT_TRUE(ps::area(m, at, r, player, ps::kAddSight).has_value()); };
  sees(radius);
  if (radius > 0) sees(radius - 1);
  EXPECT_TRUE(ps::area(m, at, radius + 2, player, ps::kDiscover).has_value());
  return m;
}

TEST(SightStep, WritesWhatTheSeparateSweepsWrite) {
  struct Case {
    u32 x, y;    // from
    i32 dx, dy;  // to, relative
    u32 radius;
    u32 player;  // 0 is the local player: the minimap follows
  };
  const Case cases[] = {
      {20, 20, 1, 0, 4, 0},  {20, 20, -1, 1, 4, 2},   {20, 20, 0, -1, 1, 0}, {20, 20, 0, 0, 3, 1}, {20, 20, 5, 3, 2, 0},
      {20, 20, 30, 0, 3, 3}, {0, 0, 1, 1, 3, 0},      {63, 63, -1, 0, 4, 0}, {0, 40, 0, 1, 5, 2},  {62, 0, 1, 0, 2, 0},
      {30, 30, 1, 0, 0, 0},  {30, 30, -1, -1, 20, 0}, {30, 30, 1, 0, 20, 1},
  };
  for (const Case& c : cases) {
    const u16 from = fx::cell(c.x, c.y);
    const auto to =
        fx::cell(static_cast<u32>(static_cast<i32>(c.x) + c.dx), static_cast<u32>(static_cast<i32>(c.y) + c.dy));
    const std::string what = std::to_string(c.x) + "," + std::to_string(c.y) + " by " + std::to_string(c.dx) + "," +
                             std::to_string(c.dy) + " r" + std::to_string(c.radius) + " p" + std::to_string(c.player);
    const auto [stepped, swept] =
        expect_same(seen_around(from, c.radius, c.player), from, to, c.radius, c.player, what);
    // The counters kept at 2 or more are not written at all.
    if (c.radius >= 3 && c.dx * c.dx + c.dy * c.dy <= 2) {
      EXPECT_LT(stepped, swept) << what;
    }
  }
  // A map narrower than the discs.
  expect_same(seen_around(fx::cell(2, 3), 4, 0, 6, 5), fx::cell(2, 3), fx::cell(3, 3), 4, 0, "narrow map");
}

TEST(SightStep, CountersBelowTwoAmongTheKeptOnesAreSweptInTurn) {
  // Along the rows both discs cover, counters at 0 and 1 among those at 2 or
  // more, first, last, next to each other and more than eight apart: each
  // is taken from or given to as the separate sweeps do, and leaves or
  // comes into sight with them.
  const u16 from = fx::cell(30, 30);
  const u16 to = fx::cell(31, 30);
  constexpr u32 kRadius = 20;
  struct Case {
    u32 y;
    std::vector<std::pair<u32, u8>> planted;  // column, counter
  };
  const Case cases[] = {
      {30, {{11, 1}, {12, 0}, {19, 1}, {20, 1}, {27, 0}, {35, 1}, {50, 1}}},
      {30, {{11, 0}, {18, 1}, {50, 0}}},
      {22, {{13, 1}, {14, 1}, {15, 1}, {16, 1}, {17, 1}, {18, 1}, {19, 1}, {20, 1}, {21, 1}, {40, 0}}},
      {49, {{30, 1}, {31, 0}}},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = seen_around(from, kRadius, 0);
    std::string what = "row " + std::to_string(c.y) + ":";
    for (const auto& [x, k] : c.planted) {
      map::put8(m, map::counter(0, fx::cell(x, c.y)), k);
      what += " " + std::to_string(x) + "=" + std::to_string(k);
    }
    expect_same(m, from, to, kRadius, 0, what);
  }
}

TEST(SightStep, CountersOnlyOneDiscCoversAreSweptInTurn) {
  // The counter of a cell only the old disc covers (taken from) or only the
  // new one covers (given to), planted at each value that moves
  // differently: 0, 1 (the cell leaves or enters sight with its edges and
  // its minimap block), 2, 254 and 255 (the top stays). Diagonal and
  // straight steps, at the map's corner, to its last column, off the map
  // across its east border and back on.
  constexpr u32 kNone = 999;
  struct Case {
    u32 x, y;    // from
    u32 tx, ty;  // to
    u32 radius;
    u32 old_x, old_y;  // a cell only the old disc covers, or kNone
    u32 new_x, new_y;  // a cell only the new disc covers, or kNone
  };
  const Case cases[] = {
      {20, 20, 21, 21, 4, 16, 20, 25, 21},    // diagonal: the middle rows' ends
      {20, 20, 21, 21, 4, 18, 17, 23, 24},    // the rows near the top and bottom
      {20, 20, 20, 21, 5, 20, 15, 20, 26},    // straight down: the first and last rows
      {0, 0, 1, 1, 3, kNone, 0, 4, 1},        // the old disc inside the new, at the corner
      {1, 1, 0, 0, 3, 4, 1, kNone, 0},        // and back
      {62, 40, 63, 40, 3, 59, 40, kNone, 0},  // to the map's last column
      {63, 40, 64, 40, 3, 60, 40, kNone, 0},  // off the map: its disc cut to the last column
      {64, 40, 63, 40, 3, kNone, 0, 60, 40},  // back onto it
  };
  for (const Case& c : cases) {
    const u16 from = fx::cell(c.x, c.y);
    const u16 to = fx::cell(c.tx, c.ty);
    std::vector<std::pair<u16, bool>> planted;  // the cell, whether the old disc covers it
    if (c.old_x != kNone) planted.emplace_back(fx::cell(c.old_x, c.old_y), true);
    if (c.new_x != kNone) planted.emplace_back(fx::cell(c.new_x, c.new_y), false);
    for (const auto& [cell, old] : planted) {
      for (const u8 k : {u8{0}, u8{1}, u8{2}, u8{254}, u8{255}}) {
        MemoriaJogo m = seen_around(from, c.radius, 0);
        map::put8(m, map::counter(0, cell), k);
        const std::string what = std::to_string(c.x) + "," + std::to_string(c.y) + " to " + std::to_string(c.tx) + "," +
                                 std::to_string(c.ty) + ": " + std::to_string(cell) + "=" + std::to_string(k);
        expect_same(m, from, to, c.radius, 0, what);
        // The planted counter moved by one the way its disc moves it, held at 0 and 255.
        MemoriaJogo stepped = m;
        ASSERT_TRUE(ps::step(stepped, from, to, c.radius, 0, kCellField).has_value()) << what;
        const int moved = old ? (k == 0 ? 0 : k - 1) : (k == 255 ? 255 : k + 1);
        EXPECT_EQ(map::get8(stepped, map::counter(0, cell)), moved) << what;
      }
    }
  }
}

TEST(SightStep, FailsWhereTheSeparateSweepsFail) {
  constexpr u32 kRadius = 4;
  const u16 from = fx::cell(20, 20);
  const u16 to = fx::cell(21, 20);
  const MemoriaJogo seen = seen_around(from, kRadius, 0);
  struct Case {
    std::string what;
    u32 hole;  // the byte taken out
  };
  const Case cases[] = {
      // A rim cell that leaves sight below counters kept above it.
      {"leaving", map::light(0, fx::cell(17, 23))},
      // A cell that comes into sight above counters kept below it.
      {"coming", map::light(0, fx::cell(26, 20))},
      {"discovering", map::discovery(0, fx::cell(27, 21))},
      {"first cell", map::light(0, fx::cell(21, 16))},
      {"cell field", kCellField},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = seen;
    punch(m, c.hole);
    expect_same(m, from, to, kRadius, 0, c.what);
  }
}

TEST(SightStep, CountersSharingAMapWithOtherWritesAreSweptInFull) {
  // Player 1's counters over player 1's light map, then over the minimap
  // picture: the counters are written by the other sweeps too.
  for (const u32 over : {map::light(1, 0), fx::picture(0)}) {
    MemoriaJogo m = seen_around(fx::cell(20, 20), 3, 1);
    map::put32(m, ov_core::memory_map::kSightCounters + 4, over);
    expect_same(m, fx::cell(20, 20), fx::cell(21, 21), 3, 1, std::to_string(over));
  }
}

TEST(SightStep, CellsSeenByBothDiscsOnceOverStayWithoutAWrite) {
  // Rim cells of the old disc, seen once, that the new disc covers too: the
  // separate sweeps take them out of sight and bring them back. step()
  // leaves their counters unwritten and ends with the same bytes, for the
  // local player, whose minimap they repaint, and another.
  const u16 from = fx::cell(20, 20);
  const u16 to = fx::cell(21, 20);
  constexpr u32 kRadius = 4;
  const u16 stay[] = {fx::cell(24, 20), fx::cell(20, 24), fx::cell(22, 17)};
  for (const u32 player : {0u, 2u}) {
    const MemoriaJogo seen = seen_around(from, kRadius, player);
    for (const u16 c : stay) ASSERT_EQ(map::get8(seen, map::counter(player, c)), 1) << c;
    expect_same(seen, from, to, kRadius, player, "player " + std::to_string(player));
    MemoriaJogo m = seen;
    m.begin();
    ASSERT_TRUE(ps::step(m, from, to, kRadius, player, kCellField).has_value());
    for (const auto& [address, size] : m.changes()) {
      for (const u16 c : stay) {
        const u32 at = map::counter(player, c);
        EXPECT_FALSE(address <= at && at < address + size) << player << ": " << c << " written";
      }
    }
  }
}

TEST(SightStep, CellsSeenOnceWithAFogBitLeftAreSweptInFull) {
  // The same rim cell with a bit set that the separate sweeps end clear:
  // its hidden bit, or one of the four edges borders() writes for it (a
  // neighbour's facing edge, or its own at the map's border).
  const u16 from = fx::cell(20, 20);
  const u16 to = fx::cell(21, 20);
  const u16 c = fx::cell(24, 20);
  struct Case {
    u16 from, to;
    u16 at;  // the light byte
    u8 bits;
  };
  const Case cases[] = {
      {from, to, c, 0x10},
      {from, to, fx::cell(23, 20), 0x02},
      {from, to, fx::cell(24, 19), 0x01},
      {from, to, fx::cell(25, 20), 0x08},
      {from, to, fx::cell(24, 21), 0x04},
      {fx::cell(59, 20), fx::cell(60, 20), fx::cell(63, 20), 0x02},  // on the map's east border
  };
  for (const Case& k : cases) {
    MemoriaJogo m = seen_around(k.from, 4, 0);
    map::put8(m, map::light(0, k.at), static_cast<u8>(map::get8(m, map::light(0, k.at)) | k.bits));
    expect_same(m, k.from, k.to, 4, 0, std::to_string(k.at) + " bits " + std::to_string(k.bits));
  }
}

TEST(SightStep, CellsSeenOnceAreSweptInFullWhereTheSweepsCouldFailOrSeeThem) {
  // Where a sweep could stop before bringing a cell back into sight, or
  // where the unit's cell field, written in between, lands on the light
  // map: the same bytes and the same failures as the separate sweeps.
  {
    // A minimap 64 pixels wide: the blocks of rows 32 and on lie past its
    // layers, and painting them fails.
    MemoriaJogo m = seen_around(fx::cell(20, 30), 4, 0);
    map::put16(m, ov_core::memory_map::kMinimapWidth, 64);
    expect_same(m, fx::cell(20, 30), fx::cell(21, 30), 4, 0, "blocks past the layers");
  }
  // The cell field on the light bytes of a cell seen once and its west neighbour.
  const MemoriaJogo m = seen_around(fx::cell(20, 20), 4, 0);
  expect_same(m, fx::cell(20, 20), fx::cell(21, 20), 4, 0, "cell field", map::light(0, fx::cell(23, 20)));
}

}  // namespace stepping

}  // namespace sight_test
