// The ground of the game view: terrain blocks through the terrain cache with
// fog and edges, objects and trees, the flickering light, and projectiles.
#include <gtest/gtest.h>

#include "render/render.hpp"
#include "state/memory_map.hpp"
#include "support/render_fixture.hpp"

namespace render_scene_test {

namespace {

using namespace ov_core;
using namespace ov_test;
namespace mm = memory_map;
using render::Context;
using render::Error;

// The surface holds one byte per pixel, 800 to a row, so pixel (37, 5) is byte 5 * 800 + 37 =
// 4037.
u8 pixel(const render::Renderer& r, u32 x, u32 y) { return r.surface()[y * 800 + x]; }
// Keys lie packed as 4-byte little-endian words, one to a slot. The values expected below show the
// layout: the block number in the low bits, fog from bit 16 and edges from bit 24.
u32 key(const render::Renderer& r, u32 slot) { return le::u32_at(r.cache().keys.data() + 4 * slot); }

// Arguments of block are x, y, block number, discovery and visibility. A kit block's pixels hold
// the low byte of its number, so 700 (0x2BC) reads as 0xBC and the dark block 1081 (0x439) as
// 0x39.
TEST(TerrainBlocks, FogAndEdgesComposeIntoTheCacheOnce) {
  const auto image = render_image();
  auto r = kit_renderer();
  // This has to be a copy: the comparison further down must notice whatever the two raw draws
  // change in the cache.
  const render_assets::TerrainCache fresh = r.cache();
  Context c(r, image, {});
  // Undiscovered: the dark block, raw; visible with every neighbour in sight: the block itself.
  ASSERT_TRUE(c.block(0, 0, 700, 0x10, 0));
  EXPECT_EQ(pixel(r, 5, 5), 1081 & 0xFF);
  ASSERT_TRUE(c.block(32, 0, 700, 0, 0));
  EXPECT_EQ(pixel(r, 37, 5), 700 & 0xFF);
  EXPECT_EQ(r.cache(), fresh) << "no composition";
  // Fogged: every pixel through the shadow table, composed in slot 0.
  ASSERT_TRUE(c.block(64, 0, 700, 0, 0x10));
  EXPECT_EQ(pixel(r, 70, 5), kit_shadow(700 & 0xFF));
  EXPECT_EQ(key(r, 0), 700u | 15u << 16);
  EXPECT_EQ(r.cache().cursor, 1);
  // An edge to the north (discovery bit 2 = value 4): the edge sprite's band on top.
  ASSERT_TRUE(c.block(96, 32, 700, 4, 0));
  // Pixel (100, 33) is 4 right and 1 down in the block at (96, 32), inside the band, where the
  // kit's edge reads 0xE4. Row 60 is 28 down, past the band, so the block itself shows.
  EXPECT_EQ(pixel(r, 100, 33), 0xE0 + 4);
  EXPECT_EQ(pixel(r, 100, 60), 700 & 0xFF);
  // Edges alone are enough to need a composition; the fog bits of the key stay 0.
  EXPECT_EQ(key(r, 1), 700u | 4u << 24);
  // The same key again is found, not composed.
  ASSERT_TRUE(c.block(128, 32, 700, 4, 0));
  // Two compositions have filled slots 0 and 1. A hit leaves the cursor alone, so it still names
  // slot 2.
  EXPECT_EQ(r.cache().cursor, 2);
  EXPECT_TRUE(c.observations().empty()) << "blocks record nothing";
}

TEST(TerrainBlocks, SlotsAreReusedInCyclicOrder) {
  const auto image = render_image();
  auto r = kit_renderer();
  Context c(r, image, {});
  // 256 different keys fill every slot; the 257th takes slot 0 again.
  for (u32 b = 1; b <= 257; ++b) ASSERT_TRUE(c.block(0, 0, b, 0, 0x10));
  // Block b lands in slot b - 1. Block 256 fills slot 255 and wraps the cursor to 0; block 257
  // then overwrites slot 0 and moves the cursor to 1.
  EXPECT_EQ(r.cache().cursor, 1);
  EXPECT_EQ(key(r, 0), 257u | 15u << 16);
  EXPECT_EQ(key(r, 1), 2u | 15u << 16);
  // Block 1's key is gone: drawing it again composes it into slot 1.
  ASSERT_TRUE(c.block(0, 0, 1, 0, 0x10));
  // The lookup misses, so the slot under the cursor is reused whatever it holds; here that evicts
  // block 2.
  EXPECT_EQ(key(r, 1), 1u | 15u << 16);
  EXPECT_EQ(r.cache().cursor, 2);
}

// Blocks are 32 pixels square, so the last positions that fit are x = 768 and y = 568: 769 + 32 =
// 801 and 569 + 32 = 601 each run one pixel over.
TEST(TerrainBlocks, OutOfDomainBlocks) {
  const auto image = render_image();
  auto r = kit_renderer();
  Context c(r, image, {});
  // The block must lie on the surface; its composition has happened already.
  EXPECT_EQ(c.block(769, 0, 700, 0, 0x10).error(), Error::invalid("unclipped AffBloc does not fit"));
  // The key stays stored although the draw was refused, because the fit is checked after the
  // composition. A failed call can therefore still change the cache.
  EXPECT_EQ(key(r, 0), 700u | 15u << 16);
  EXPECT_EQ(c.block(0, 569, 700, 0, 0).error(), Error::invalid("unclipped AffBloc does not fit"));
  // Number 1082 fails differently on the two paths: with fog it stops while the composition
  // fetches its source, without fog (last check below) at the raw draw.
  EXPECT_EQ(c.block(0, 0, 1082, 0, 0x10).error(),
            Error::stop(0x40FD95, "GetNumBob source 1082: miss requires verified full-literal block"));
  EXPECT_EQ(c.block(0, 0, 2000, 0, 0).error(),
            Error::stop(0x45C72A, "AffBloc engine ID 2000 outside full-block domain"));
  EXPECT_EQ(c.block(0, 0, 1082, 0, 0).error(),
            Error::stop(0x45C72A, "AffBloc engine ID 1082 outside full-block domain"));
}

TEST(Objects, TreesOnFoggedCellsUseTheirDarkSpritesButNotForShadows) {
  const auto image = render_image();
  auto r = kit_renderer();
  Context c(r, image, {});
  // Arguments of object are x, y, code, phase, discovery, visibility and pass, so this is tree
  // code 1 in phase 2 on a fogged cell in the compose pass.
  ASSERT_TRUE(c.object(64, 64, 1, 2, 0, 0x10, 1));
  ASSERT_EQ(c.observations().size(), 2u);
  EXPECT_EQ(name_of(c.observations()[0]), "PasteBobCmp");
  // Fog adds 92 to the tree's own sprite, 10525 + 2 + 92 = 10619, while its shadow below stays at
  // 10553 + 2 = 10555.
  EXPECT_EQ(c.observations()[0].args[2], 10525u + 2 + 92);
  EXPECT_EQ(c.observations()[0].args[0], 66u);
  EXPECT_EQ(c.observations()[0].args[1], 37u);
  EXPECT_EQ(name_of(c.observations()[1]), "PasteOmbreCmp");
  EXPECT_EQ(c.observations()[1].args[2], 10553u + 2);
  // Trees belong to the compose pass: the terrain pass draws nothing for them.
  Context ground(r, image, {});
  ASSERT_TRUE(ground.object(64, 64, 1, 2, 0, 0, 0));
  EXPECT_TRUE(ground.observations().empty());
  // The phase is checked even in the pass that draws no tree, and each pass stops with its own
  // address.
  EXPECT_EQ(ground.object(64, 64, 1, 4, 0, 0, 0).error(), Error::stop(0x410085, "tree phase outside 0..3"));
  EXPECT_EQ(ground.object(64, 64, 1, 4, 0, 0, 1).error(), Error::stop(0x415ACF, "tree phase outside 0..3"));
}

TEST(Objects, EachCodeFindsItsDrawerOrStops) {
  const auto image = render_image();
  // Pass 0 is the terrain pass, pass 1 the compose pass. A case with neither pastes nor error must
  // succeed and draw nothing.
  struct Case {
    u8 code, phase, visibility;
    u32 pass;
    std::vector<std::pair<const char*, u32>> pastes;  // name, sprite
    std::optional<Error> error;
  };
  // Sprites worked out: code 15 under fog gives 10561 + (15 | 64) = 10640, and code 67 gives 4 +
  // 1072 + 9767 = 10843. Code 61 in the compose pass pastes three sprites in the order 8183, 8247,
  // 8215, and nothing in the terrain pass.
  const std::vector<Case> cases = {
      {23, 3, 0, 0, {{"PasteBobCmp", 9096}}, {}},
      {24, 0, 0x10, 0, {{"PasteBobCmp", 9109}, {"PasteOmbreCmp", 9109}}, {}},
      {15, 0, 0, 0, {{"PasteBobCmp", 10576}}, {}},
      {15, 0, 0x10, 0, {{"PasteBobCmp", 10561 + (15 | 64)}}, {}},
      {30, 0, 0, 0, {{"PasteBobCmp", 10586}}, {}},
      {54, 0, 0x10, 0, {{"PasteBobCmp", 10823}, {"PasteOmbreCmp", 10823}}, {}},
      {67, 9, 0, 0, {{"PasteBobCmp", 4 + 16 * 67 + 9767}}, {}},
      {61, 2, 0, 1, {{"PasteBobCmp", 8183}, {"PasteBobCmp", 8247}, {"PasteBobCmp", 8215}}, {}},
      {61, 2, 0, 0, {}, {}},
      {40, 0, 0, 1, {}, {}},
      {67, 32, 0, 0, {}, Error::stop(0x410085, "sequential object phase outside 0..31")},
      {53, 0, 0, 0, {}, Error::stop(0x410085, "AffVegetTerrain object code 53 outside validated catalog")},
      // A trap (its phase byte names its owner) shows the ground it lies on, in either pass.
      {70, 1, 0, 0, {}, {}},
      {70, 3, 0x10, 0, {}, {}},
      {70, 0, 0, 1, {}, {}},
      {69, 0, 0, 0, {}, Error::stop(0x410085, "AffVegetTerrain object code 69 outside validated catalog")},
      {71, 0, 0, 0, {}, Error::stop(0x410085, "AffVegetTerrain object code 71 outside validated catalog")},
      {62, 0, 0, 1, {}, Error::stop(0x415ACF, "AffVeget handler for object code 62")},
  };
  for (const Case& k : cases) {
    // A new renderer and context for each case keep the observations of one code out of the next
    // one's count.
    auto r = kit_renderer();
    Context c(r, image, {});
    const auto drawn = c.object(100, 100, k.code, k.phase, 0, k.visibility, k.pass);
    const std::string what = "code " + std::to_string(k.code) + " pass " + std::to_string(k.pass);
    if (k.error) {
      ASSERT_FALSE(drawn) << what;
      EXPECT_EQ(drawn.error(), *k.error) << what;
      continue;
    }
    ASSERT_TRUE(drawn) << what << ": " << drawn.error().debug();
    // The counts must agree before the loop, which indexes both lists with the same i.
    ASSERT_EQ(c.observations().size(), k.pastes.size()) << what;
    for (std::size_t i = 0; i < k.pastes.size(); ++i) {
      EXPECT_EQ(name_of(c.observations()[i]), k.pastes[i].first) << what;
      EXPECT_EQ(c.observations()[i].args[2], k.pastes[i].second) << what;
    }
  }
}

TEST(Objects, TheFlickeringLightStepsTheRandomPermutation) {
  auto image = render_image();
  // Starting two steps short of 256 makes the two lights below carry the index over its wrap.
  ASSERT_TRUE(image.set_u8(mm::kPermutationIndex, 254));
  auto r = kit_renderer();
  Context c(r, image, {});
  ASSERT_TRUE(c.object(0, 100, 27, 5, 0, 0, 1));
  ASSERT_TRUE(c.object(32, 100, 27, 5, 0, 0, 1));
  EXPECT_EQ(*c.u8(mm::kPermutationIndex), 0) << "254 + 2, modulo 256";
  EXPECT_EQ(*image.u8(mm::kPermutationIndex), 254) << "the image is never written";
  const auto lights = named(c.observations(), "PasteEclairCmp");
  ASSERT_EQ(lights.size(), 4u);
  // The permutation byte at 254 is 1: the first light rises by one pixel.
  EXPECT_EQ(static_cast<i32>(lights[0].args[1]), 100 - 5 + 1);
  EXPECT_EQ(lights[1].args[2], 9157u + 8);
  // One random byte serves a whole light, although each light makes two pastes.
  EXPECT_EQ(named(c.observations(), "rng_u8").size(), 2u);
  // Not on an undiscovered cell, nor in the terrain pass.
  Context hidden(r, image, {});
  ASSERT_TRUE(hidden.object(0, 100, 27, 5, 1, 0, 1));
  ASSERT_TRUE(hidden.object(0, 100, 27, 5, 0, 0, 0));
  // An empty overlay means that the permutation index was not stepped either, so a light that is
  // not drawn uses up no random byte.
  EXPECT_TRUE(hidden.overlay().empty());
}

TEST(Projectiles, EachKindDrawsItsPastes) {
  const auto image = render_image();
  // Builds a 56-byte projectile record: type at 0, position at 0x0C and 0x0E, frame at 0x18,
  // variant at 0x22 and height at 0x24, the wider fields little-endian. Bytes not set here stay 0.
  auto record = [](u8 type, u16 x, u16 y, u8 frame, u8 variant, u32 height) {
    Bytes b(56, 0);
    b[0] = type;
    b[2] = 1;
    le::put_u16(b.data() + 0x0C, x);
    le::put_u16(b.data() + 0x0E, y);
    b[0x18] = frame;
    b[0x22] = variant;
    le::put_u32(b.data() + 0x24, height);
    return b;
  };
  struct Case {
    Bytes rec;
    u8 visibility;
    std::vector<std::tuple<const char*, u32, i32, i32>> pastes;  // name, sprite, x, y
  };
  // View origin (10, 20): pixel (400, 700) lands at (80, 60).
  const std::vector<Case> cases = {
      {record(9, 400, 700, 0, 0, 0), 0, {{"PasteOmbreCmp", 10896, 79, 59}, {"PasteBobCmp", 10896, 79, 59}}},
      {record(2, 400, 700, 1, 0, 5 << 8), 0, {{"PasteBobCmp", 10881, 71, 48}}},
      {record(24, 400, 700, 3, 0, 0), 0, {{"PasteBobCmp", 8536, 5, 8}}},
      {record(24, 400, 700, 3, 1, 0), 0, {{"PasteBobCmp", 8536, 5, 8}}},
      {record(24, 400, 700, 3, 3, 0), 0, {{"PasteBobCmp", 8568, 5, 8}}},
      {record(29, 400, 700, 1, 0, 0),
       0,
       {{"PasteEclairCmp", 11294, 72, 52}, {"PasteEclairCmp", 11326, 72, 52}, {"PasteEclairCmp", 11358, 72, 52}}},
      {record(31, 400, 700, 0, 0, 0), 0, {{"PasteOmbreCmp", 8373, 56, 44}, {"PasteOmbreCmp", 8309, 80, 60}}},
      {record(28, 400, 700, 0, 0, 0), 0, {}},
      {record(33, 400, 700, 0, 0, 0), 0, {}},
      {record(1, 400, 700, 0, 0, 0), 0x01, {}},
  };
  for (const Case& k : cases) {
    auto r = kit_renderer();
    Context c(r, image, {});
    ASSERT_TRUE(c.projectile(k.rec, 10, 20, k.visibility)) << int(k.rec[0]);
    ASSERT_EQ(c.observations().size(), k.pastes.size()) << int(k.rec[0]);
    for (std::size_t i = 0; i < k.pastes.size(); ++i) {
      const auto& o = c.observations()[i];
      EXPECT_EQ(name_of(o), std::get<0>(k.pastes[i])) << int(k.rec[0]);
      EXPECT_EQ(o.args[2], std::get<1>(k.pastes[i])) << int(k.rec[0]);
      // Observation arguments are unsigned words; the casts bring coordinates back to signed
      // values for the comparison.
      EXPECT_EQ(static_cast<i32>(o.args[0]), std::get<2>(k.pastes[i])) << int(k.rec[0]);
      EXPECT_EQ(static_cast<i32>(o.args[1]), std::get<3>(k.pastes[i])) << int(k.rec[0]);
    }
  }
  // A frame past the catalogue stops the drawer.
  auto r = kit_renderer();
  Context c(r, image, {});
  // Here the frame is 0 and the variant byte holds the extreme value, 255.
  EXPECT_EQ(c.projectile(record(25, 400, 700, 0, 255, 0), 10, 20, 0).error(),
            Error::stop(0x46FF70, "AffProjectile raw state selects ID outside catalog"));
}

}  // namespace

}  // namespace render_scene_test
