// The tooltip next to a resting pointer (its text, its box, the background it
// saves for the next frame and its recorded text requests), the placement
// ghost over fitting and forbidden cells, and the shaded boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "render/render.hpp"
#include "render/render_assets.hpp"
#include "render/render_text.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "support/render_fixture.hpp"

namespace render_tooltip_test {

namespace {

using namespace ov_core;
using namespace ov_test;
namespace mm = memory_map;
using render::Context;
using render::Error;
using TooltipLine = render::Context::TooltipLine;

constexpr u32 kText = 0x52F000;    // the tooltip's text in the kit's image
constexpr u32 kShade = 0x52FD00;   // the shadow remap table: p -> p / 2
constexpr u32 kBuffer = 0x52E000;  // where the game keeps the saved pixels
constexpr i32 kGlyphHeight = 10;   // the kit's "j"

// The kit's glyph widths: 3 + c % 5.
i32 width_of(std::string_view text) {
  i32 w = 0;
  // Spaces count as "l" (108 % 5 = 3), 6 pixels each. "Hello" comes to 5 + 4 + 6 + 6 + 4 = 25.
  for (const char ch : text) w += 3 + static_cast<u8>(ch == ' ' ? 'l' : ch) % 5;
  return w;
}

// Returns an owned copy, so callers can resize it or keep it in a request.
Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

Bytes patterned() {
  Bytes s(render::kSurfaceSize);
  // Neighbours in a row differ by 7 and pixels one row apart by 5601, which is 225 modulo 256, so
  // a copy shifted by one column or one row cannot match. Pixel (0, 1), for instance, is 225.
  for (u32 i = 0; i < s.size(); ++i) s[i] = static_cast<u8>(i * 7 + i / 800);
  return s;
}

// The kit's image with a shadow table and a tooltip `text` (NUL added) shown
// at the mouse position, with `number` after it.
memory::MemoriaJogo tooltip_image(std::string_view text, u16 number = 0xFFFF, u16 x = 100, u16 y = 100) {
  auto m = render_image();
  Bytes shade(256);
  // The table in the image repeats kit_shadow entry by entry, so tests can compute a shaded pixel
  // without reading the image.
  for (u32 p = 0; p < 256; ++p) shade[p] = kit_shadow(static_cast<u8>(p));
  Bytes t = bytes(text);
  // Zero filling to 256 bytes supplies the terminator and keeps the bytes after a shorter text at
  // 0. Cases that later write a longer text over it rely on that.
  t.resize(256, 0);
  // The non-fatal EXPECT is needed in a function that returns a value; a gtest ASSERT would not
  // compile here.
  EXPECT_TRUE(m.write(kShade, shade));
  EXPECT_TRUE(m.write(kText, t));
  EXPECT_TRUE(m.set_u32(mm::kShadeTable, kShade));
  EXPECT_TRUE(m.set_u32(mm::kHoverText, kText));
  // A count equal to the limit is enough to show the tooltip; one less is not, as the resting
  // pointer test checks.
  EXPECT_TRUE(m.set_u16(mm::kDwellCount, 20));
  EXPECT_TRUE(m.set_u16(mm::kDwellLimit, 20));
  EXPECT_TRUE(m.set_u16(mm::kHoverValue, number));
  EXPECT_TRUE(m.set_u16(mm::kMouseX, x));
  EXPECT_TRUE(m.set_u16(mm::kMouseY, y));
  EXPECT_TRUE(m.set_u32(mm::kSavedBackgroundPixels, kBuffer));
  return m;
}

// The text the tooltip hands to AffText, from its probe observation.
std::string probed_text(const std::vector<render::Observation>& obs) {
  // The observation carries at most 16 characters, 8 in old_bytes and 8 in new_bytes, with the
  // full length in args[7]. "ABCDEFGH:12" is split into "ABCDEFGH" and ":12"; a longer text would
  // come back cut to 16.
  const auto probe = named(obs, "AffText");
  EXPECT_EQ(probe.size(), 1u);
  // The EXPECT above does not end the function, so an absent observation must return before
  // probe[0] is read.
  if (probe.empty()) return {};
  std::string s;
  for (u32 i = 0; i < std::min<u32>(probe[0].args[7], 16); ++i)
    s.push_back(static_cast<char>(i < 8 ? probe[0].old_bytes[i] : probe[0].new_bytes[i - 8]));
  return s;
}

// Reads through the context, so a value the tooltip has just written is seen in place of the
// image's. The image itself does not change.
u16 written_u16(const Context& ctx, u32 address) { return *ctx.u16(address); }

TEST(Tooltip, TheTextTakesItsNumberAfterAColon) {
  struct Case {
    const char* what;
    std::string text;
    u16 number;
    std::string shown;
    TooltipLine line;
  };
  // The number overwrites the line feed, so "ABCDEFGH" and ":12" make 8 + 3 = 11 characters ending
  // in 0. Without a number the line feed stays in the text handed on, but the line's length, 2,
  // counts only what precedes it.
  const std::vector<Case> cases = {
      {"a number", "ABCDEFGH", 12, "ABCDEFGH:12", {11, 0}},
      {"a number in place of the line feed", "ABCDEFGH\n", 12, "ABCDEFGH:12", {11, 0}},
      {"no number keeps the line feed", "AB\nCD", 0xFFFF, "AB\n", {2, '\n'}},
      {"no number", "Hello", 0xFFFF, "Hello", {5, 0}},
  };
  for (const Case& c : cases) {
    const auto image = tooltip_image(c.text, c.number);
    auto r = kit_renderer();
    Context ctx(r, image, {});
    // The result has two layers: the outer one fails when the tooltip stops, the inner one is
    // empty when there is nothing to show. Both are checked before the line is read.
    const auto shown = ctx.tooltip();
    ASSERT_TRUE(shown) << c.what << ": " << shown.error().debug();
    ASSERT_TRUE(*shown) << c.what;
    EXPECT_EQ(**shown, c.line) << c.what;
    EXPECT_EQ(probed_text(ctx.observations()), c.shown) << c.what;
    const auto glyphs = named(ctx.observations(), "PasteBobCmp");
    // These texts contain no spaces, so each character of the line gives exactly one glyph paste.
    EXPECT_EQ(glyphs.size(), c.line.length) << c.what << ": the first line is drawn";
  }
}

TEST(Tooltip, TextsItCannotShowStop) {
  struct Case {
    const char* what;
    std::function<void(memory::MemoriaJogo&)> setup;
    u32 address;
    const char* text;
  };
  // The end must come within the first 128 bytes, so a line feed at index 127 is already too late.
  // With a number the limit is shorter: 36 letters and ":123" make 40 bytes and stop. Each case
  // changes an image that otherwise holds a plain "Hello world".
  const std::vector<Case> cases = {
      {"a text in the lowest page", [](auto& m) { ASSERT_TRUE(m.set_u32(mm::kHoverText, 0xFFFF)); }, 0x40F8C0,
       "tooltip pointer outside declared address domain"},
      {"128 bytes without an end", [](auto& m) { ASSERT_TRUE(m.write(kText, Bytes(128, 'A'))); }, 0x40F8C0,
       "tooltip string exceeds captured bounded length"},
      {"a line feed as the 128th byte",
       [](auto& m) {
         Bytes t(128, 'A');
         t[127] = '\n';
         ASSERT_TRUE(m.write(kText, t));
       },
       0x40F8C0, "tooltip string exceeds captured bounded length"},
      {"40 bytes with the number",
       [](auto& m) {
         ASSERT_TRUE(m.write(kText, bytes(std::string(36, 'A'))));
         ASSERT_TRUE(m.set_u16(mm::kHoverValue, 123));
       },
       0x40F8F6, "tooltip exceeds original local text buffer"},
      {"an external font", [](auto& m) { ASSERT_TRUE(m.set_u32(mm::kLoadWord1, 1)); }, 0x458FFD,
       "tooltip external/multibyte metrics"},
      {"a multibyte font", [](auto& m) { ASSERT_TRUE(m.set_u32(mm::kLoadWord2, 1)); }, 0x458FFD,
       "tooltip external/multibyte metrics"},
      {"a control byte", [](auto& m) { ASSERT_TRUE(m.set_u8(kText + 2, 0x01)); }, 0x458FE9,
       "tooltip control byte metrics"},
  };
  for (const Case& c : cases) {
    auto image = tooltip_image("Hello world");
    // The setup must run before the context is used. An ASSERT inside one of these lambdas leaves
    // only the lambda, not the test.
    c.setup(image);
    auto r = kit_renderer();
    Context ctx(r, image, {});
    EXPECT_EQ(ctx.tooltip().error(), Error::stop(c.address, c.text)) << c.what;
  }
}

TEST(Tooltip, Texts127BytesLongOr39WithTheNumberAreShown) {
  // The longest lengths accepted on each route: 127 bytes alone, or 35 + 4 = 39 with ":123". The
  // letter "A" is only 3 pixels wide, so even 127 of them take 381 pixels and the box fits the
  // screen.
  for (const auto& [text, number] : {std::pair<std::string, u16>{std::string(127, 'A'), 0xFFFF},
                                     std::pair<std::string, u16>{std::string(35, 'A'), 123}}) {
    auto image = tooltip_image(text, number, 0, 0);
    auto r = kit_renderer();
    Context ctx(r, image, {});
    const auto shown = ctx.tooltip();
    ASSERT_TRUE(shown) << shown.error().debug();
    EXPECT_TRUE(*shown);
  }
}

TEST(Tooltip, ARestingPointerBelowItsThresholdOrNoTextShowsNothing) {
  for (const bool no_text : {false, true}) {
    auto image = tooltip_image("Hello");
    // One short of the limit of 20 that the helper sets.
    ASSERT_TRUE(image.set_u16(mm::kDwellCount, 19));
    if (no_text) {
      ASSERT_TRUE(image.set_u32(mm::kHoverText, 0));
    }
    auto r = kit_renderer();
    Context ctx(r, image, {});
    const auto shown = ctx.tooltip();
    ASSERT_TRUE(shown);
    // Showing nothing is a success with an empty value, and it must leave no trace: no
    // observation, no write and no saved background.
    EXPECT_FALSE(*shown);
    EXPECT_TRUE(ctx.observations().empty());
    EXPECT_TRUE(ctx.overlay().empty());
    EXPECT_FALSE(r.saved_background());
  }
}

TEST(Tooltip, TheBoxSitsBelowRightOfThePointerAndStaysOnTheScreen) {
  const std::string text = std::string(11, 'A') + "C";  // 38 pixels: M = 40
  const i32 m = 2 + width_of(text);
  // Pins the measure that the expected coordinates rest on: 11 * 3 + 5 = 38, plus 2.
  ASSERT_EQ(m, 40);
  struct Case {
    const char* what;
    std::string text;
    u16 x, y;
    u16 host_width, host_height;
    i32 left, top, width;
  };
  // The box starts 24 right of and 16 below the pointer. Its width is M + 5 for an even M and M +
  // 6 for an odd one: 40 gives 45, and 13 letters give 41 and so 47. Near the corner it moves back
  // to 794 - 40 = 754 and 585 - 10 = 575. On the 640 screen, 544 + 16 = 560 becomes 575, while 500
  // + 16 = 516 stays.
  const std::vector<Case> cases = {
      {"below right", text, 100, 100, 800, 600, 124, 116, 45},
      {"an odd width", std::string(13, 'A'), 100, 100, 800, 600, 124, 116, 47},
      {"pushed left and up", text, 790, 590, 800, 600, 794 - m, 585 - kGlyphHeight, 45},
      {"a 640 screen lowers it under the view", text, 10, 544, 640, 480, 34, 585 - kGlyphHeight, 45},
      {"a 640 screen leaves it over the view", text, 10, 500, 640, 480, 34, 516, 45},
  };
  for (const Case& c : cases) {
    auto image = tooltip_image(c.text, 0xFFFF, c.x, c.y);
    // The host's size differs from 800 by 600 in two cases, which lets the checks after the draw
    // tell a restored size from a left-over one.
    ASSERT_TRUE(image.set_u16(mm::kScreenWidth, c.host_width));
    ASSERT_TRUE(image.set_u16(mm::kScreenHeight, c.host_height));
    auto r = kit_renderer();
    Context ctx(r, image, {});
    ASSERT_TRUE(ctx.tooltip()) << c.what;
    EXPECT_EQ(static_cast<i16>(written_u16(ctx, mm::kSavedBackgroundX)), c.left) << c.what;
    EXPECT_EQ(static_cast<i16>(written_u16(ctx, mm::kSavedBackgroundY)), c.top) << c.what;
    EXPECT_EQ(written_u16(ctx, mm::kSavedBackgroundWidth), c.width) << c.what;
    // The height depends on the font alone: 10 + 6 = 16 rows for any text here.
    EXPECT_EQ(written_u16(ctx, mm::kSavedBackgroundHeight), kGlyphHeight + 6) << c.what;
    EXPECT_EQ(*ctx.u8(mm::kRestoreBackground), 1) << c.what;
    // The host's screen size is back once the box is drawn.
    EXPECT_EQ(written_u16(ctx, mm::kScreenWidth), c.host_width) << c.what;
    EXPECT_EQ(written_u16(ctx, mm::kScreenHeight), c.host_height) << c.what;
    const auto frame = named(ctx.observations(), "Box");
    ASSERT_EQ(frame.size(), 1u) << c.what;
    // Box takes inclusive corners, hence the - 1 on the right and + 5 rather than + 6 at the
    // bottom. For the first case that is (124, 116) to (168, 131), in colour 1.
    EXPECT_EQ(frame[0].args, (std::array<u32, 8>{static_cast<u32>(c.left), static_cast<u32>(c.top),
                                                 static_cast<u32>(c.left + c.width - 1),
                                                 static_cast<u32>(c.top + kGlyphHeight + 5), 1, 0, 0, 0}))
        << c.what;
  }
}

TEST(Tooltip, ABoxWiderThanTheScreenStopsWithTheScreenAt800By600) {
  // Here "E" is 7 wide (69 % 5 = 4), so the text takes 889 pixels and no position makes it fit.
  // Its 127 bytes are within the length limit, so the width is what stops it.
  auto image = tooltip_image(std::string(127, 'E'), 0xFFFF);  // 127 x 7 pixels
  ASSERT_TRUE(image.set_u16(mm::kScreenWidth, 640));
  auto r = kit_renderer();
  Context ctx(r, image, {});
  EXPECT_EQ(ctx.tooltip().error(), Error::stop(0x40F8C0, "tooltip save outside captured screen domain"));
  // The tooltip works with the size set to 800 by 600 and puts the host's values back only after
  // the box is drawn. A stop in between leaves 800 by 600 in the context.
  EXPECT_EQ(written_u16(ctx, mm::kScreenWidth), 800);
  EXPECT_EQ(written_u16(ctx, mm::kScreenHeight), 600);
  EXPECT_FALSE(r.saved_background());
}

TEST(Tooltip, TheBackgroundUnderTheBoxIsSavedAndRestoredOnTheNextFrame) {
  // The box lies under the view (rows 576 to 591), where no terrain is drawn.
  auto image = tooltip_image("Hello", 0xFFFF, 100, 560);
  auto r = kit_renderer();
  r.surface_mut() = patterned();
  // A second copy of the pattern, because drawing changes the surface.
  const Bytes before = patterned();
  Context first(r, image, {});
  ASSERT_TRUE(first.tooltip());
  // The pointer at (100, 560) puts the box at (124, 576). "Hello" gives M = 27, odd, so the width
  // is 33 and 33 * 16 = 528 bytes are saved.
  const u32 left = 124, top = 576, width = written_u16(first, mm::kSavedBackgroundWidth);
  const u32 height = kGlyphHeight + 6;
  // The saved pixels are what lay under the box, at the game's buffer.
  ASSERT_TRUE(r.saved_background());
  EXPECT_EQ(r.saved_background()->base, kBuffer);
  ASSERT_EQ(r.saved_background()->bytes.size(), std::size_t{width} * height);
  // The first and last bytes are the top left and bottom right pixels, which fixes both the extent
  // and the row by row order.
  EXPECT_EQ(r.saved_background()->bytes[0], before[top * 800 + left]);
  EXPECT_EQ(r.saved_background()->bytes.back(), before[(top + height - 1) * 800 + left + width - 1]);
  const auto get = named(first.observations(), "GetBob");
  ASSERT_EQ(get.size(), 1u);
  EXPECT_EQ(get[0].args, (std::array<u32, 8>{124, 576, width, 16, kBuffer, 0, 0, 0}));
  const auto saved = named(first.observations(), "saved_background_pixels");
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].kind, 3u);
  EXPECT_EQ(saved[0].address, kBuffer);
  EXPECT_EQ(saved[0].count, width * height);
  // Reads of the buffer see the saved pixels in this frame.
  EXPECT_EQ(*first.u8(kBuffer), before[top * 800 + left]);
  // The frame and the shaded inside are on the surface.
  EXPECT_EQ(r.surface()[top * 800 + left], 1);
  // The text's own box begins 3 pixels right of the frame, so column left + 1 is shaded but not
  // covered by a glyph.
  EXPECT_EQ(r.surface()[(top + 2) * 800 + left + 1], kit_shadow(before[(top + 2) * 800 + left + 1]));

  // The next frame starts with what this one carries: the restore request and
  // the rectangle.
  for (const u32 address :
       {mm::kRestoreBackground, mm::kSavedBackgroundX, mm::kSavedBackgroundX + 1, mm::kSavedBackgroundY,
        mm::kSavedBackgroundY + 1, mm::kSavedBackgroundWidth, mm::kSavedBackgroundWidth + 1, mm::kSavedBackgroundHeight,
        mm::kSavedBackgroundHeight + 1}) {
    // The overlay is keyed by byte address, so each 16-bit field in the list needs two entries.
    // The at call throws if the first frame did not write one of them.
    ASSERT_TRUE(image.set_u8(address, first.overlay().at(address)));
  }
  // Without this the next frame could show the tooltip again and cover the very pixels being
  // compared.
  ASSERT_TRUE(image.set_u32(mm::kHoverText, 0));
  // The same renderer must draw this frame: it holds the saved pixels, while the image carries
  // only the rectangle and the request.
  const auto next = r.render(image, false);
  ASSERT_TRUE(next) << next.error().debug();
  EXPECT_EQ(next->disposition, 0u);
  ASSERT_EQ(named(next->observations, "PasteBob").size(), 1u);
  for (u32 row = top; row < top + height; ++row) {
    for (u32 col = left; col < left + width; ++col) {
      // A fatal check ends the test at the first wrong pixel instead of reporting up to 528 of
      // them.
      ASSERT_EQ(r.surface()[row * 800 + col], before[row * 800 + col]) << row << ", " << col;
    }
  }
  // The request is cleared once served, so the saved pixels are not pasted again on a later frame.
  EXPECT_EQ(r.persistent_overlay().at(mm::kRestoreBackground), 0);
}

TEST(Tooltip, RecordedTextRequestsReplaceTheTextWhenTheyMatch) {
  const auto image = tooltip_image("Hello", 7);
  // The surface the text would be drawn over: a mismatching request stops
  // the tooltip right there.
  auto probe = kit_renderer();
  // One default request, which cannot match. The tooltip fails after drawing its frame and shade
  // but before any glyph, leaving in probe the surface that a matching request must name by its
  // hash.
  probe.text_probes_mut() = std::vector<render::RecordedTextBoundary>(1);
  {
    Context ctx(probe, image, {});
    EXPECT_EQ(ctx.tooltip().error(), Error::invalid("AffText probe request/pre-text surface mismatch"));
    EXPECT_TRUE(probe.text_probes()->empty()) << "the request is consumed";
  }
  // "Hello:7" is 25 + 6 + 3 = 34 pixels wide, so M = 36 and the width is 41.
  const i32 m = 2 + width_of("Hello:7");
  const i32 width = m % 2 == 0 ? m + 5 : m + 6;
  render::RecordedTextBoundary request;
  request.text = bytes("Hello:7");
  // The text's box lies inside the frame. With left 124, top 116 and width 41 it is (127, 117) to
  // (163, 130), one pixel short of the frame's right and bottom edges.
  request.box = {124 + 3, 116 + 1, 124 + width - 2, 116 + kGlyphHeight + 6 - 2};
  request.font = 1;
  // The hash is taken from the surface as the failed attempt left it, so it must be computed after
  // that attempt.
  request.surface_sha256 = render_assets::sha256(probe.surface());

  struct Case {
    const char* what;
    std::function<void(render::RecordedTextBoundary&)> change;
    const char* error;  // none: matched
  };
  // Each mismatch alters a single field of a request that otherwise matches, which shows that
  // every one of these fields is compared.
  const std::vector<Case> cases = {
      {"a match", [](auto&) {}, nullptr},
      {"another text", [](auto& q) { q.text = bytes("Hello:8"); }, "AffText probe request/pre-text surface mismatch"},
      {"another box", [](auto& q) { q.box[2] += 1; }, "AffText probe request/pre-text surface mismatch"},
      {"a zero word set", [](auto& q) { q.zero = 1; }, "AffText probe request/pre-text surface mismatch"},
      {"another font", [](auto& q) { q.font = 2; }, "AffText probe request/pre-text surface mismatch"},
      {"another surface", [](auto& q) { q.surface_sha256[0] ^= 1; }, "AffText probe request/pre-text surface mismatch"},
  };
  for (const Case& c : cases) {
    auto r = kit_renderer();
    render::RecordedTextBoundary q = request;
    c.change(q);
    r.text_probes_mut() = std::vector<render::RecordedTextBoundary>{q};
    Context ctx(r, image, {});
    const auto shown = ctx.tooltip();
    if (c.error != nullptr) {
      EXPECT_EQ(shown.error(), Error::invalid(c.error)) << c.what;
      continue;
    }
    ASSERT_TRUE(shown) << c.what << ": " << shown.error().debug();
    EXPECT_EQ(ctx.consumed_text_probes(), 1u);
    EXPECT_TRUE(named(ctx.observations(), "PasteBobCmp").empty()) << "the text is not drawn";
    // A match stands in for the drawing, so the surface stays equal to the one before the text.
    EXPECT_EQ(r.surface(), probe.surface());
    EXPECT_TRUE(r.text_probes()->empty());
  }
}

TEST(Tooltip, AnEmptyQueueOfRequestsRefusesTheText) {
  const auto image = tooltip_image("Hello");
  auto r = kit_renderer();
  // An empty queue is not the same as no queue. When none is set, as in the earlier tests, the
  // text is drawn; once one is set, each text needs a request and running out is an error.
  r.text_probes_mut() = std::vector<render::RecordedTextBoundary>{};
  Context ctx(r, image, {});
  EXPECT_EQ(ctx.tooltip().error(), Error::invalid("Unrecorded AffText probe boundary"));
}

// --- Placement ghost ------------------------------------------------------------------------

constexpr u8 kType = 5;

// Placing a 3 x 2 structure of type 5 with the mouse at (100, 100) and the
// placement mask `mask` (row by row).
memory::MemoriaJogo placing(std::vector<u8> mask, u16 w = 3, u16 h = 2) {
  auto m = render_image();
  EXPECT_TRUE(m.set_u8(mm::kArmedValue, kType));
  // Type records lie one after another, kSize bytes each, with the width in the first 16-bit word
  // and the height in the second.
  EXPECT_TRUE(m.set_u16(mm::kStructureTypes + ov_core::structure_type::kSize * kType, w));
  EXPECT_TRUE(m.set_u16(mm::kStructureTypes + ov_core::structure_type::kSize * kType + 2, h));
  EXPECT_TRUE(m.set_u16(mm::kInputMode, 3));
  EXPECT_TRUE(m.set_u16(mm::kMouseX, 100));
  EXPECT_TRUE(m.set_u16(mm::kMouseY, 100));
  // One byte per cell, row by row without gaps: 1 fits, 0 is forbidden. A 3 x 2 footprint takes
  // six bytes.
  EXPECT_TRUE(m.write(mm::kPlacementGrid, mask));
  return m;
}

std::vector<std::array<u32, 5>> boxes(const std::vector<render::Observation>& obs, u32 colour) {
  std::vector<std::array<u32, 5>> out;
  for (const auto& o : named(obs, "Box")) {
    // The colour in args[4] only selects the boxes. The fifth value returned is args[5], not the
    // colour.
    if (o.args[4] == colour) out.push_back({o.args[0], o.args[1], o.args[2], o.args[3], o.args[5]});
  }
  return out;
}

TEST(PlacementGhost, AFittingFootprintIsOutlinedAndGreyed) {
  const auto image = placing({1, 1, 1, 1, 1, 1});
  auto r = kit_renderer();
  r.surface_mut() = patterned();
  Context ctx(r, image, {});
  const auto carried = ctx.placement();
  ASSERT_TRUE(carried) << carried.error().debug();
  // With no forbidden cell the value carried on is the footprint's own 64, here both its left and
  // its top edge.
  EXPECT_EQ(*carried, 64);
  // The pointer at (100, 100) is in the cell at (96, 96), and the footprint starts one cell left
  // and above, at 64. Its far corner is 64 + 3 * 32 = 160 and 64 + 2 * 32 = 128, without the - 1
  // of the tooltip's frame.
  EXPECT_EQ(boxes(ctx.observations(), 31), (std::vector<std::array<u32, 5>>{{64, 64, 160, 128, 1}}));
  EXPECT_TRUE(boxes(ctx.observations(), 148).empty());
  const auto grey = named(ctx.observations(), "FilledBoxGris");
  ASSERT_EQ(grey.size(), 1u);
  EXPECT_EQ(grey[0].args, (std::array<u32, 8>{64, 64, 160, 128, 1, 0, 0, 0}));
  const Bytes before = patterned();
  // The outline must be drawn before the greying: the grey table flips the lowest bit, so colour
  // 31 ends up as 30.
  EXPECT_EQ(r.surface()[64 * 800 + 64], 31 ^ 1) << "the outline, greyed with the rest";
  EXPECT_EQ(r.surface()[100 * 800 + 100], static_cast<u8>(before[100 * 800 + 100] ^ 1)) << "greyed inside";
  EXPECT_EQ(r.surface()[130 * 800 + 100], before[130 * 800 + 100]) << "untouched outside";
}

TEST(PlacementGhost, ForbiddenCellsAreOutlinedAndTheLastOneIsCarried) {
  const auto image = placing({1, 0, 1, 0, 1, 1});
  auto r = kit_renderer();
  Context ctx(r, image, {});
  const auto carried = ctx.placement();
  ASSERT_TRUE(carried);
  // The zeros are column 1 of row 0 and column 0 of row 1. Their cells start at (96, 64) and (64,
  // 96), and they come out in mask order.
  EXPECT_EQ(boxes(ctx.observations(), 148),
            (std::vector<std::array<u32, 5>>{{96, 64, 128, 96, 1}, {64, 96, 96, 128, 1}}));
  EXPECT_EQ(*carried, 96) << "the right edge of the last forbidden cell";
  // The pixel still reads 148 rather than 148 ^ 1 = 149, so it was not greyed after its cell was
  // outlined.
  EXPECT_EQ(r.surface()[96 * 800 + 64], 148);
}

TEST(PlacementGhost, FootprintsOutsideThePlacementTablesStop) {
  struct Case {
    const char* what;
    std::function<void(memory::MemoriaJogo&)> setup;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"no structure type", [](auto& m) { ASSERT_TRUE(m.set_u8(mm::kArmedValue, 0xFF)); },
       "AffConstruireBatiment structure type past the table"},
      {"a footprint larger than the mask",
       [](auto& m) { ASSERT_TRUE(m.set_u16(mm::kStructureTypes + ov_core::structure_type::kSize * kType, 42)); },
       "AffConstruireBatiment footprint past its grid"},
  };
  for (const Case& c : cases) {
    auto image = placing({1, 1, 1, 1, 1, 1});
    c.setup(image);
    auto r = kit_renderer();
    Context ctx(r, image, {});
    EXPECT_EQ(ctx.placement().error(), Error::stop(0x414495, c.text)) << c.what;
    // Both limits are checked before anything is drawn.
    EXPECT_TRUE(ctx.observations().empty()) << c.what;
  }
}

// --- Fixtures ----------------------------------------------------------------------------------

TEST(TooltipFixtures, TheRegistersTellWhetherTheBoxShowed) {
  state::Registers in;
  in.eax = 0xABCD0000;
  in.esp = 0x1000;
  {
    const auto image = tooltip_image("Hello");
    auto r = kit_renderer();
    const auto out = r.tooltip_fixture(image, in);
    ASSERT_TRUE(out) << out.error().debug();
    EXPECT_EQ(out->registers.eax, 0u);
    // The pointer ends after the 5 characters of "Hello" in a text that starts 68 bytes below the
    // incoming stack pointer: 0x1000 - 68 + 5 = 0xFC1.
    EXPECT_EQ(out->registers.ecx, 0x1000u + 5 - 68);
    EXPECT_EQ(out->registers.esp, 0x1004u);
    // The writes are pairs of address and value sorted by address, so one is found by its address
    // and not by its position.
    const auto restore = std::find_if(out->writes.begin(), out->writes.end(),
                                      [](const auto& w) { return w.first == mm::kRestoreBackground; });
    ASSERT_NE(restore, out->writes.end());
    EXPECT_EQ(restore->second, 1);
    EXPECT_TRUE(std::is_sorted(out->writes.begin(), out->writes.end()));
  }
  {
    auto image = tooltip_image("Hello");
    ASSERT_TRUE(image.set_u16(mm::kDwellCount, 19));
    auto r = kit_renderer();
    const auto out = r.tooltip_fixture(image, in);
    ASSERT_TRUE(out);
    // Only the low 16 bits are replaced, by the count 19 = 0x13; the upper half, 0xABCD, comes
    // through from the input.
    EXPECT_EQ(out->registers.eax, 0xABCD0013u) << "the rest counter in the low half";
    EXPECT_EQ(out->registers.esp, 0x1004u);
    EXPECT_TRUE(out->writes.empty());
  }
}

TEST(TooltipFixtures, ThePlacementFixtureDrawsOnlyOverTheViewWhilePlacing) {
  struct Case {
    const char* what;
    u16 x, y, mode;
    u32 eax;
    bool drawn;
  };
  // The value in eax tells where the routine ended: 800 or 544 for a pointer past that limit of
  // the view, or the mode itself when it is not 3.
  const std::vector<Case> cases = {
      {"right of the view", 801, 100, 3, 800, false},
      {"below the view", 100, 545, 3, 544, false},
      {"placing", 100, 100, 3, 2, true},
      {"not placing", 100, 100, 5, 5, false},
  };
  for (const Case& c : cases) {
    auto image = placing({1, 1, 1, 1, 1, 1});
    ASSERT_TRUE(image.set_u16(mm::kMouseX, c.x));
    ASSERT_TRUE(image.set_u16(mm::kMouseY, c.y));
    ASSERT_TRUE(image.set_u16(mm::kInputMode, c.mode));
    auto r = kit_renderer();
    state::Registers in;
    in.esp = 0x2000;
    const auto out = r.placement_fixture(image, in);
    ASSERT_TRUE(out) << c.what;
    EXPECT_EQ(out->eax, c.eax) << c.what;
    EXPECT_EQ(out->esp, 0x2004u) << c.what;
    // The kit's surface starts out all zero, so one nonzero pixel is enough to show that something
    // was drawn.
    const bool drawn = std::any_of(r.surface().begin(), r.surface().end(), [](u8 p) { return p != 0; });
    EXPECT_EQ(drawn, c.drawn) << c.what;
  }
}

// --- Shaded boxes ------------------------------------------------------------------------------

TEST(ShadedBox, RemapsThroughItsTableWithinTheClipAndTheSurface) {
  struct Case {
    const char* what;
    i32 x1, y1, x2, y2;
    u32 table, clip;
    const char* name;
    std::array<i32, 4> remapped;  // left, top, right, bottom; right < left: none
  };
  // The clip rectangle is 100..199 x 50..149.
  const std::vector<Case> cases = {
      {"shadow inside the clip", 110, 60, 119, 69, 1, 1, "FilledBoxOmbre", {110, 60, 119, 69}},
      {"grey cut by the clip", 90, 40, 109, 59, 0, 1, "FilledBoxGris", {100, 50, 109, 59}},
      {"left of the clip", 0, 60, 50, 69, 1, 1, "FilledBoxOmbre", {0, 0, -1, -1}},
      {"the whole screen without the clip", -10, 590, 5, 700, 0, 0, "FilledBoxGris", {0, 590, 5, 599}},
      {"corners reversed", 119, 69, 110, 60, 1, 1, "FilledBoxOmbre", {0, 0, -1, -1}},
  };
  for (const Case& c : cases) {
    const auto image = tooltip_image("x");
    auto r = kit_renderer();
    r.surface_mut() = patterned();
    Context ctx(r, image, {});
    // Set for every case, including the one with clip flag 0, which must ignore it. Both corners
    // belong to the rectangle.
    ctx.set_clip_rect(render::Clip{100, 50, 199, 149});
    ASSERT_TRUE(ctx.shaded_box(c.x1, c.y1, c.x2, c.y2, c.table, c.clip)) << c.what;
    const auto o = named(ctx.observations(), c.name);
    ASSERT_EQ(o.size(), 1u) << c.what;
    EXPECT_EQ(o[0].address, c.table == 1 ? 0x45CC35u : 0x45CD91u);
    // The observation keeps the corners as they were passed, before any clipping, and is recorded
    // even when no pixel changes.
    EXPECT_EQ(o[0].args, (std::array<u32, 8>{static_cast<u32>(c.x1), static_cast<u32>(c.y1), static_cast<u32>(c.x2),
                                             static_cast<u32>(c.y2), c.clip, 0, 0, 0}))
        << c.what;
    const Bytes before = patterned();
    u32 wrong = 0;
    for (u32 at = 0; at < before.size(); ++at) {
      const i32 row = static_cast<i32>(at / 800), col = static_cast<i32>(at % 800);
      const bool inside = col >= c.remapped[0] && row >= c.remapped[1] && col <= c.remapped[2] && row <= c.remapped[3];
      // Table 1 is the shadow; table 0 is the grey one, which in the kit flips the lowest bit.
      const u8 remap = c.table == 1 ? kit_shadow(before[at]) : static_cast<u8>(before[at] ^ 1);
      // Compares the whole surface, so a pixel changed outside the box counts as much as one
      // missed inside. Counting gives a single message instead of one for each pixel.
      if (r.surface()[at] != (inside ? remap : before[at])) ++wrong;
    }
    EXPECT_EQ(wrong, 0u) << c.what;
  }
}

}  // namespace

}  // namespace render_tooltip_test
