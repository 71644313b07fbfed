/*
 * Checks which screen, cache, map and origin settings the stage display accepts, and what it works
 * out from an accepted one. Each test builds a game image in memory, overwrites a few fields at
 * their mapped addresses and hands it to one dsd function, which answers with a value or an error.
 * Refusals are mostly compared with the exact error, so a test also shows which check refused. The
 * flip-effect and building tests cover work done on such an image: stepping a counter and an
 * index, and flagging structures in the viewed area.
 */
#include "input/display_configuration.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "support/fixture.hpp"
#include "support/input_fixture.hpp"

namespace display_configuration_test {

namespace {

using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
namespace fx = ov_test::map;
namespace in = ov_test::input;
namespace dsd = ov_core::display_configuration;

using ov_test::unported;

// Only the map size and the view origin change; the other settings stay those of
// in::screen_image(), so tests can vary the geometry alone.
MemoriaJogo big_map(u32 w, u32 h, u32 x, u32 y) {
  MemoriaJogo m = in::screen_image();
  fx::put16(m, ov_core::memory_map::kMapWidth, w);
  fx::put16(m, ov_core::memory_map::kMapHeight, h);
  fx::put16(m, ov_core::memory_map::kOriginX, x);
  fx::put16(m, ov_core::memory_map::kOriginY, y);
  return m;
}

TEST(StageDisplayDomain, ConfigurationOutsideTheDomainIsRefused) {
  struct Case {
    const char* what;
    std::function<void(MemoriaJogo&)> set;
    EngineError error;
  };
  const EngineError camera = unported("Stage display unsampled camera", 0x41068E);
  const EngineError viewport = unported("Stage display unsampled viewport/margin", 0x41068E);
  const EngineError cache = unported("Stage display unsampled cache", 0x40FD95);
  const std::vector<Case> cases = {
      {"local player 1", [](MemoriaJogo& m) { fx::put8(m, ov_core::memory_map::kLocalPlayer, 1); }, camera},
      {"640 x 480 screen",
       [](MemoriaJogo& m) {
         fx::put16(m, ov_core::memory_map::kScreenWidth, 640);
         fx::put16(m, ov_core::memory_map::kScreenHeight, 480);
       },
       viewport},
      {"screen 800 x 480", [](MemoriaJogo& m) { fx::put16(m, ov_core::memory_map::kScreenHeight, 480); }, viewport},
      {"surface width", [](MemoriaJogo& m) { fx::put32(m, ov_core::memory_map::kSurfaceWidth, 640); }, viewport},
      {"margin 9", [](MemoriaJogo& m) { fx::put8(m, ov_core::memory_map::kViewMargin, 9); }, viewport},
      {"view 20 x 13",
       [](MemoriaJogo& m) {
         fx::put16(m, ov_core::memory_map::kViewWidth, 20);
         fx::put16(m, ov_core::memory_map::kViewHeight, 13);
       },
       viewport},
      {"cache rows", [](MemoriaJogo& m) { fx::put16(m, ov_core::memory_map::kCacheRows, 255); }, cache},
      {"cache used", [](MemoriaJogo& m) { fx::put16(m, ov_core::memory_map::kCacheUsed, 256); }, cache},
      {"map wider than 256", [](MemoriaJogo& m) { fx::put16(m, ov_core::memory_map::kMapWidth, 257); },
       unported("Scene physical map dimensions", 0x41068E)},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = in::screen_image();
    c.set(m);
    const auto r = dsd::scene_terrain_domain(m);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), c.error) << c.what << ": " << r.error().display();
  }
  // The accepted side of two limits: margin 8 passes where 9 is refused, and cache word 255 where
  // 256 is refused. It also shows that the base image is otherwise acceptable.
  MemoriaJogo m = in::screen_image();
  fx::put8(m, ov_core::memory_map::kViewMargin, 8);
  fx::put16(m, ov_core::memory_map::kCacheUsed, 255);
  EXPECT_TRUE(dsd::scene_terrain_domain(m)) << "margin 8 and cache word 255 are inside";
}

// The view takes 25 columns and 17 rows, so x + 25 and y + 17 may equal the map size but not pass
// it: on a 64 x 64 map, 39 + 25 = 64 is accepted and 40 + 25 = 65 is refused.
TEST(StageDisplayDomain, ViewMustLieInsideTheMap) {
  struct Case {
    u32 w, h, x, y;
    bool ok;
    // The view's last cell, 24 columns and 16 rows from its origin, in rows of 256 cells: 24 + 256
    // * 16 = 4120. Origin 231,239 gives 255 + 256 * 255 = 0xFFFF, the largest value a u16 holds.
    u16 corner;
    u8 inner;
  };
  const Case cases[] = {
      {64, 64, 4, 6, true, 4 + 256 * 6 + 4120, 1},
      {64, 64, 39, 47, true, 39 + 256 * 47 + 4120, 1},
      {64, 64, 40, 47, false, 0, 0},
      {64, 64, 39, 48, false, 0, 0},
      {256, 256, 231, 239, true, 0xFFFF, 0},  // 231 + 25 = 256 and 239 + 17 = 256
      {256, 256, 232, 239, false, 0, 0},
      {256, 256, 223, 229, true, 223 + 256 * 229 + 4120, 1},
      {256, 256, 224, 229, true, 224 + 256 * 229 + 4120, 0},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = big_map(c.w, c.h, c.x, c.y);
    const auto r = dsd::scene_terrain_domain(m);
    if (!c.ok) {
      ASSERT_FALSE(r) << c.x << "," << c.y;
      EXPECT_EQ(r.error(), unported("Stage display terrain sample bounds", 0x41068E));
      continue;
    }
    ASSERT_TRUE(r) << c.x << "," << c.y << ": " << r.error().display();
    EXPECT_EQ(*r, (dsd::TerrainDomain{static_cast<u16>(c.w), static_cast<u16>(c.h), static_cast<u16>(c.x),
                                      static_cast<u16>(c.y), c.corner, c.inner}));
  }
}

TEST(StageDisplayDomain, LayersMustBeDeclaredWhole) {
  MemoriaJogo m = in::screen_image();
  // A single undeclared byte at offset 0xFFFF is enough for a refusal, and the error is the memory
  // one, not a stage display error.
  fx::punch_hole(m, fx::kDiscoveryMaps + 0xFFFF, 1);
  const auto r = dsd::scene_terrain_domain(m);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), EngineError::Kind::UndeclaredAccess);
}

// A mission is tied to its own map size and origin. Mission 3 is refused by number even with the
// values accepted for mission 1, while mission 1 with y 7 instead of 6 is refused for its origin.
TEST(StageDisplayDomain, LoadedStageMustBeASampledOne) {
  struct Case {
    u8 mission;
    u32 w, h, x, y;
    const char* error;  // null: accepted
    u32 address;
  };
  const Case cases[] = {
      {1, 64, 64, 4, 6, nullptr, 0},
      {2, 64, 64, 0, 47, nullptr, 0},
      {23, 256, 256, 231, 138, nullptr, 0},
      {3, 64, 64, 4, 6, "Stage display unsampled load profile", 0x474B08},
      {1, 64, 64, 4, 7, "Stage display unsampled map/origin", 0x41068E},
      {7, 192, 128, 75, 49, "Stage display unsampled map/origin", 0x41068E},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = big_map(c.w, c.h, c.x, c.y);
    fx::put8(m, ov_core::memory_map::kMissionNumber, c.mission);
    const auto r = dsd::load_terrain_domain(m);
    if (c.error == nullptr) {
      ASSERT_TRUE(r) << int(c.mission) << ": " << r.error().display();
      EXPECT_EQ(r->origin_x, c.x);
      EXPECT_EQ(r->origin_y, c.y);
    } else {
      ASSERT_FALSE(r) << int(c.mission);
      EXPECT_EQ(r.error(), unported(c.error, c.address));
    }
  }
}

// Each step adds 1 to the index. On an even tick it also takes 1 off the counter, and a counter at
// 0 stops the work: 3 goes to 2, then 1, while the index goes from 10 to 12. Index 255 goes to 0,
// then 1.
TEST(TerrainFlipEffect, TwoStepsPerCallWhileTheCounterRuns) {
  struct Case {
    u8 counter, index, tick;
    u8 counter_after, index_after;
  };
  const Case cases[] = {
      {1, 10, 4, 0, 11},                                        // even tick: the first step ends the effect
      {1, 10, 5, 1, 12},                                        // odd tick: the counter stays, the index moves twice
      {3, 10, 2, 1, 12}, {0, 10, 2, 0, 10}, {5, 255, 8, 3, 1},  // the index wraps
  };
  for (const Case& c : cases) {
    MemoriaJogo m = in::screen_image();
    fx::put8(m, ov_core::memory_map::kFlipCounter, c.counter);
    fx::put8(m, ov_core::memory_map::kPermutationIndex, c.index);
    fx::put32(m, ov_core::memory_map::kFrameCounter, 0x100u + c.tick);
    const auto r = dsd::restore_terrain_flip_effects(m);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(fx::get8(m, ov_core::memory_map::kFlipCounter), c.counter_after) << int(c.counter) << "/" << int(c.tick);
    EXPECT_EQ(fx::get8(m, ov_core::memory_map::kPermutationIndex), c.index_after)
        << int(c.counter) << "/" << int(c.tick);
  }
}

TEST(TerrainFlipEffect, NothingMovesOutsideTheDomain) {
  MemoriaJogo m = in::screen_image();
  fx::put8(m, ov_core::memory_map::kFlipCounter, 4);
  fx::put8(m, ov_core::memory_map::kMissionNumber, 3);
  // The counter is 4, so there is something to step; comparing the whole image shows that a
  // refused call leaves no write behind.
  const MemoriaJogo before = m;
  EXPECT_FALSE(dsd::load_terrain_flip_effects(m));
  EXPECT_EQ(m, before);
}

// A structure picture anchored on the view's cell (col, row).
void anchor(MemoriaJogo& m, u32 cell, u32 structure, u16 tile, u8 object = 0) {
  // The structure number sits above the low five bits: structure 1 gives 0x8000 + 32 + 3 = 0x8023.
  // Cells of this map and the tile layer take two bytes, hence 2 * cell, while the class map has
  // one byte per cell.
  fx::put16(m, fx::kUnitMap + 2 * cell, 0x8000u + 32 * structure + 3);
  fx::put16(m, fx::kTileLayer + 2 * cell, tile);
  fx::put8(m, fx::kClassMap + cell, object);
}

TEST(SceneBuildings, FlagsDiscoveredAnchorsOfShownStructures) {
  MemoriaJogo m = big_map(64, 64, 4, 6);
  // Cells are numbered x + 256 * y. In the cases below, the cell 21 rows down and 32 columns
  // across is still inside the scanned area, while row 22 is outside it.
  const u32 origin = 4 + 256 * 6;
  struct Case {
    const char* what;
    u32 structure, cell;
    u8 owner, status, shown, seen;
    u16 tile;
    u8 object;
    bool flagged;
  };
  const Case cases[] = {
      {"own structure, discovered", 1, origin, 0, 1, 0, 0x00, 715, 0, true},
      {"own structure, not discovered", 2, origin + 1, 0, 1, 0, 0x10, 715, 0, false},
      {"neutral ruin", 3, origin + 256 * 21 + 32, 200, 3, 0, 0x00, 1078, 0, true},
      {"enemy structure", 4, origin + 2, 2, 1, 0, 0x00, 749, 0, false},
      {"enemy structure kept shown", 5, origin + 3, 2, 1, 1, 0x00, 749, 0, true},
      {"object anchor", 6, origin + 4, 0, 1, 0, 0x00, 1, 254, true},
      {"not an anchor", 7, origin + 5, 0, 1, 0, 0x00, 716, 0, false},
      {"outside the area", 8, origin + 256 * 22, 0, 1, 0, 0x00, 715, 0, false},
  };
  for (const Case& c : cases) {
    anchor(m, c.cell, c.structure, c.tile, c.object);
    const u32 record = fx::structure_record(c.structure);
    fx::put8(m, record + ov_core::structure::kOwner.offset, c.owner);
    fx::put8(m, record + ov_core::structure::kStatus.offset, c.status);
    fx::put8(m, record + ov_core::structure::kLit.entry<0>().offset, c.shown);
    fx::put8(m, fx::discovery(0, c.cell), c.seen);
  }
  const auto r = dsd::scene_building_indices(m);
  ASSERT_TRUE(r) << r.error().display();
  for (const Case& c : cases) EXPECT_EQ(r->test(c.structure), c.flagged) << c.what;
  // Structures 1, 3, 5 and 6 make four, so no index outside the table may be set either.
  EXPECT_EQ(r->count(), 4u);
}

TEST(SceneBuildings, AStructureIndexBeyondThePoolIsRefused) {
  MemoriaJogo m = big_map(64, 64, 4, 6);
  // Structure 1000 still fits the 16-bit word, 0x8000 + 32 * 1000 + 3 = 0xFD03, so the refusal
  // comes from the pool limit and not from a cut-off number.
  anchor(m, 4 + 256 * 6, 1000, 715);
  const auto r = dsd::scene_building_indices(m);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), unported("Scene structure index beyond pool", 0x407E1E));
}

}  // namespace

}  // namespace display_configuration_test
