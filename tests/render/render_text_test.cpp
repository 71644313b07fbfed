// Text in the bitmap fonts: where a line lands in its box, what it refuses,
// the shadow under the options screen's labels, and the text fixture's
// registers.
#include <gtest/gtest.h>

#include <string>

#include "render/render.hpp"
#include "render/render_text.hpp"
#include "state/memory_map.hpp"
#include "support/render_fixture.hpp"

namespace render_text_test {

namespace {

using namespace ov_core;
using namespace ov_test;
namespace mm = memory_map;
using render::Context;
using render::Error;
using render_text::glyph;

// The kit's glyph widths: 3 + c % 5; "j" is 10 high, the others 8.
i32 width_of(std::string_view text) {
  i32 w = 0;
  // A space is measured as "l": 108 % 5 = 3, so 6 pixels. "AB" is 3 + 4 = 7 wide, because 65 % 5 =
  // 0 and 66 % 5 = 1.
  for (const char ch : text) w += 3 + static_cast<u8>(ch == ' ' ? 'l' : ch) % 5;
  return w;
}

// The view owns nothing, so the string behind it must outlive the call it is passed to.
ByteView bytes(std::string_view s) { return {reinterpret_cast<const u8*>(s.data()), s.size()}; }

struct Pasted {
  i32 x, y;
  u32 sprite;
};
// Keeps the glyph pastes in drawing order, with coordinates turned back into signed values.
std::vector<Pasted> pastes(const std::vector<render::Observation>& obs) {
  std::vector<Pasted> out;
  for (const auto& o : named(obs, "PasteBobCmp"))
    out.push_back({static_cast<i32>(o.args[0]), static_cast<i32>(o.args[1]), o.args[2]});
  return out;
}

TEST(RenderText, TheFirstLineIsCentredInItsBox) {
  const i32 w = width_of("AB");
  struct Case {
    const char* what;
    i32 left, top, right, bottom;
    i32 x, y;
  };
  // With w = 7 the centred line starts at x = 100 + 93 / 2 = 146 and y = 50 + 10 / 2 = 55. A box
  // without width skips the vertical centring too, so y stays 50. The low box gives (4 - 10) / 2 =
  // -3, hence 47. Heights count the "j", 10, not the 8 of the letters drawn.
  const std::vector<Case> cases = {
      {"centred", 100, 50, 200, 70, 100 + (100 - w) / 2, 50 + (20 - 10) / 2},
      {"a box without width keeps its corner", 100, 50, 100, 70, 100, 50},
      {"a box narrower than the text starts at left", 100, 50, 100 + w - 1, 70, 100, 55},
      {"a box lower than the j sits above its top", 100, 50, 200, 54, 100 + (100 - w) / 2, 47},
  };
  const auto image = render_image();
  for (const Case& c : cases) {
    auto r = kit_renderer();
    Context ctx(r, image, {});
    ASSERT_TRUE(ctx.afftext(bytes("AB\nCD"), c.left, c.top, c.right, c.bottom, 1, 0, 0)) << c.what;
    const auto p = pastes(ctx.observations());
    ASSERT_EQ(p.size(), 2u) << c.what << ": only the first line";
    EXPECT_EQ(p[0].x, c.x) << c.what;
    EXPECT_EQ(p[0].y, c.y) << c.what;
    EXPECT_EQ(p[0].sprite, glyph(1, 'A'));
    // The second glyph starts where the first one's width ends, 3 pixels on for "A".
    EXPECT_EQ(p[1].x, c.x + 3 + 'A' % 5) << c.what;
  }
}

TEST(RenderText, SpacesAdvanceWithoutPastingAndFontsOfAPairMeasureAlike) {
  const auto image = render_image();
  auto r = kit_renderer();
  Context ctx(r, image, {});
  // A box of four zeros has no width, so the pen starts exactly at (0, 0) and the positions below
  // are plain sums of widths.
  ASSERT_TRUE(ctx.afftext(bytes("a b"), 0, 0, 0, 0, 2, 0, 0));
  const auto p = pastes(ctx.observations());
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].sprite, glyph(2, 'a'));
  // "a" is 5 wide and the space 6, so "b" is pasted at x = 11 although only two glyphs were drawn.
  EXPECT_EQ(p[1].x, width_of("a "));
  EXPECT_EQ(*render_text::text_width(r.assets(), bytes("Hello"), 1),
            *render_text::text_width(r.assets(), bytes("Hello"), 2));
  EXPECT_EQ(*render_text::text_width(r.assets(), bytes("Hello"), 5), width_of("Hello"));
  EXPECT_EQ(*render_text::text_width(r.assets(), bytes(""), 3), 0);
  Context last(r, image, {});
  // The largest byte value in the highest font bank. Its sprite number is written out below
  // instead of being computed with glyph, which gives the numbering a fixed point.
  ASSERT_TRUE(last.afftext(Bytes{255, 0}, 0, 0, 0, 0, 6, 0, 0));
  EXPECT_EQ(pastes(last.observations())[0].sprite, 10516u);
}

TEST(RenderText, RefusalsComeInTheirOrder) {
  auto image = render_image();
  const std::string line127(127, 'x');
  const std::string line128(128, 'x');
  struct Case {
    const char* what;
    std::string text;
    u32 font, colour, clip;
    std::optional<Error> error;
  };
  // The length limit applies to the first line alone: 127 bytes pass even with 128 more after the
  // line feed, while 128 bytes in the first line stop.
  const std::vector<Case> cases = {
      {"127 bytes and more lines", line127 + "\n" + line128, 1, 0, 0, std::nullopt},
      {"empty", "", 1, 0, 0, std::nullopt},
      {"128 bytes", line128, 1, 0, 0, Error::stop(0x459618, "AffText control byte or signed cursor overflow")},
      {"a tab", "a\tb", 1, 0, 0, Error::stop(0x459618, "AffText control byte or signed cursor overflow")},
      {"font 7", "a", 7, 0, 0, Error::stop(0x459540, "AffText font outside bitmap banks 1..6")},
      {"colours", "a", 1, 3, 0, Error::stop(0x459764, "AffText colour substitution")},
      {"clip 2", "a", 1, 0, 2, Error::stop(0x459788, "AffText clip flag outside 0/1")},
  };
  for (const Case& c : cases) {
    auto r = kit_renderer();
    Context ctx(r, image, {});
    const auto drawn = ctx.afftext(bytes(c.text), 0, 0, 799, 20, c.font, c.colour, c.clip);
    if (c.error) {
      ASSERT_FALSE(drawn) << c.what;
      EXPECT_EQ(drawn.error(), *c.error) << c.what;
      // A refusal must come before the first paste, so that a refused text leaves no half-drawn
      // line.
      EXPECT_TRUE(ctx.observations().empty()) << c.what << ": nothing drawn";
    } else {
      EXPECT_TRUE(drawn) << c.what;
    }
  }
  // The font mode flags come first.
  ASSERT_TRUE(image.set_u32(mm::kLoadWord2, 1));
  auto r = kit_renderer();
  Context ctx(r, image, {});
  EXPECT_EQ(ctx.afftext(bytes("a"), 0, 0, 0, 0, 9, 0, 0).error(),
            Error::stop(0x459635, "AffText external/multibyte font mode"));
  // Measuring reports bad input as invalid, where drawing stops with an address.
  EXPECT_EQ(render_text::text_width(r.assets(), bytes("a"), 0).error(),
            Error::invalid("text width font outside banks 1..6"));
  EXPECT_EQ(render_text::text_width(r.assets(), Bytes{'a', 9}, 1).error(), Error::invalid("text width control byte"));
}

TEST(RenderText, TheShadowDarkensEachGlyphTwice) {
  const auto image = render_image();
  auto r = kit_renderer();
  // A flat fill lets one pixel's value tell how many times the shadow table was applied to it.
  std::fill(r.surface_mut().begin(), r.surface_mut().end(), u8{200});
  Context ctx(r, image, {});
  // Two visible glyphs, each pasted twice, make the four shadows counted below; the space adds
  // none. Unlike afftext, a box without width is still centred vertically here: y = 10 + (20 - 10)
  // / 2 = 15.
  ASSERT_TRUE(ctx.afftext_shadow(bytes("a b"), 10, 10, 10, 30, 3));
  EXPECT_EQ(named(ctx.observations(), "PasteOmbreCmp").size(), 4u);
  const auto first = named(ctx.observations(), "PasteOmbreCmp")[0];
  // A box narrower than the text starts it at its left, also with right = left.
  EXPECT_EQ(static_cast<i32>(first.args[0]), 10);
  EXPECT_EQ(static_cast<i32>(first.args[1]), 10 + (20 - 10) / 2);
  const i32 x = static_cast<i32>(first.args[0]), y = static_cast<i32>(first.args[1]);
  EXPECT_EQ(r.surface()[static_cast<u32>((y + 2) * 800 + x)], kit_shadow(kit_shadow(200)));
}

TEST(RenderText, TheTextFixtureLeavesTheRoutinesRegisters) {
  auto image = render_image();
  const u32 at = 0x4A1000;
  ASSERT_TRUE(image.write(at, bytes(std::string("AB") + '\0')));
  // A lone line feed makes an empty first line for the second call.
  ASSERT_TRUE(image.write(at + 16, Bytes{10}));
  auto r = kit_renderer();
  state::Registers in{};
  in.eax = 100;  // left
  in.ecx = 50;   // top
  in.edx = 300;  // right
  in.ebx = 70;   // bottom
  in.esp = 0x12345678;
  const auto out = r.afftext_fixture(image, at, 1, 0, 0, in);
  ASSERT_TRUE(out) << out.error().debug();
  EXPECT_EQ(out->eax, 0u);
  // The pointer ends on the terminator, two bytes past the start, and eax holds that byte, 0.
  // Next, edx holds the width of the last glyph, 4 for "B".
  EXPECT_EQ(out->ecx, at + 2);
  EXPECT_EQ(out->edx, 3u + 'B' % 5);
  // A stack address with its low byte replaced by 2: 0x12345678 - 56 = 0x12345640, which becomes
  // 0x12345602.
  EXPECT_EQ(out->ebx, ((0x12345678u - 56) & 0xFFFFFF00u) | 2);
  EXPECT_EQ(out->esp, 0x12345678u + 20);
  // The 7 pixels of "AB" in the box 100..300 x 50..70 start at (196, 55), so (197, 56) lies one
  // pixel inside the first glyph.
  EXPECT_NE(r.surface()[56 * 800 + 197], 0) << "the text stays on the surface";
  // An empty line: the terminator, the address itself and the j's height.
  const auto empty = r.afftext_fixture(image, at + 16, 1, 0, 0, in);
  ASSERT_TRUE(empty);
  // The two tens differ in meaning: eax holds the line feed byte that ended the line, ebx the
  // height of the "j".
  EXPECT_EQ(empty->eax, 10u);
  EXPECT_EQ(empty->ecx, at + 16);
  EXPECT_EQ(empty->ebx, 10u);
  EXPECT_EQ(empty->edx, 50u);  // words 0 and 1 differed: the signed top
  // Inputs the routine's callers never pass are refused, not guessed at.
  EXPECT_EQ(r.afftext_fixture(image, at, 7, 0, 0, in).error(), Error::invalid("AffText fixture font outside 1..6"));
  // Written 32 bytes on, clear of the two texts before it, with no terminator among its 129 bytes.
  ASSERT_TRUE(image.write(at + 32, Bytes(129, 'x')));
  EXPECT_EQ(r.afftext_fixture(image, at + 32, 1, 0, 0, in).error(),
            Error::invalid("AffText fixture text without NUL or line feed in its first 129 bytes"));
}

}  // namespace

}  // namespace render_text_test
