// The drawing context: reads through the frame's overlay, recorded writes,
// the clip, sprite pastes with their column-800 wrap, boxes, the grey remap,
// the saved background and the runtime library's rand.
#include <gtest/gtest.h>

#include "render/render.hpp"
#include "state/memory_map.hpp"
#include "support/render_fixture.hpp"

namespace render_context_test {

namespace {

using namespace ov_core;
using namespace ov_test;
namespace mm = memory_map;
using render::Clip;
using render::Context;
using render::Error;

constexpr u32 kSquare = 5000;  // a 4 x 4 square of colour 5000 & 0xFF = 0x88

u8 pixel(const render::Renderer& r, u32 x, u32 y) { return r.surface()[y * 800 + x]; }

TEST(RenderContext, ReadsSeeTheOverlayBeforeTheSavedBackgroundBeforeTheImage) {
  auto image = render_image();
  ASSERT_TRUE(image.set_u16(0x4A0000, 0x2211));
  ASSERT_TRUE(image.set_u16(0x4A0010, 0x4433));
  auto r = kit_renderer();
  r.saved_background_mut() = render::SavedBackground{0x4A0011, Bytes{0x99, 0x98}};
  Context c(r, image, render::Overlay{{0x4A0000, 0x77}});
  // The overlay byte is the low byte, the image's the high one.
  EXPECT_EQ(*c.u16(0x4A0000), 0x2277);
  // The saved background covers the high byte of the second word.
  EXPECT_EQ(*c.u16(0x4A0010), 0x9933);
  EXPECT_EQ(*c.u32(0x4A000F), 0x98993300u);
  EXPECT_EQ(*c.read(0x4A0000, 2), (Bytes{0x77, 0x22}));
  // An undeclared address fails with the engine's error.
  const auto bad = c.u8(0x0100);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind(), Error::Kind::Memory);
  EXPECT_EQ(bad.error().engine_error(), EngineError::undeclared_access(0x0100, 1));
}

TEST(RenderContext, EqualWritesAreStoredButNotRecorded) {
  auto image = render_image();
  auto r = kit_renderer();
  Context c(r, image, {});
  ASSERT_TRUE(c.put_u16("largura_tela_u16", mm::kScreenWidth, 800));  // the value already there
  EXPECT_TRUE(c.observations().empty());
  EXPECT_EQ(c.overlay().count(mm::kScreenWidth), 1u);
  ASSERT_TRUE(c.put_u16("largura_tela_u16", mm::kScreenWidth, 640));
  ASSERT_EQ(c.observations().size(), 1u);
  const auto& o = c.observations()[0];
  EXPECT_EQ(o.kind, 1u);
  EXPECT_EQ(name_of(o), "largura_tela_u16");
  EXPECT_EQ(o.count, 2u);
  EXPECT_EQ(o.old_bytes[0], 0x20);
  EXPECT_EQ(o.new_bytes[0], 0x80);
  // The image itself never changes.
  EXPECT_EQ(*image.u16(mm::kScreenWidth), 800);
  EXPECT_EQ(*c.u16(mm::kScreenWidth), 640);
}

TEST(RenderContext, ClipRightOf800WrapsIntoTheNextRowAndNeverPastTheSurface) {
  auto image = render_image();
  // A 32 x 32 raw block at x = 790 with clip 0..799 draws columns 790..799.
  {
    auto r = kit_renderer();
    Context c(r, image, {});
    c.set_clip_rect(Clip{0, 0, 799, 599});
    ASSERT_TRUE(c.bob(790, 100, 1000, 1, 0, 0));
    EXPECT_EQ(pixel(r, 799, 101), 1000 & 0xFF);
    EXPECT_EQ(pixel(r, 0, 102), 0);
  }
  // With the clip reaching column 800 the eleventh column lands at column 0 of the next row.
  {
    auto r = kit_renderer();
    Context c(r, image, {});
    c.set_clip_rect(Clip{0, 0, 800, 599});
    ASSERT_TRUE(c.bob(790, 100, 1000, 1, 0, 0));
    EXPECT_EQ(pixel(r, 0, 102), 1000 & 0xFF);
    EXPECT_EQ(pixel(r, 1, 102), 0);
  }
  // The one pixel that would land past the surface stops the paste, which draws nothing.
  {
    auto r = kit_renderer();
    Context c(r, image, {});
    c.set_clip_rect(Clip{0, 0, 0xFFFF, 0xFFFF});
    const auto stopped = c.bob(790, 580, 1000, 1, 0, 0);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error(), Error::stop(0x45B247, "sprite column 800 on the last surface row"));
    EXPECT_EQ(pixel(r, 790, 580), 0);
    EXPECT_EQ(r.surface().size(), render::kSurfaceSize);
  }
  // A transparent pixel there is no fault: the glyphs' first row is empty.
  {
    auto r = kit_renderer();
    Context c(r, image, {});
    c.set_clip_rect(Clip{0, 0, 0xFFFF, 0xFFFF});
    EXPECT_TRUE(c.bob(800, 599, 9173 + 1, 1, 0, 0));
  }
}

TEST(RenderContext, PlayerPastesTakeTheOwnersRamp) {
  auto image = render_image();
  struct Case {
    u32 player;
    u8 top_left;  // block 1000's top-left pixel is 0xA0
  };
  for (const Case& k : {Case{0, 0xA0}, Case{1, 0x90}, Case{3, 0x30}, Case{4, 0x2F}}) {
    auto r = kit_renderer();
    Context c(r, image, {});
    ASSERT_TRUE(c.bob(0, 0, 1000, 0, 1, k.player));
    EXPECT_EQ(pixel(r, 0, 0), k.top_left) << k.player;
    EXPECT_EQ(pixel(r, 1, 0), 1000 & 0xFF) << k.player;
    EXPECT_EQ(name_of(c.observations().back()), "PastePlayerCmp");
  }
  auto r = kit_renderer();
  Context c(r, image, {});
  EXPECT_EQ(c.bob(0, 0, 1000, 0, 1, 5).error(), Error::invalid("player table owner outside 0..4"));
  EXPECT_EQ(c.bob(0, 0, 12157, 0, 0, 0).error(), Error::invalid("sprite ID outside original catalog"));
  EXPECT_EQ(c.bob(0, 0, 0, 0, 0, 0).error(), Error::invalid("sprite ID outside original catalog"));
}

TEST(RenderContext, ShadowAndLightRemapThroughTheTables) {
  auto image = render_image();
  auto r = kit_renderer();
  std::fill(r.surface_mut().begin(), r.surface_mut().end(), u8{100});
  Context c(r, image, {});
  ASSERT_TRUE(c.shadow(10, 10, kSquare, 0));
  ASSERT_TRUE(c.shadow(20, 10, kSquare, 1));
  EXPECT_EQ(pixel(r, 10, 10), kit_shadow(100));
  EXPECT_EQ(pixel(r, 20, 10), kit_light(100));
  EXPECT_EQ(name_of(c.observations()[0]), "PasteOmbreCmp");
  EXPECT_EQ(name_of(c.observations()[1]), "PasteEclairCmp");
}

TEST(RenderContext, Boxes) {
  auto image = render_image();
  ASSERT_TRUE(image.set_u16(mm::kScreenWidth, 640));
  auto r = kit_renderer();
  Context c(r, image, {});
  // A filled box with x0 > x1 draws nothing; one crossing the clip is cut.
  c.set_clip_rect(Clip{0, 0, 799, 599});
  ASSERT_TRUE(c.filled(20, 0, 10, 5, 9));
  EXPECT_EQ(pixel(r, 15, 2), 0);
  ASSERT_TRUE(c.filled(-5, 590, 3, 700, 9));
  EXPECT_EQ(pixel(r, 0, 599), 9);
  EXPECT_EQ(pixel(r, 4, 599), 0);
  // An outline with its corners swapped is drawn between them.
  ASSERT_TRUE(c.outline(30, 40, 20, 50, 3, 1));
  EXPECT_EQ(pixel(r, 20, 40), 3);
  EXPECT_EQ(pixel(r, 30, 50), 3);
  EXPECT_EQ(pixel(r, 25, 45), 0);
  // Without the clipped flag the screen size words bound it: 640 wide.
  ASSERT_TRUE(c.outline(600, 10, 700, 20, 4, 0));
  EXPECT_EQ(pixel(r, 639, 10), 4);
  EXPECT_EQ(pixel(r, 640, 10), 0);
  // A clip past the surface is refused before anything is drawn.
  c.set_clip_rect(Clip{0, 0, 900, 599});
  EXPECT_EQ(c.outline(700, 10, 850, 20, 4, 1).error(), Error::invalid("Box outside physical surface"));
}

TEST(RenderContext, GreyRemapStopsAtTheEndOfTheSurfaceAfterThePixelsBefore) {
  auto image = render_image();
  auto r = kit_renderer();
  std::fill(r.surface_mut().begin(), r.surface_mut().end(), u8{10});
  Context c(r, image, {});
  c.set_clip_rect(Clip{0, 0, 800, 599});
  const auto stopped = c.remap_sprite(797, 596, kSquare);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), Error::stop(0x45BCB0, "grey remap column 800 on the last surface row"));
  EXPECT_EQ(pixel(r, 797, 596), 11);  // remapped through the grey table before the stop
  EXPECT_TRUE(c.observations().empty());
}

TEST(RenderContext, RestoringTheBackgroundCopiesItsRowsAndForcesTheNextFrame) {
  auto image = render_image();
  ASSERT_TRUE(image.set_u32(mm::kSavedBackgroundPixels, 0x7000000));
  ASSERT_TRUE(image.set_u16(mm::kSavedBackgroundX, static_cast<u16>(-1)));
  ASSERT_TRUE(image.set_u16(mm::kSavedBackgroundY, 598));
  ASSERT_TRUE(image.set_u16(mm::kSavedBackgroundWidth, 3));
  ASSERT_TRUE(image.set_u16(mm::kSavedBackgroundHeight, 3));
  ASSERT_TRUE(image.set_u8(mm::kBackgroundFlag, 1));
  auto r = kit_renderer();
  r.saved_background_mut() = render::SavedBackground{0x7000000, Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}};
  Context c(r, image, {{mm::kRestoreBackground, 1}});
  ASSERT_TRUE(c.restore_background());
  // Column -1 and row 600 lie off the screen.
  EXPECT_EQ(pixel(r, 0, 598), 2);
  EXPECT_EQ(pixel(r, 1, 599), 6);
  EXPECT_EQ(*c.u8(mm::kRestoreBackground), 0);
  EXPECT_EQ(*c.u8(mm::kEventPending), 1);
  EXPECT_EQ(*c.u8(mm::kBackgroundFlag), 0);
  // Height 0 draws nothing but still clears the request; a huge one stops.
  ASSERT_TRUE(image.set_u16(mm::kSavedBackgroundHeight, 0));
  Context empty(r, image, {{mm::kRestoreBackground, 1}});
  ASSERT_TRUE(empty.restore_background());
  EXPECT_EQ(*empty.u8(mm::kRestoreBackground), 0);
  ASSERT_TRUE(image.set_u16(mm::kSavedBackgroundWidth, 800));
  ASSERT_TRUE(image.set_u16(mm::kSavedBackgroundHeight, 601));
  Context huge(r, image, {});
  EXPECT_EQ(huge.restore_background().error(),
            Error::stop(0x4179E1, "saved-background geometry outside captured screen domain"));
}

TEST(RenderContext, RandStepsTheThreadSeed) {
  auto image = render_image();
  auto r = kit_renderer();
  Context c(r, image, {});
  EXPECT_EQ(*c.crt_rand(), 0u);  // seed 0 becomes 12345
  EXPECT_EQ(*c.u32(kKitThread + 12), 12345u);
  EXPECT_EQ(*c.crt_rand(), ((12345u * 1103515245u + 12345u) >> 16) & 0x7FFF);
  ASSERT_TRUE(image.set_u32(mm::kThreadGetter, 1));
  Context other(r, image, {});
  EXPECT_EQ(other.crt_rand().error(), Error::stop(0x48C513, "rand thread-data getter"));
}

}  // namespace

}  // namespace render_context_test
