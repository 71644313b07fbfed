// The render pass: what a game frame writes and draws in which order, where
// it stops, what it skips, and what it hands back.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "render/render.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "support/cells.hpp"
#include "support/render_fixture.hpp"

namespace render_pass_test {

namespace {

using namespace ov_core;
using namespace ov_test;
namespace mm = memory_map;
using render::Error;
using render::Outcome;

u8 pixel(const render::Renderer& r, u32 x, u32 y) { return r.surface()[y * 800 + x]; }
using ov_test::cell;

Outcome drawn(render::Renderer& r, const memory::MemoriaJogo& image, bool hud = false) {
  auto out = r.render(image, hud);
  EXPECT_TRUE(out) << out.error().debug();
  return out ? *out : Outcome{};
}

// A unit of a type outside the type table, which has no body: drawing it
// stops the frame.
void place_unit(memory::MemoriaJogo& image, u32 index, u16 at, u8 layer, u8 type = 26) {
  const u32 u = kKitUnits + 276 * index;
  ASSERT_TRUE(image.put(u, ov_core::unit::kState, 2));
  ASSERT_TRUE(image.put(u, ov_core::unit::kType, type));
  ASSERT_TRUE(image.put(u, ov_core::unit::kCell, at));
  ASSERT_TRUE(image.set_u8(u + 0xAB, layer));
}

void place_shot(memory::MemoriaJogo& image, u32 k, u8 type, u16 x, u16 y, u8 frame) {
  const u32 p = kKitProjectiles + 56 * k;
  ASSERT_TRUE(image.set_u8(p, type));
  ASSERT_TRUE(image.set_u8(p + 2, 1));
  ASSERT_TRUE(image.set_u16(p + 0x0C, x));
  ASSERT_TRUE(image.set_u16(p + 0x0E, y));
  ASSERT_TRUE(image.set_u8(p + 0x18, frame));
}

TEST(RenderPass, AGameFrameDrawsTheViewAndLeavesTheImageAlone) {
  auto image = render_image();
  set_object(image, cell(12, 21), 3, 1);   // a tree
  set_object(image, cell(14, 22), 30, 0);  // a ground object
  set_fog(image, cell(11, 20), 0, 0x10);   // a fogged cell
  set_fog(image, cell(13, 20), 0x10, 0);   // an undiscovered one
  place_shot(image, 0, 6, 32 * 16 + 5, 32 * 23 + 5, 2);
  const memory::MemoriaJogo before = image;
  auto r = kit_renderer();
  const Outcome out = drawn(r, image);
  EXPECT_EQ(out.disposition, 0u);
  EXPECT_FALSE(out.stop_text);
  EXPECT_EQ(r.generation(), 1u);
  EXPECT_TRUE(image == before) << "drawing never writes the image";
  // Terrain word 5 everywhere; the fogged cell darkened, the undiscovered one dark.
  EXPECT_EQ(pixel(r, 5, 5), 5);
  EXPECT_EQ(pixel(r, 32 + 5, 5), kit_shadow(5));
  EXPECT_EQ(pixel(r, 3 * 32 + 5, 5), 1081 & 0xFF);
  // The tree's parts, the ground object and the projectile, in the painter's order.
  std::vector<u32> sprites;
  for (const auto& o : out.observations)
    if (o.kind == 2) sprites.push_back(o.args[2]);
  const std::vector<u32> expected = {10586, 10518, 10546, 8311};
  EXPECT_EQ(sprites, expected);
  // Rows 17 and below are left to the panel.
  EXPECT_EQ(pixel(r, 5, 17 * 32 + 5), 0);
}

TEST(RenderPass, FramesOutsideTheGameScreenStopOrSkip) {
  struct Case {
    const char* what;
    std::function<void(memory::MemoriaJogo&)> setup;
    u32 disposition;
    u32 address;
    const char* text;
    u64 generation;
  };
  const std::vector<Case> cases = {
      {"a menu", [](auto& m) { ASSERT_TRUE(m.set_u8(mm::kGameMode, 2)); }, 2, 0x4176A8,
       "AffGame mode: only 0x12 and 0x16 are composed", 1},
      {"divisor 0", [](auto& m) { ASSERT_TRUE(m.set_u8(mm::kDivisor, 0)); }, 2, 0x417921, "draw divisor 0 faults (DIV)",
       1},
      {"divisor 3 at frame 7",
       [](auto& m) {
         ASSERT_TRUE(m.set_u8(mm::kDivisor, 3));
         ASSERT_TRUE(m.set_u32(mm::kFrameCounter, 7));
       },
       1, 0, nullptr, 0},
      {"forced frame with divisor 0",
       [](auto& m) {
         ASSERT_TRUE(m.set_u8(mm::kDivisor, 0));
         ASSERT_TRUE(m.set_u8(mm::kEventPending, 1));
       },
       0, 0, nullptr, 1},
      {"view 24 wide", [](auto& m) { ASSERT_TRUE(m.set_u16(mm::kViewWidth, 24)); }, 2, 0x41068E,
       "AffTerrain viewport outside the reconstructed interior domain", 1},
      {"screen 640 wide", [](auto& m) { ASSERT_TRUE(m.set_u16(mm::kScreenWidth, 640)); }, 2, 0x41068E,
       "AffTerrain viewport outside the reconstructed interior domain", 1},
      // The old check admits heights up to 32, but blocks below row 17 would
      // not fit on the surface: such a view stops instead of failing the render.
      {"view 19 high", [](auto& m) { ASSERT_TRUE(m.set_u16(mm::kViewHeight, 19)); }, 2, 0x41068E,
       "AffTerrain viewport outside the reconstructed interior domain", 1},
      {"view 19 high with margin 1",
       [](auto& m) {
         ASSERT_TRUE(m.set_u16(mm::kViewHeight, 19));
         ASSERT_TRUE(m.set_u8(mm::kViewMargin, 1));
       },
       0, 0, nullptr, 1},
      {"an event movie screen without a movie", [](auto& m) { ASSERT_TRUE(m.set_u8(mm::kGameMode, 22)); }, 0, 0,
       nullptr, 1},
  };
  for (const Case& c : cases) {
    auto image = render_image();
    c.setup(image);
    auto r = kit_renderer();
    const Outcome out = drawn(r, image);
    EXPECT_EQ(out.disposition, c.disposition) << c.what;
    EXPECT_EQ(r.generation(), c.generation) << c.what;
    if (c.text) {
      EXPECT_EQ(out.stop_address, c.address) << c.what;
      EXPECT_EQ(out.stop_text, std::optional<std::string>(c.text)) << c.what;
    } else {
      EXPECT_FALSE(out.stop_text) << c.what;
    }
    if (c.disposition == 1) {
      EXPECT_TRUE(std::all_of(r.surface().begin(), r.surface().end(), [](u8 p) { return p == 0; })) << c.what;
      EXPECT_EQ(named(out.observations, "fps_tick_u32").size(), 1u) << c.what;
    }
  }
}

TEST(RenderPass, FrameRateAndTextPageBookkeeping) {
  auto image = render_image();
  ASSERT_TRUE(image.set_u16(mm::kFpsCounter, 99));
  ASSERT_TRUE(image.set_u32(mm::kFpsLastTick, 100));
  ASSERT_TRUE(image.set_u32(mm::kFpsTick, 1200));
  ASSERT_TRUE(image.set_u8(mm::kF5Cycle, 12));
  ASSERT_TRUE(image.write(mm::kTextPageDigits, Bytes{'a', 'b', 'c', 'd'}));
  auto r = kit_renderer();
  const Outcome out = drawn(r, image);
  const auto counter = named(out.observations, "fps_contador_u16");
  ASSERT_EQ(counter.size(), 3u);
  EXPECT_EQ(counter[0].new_bytes[0], 100);
  EXPECT_EQ(counter[1].new_bytes[0], 99);
  EXPECT_EQ(counter[2].new_bytes[0], 0);
  const auto digits = named(out.observations, "fps_digitos");
  ASSERT_EQ(digits.size(), 1u);
  EXPECT_EQ(std::string(digits[0].new_bytes.begin(), digits[0].new_bytes.begin() + 2), "99");
  const auto page = named(out.observations, "paginas_texto");
  ASSERT_EQ(page.size(), 1u);
  EXPECT_EQ(std::string(page[0].new_bytes.begin(), page[0].new_bytes.begin() + 4), "12cd");
  // A camera player above 3 fails the render.
  ASSERT_TRUE(image.set_u8(mm::kLocalPlayer, 4));
  auto again = kit_renderer();
  EXPECT_EQ(again.render(image, false).error(), Error::invalid("camera must be 0..3"));
}

TEST(RenderPass, TheMarginLeavesTheOuterRingOutOfTheTerrainPassOnly) {
  auto image = render_image();
  ASSERT_TRUE(image.set_u8(mm::kViewMargin, 1));
  set_object(image, cell(10, 20), 3, 0);  // a tree on the corner cell: compose pass only
  auto r = kit_renderer();
  std::fill(r.surface_mut().begin(), r.surface_mut().end(), u8{9});
  const Outcome out = drawn(r, image);
  EXPECT_EQ(pixel(r, 5, 5), 9) << "corner block not drawn";
  EXPECT_EQ(pixel(r, 37, 37), 5);
  EXPECT_EQ(named(out.observations, "PasteBobCmp").size(), 1u) << "the corner's tree still is";
}

TEST(RenderPass, BuildingWordsOnFoggedCellsDrawAsGround) {
  auto image = render_image();
  set_terrain(image, cell(12, 21), 0x2CB);
  set_fog(image, cell(12, 21), 0, 0x10);
  auto r = kit_renderer();
  drawn(r, image);
  const u32 word = 0x15Du + (cell(12, 21) & 7u) + 8u * ((cell(12, 21) >> 8) & 7u);
  EXPECT_EQ(pixel(r, 2 * 32 + 5, 32 + 5), kit_shadow(static_cast<u8>(word & 0xFF)));
}

// A trap laid where the viewer sees it (object code 70, its owner in the
// phase byte) leaves its cell's ground showing, for its owner and for the
// others alike, in sight or fogged.
TEST(RenderPass, ATrapInViewShowsTheGroundItLiesOn) {
  for (const u8 owner : {u8{0}, u8{2}}) {
    auto image = render_image();
    set_object(image, cell(12, 21), 70, owner);
    set_object(image, cell(13, 21), 70, owner);
    set_fog(image, cell(13, 21), 0, 0x10);
    auto r = kit_renderer();
    const Outcome out = drawn(r, image);
    EXPECT_EQ(out.disposition, 0u) << out.stop_text.value_or("");
    EXPECT_EQ(pixel(r, 2 * 32 + 5, 32 + 5), 5);
    EXPECT_EQ(pixel(r, 3 * 32 + 5, 32 + 5), kit_shadow(5));
    EXPECT_TRUE(named(out.observations, "PasteBobCmp").empty());
  }
}

TEST(RenderPass, GroundUnitsComeInTheFirstPassUpperOnesInTheSecond) {
  // The frame stops at the first unit it draws.
  auto image = render_image();
  place_unit(image, 7, cell(15, 25), 2);  // upper, earlier cell
  place_unit(image, 9, cell(16, 25), 0);  // ground, later cell
  auto r = kit_renderer();
  Outcome out = drawn(r, image);
  EXPECT_EQ(out.disposition, 2u);
  EXPECT_EQ(out.stop_address, 0x41591Fu);
  EXPECT_EQ(out.stop_text, std::optional<std::string>("AffEngin unit 9 type 26 has no committed body"));
  // Alone, the upper unit is reached in the second pass, after the projectiles.
  auto upper = render_image();
  place_unit(upper, 7, cell(15, 25), 2);
  place_shot(upper, 0, 6, 32 * 15 + 5, 32 * 25 + 5, 0);
  out = drawn(r, upper);
  EXPECT_EQ(out.stop_text, std::optional<std::string>("AffEngin unit 7 type 26 has no committed body"));
  EXPECT_EQ(named(out.observations, "PasteBobCmp").size(), 1u);
  // A unit out of sight is not listed.
  auto hidden = render_image();
  place_unit(hidden, 7, cell(15, 25), 0);
  set_fog(hidden, cell(15, 25), 0, 0x10);
  EXPECT_EQ(drawn(r, hidden).disposition, 0u);
}

TEST(RenderPass, ProjectilesOnOneCellComeFromTheBackOfTheTable) {
  auto image = render_image();
  place_shot(image, 3, 6, 32 * 15 + 5, 32 * 25 + 5, 1);
  place_shot(image, 8, 6, 32 * 15 + 9, 32 * 25 + 9, 2);
  auto r = kit_renderer();
  const auto pastes = named(drawn(r, image).observations, "PasteBobCmp");
  ASSERT_EQ(pastes.size(), 2u);
  EXPECT_EQ(pastes[0].args[2], 8309u + 2);
  EXPECT_EQ(pastes[1].args[2], 8309u + 1);
}

TEST(RenderPass, StructuresAreDrawnAndThePanelStopsWhereItWouldBeDrawn) {
  auto image = render_image();
  ASSERT_TRUE(image.set_u16(kKitUnitMap + 2 * cell(14, 22), 0x8000 | (5 << 5)));
  set_terrain(image, cell(14, 22), 0x3F8);
  const u32 s = mm::kStructureTable + 276 * 5;
  ASSERT_TRUE(image.put(s, ov_core::structure::kStatus, 4));
  ASSERT_TRUE(image.put(s, ov_core::structure::kOwner, 0));
  ASSERT_TRUE(image.put(mm::kStructureTypes, ov_core::structure_type::kFullProgress, 100));
  auto r = kit_renderer();
  Outcome out = drawn(r, image);
  EXPECT_EQ(out.disposition, 0u);
  // The clip was kept first, then the empty building stood grey at frame 0.
  const auto pastes = named(out.observations, "PasteBobCmp");
  ASSERT_GE(pastes.size(), 2u);
  EXPECT_EQ(named(out.observations, "PasteGrisCmp").size(), 2u);
  EXPECT_EQ(named(out.observations, "recorte_salvo").size(), 1u);
  // Another owner's unlit structure is not seen.
  ASSERT_TRUE(image.put(s, ov_core::structure::kOwner, 2));
  out = drawn(r, image);
  EXPECT_EQ(out.disposition, 0u);
  EXPECT_TRUE(named(out.observations, "PasteGrisCmp").empty());
  // The panel: here its target marker's sprite lies outside the marker's animation.
  out = drawn(r, image, true);
  EXPECT_EQ(out.disposition, 2u);
  EXPECT_EQ(out.stop_address, 0x417BA2u);
  EXPECT_EQ(out.render_kind, 1);
}

TEST(RenderPass, TheRandomSourcesAndTheCarriedWrites) {
  auto image = render_image();
  set_object(image, cell(12, 21), 27, 3);
  set_object(image, cell(13, 21), 27, 3);
  ASSERT_TRUE(image.set_u8(mm::kPermutationIndex, 40));
  auto r = kit_renderer();
  const Outcome out = drawn(r, image);
  EXPECT_EQ(out.index_before, 40);
  EXPECT_TRUE(out.index_changed);
  EXPECT_EQ(out.index_after, 42);
  EXPECT_FALSE(out.rand_effect);
  EXPECT_TRUE(r.persistent_overlay().empty());
  // A pending background restore is carried out and its clearing outlives the frame.
  ASSERT_TRUE(image.set_u8(mm::kRestoreBackground, 1));
  ASSERT_TRUE(image.set_u32(mm::kSavedBackgroundPixels, 0x7000000));
  r.saved_background_mut() = render::SavedBackground{0x7000000, Bytes{}};
  drawn(r, image);
  EXPECT_EQ(r.persistent_overlay().at(mm::kRestoreBackground), 0);
  EXPECT_EQ(r.persistent_overlay().count(mm::kEventPending), 0u);
  // The rand effect, from the overlay, as the fixtures and the frame report it.
  render::Overlay overlay{{kKitThread + 12, 0x39}, {kKitThread + 13, 0x30}};
  const auto effect = render::crt_effect(image, overlay);
  ASSERT_TRUE(effect && *effect);
  EXPECT_EQ(**effect, (render::RandEffect{kKitThread + 12, 0, 0x3039}));
}

TEST(RenderPass, UnconsumedTextProbesFailADrawnFrameOnly) {
  auto image = render_image();
  auto r = kit_renderer();
  r.text_probes_mut() = std::vector<render::RecordedTextBoundary>(1);
  EXPECT_EQ(r.render(image, false).error(), Error::invalid("Unconsumed AffText probe boundary"));
  ASSERT_TRUE(image.set_u8(mm::kDivisor, 2));
  ASSERT_TRUE(image.set_u32(mm::kFrameCounter, 1));
  EXPECT_TRUE(r.render(image, false));
}

TEST(RenderPass, ACopyDrawsTheSameFrame) {
  auto image = render_image();
  set_object(image, cell(12, 21), 27, 3);
  set_fog(image, cell(14, 22), 0, 0x10);
  auto r = kit_renderer();
  render::Renderer copy = r.clone();
  const Outcome a = drawn(r, image);
  const Outcome b = drawn(copy, image);
  EXPECT_EQ(a, b);
  EXPECT_EQ(r.surface(), copy.surface());
  EXPECT_EQ(r.cache(), copy.cache());
  // A spare made ready from another renderer is that renderer.
  auto spare = kit_renderer();
  spare.prepare_from(r);
  EXPECT_EQ(spare.surface(), r.surface());
  EXPECT_EQ(spare.cache(), r.cache());
  EXPECT_EQ(spare.generation(), r.generation());
}

TEST(RenderPass, CreationAndResetCheckTheirBuffers) {
  auto assets = kit_assets();
  auto cache = *assets->initial_cache();
  EXPECT_EQ(render::Renderer::create(assets, Bytes(479999), cache).error(),
            Error::invalid("initial surface must have 480000 indices"));
  auto bad = cache;
  bad.cursor = 256;
  EXPECT_EQ(render::Renderer::create(assets, Bytes(480000), bad).error(),
            Error::invalid("terrain cache dimensions/cursor"));
  auto r = kit_renderer();
  EXPECT_EQ(r.reset(Bytes(10), cache).error(), Error::invalid("surface size"));
  ASSERT_TRUE(r.reset(Bytes(480000, 3), cache));
  EXPECT_EQ(r.generation(), 1u);
  EXPECT_EQ(pixel(r, 0, 0), 3);
}

}  // namespace

}  // namespace render_pass_test
