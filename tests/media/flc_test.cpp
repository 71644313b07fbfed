/*
 * Movies are put together by the kit's `Writer`, opened, and stepped through with `next`, after
 * which the tests compare palette indices, palette, frame count, file offset or error text. `open`
 * judges the header; `next` judges frame records and chunks, and its texts name the frame and,
 * where one is at fault, the chunk. A frame draws over the picture the previous one left, so tests
 * of partial updates first lay down a known picture or count on the zeros of a new decoder. The
 * last tests cover pasting onto the 800-pixel-wide surface and the fuzz seeds.
 */
#include "media/flc.hpp"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/bytes.hpp"
#include "testkit/flc_file.hpp"
#include "testkit/legacy_files.hpp"

namespace flc_test {

namespace {

using namespace ov_test::flc;
using ov_media::flc::Decoder;

// ASSERT macros cannot be used in a function that returns a value. A refusal is therefore recorded
// as a failure, and a 1x1 movie with one empty frame is opened instead, so the caller still gets a
// working decoder.
Decoder open_ok(Bytes bytes) {
  auto d = Decoder::open(std::move(bytes));
  if (d) return std::move(*d);
  ADD_FAILURE() << d.error().description;
  return std::move(*Decoder::open(Writer(1, 1).frame({}).bytes()));
}

// The text of the first frame's failure for a movie of one frame of these chunks.
std::string frame_error(const std::vector<Bytes>& chunks, int width = 8, int height = 4) {
  Decoder d = open_ok(Writer(width, height).frame(chunks).bytes());
  const auto r = d.next();
  // Success has a text of its own, so a table of cases can also list chunks that must be accepted.
  // A failed frame must not be counted as shown.
  if (r) return "decoded";
  EXPECT_EQ(d.shown(), 0);
  return r.error().description;
}

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The buffer is taken by value, so the intact file can be reused for the next case. Both bytes
// from `at` on must exist.
Bytes with_u16(Bytes b, std::size_t at, std::uint16_t v) {
  ov_common::le::put_u16(b.data() + at, v);
  return b;
}

TEST(FlcOpen, RefusesBadHeadersWithTheirTexts) {
  // The patches below hit the magic at byte 4, frame count at 6, width at 8, height at 10 and
  // depth at 12. Several cases sit one step past a limit: 127 bytes for a 128-byte header, width
  // 801 and height 601 for a largest picture of 800 x 600.
  const Bytes good = Writer(16, 8).frame({}).bytes();
  const struct {
    const char* what;
    Bytes bytes;
    const char* text;
  } cases[] = {
      {"127 bytes", Bytes(good.begin(), good.begin() + 127), "FLC header truncated"},
      {"magic 0x1234", with_u16(good, 4, 0x1234), "not an FLC/FLI (magic 1234)"},
      {"magic 0xaf13", with_u16(good, 4, 0xAF13), "not an FLC/FLI (magic af13)"},
      {"no frames", with_u16(good, 6, 0), "unsupported FLC geometry"},
      {"width 0", with_u16(good, 8, 0), "unsupported FLC geometry"},
      {"width 801", with_u16(good, 8, 801), "unsupported FLC geometry"},
      {"height 601", with_u16(good, 10, 601), "unsupported FLC geometry"},
      {"65535 x 65535", with_u16(with_u16(good, 8, 0xFFFF), 10, 0xFFFF), "unsupported FLC geometry"},
      {"depth 16", with_u16(good, 12, 16), "unsupported FLC geometry"},
  };
  for (const auto& c : cases) {
    const auto d = Decoder::open(c.bytes);
    ASSERT_FALSE(d.has_value()) << c.what;
    EXPECT_EQ(d.error().description, c.text) << c.what;
  }
}

TEST(FlcOpen, ReadsTheHeaderFacts) {
  // An FLI delay counts seventieths of a second, so 5 is 5000 / 70, about 71.4 ms, while an FLC
  // delay is already in milliseconds. A depth field of 0 is accepted here.
  Decoder fli = open_ok(Writer(320, 200, true, 5).depth(0).frame({}).bytes());
  EXPECT_TRUE(fli.fli());
  EXPECT_DOUBLE_EQ(fli.delay_ms(), 5000.0 / 70.0);
  EXPECT_EQ(fli.width(), 320);
  EXPECT_EQ(fli.height(), 200);
  EXPECT_EQ(fli.frames(), 1);
  EXPECT_EQ(fli.pixels(), Bytes(320 * 200, 0));
  EXPECT_EQ(fli.palette(), Bytes(768, 0));
  Decoder flc = open_ok(Writer(800, 600, false, 66).frame({}).frame({}).bytes());
  EXPECT_DOUBLE_EQ(flc.delay_ms(), 66.0);
  EXPECT_EQ(flc.frames(), 2);
}

TEST(FlcOpen, FirstFramePositionFallsBackTo128) {
  // An empty frame record is 16 bytes, so the second frame starts at 128 + 16 = 144. The file is
  // 166 bytes long: 144, another 16, and a 6-byte black chunk.
  Writer w(4, 2);
  w.frame({}).frame({black()});
  const std::size_t size = w.bytes().size();  // the second frame starts at 144
  const struct {
    std::uint32_t at;
    bool fli;
    std::size_t first;
  } cases[] = {{0, false, 128},
               {127, false, 128},
               {static_cast<std::uint32_t>(size), false, 128},
               {144, false, 144},
               {144, true, 128}};
  // A position inside the header or at the end of the file falls back to 128. 144 is taken for an
  // FLC, but an FLI does not use the field.
  for (const auto& c : cases) {
    Writer m(4, 2, c.fli);
    m.frame({}).frame({black()}).first_frame_at(c.at);
    EXPECT_EQ(open_ok(m.bytes()).first_frame(), c.first) << c.at << (c.fli ? " FLI" : " FLC");
  }
}

TEST(FlcDecode, EveryChunkTypeRebuildsItsPicture) {
  for (const bool fli : {false, true}) {
    // The sizes include odd widths, where units of two bytes leave one pixel over, and the
    // smallest picture, 1x1.
    for (const auto& [w, h] : {std::pair{37, 23}, std::pair{64, 10}, std::pair{1, 1}}) {
      Decoder d = open_ok(sample_movie(w, h, fli));
      const int expected_step[] = {0, 1, 2, 3, 4, 5};
      for (int k = 0; k < 6; ++k) {
        const auto r = d.next();
        ASSERT_TRUE(r.has_value()) << r.error().description;
        EXPECT_EQ(d.pixels(), pattern(w, h, expected_step[k])) << "frame " << k + 1 << " of " << w << "x" << h;
        // The palette comes with the first frame, and the flag describes the latest frame alone,
        // so it must drop again on the second.
        EXPECT_EQ(d.palette_changed(), k == 0);
      }
      EXPECT_EQ(d.shown(), 6);
      // The ramp, as 8-bit components (FLI: 6-bit values widened again).
      const auto& pal = d.palette();
      // Green of colour 200 is 55 on the ramp. FLI keeps 55 >> 2 = 13, widened to 13 * 4 = 52 with
      // the top two bits of 13, both 0, in the low places.
      EXPECT_EQ(pal[3 * 200 + 1], fli ? ((55 >> 2) * 4 | ((55 >> 2) / 16 & 3)) : 55);
    }
  }
}

TEST(FlcDecode, PastTheLastFrameFailsAndRewindKeepsThePicture) {
  Decoder d = open_ok(sample_movie(16, 8, false));
  for (int k = 0; k < 6; ++k) ASSERT_TRUE(d.next().has_value());
  const std::size_t end = d.offset();
  const auto r = d.next();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().description, "frame 7 beyond end of file");
  // A call past the end has no effect: the count and the offset stay, so it can be repeated or
  // followed by a rewind.
  EXPECT_EQ(d.shown(), 6);
  EXPECT_EQ(d.offset(), end);
  d.rewind();
  EXPECT_EQ(d.shown(), 0);
  EXPECT_EQ(d.offset(), d.first_frame());
  // Rewinding moves the position and the count but leaves the last picture. It is the first frame,
  // when decoded again, that brings back step 0.
  EXPECT_EQ(d.pixels(), pattern(16, 8, 5));
  ASSERT_TRUE(d.next().has_value());
  EXPECT_EQ(d.pixels(), pattern(16, 8, 0));
}

TEST(FlcDecode, FrameRecordsAndChunkSizes) {
  // An empty frame changes nothing and still counts.
  Decoder empty = open_ok(Writer(8, 4).frame({copy(pattern(8, 4, 1))}).frame({}).bytes());
  ASSERT_TRUE(empty.next().has_value());
  ASSERT_TRUE(empty.next().has_value());
  EXPECT_EQ(empty.shown(), 2);
  EXPECT_EQ(empty.pixels(), pattern(8, 4, 1));

  // Prefix records are skipped; their offset is kept even when the frame after fails.
  Decoder prefixed = open_ok(Writer(8, 4).prefix({1, 2}).prefix().frame({black()}).bytes());
  ASSERT_TRUE(prefixed.next().has_value());
  Decoder odd = open_ok(Writer(8, 4).prefix().raw(frame_record(0, {}, 0x1234)).frame_count(1).bytes());
  const auto r = odd.next();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().description, "frame 1 chunk type 1234");
  // The 128-byte header and an empty 16-byte prefix record: the offset points at the frame that
  // failed, not back at the prefix.
  EXPECT_EQ(odd.offset(), 128u + 16u);

  // A copy chunk whose size field is 6 takes the picture that follows it in the frame.
  Bytes short_copy = chunk(16, {});
  const Bytes picture = pattern(8, 4, 2);
  // The chunk's size field still says 6, its bare header, while 8 * 4 = 32 pixels follow. They are
  // counted in the frame record, so the copy can find them there.
  short_copy.insert(short_copy.end(), picture.begin(), picture.end());
  Decoder copied = open_ok(Writer(8, 4).raw(frame_record(1, short_copy)).bytes());
  ASSERT_TRUE(copied.next().has_value());
  EXPECT_EQ(copied.pixels(), picture);
}

TEST(FlcDecode, RefusesBrokenFramesWithTheirTexts) {
  Bytes over_by_one = black();
  // A black chunk is 6 bytes, all header. A size one byte past the frame's end is tolerated, two
  // bytes are not, so 7 decodes and 8 is refused.
  ov_common::le::put_u32(over_by_one.data(), 7);
  Bytes over_by_two = black();
  ov_common::le::put_u32(over_by_two.data(), 8);
  Bytes tiny = black();
  ov_common::le::put_u32(tiny.data(), 5);
  Bytes frame = frame_record(1, black());
  ov_common::le::put_u32(frame.data(), 15);
  Bytes long_frame = frame_record(1, black());
  // The record really has 16 + 6 = 22 bytes and ends the file, so 23 reaches one byte past it.
  ov_common::le::put_u32(long_frame.data(), 23);
  const struct {
    const char* what;
    Bytes body;
    const char* text;
  } cases[] = {
      {"chunk one byte over", frame_record(1, over_by_one), "decoded"},
      {"chunk two bytes over", frame_record(1, over_by_two), "frame 1 chunk 13 size 8"},
      {"chunk below its header", frame_record(1, tiny), "frame 1 chunk 13 size 5"},
      {"more chunks than fit", frame_record(2, black()), "frame 1 chunk header beyond frame"},
      {"frame below 16 bytes", frame, "frame 1 size 15 invalid"},
      {"frame past the file", long_frame, "frame 1 size 23 invalid"},
      {"frame header cut", Bytes(15, 0), "frame 1 beyond end of file"},
  };
  for (const auto& c : cases) {
    Decoder d = open_ok(Writer(8, 4).raw(c.body).frame_count(1).bytes());
    const auto r = d.next();
    EXPECT_EQ(r ? std::string("decoded") : r.error().description, c.text) << c.what;
  }
}

// The picture is 8 wide and 4 high. In types 7 and 12 a negative count is a run and a positive one
// a copy; type 15 has it the other way round. Type 12's 0xFB is a run of 5 from column 4, ending
// at 9. Type 7 counts in words: 0xFC from column 2 is four words, 8 bytes, ending at 10.
TEST(FlcChunks, RefusalsInsideChunksCarryTheirTexts) {
  const Bytes picture(8 * 4, 0);
  // Type 7 control words are little-endian: 0xFFFC is -4, which skips four lines and leaves the
  // picture. In the palette overflow case the first packet's count 0 means 256 colours, so the
  // second packet starts beyond the table.
  const struct {
    const char* what;
    Bytes chunk;
    const char* text;
  } cases[] = {
      {"colour count cut", chunk(4, {1}), "frame 1 chunk 4: truncated"},
      {"colour triple cut", chunk(11, {1, 0, 0, 2, 1, 2}), "frame 1 chunk 11: truncated"},
      {"palette overflow", chunk(4, join({Bytes{2, 0, 0, 0}, Bytes(768, 9), Bytes{0, 1, 1, 2, 3}})),
       "frame 1 chunk 4: palette overflow"},
      {"skip past 255", chunk(4, {1, 0, 255, 2, 1, 2, 3, 4, 5, 6}), "frame 1 chunk 4: palette overflow"},
      {"SS2 lines cut", chunk(7, {1}), "frame 1 chunk 7: truncated"},
      {"SS2 opcode", chunk(7, {1, 0, 0x00, 0x40}), "frame 1 chunk 7: SS2 opcode"},
      {"SS2 skip past image", chunk(7, {1, 0, 0xFC, 0xFF, 0, 0}), "frame 1 chunk 7: SS2 line past image"},
      {"SS2 last byte past image", chunk(7, {1, 0, 0xFC, 0xFF, 0x07, 0x80}),
       "frame 1 chunk 7: SS2 last byte past image"},
      {"SS2 copy past line", chunk(7, {1, 0, 1, 0, 4, 3, 1, 2, 3, 4, 5, 6}), "frame 1 chunk 7: SS2 copy past line"},
      {"SS2 copy past chunk", chunk(7, {1, 0, 1, 0, 0, 2, 1, 2, 3}), "frame 1 chunk 7: SS2 copy past line"},
      {"SS2 run past line", chunk(7, {1, 0, 1, 0, 2, 0xFC, 1, 2}), "frame 1 chunk 7: SS2 run past line"},
      {"SS2 run cut", chunk(7, {1, 0, 1, 0, 2, 0xFF, 1}), "frame 1 chunk 7: truncated"},
      {"LC header cut", chunk(12, {0, 0, 1}), "frame 1 chunk 12: truncated"},
      {"LC line past image", chunk(12, {3, 0, 2, 0, 0, 0}), "frame 1 chunk 12: LC line past image"},
      {"LC run past line", chunk(12, {0, 0, 1, 0, 1, 4, 0xFB, 7}), "frame 1 chunk 12: LC run past line"},
      {"LC copy past line", chunk(12, {0, 0, 1, 0, 1, 0, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9}),
       "frame 1 chunk 12: LC copy past line"},
      {"LC copy past chunk", chunk(12, {0, 0, 1, 0, 1, 0, 3, 1, 2}), "frame 1 chunk 12: LC copy past line"},
      {"BRUN cut", chunk(15, {0, 8, 1, 0}), "frame 1 chunk 15: truncated"},
      {"BRUN run past line", chunk(15, {0, 9, 1}), "frame 1 chunk 15: BRUN run past line"},
      {"BRUN copy past line", chunk(15, {0, 0xF7, 1, 2, 3, 4, 5, 6, 7, 8, 9}), "frame 1 chunk 15: BRUN copy past line"},
      {"BRUN copy past chunk", chunk(15, {0, 0xFE, 1}), "frame 1 chunk 15: BRUN copy past line"},
      {"COPY truncated", chunk(16, Bytes(31, 1)), "frame 1 chunk 16: COPY truncated"},
      {"unknown chunk", chunk(99, {1, 2, 3}), "decoded"},
  };
  // Chunk type 99 is expected to decode: an unknown type inside a frame is passed over, unlike an
  // unknown frame type.
  for (const auto& c : cases) EXPECT_EQ(frame_error({c.chunk}), c.text) << c.what;
}

TEST(FlcChunks, PaletteEdges) {
  // Count byte 0 sets all 256 colours; 64-level values are widened.
  ColorPacket all;
  for (int i = 0; i < 256; ++i) all.colors.push_back({static_cast<std::uint8_t>(i), 1, 2});
  Decoder d = open_ok(
      Writer(2, 2).frame({color({all})}).frame({color({{5, {{63, 32, 1}}}}, true)}).frame({chunk(4, {0, 0})}).bytes());
  ASSERT_TRUE(d.next().has_value());
  EXPECT_EQ(d.palette()[3 * 255], 255);
  EXPECT_EQ(d.palette()[3 * 255 + 2], 2);
  ASSERT_TRUE(d.next().has_value());
  // The packet skips five colours, so it sets bytes 15 to 17. Widening copies the top two of six
  // bits into the low places: 63 gives 252 + 3 = 255, 32 gives 128 + 2 = 130, and 1 gives 4.
  EXPECT_EQ(d.palette()[15], 255);
  EXPECT_EQ(d.palette()[16], 130);
  EXPECT_EQ(d.palette()[17], 4);
  EXPECT_TRUE(d.palette_changed());
  ASSERT_TRUE(d.next().has_value());  // no packets still counts as a palette change
  EXPECT_TRUE(d.palette_changed());
  std::array<std::uint8_t, 768> grey{};
  grey.fill(9);
  d.set_palette(grey);
  EXPECT_EQ(d.palette(), Bytes(768, 9));
}

TEST(FlcChunks, ByteRunAndWordDeltaEdges) {
  // A byte-run line whose count byte is 0 keeps the rest of that line.
  Decoder brun = open_ok(
      Writer(4, 2).frame({copy({1, 2, 3, 4, 5, 6, 7, 8})}).frame({chunk(15, {0, 2, 9, 0, 0, 0, 4, 7})}).bytes());
  ASSERT_TRUE(brun.next().has_value());
  ASSERT_TRUE(brun.next().has_value());
  EXPECT_EQ(brun.pixels(), (Bytes{9, 9, 3, 4, 7, 7, 7, 7}));

  // A skip word 0xFFFE skips two lines; a last-byte word sets the line's last pixel.
  Decoder ss2 = open_ok(Writer(3, 4).frame({chunk(7, {1, 0, 0xFE, 0xFF, 0x05, 0x80, 1, 0, 0, 0xFF, 6, 7})}).bytes());
  ASSERT_TRUE(ss2.next().has_value());
  EXPECT_EQ(ss2.pixels(), (Bytes{0, 0, 0, 0, 0, 0, 6, 7, 5, 0, 0, 0}));
}

TEST(FlcComposite, PastesThePictureCentred) {
  Decoder d = open_ok(Writer(320, 200).frame({copy(pattern(320, 200, 1))}).bytes());
  ASSERT_TRUE(d.next().has_value());
  // The margins are (800 - 320) / 2 = 240 columns and (600 - 200) / 2 = 200 rows, so the picture
  // covers columns 240 to 559 and rows 200 to 399. The filler 0xEE shows that its surroundings are
  // left alone.
  std::vector<std::uint8_t> surface(ov_media::flc::kSurfaceBytes, 0xEE);
  // A span of fixed extent does not check its length, so the vector must have exactly
  // `kSurfaceBytes` bytes.
  d.composite(std::span<std::uint8_t, ov_media::flc::kSurfaceBytes>(surface.data(), surface.size()));
  EXPECT_EQ(surface[200 * 800 + 239], 0xEE);
  EXPECT_EQ(surface[200 * 800 + 240], d.pixels()[0]);
  EXPECT_EQ(surface[399 * 800 + 559], d.pixels()[199 * 320 + 319]);
  EXPECT_EQ(surface[399 * 800 + 560], 0xEE);
  EXPECT_EQ(surface[400 * 800 + 240], 0xEE);
  EXPECT_EQ(surface[199 * 800 + 240], 0xEE);
}

}  // namespace

namespace {

TEST(FlcFuzzSeeds, CommittedSeedsMatchTheKit) {
  // An empty result means the seeds agree; otherwise the text tells what differs. Without a source
  // tree there is nothing to compare, so the test is skipped.
  const std::string diff = ov_test::sync_fuzz_seeds("flc_fuzz");
  if (diff == "no source tree") GTEST_SKIP() << diff;
  EXPECT_EQ(diff, "");
}

}  // namespace

}  // namespace flc_test
