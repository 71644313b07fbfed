// The message box over the bottom of the view and the event panel: which
// messages show, where their lines land, the mouse zones they set, the event
// icon, and the movie window or grey screen of an event movie.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "render/render.hpp"
#include "render/render_text.hpp"
#include "services/core_routines.hpp"
#include "services/message_boxes.hpp"
#include "state/memory_map.hpp"
#include "state/message_box_record.hpp"
#include "support/render_fixture.hpp"

namespace render_message_box_test {

namespace {

using namespace ov_core;
using namespace ov_test;
namespace mm = memory_map;
namespace mb = message_boxes;
using render::Context;
using render::Error;

// movie() clears 128 bytes from here and stores this address in mm::kHandle, so nothing else a
// test relies on may sit in that range.
constexpr u32 kHeader = 0x52FE00;  // an event movie's FLC header in the kit's image

// The kit's glyph widths: 3 + c % 5.
i32 width_of(std::string_view text) {
  i32 w = 0;
  // A space is measured as 'l', so it counts 3 + 108 % 5 = 6. "Hello" gives 5 + 4 + 6 + 6 + 4 =
  // 25.
  for (const char ch : text) w += 3 + static_cast<u8>(ch == ' ' ? 'l' : ch) % 5;
  return w;
}

// The index is not checked against the ring; the tests here pass only 0.
u32 entry(u16 index) { return mm::kMessageBoxes + ov_core::message_box::kSize * index; }

// One pending message at ring entry 0: `text` over the 250-byte field (a '*'
// ends the first line and starts the second), an optional movie name.
void queue(memory::MemoriaJogo& m, std::string_view text, std::string_view movie = "") {
  // The zero fill supplies the NUL after the last line, so `text` must stay shorter than the
  // field. The same holds for the movie name below. A failed ASSERT leaves only this helper, and
  // the calling test runs on.
  Bytes field(mb::kFieldSize, 0);
  std::copy(text.begin(), text.end(), field.begin());
  // 0xFFFF stands for a message with one line. With "Hello*World" the star at offset 5 becomes the
  // first line's NUL and the split is 6, the offset of 'W'.
  u16 split = 0xFFFF;
  if (const auto star = text.find('*'); star != std::string_view::npos) {
    field[star] = 0;
    split = static_cast<u16>(star + 1);
  }
  ASSERT_TRUE(m.write(entry(0) + ov_core::message_box::kText.offset, field));
  ASSERT_TRUE(m.set_u16(entry(0) + ov_core::message_box::kSecondLine.offset, split));
  // 400 is the lowest timer value known here to show the message: the hidden-entry test lowers it
  // to 399 and expects no drawing.
  ASSERT_TRUE(m.set_u16(entry(0) + ov_core::message_box::kTimer.offset, 400));
  Bytes name(mb::kFieldSize, 0);
  std::copy(movie.begin(), movie.end(), name.begin());
  ASSERT_TRUE(m.write(entry(0) + ov_core::message_box::kMovie.offset, name));
  // The message is pending because the two indices differ; equal indices mean an empty ring.
  ASSERT_TRUE(m.set_u16(mm::kMessageRead, 0));
  ASSERT_TRUE(m.set_u16(mm::kMessageBoxWrite, 1));
}

struct Paste {
  i32 x, y;
  u32 sprite;
};
// The order of drawing is kept, so tests can tell icon, first line and second line apart by
// position in the list. Coordinates are cast to signed so that one left of or above the screen
// reads as negative.
std::vector<Paste> pastes(const std::vector<render::Observation>& obs) {
  std::vector<Paste> out;
  for (const auto& o : named(obs, "PasteBobCmp"))
    out.push_back({static_cast<i32>(o.args[0]), static_cast<i32>(o.args[1]), o.args[2]});
  return out;
}

TEST(MessageBox, AnEmptyRingOrAHiddenEntryDrawsAndWritesNothing) {
  struct Case {
    const char* what;
    std::function<void(memory::MemoriaJogo&)> setup;
  };
  const std::vector<Case> cases = {
      {"empty ring", [](auto&) {}},
      {"equal indices past the ring",
       [](auto& m) {
         // Equality is decided before the range check: 300 and 300 pass quietly, while
         // BrokenEntriesStop expects a read index of 256 with a different write index to stop.
         ASSERT_TRUE(m.set_u16(mm::kMessageRead, 300));
         ASSERT_TRUE(m.set_u16(mm::kMessageBoxWrite, 300));
       }},
      {"timer 399",
       [](auto& m) {
         queue(m, "Hello");
         ASSERT_TRUE(m.set_u16(entry(0) + ov_core::message_box::kTimer.offset, 399));
       }},
  };
  for (const Case& c : cases) {
    auto image = render_image();
    c.setup(image);
    auto r = kit_renderer();
    Context ctx(r, image, {});
    ASSERT_TRUE(ctx.message_box()) << c.what;
    EXPECT_TRUE(ctx.observations().empty()) << c.what;
    EXPECT_TRUE(ctx.overlay().empty()) << c.what;
  }
}

TEST(MessageBox, TwoLinesAreCentredInBandsAboveTheBottomOfTheView) {
  auto image = render_image();  // 25 x 17 cells, margin 0
  queue(image, "Hello*World");
  auto r = kit_renderer();
  Context ctx(r, image, {});
  ASSERT_TRUE(ctx.message_box());
  const auto p = pastes(ctx.observations());
  // Five glyphs for each word: the star itself is not drawn, and without a movie name there is no
  // icon paste.
  ASSERT_EQ(p.size(), 10u);
  // (0, 496, 768, 512) and (0, 512, 768, 528); the kit's "j" is 10 high.
  EXPECT_EQ(p[0].x, (768 - width_of("Hello")) / 2);
  // The band is 16 high and the glyphs 10, which leaves (16 - 10) / 2 = 3 above them. Both words
  // are 25 wide, so both lines start at (768 - 25) / 2 = 371.
  EXPECT_EQ(p[0].y, 496 + 3);
  EXPECT_EQ(p[0].sprite, render_text::glyph(1, 'H'));
  EXPECT_EQ(p[5].x, (768 - width_of("World")) / 2);
  EXPECT_EQ(p[5].y, 512 + 3);
  EXPECT_EQ(p[5].sprite, render_text::glyph(1, 'W'));
}

TEST(MessageBox, TheMouseZonesOfTheGameScreenAreRecordedWritesInPlanOrder) {
  auto image = render_image();
  queue(image, "Hi");
  // The expected writes come from the same planner, run on the image before anything is drawn. The
  // check that the plan is not empty keeps the loops below from passing without comparing
  // anything.
  core_routines::ZonePlan plan;
  ASSERT_TRUE(core_routines::init_zone_plan(image, 1, plan));
  ASSERT_FALSE(plan.empty());
  auto r = kit_renderer();
  Context ctx(r, image, {});
  ASSERT_TRUE(ctx.message_box());
  // The plan applied in order is what the frame sees; the image is untouched.
  const auto pristine = render_image();
  // Keyed by address, so where planned writes overlap the later byte replaces the earlier one, as
  // it does when they are applied in order.
  std::map<u32, u8> applied;
  for (const auto& w : plan) {
    for (u32 i = 0; i < w.size; ++i) applied[w.address + i] = w.data[i];
  }
  for (const auto& [address, byte] : applied) {
    // Reads through the context see its pending writes, while reads of the image do not; the pair
    // of checks shows that the zones went into the context only.
    EXPECT_EQ(*ctx.u8(address), byte) << std::hex << address;
    EXPECT_EQ(*image.u8(address), *pristine.u8(address)) << std::hex << address;
  }
  // The writes that change a byte are recorded under one label, in order.
  const auto zones = named(ctx.observations(), "message_mouse_zone");
  ASSERT_FALSE(zones.empty());
  // Matches the recorded writes as a subsequence of the plan: k moves on only when the next
  // recorded address turns up. Planned writes that change nothing may be skipped, but a record out
  // of plan order leaves k short of the total.
  std::size_t k = 0;
  for (const auto& w : plan) {
    if (k < zones.size() && zones[k].address == w.address) ++k;
  }
  EXPECT_EQ(k, zones.size());
  EXPECT_EQ(ctx.observations().front().kind, 1u) << "zones come before the text";
}

TEST(MessageBox, AMessageWithAMovieShowsTheAnimatedEventIcon) {
  auto image = render_image();
  queue(image, "Look", "FILM");
  // With the counter at 35 the icon is the fourth picture, sprite 12093 + 3.
  ASSERT_TRUE(image.set_u32(mm::kFrameCounter2, 35));
  auto r = kit_renderer();
  Context ctx(r, image, {});
  ASSERT_TRUE(ctx.message_box());
  const auto p = pastes(ctx.observations());
  // The icon is pasted first, then the four glyphs of "Look". Its y is 15 * 32 = 480, two cells
  // above the bottom of the 17-row view.
  ASSERT_EQ(p.size(), 1u + 4u);
  EXPECT_EQ(p[0].x, 0);
  EXPECT_EQ(p[0].y, (17 - 2) * 32);
  EXPECT_EQ(p[0].sprite, 12093u + 3u);
  // Paste drops the fourth argument, so the clip flag is read from the raw observation.
  EXPECT_EQ(named(ctx.observations(), "PasteBobCmp")[0].args[3], 1u) << "clipped";
  EXPECT_FALSE(named(ctx.observations(), "message_mouse_zone").empty());
}

TEST(MessageBox, BrokenEntriesStop) {
  struct Case {
    const char* what;
    std::function<void(memory::MemoriaJogo&)> setup;
    u32 address;
    const char* text;
  };
  // Each case breaks one thing in an otherwise showable entry, or the read index itself, and names
  // the exact stop expected. The two unterminated lines share one address, whichever line lacks
  // its NUL.
  const std::vector<Case> cases = {
      {"read index past the ring",
       [](auto& m) {
         ASSERT_TRUE(m.set_u16(mm::kMessageRead, 256));
         ASSERT_TRUE(m.set_u16(mm::kMessageBoxWrite, 0));
       },
       0x469C44, "MessageBoxAffiche queue index"},
      {"first line without NUL",
       [](auto& m) {
         queue(m, "x");
         // Overwrites the whole field after queue() has set the timer and indices, so no NUL is
         // left in its 250 bytes.
         ASSERT_TRUE(m.write(entry(0) + ov_core::message_box::kText.offset, Bytes(mb::kFieldSize, 'x')));
       },
       0x469D61, "MessageBoxAffiche unterminated profile text"},
      {"split at 250",
       [](auto& m) {
         queue(m, "Hello");
         // 250 is the first offset outside the field; 249, its last byte, is still accepted as a
         // split.
         ASSERT_TRUE(m.set_u16(entry(0) + ov_core::message_box::kSecondLine.offset, 250));
       },
       0x469D7F, "MessageBoxAffiche text split outside profile buffer"},
      {"split at 249 onto a byte that is not NUL",
       [](auto& m) {
         queue(m, "Hello");
         // The first line still ends at offset 5. The second starts on the field's last byte, and
         // as that is not NUL there is no room left to end it.
         ASSERT_TRUE(m.set_u8(entry(0) + ov_core::message_box::kText.offset + 249, 'x'));
         ASSERT_TRUE(m.set_u16(entry(0) + ov_core::message_box::kSecondLine.offset, 249));
       },
       0x469D61, "MessageBoxAffiche unterminated profile text"},
  };
  for (const Case& c : cases) {
    auto image = render_image();
    c.setup(image);
    auto r = kit_renderer();
    Context ctx(r, image, {});
    EXPECT_EQ(ctx.message_box().error(), Error::stop(c.address, c.text)) << c.what;
  }
}

TEST(MessageBox, ASplitAt249OntoANulDrawsAnEmptySecondLine) {
  auto image = render_image();
  queue(image, "Hello");
  // Byte 249 is still zero from queue(), so the second line is empty and only the five glyphs of
  // "Hello" are pasted.
  ASSERT_TRUE(image.set_u16(entry(0) + ov_core::message_box::kSecondLine.offset, 249));
  auto r = kit_renderer();
  Context ctx(r, image, {});
  ASSERT_TRUE(ctx.message_box());
  EXPECT_EQ(pastes(ctx.observations()).size(), 5u);
}

TEST(MessageBox, TheFixtureHandsBackTheZoneWritesAndLeavesTheImage) {
  auto image = render_image();
  queue(image, "Hi");
  core_routines::ZonePlan plan;
  ASSERT_TRUE(core_routines::init_zone_plan(image, 1, plan));
  auto r = kit_renderer();
  const auto writes = r.message_box_fixture(image);
  ASSERT_TRUE(writes) << writes.error().debug();
  std::size_t planned_bytes = 0;
  std::map<u32, u8> expected;
  for (const auto& w : plan) {
    for (u32 i = 0; i < w.size; ++i) expected[w.address + i] = w.data[i];
    planned_bytes += w.size;
  }
  // The map sorts by address and holds one final value per byte, so the fixture must return its
  // writes in ascending order without duplicates. Planned bytes that equal the image's are
  // expected too, unlike in the observations.
  EXPECT_EQ(*writes, render::Writes(expected.begin(), expected.end()));
  EXPECT_GT(planned_bytes, 0u);
  // The zone writes are handed to the caller and not kept in the renderer, yet the text has
  // reached its surface.
  EXPECT_TRUE(r.persistent_overlay().empty());
  EXPECT_TRUE(std::any_of(r.surface().begin(), r.surface().end(), [](u8 p) { return p != 0; }));
}

// --- Event panel ---------------------------------------------------------------------------

// A running event movie of `width` x `height` at `frame` of `frames`.
void movie(memory::MemoriaJogo& m, u16 width, u16 height, u16 frame, u16 frames, u8 finished = 0) {
  // The header is zeroed first, so only the frame count, width and height below carry values.
  // Frames count from 0: frame 10 of 10 is already past the end.
  ASSERT_TRUE(m.write(kHeader, Bytes(128, 0)));
  ASSERT_TRUE(m.set_u16(kHeader + 6, frames));
  ASSERT_TRUE(m.set_u16(kHeader + 8, width));
  ASSERT_TRUE(m.set_u16(kHeader + 10, height));
  ASSERT_TRUE(m.set_u8(mm::kEventRunning, 1));
  ASSERT_TRUE(m.set_u32(mm::kHandle, kHeader));
  ASSERT_TRUE(m.set_u16(mm::kEventFrameCounter, frame));
  ASSERT_TRUE(m.set_u8(mm::kGreyScreen, finished));
}

Bytes patterned() {
  Bytes s(render::kSurfaceSize);
  // Wraps at 256. A step right adds 7 and a step down adds 225 (5601 % 256), so a box shifted by
  // one pixel or row cannot match by chance.
  for (u32 i = 0; i < s.size(); ++i) s[i] = static_cast<u8>(i * 7 + i / 800);
  return s;
}

TEST(EventPanel, AMovieWindowIsCentredOnTheScreen) {
  auto image = render_image();
  movie(image, 320, 200, 3, 10);
  auto r = kit_renderer();
  Context ctx(r, image, {});
  ASSERT_TRUE(ctx.event_affiche());
  const auto p = pastes(ctx.observations());
  ASSERT_EQ(p.size(), 1u);
  // 224 is (800 - 320) / 2 - 16 and 184 is (600 - 200) / 2 - 16, so the window sits 16 pixels left
  // of and above the plain centre of an 800 x 600 surface.
  EXPECT_EQ(p[0].x, 224);
  EXPECT_EQ(p[0].y, 184);
  EXPECT_EQ(p[0].sprite, 11036u);
}

TEST(EventPanel, AnEndedMovieGreysAllButTheLowest41Rows) {
  struct Case {
    const char* what;
    u16 frame;
    u8 finished;
  };
  // Either condition is enough: the flag set while frames remain, or the counter reaching the
  // frame count with the flag clear.
  for (const Case& c : {Case{"finished", 3, 1}, Case{"past its last frame", 10, 0}}) {
    auto image = render_image();
    movie(image, 320, 200, c.frame, 10, c.finished);
    auto r = kit_renderer();
    r.surface_mut() = patterned();
    Context ctx(r, image, {});
    ASSERT_TRUE(ctx.event_affiche()) << c.what;
    const auto grey = named(ctx.observations(), "FilledBoxGris");
    ASSERT_EQ(grey.size(), 1u) << c.what;
    EXPECT_EQ(grey[0].address, 0x45CD91u);
    // Corners are inclusive: rows 0 to 558 are 559 rows, which leaves 600 - 559 = 41 untouched.
    EXPECT_EQ(grey[0].args, (std::array<u32, 8>{0, 0, 799, 558, 0, 0, 0, 0}));
    const Bytes before = patterned();
    for (const u32 row : {0u, 300u, 558u, 559u, 599u}) {
      for (const u32 col : {0u, 400u, 799u}) {
        const u32 at = row * 800 + col;
        // The kit's grey table flips the lowest bit, so every greyed pixel differs from what it
        // was.
        const u8 expected = row <= 558 ? static_cast<u8>(before[at] ^ 1) : before[at];
        EXPECT_EQ(r.surface()[at], expected) << c.what << " row " << row << " column " << col;
      }
    }
  }
}

TEST(EventPanel, NoRunningMovieDrawsNothing) {
  auto image = render_image();
  movie(image, 320, 200, 3, 10, 1);
  // movie() switches the event on, so this must come after it. The finished flag stays set to show
  // that it greys nothing by itself.
  ASSERT_TRUE(image.set_u8(mm::kEventRunning, 0));
  auto r = kit_renderer();
  Context ctx(r, image, {});
  ASSERT_TRUE(ctx.event_affiche());
  EXPECT_TRUE(ctx.observations().empty());
}

TEST(EventPanel, TheGreyBoxKeepsToTheHostScreen) {
  struct Case {
    const char* what;
    u16 width, height;
    i32 x2, y2;
    u32 last_column, last_row;  // 0xFFFF: nothing greyed
  };
  // The corner is cut to the last pixel of the screen, so (799, 599) on 640 x 480 becomes (639,
  // 479). It is read as a signed 16-bit value: 0x10000 - 2 is -2 and greys nothing.
  const std::vector<Case> cases = {
      {"a 640 x 480 screen", 640, 480, 799, 599, 639, 479},
      {"a box inside the screen", 800, 600, 99, 49, 99, 49},
      {"a negative corner", 800, 600, -1, 599, 0xFFFF, 0xFFFF},
      {"a corner past 16 bits is negative", 800, 600, 0x10000 - 2, 599, 0xFFFF, 0xFFFF},
      {"an empty screen", 0, 600, 799, 599, 0xFFFF, 0xFFFF},
  };
  for (const Case& c : cases) {
    auto image = render_image();
    ASSERT_TRUE(image.set_u16(mm::kScreenWidth, c.width));
    ASSERT_TRUE(image.set_u16(mm::kScreenHeight, c.height));
    auto r = kit_renderer();
    r.surface_mut() = patterned();
    Context ctx(r, image, {});
    ASSERT_TRUE(ctx.event_grey_box(c.x2, c.y2)) << c.what;
    // The box is recorded once even when no pixel changes, so what was greyed has to be measured
    // on the surface.
    EXPECT_EQ(named(ctx.observations(), "FilledBoxGris").size(), 1u) << c.what;
    const Bytes before = patterned();
    u32 changed = 0, last_row = 0xFFFF, last_column = 0xFFFF;
    for (u32 at = 0; at < before.size(); ++at) {
      if (r.surface()[at] == before[at]) continue;
      ++changed;
      last_row = at / 800;
      // The sentinel is replaced by 0 before the maximum is taken, or it would win over every real
      // column. The row needs no maximum because the scan runs downwards.
      last_column = std::max(last_column == 0xFFFF ? 0 : last_column, at % 800);
    }
    EXPECT_EQ(last_row, c.last_row) << c.what;
    EXPECT_EQ(last_column, c.last_column) << c.what;
    if (c.last_row != 0xFFFF) {
      // The last row and column alone would miss holes; the count demands a full rectangle from
      // (0, 0), such as 50 * 100 = 5000 pixels for the corner (99, 49).
      EXPECT_EQ(changed, (c.last_row + 1) * (c.last_column + 1)) << c.what;
    }
  }
}

TEST(EventPanel, AnEventFrameDrawsTheGreyScreenAlone) {
  auto image = render_image();
  ASSERT_TRUE(image.set_u8(mm::kGameMode, 22));
  // The finished flag makes this the grey screen and not the movie window, though frame 3 of 10 is
  // still running.
  movie(image, 320, 200, 3, 10, 1);
  auto r = kit_renderer();
  const auto out = r.render(image, true);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->disposition, 0u);
  EXPECT_EQ(named(out->observations, "FilledBoxGris").size(), 1u);
  EXPECT_EQ(r.surface()[0], 1) << "colour 0 through the kit's grey table";
  // Row 559 is the first below the grey box and keeps colour 0.
  EXPECT_EQ(r.surface()[559 * 800], 0);
}

}  // namespace

}  // namespace render_message_box_test
