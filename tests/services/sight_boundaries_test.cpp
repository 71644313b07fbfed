/*
 * Checks the sight routines at the limits of their inputs: very large radii, counters at 0 and
 * 255, map corners, unknown modes and owners without sight maps. Each case starts from a new world
 * image, runs one routine and compares bytes, registers or the error. Where ov_core::sight accepts
 * the same input, it runs on a twin image and both must end equal. Player maps hold a hidden bit,
 * 0x10, above four edge bits, and a separate counter map tells how many discs see each cell.
 */
#include "services/sight_boundaries.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "services/sight.hpp"
#include "state/memory_map.hpp"
#include "support/fixture.hpp"
#include "support/unit_fixture.hpp"

namespace sight_boundaries_test {

namespace {

namespace sb = ov_core::sight_boundaries;
namespace fx = ov_test::unit;
namespace map = ov_test::map;
using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
using ov_core::state::Registers;

constexpr u32 kDiscoveryTable = ov_core::memory_map::kDiscoveryMaps;
constexpr u32 kLightTable = ov_core::memory_map::kLightMaps;
// The modes share this text; the address beside it tells which mode's scan refused.
const char* const kRadius = "Terrain sight nonterminating signed-word scan outside bounded domain";

// Counts the player's nonzero counters over all 65,536 cell numbers, not just those on the map, so
// a write outside the map would also show in the total.
std::size_t counted(const MemoriaJogo& m, u32 player) {
  std::size_t n = 0;
  const auto bytes = m.read(map::counter(player, 0), 0x10000);
  for (u32 c = 0; c < 0x10000; ++c) n += (*bytes)[c] != 0 ? 1u : 0u;
  return n;
}

TEST(SightBoundaries, AreaBoundsAndModes) {
  struct Case {
    u32 mode;
    u32 radius;
    u32 player;
    std::optional<EngineError> error;  // none: accepted
  };
  // Mode 0 refuses one radius earlier than mode 1, in keeping with a discovery disc one wider than
  // asked: 32,765 + 1 is still accepted, 32,766 + 1 is not. The radius is cut to 16 bits before
  // the check, so 0x10005 passes as 5.
  const std::vector<Case> cases = {
      {0, 32765, 1, std::nullopt},
      {0, 32766, 1, EngineError::unported_callee(kRadius, 0x476851)},
      {1, 32766, 1, std::nullopt},
      {1, 32767, 1, EngineError::unported_callee(kRadius, 0x476CB3)},
      {2, 32767, 1, EngineError::unported_callee(kRadius, 0x476E82)},
      {1, 0x10005, 1, std::nullopt},  // the radius is a word: 5
      {3, 1, 1, EngineError::unknown_routine(3)},
      {1, 1, 4, EngineError::unported_callee("Terrain sight owner", 0x476CB3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.radius) + " " + std::to_string(c.player));
    MemoriaJogo m = fx::world();
    // Kept to show that a refusal comes before any write: the image must be unchanged afterwards.
    const MemoriaJogo before = m;
    const auto r = sb::area(m, fx::cell(30, 30), c.radius, c.player, c.mode);
    if (!c.error) {
      EXPECT_TRUE(r) << r.error().display();
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), *c.error);
      EXPECT_EQ(m, before);
    }
  }
}

TEST(SightBoundaries, DiscsAgreeWithTheFirstImplementationWhereBothReach) {
  struct Case {
    u32 radius;
    u32 mode;
    u16 cell;
  };
  // The radii stay within what ov_core::sight::area accepts, at most 23 for discovering and 20 for
  // adding sight. Cells (0, 0) and (63, 2) have discs cut by the map's borders.
  const std::vector<Case> cases = {{0, 1, fx::cell(30, 30)},
                                   {2, 1, fx::cell(30, 30)},
                                   {5, 0, fx::cell(0, 0)},
                                   {20, 1, fx::cell(63, 2)},
                                   {23, 0, fx::cell(10, 50)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.radius) + " " + std::to_string(c.mode));
    MemoriaJogo first = fx::world();
    MemoriaJogo second = fx::world();
    ASSERT_TRUE(ov_core::sight::area(first, c.cell, c.radius, 2, c.mode));
    ASSERT_TRUE(sb::area(second, c.cell, c.radius, 2, c.mode));
    EXPECT_EQ(first, second);
    // And removing the sight again.
    if (c.mode == 1) {
      // Both images already carry the added disc, so mode 2 has counters to lower. On a new world
      // they would be 0 and stay there.
      ASSERT_TRUE(ov_core::sight::area(first, c.cell, c.radius, 2, 2));
      ASSERT_TRUE(sb::area(second, c.cell, c.radius, 2, 2));
      EXPECT_EQ(first, second);
    }
  }
}

TEST(SightBoundaries, WideDiscsCompareOnWords) {
  // Radius 300: r² + 1 = 90,001 is 24,465 as a word, so the cells whose
  // dx² + dy² (as a word) pass it are the map's 64 × 64 cells minus those
  // far corners and rings that wrap above it.
  MemoriaJogo m = fx::world();
  ASSERT_TRUE(sb::area(m, fx::cell(0, 0), 300, 2, 1));
  std::size_t expected = 0;
  for (u32 y = 0; y < 64; ++y) {
    for (u32 x = 0; x < 64; ++x) expected += ((x * x + y * y) & 0xFFFFu) <= ((300u * 300u + 1u) & 0xFFFFu) ? 1u : 0u;
  }
  EXPECT_EQ(counted(m, 2), expected);
  // The farthest cell is at 63² + 63² = 7,938, so no distance on this map wraps and all 4,096
  // cells pass.
  EXPECT_EQ(counted(m, 2), 64u * 64u);  // every cell of this map is within 24,465
}

TEST(SightBoundaries, CellStepsByMode) {
  struct Case {
    u32 mode;
    u8 counter;
    u8 counter_after;
    bool light_changes;
  };
  // Mode 1 raises the counter and mode 2 lowers it, held at 255 and 0. The light byte changes only
  // when the cell enters or leaves sight, 0 to 1 or 1 to 0; 7 to 8 leaves it alone.
  const std::vector<Case> cases = {
      {1, 0, 1, true}, {1, 7, 8, false}, {1, 255, 255, false}, {2, 1, 0, true}, {2, 7, 6, false}, {2, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.counter));
    MemoriaJogo m = fx::world();
    const u16 n = fx::cell(10, 10);
    // The light starts in the state the mode is about to leave, hidden for adding and clear for
    // removing, so a change cannot go unnoticed.
    const u8 light = c.mode == 1 ? 0x10 : 0x00;
    map::put8(m, map::counter(3, n), c.counter);
    map::put8(m, map::light(3, n), light);
    ASSERT_TRUE(sb::cell(m, n, 3, c.mode));
    EXPECT_EQ(map::get8(m, map::counter(3, n)), c.counter_after);
    EXPECT_EQ(map::get8(m, map::light(3, n)) != light, c.light_changes);
  }
  // Discovering clears the cell's hidden bit and its neighbours' facing edges.
  MemoriaJogo m = fx::world();
  const u16 n = fx::cell(10, 10);
  ASSERT_TRUE(sb::cell(m, n, 1, 0));
  EXPECT_EQ(map::get8(m, map::discovery(1, n)), 0u);
  EXPECT_EQ(sb::cell(m, n, 1, 5).error(), EngineError::unknown_routine(5));
}

TEST(SightBoundaries, BordersAndBits) {
  struct Case {
    u16 cell;
    bool seen;
    std::vector<std::pair<u16, u8>> bytes;  // cell, byte after (others untouched at 0x10)
  };
  // The edge bits are 0x01 south, 0x02 east, 0x04 north and 0x08 west, each added to the 0x10
  // already there. At the corner two neighbours are missing, so the cell holds both edges itself:
  // 0x10 + 0x08 + 0x04 = 0x1C.
  const std::vector<Case> cases = {
      // Not seen: each neighbour gets the edge facing the cell.
      {fx::cell(5, 5),
       false,
       {{fx::cell(4, 5), 0x12}, {fx::cell(5, 4), 0x11}, {fx::cell(6, 5), 0x18}, {fx::cell(5, 6), 0x14}}},
      // At the map's corner the cell takes its own west and north edges.
      {fx::cell(0, 0), false, {{fx::cell(0, 0), 0x1C}, {fx::cell(1, 0), 0x18}, {fx::cell(0, 1), 0x14}}},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = fx::world();
    ASSERT_TRUE(sb::borders(m, kLightTable, 1, c.cell, c.seen));
    for (const auto& [cell, byte] : c.bytes) EXPECT_EQ(map::get8(m, map::light(1, cell)), byte) << cell;
    // Marking the cell as seen clears exactly the edges set before and leaves the hidden bits of
    // the cells alone.
    ASSERT_TRUE(sb::borders(m, kLightTable, 1, c.cell, true));
    for (const auto& [cell, byte] : c.bytes) EXPECT_EQ(map::get8(m, map::light(1, cell)), 0x10u) << cell;
  }
  MemoriaJogo m = fx::world();
  // The last argument chooses between setting (false) and clearing (true): 0x10 with 0x03 gives
  // 0x13, and taking 0x11 away leaves 0x02.
  ASSERT_TRUE(sb::bits(m, kDiscoveryTable, 2, 77, 0x03, false));
  EXPECT_EQ(map::get8(m, map::discovery(2, 77)), 0x13u);
  ASSERT_TRUE(sb::bits(m, kDiscoveryTable, 2, 77, 0x11, true));
  EXPECT_EQ(map::get8(m, map::discovery(2, 77)), 0x02u);
  EXPECT_EQ(sb::bits(m, kDiscoveryTable, 4, 77, 1, true).error(),
            EngineError::unported_callee("Terrain sight owner", 0x476851));
}

TEST(SightBoundaries, MinimapSeenOrFogged) {
  struct Case {
    u32 mode;
    u32 player;
    bool seen_colour;
    bool painted;
  };
  // Only mode 2 paints the seen colour; the other modes listed paint fog. Player 1 is not the
  // local player, so the picture stays as it was.
  const std::vector<Case> cases = {{2, 0, true, true},  {1, 0, false, true}, {3, 0, false, true},
                                   {4, 0, false, true}, {7, 0, false, true}, {2, 1, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.player));
    MemoriaJogo m = fx::world();
    const u16 n = fx::cell(3, 3);
    const auto rows = sb::minimap(m, c.player, n, c.mode);
    ASSERT_TRUE(rows) << rows.error().display();
    MemoriaJogo first = fx::world();
    // The twin is called with mode 1 or 2 rather than the case's own mode, because in
    // ov_core::sight modes 4 and 7 draw and erase marks.
    ASSERT_TRUE(ov_core::sight::minimap(first, c.player, n, c.seen_colour ? 2 : 1));
    EXPECT_EQ(m, first);
    EXPECT_EQ(m == fx::world(), !c.painted);
  }
  // A zero width or height is refused before the division, and each has its own address.
  MemoriaJogo wide = fx::world(0, 64);
  EXPECT_EQ(sb::minimap(wide, 0, 5, 2).error(), EngineError::unported_callee("SetMiniMap signed division", 0x46A3DC));
  MemoriaJogo tall = fx::world(64, 0);
  EXPECT_EQ(sb::minimap(tall, 0, 5, 2).error(), EngineError::unported_callee("SetMiniMap signed division", 0x46A401));
}

TEST(SightBoundaries, TerrainColourIsTheFirstImplementations) {
  MemoriaJogo m = fx::world();
  for (const u16 n : {u16{0}, fx::cell(7, 9), fx::cell(63, 63)}) {
    EXPECT_EQ(*sb::terrain_color(m, n), *ov_core::sight::terrain_color(m, n)) << n;
  }
}

TEST(SightBoundaries, QueryByLegacyPlace) {
  struct Case {
    u32 address;
    u8 discovery;
    u8 light;
    u32 eax_after;
    u32 map;
  };
  // The answer goes into the low byte and the upper half is cleared: 0xABCD0404 becomes 0x0401 or
  // 0x0400.
  const u32 eax = 0xABCD0000u | fx::cell(4, 4);  // the cell's row stays in bits 8 to 15
  // The address selects both the map and the test. At 0x4766D6 only the hidden bit of the
  // discovery byte counts, at 0x4766F0 any bit does. The last two read the light map and give
  // opposite answers for the same byte, 0x04. Each case fills the other map too, so reading the
  // wrong one would show in several of them.
  const std::vector<Case> cases = {
      {0x4766D6, 0x01, 0x10, 0x0401, map::discovery(2, 0)},  // edge only: discovered
      {0x4766D6, 0x10, 0x00, 0x0400, map::discovery(2, 0)},
      {0x4766F0, 0x01, 0x00, 0x0400, map::discovery(2, 0)},  // any bit counts
      {0x4766F0, 0x00, 0x1F, 0x0401, map::discovery(2, 0)},
      {0x47693A, 0x1F, 0x04, 0x0401, map::light(2, 0)},
      {0x476951, 0x00, 0x04, 0x0400, map::light(2, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    MemoriaJogo m = fx::world();
    const u16 n = static_cast<u16>(eax & 0xFFFFu);
    map::put8(m, map::discovery(2, n), c.discovery);
    map::put8(m, map::light(2, n), c.light);
    // Only the low byte of edx, 2, names the player; the 0x33 above it is ignored. On return edx
    // holds the start of the map that was read, and the six registers after it come back
    // unchanged.
    const auto r = sb::query(m, c.address, Registers{eax, 0x3302, 5, 6, 7, 8, 9, 10});
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(*r, (Registers{c.eax_after, c.map, 5, 6, 7, 8, 9, 10}));
  }
  MemoriaJogo m = fx::world();
  // An address that is not one of the known places is refused by its own number, while player 4 at
  // a known place gets the owner error.
  EXPECT_EQ(sb::query(m, 0x476700, Registers{}).error(), EngineError::unknown_routine(0x476700));
  EXPECT_EQ(sb::query(m, 0x4766D6, Registers{0, 4}).error(),
            EngineError::unported_callee("Terrain sight owner", 0x4766D6));
}

}  // namespace

}  // namespace sight_boundaries_test
