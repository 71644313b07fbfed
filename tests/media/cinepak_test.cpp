/*
 * Frames built by the kit's writer go through a decoder, and the tests compare its RGBA pixels,
 * its codebooks or the text of its refusal. The small builders nest: entries go into a book, books
 * and blocks into a strip, a strip into a frame of bytes. A decoder carries its picture and its
 * books from one frame to the next, so tests of inter frames or partial book updates first send a
 * frame that fills both. Malformed input is made by patching encoded bytes or by assembling chunks
 * by hand.
 */
#include "media/cinepak.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "testkit/cinepak_writer.hpp"

namespace cinepak_test {

namespace {

// The description of a refusal, "" for a value.
template <class R>
std::string text_of(const R& r) {
  // A success gives an empty string, so comparing with a non-empty text also proves that the call
  // failed.
  return r ? std::string() : r.error().description;
}

using namespace ov_media;
namespace w = ov_test::cinepak;
using w::Block;
using w::Bytes;
using w::Codebook;
using w::Entry;
using w::Vectors;

// With both chroma values 0, red, green and blue equal the luma, which is why many tests can
// compare the red byte alone.
Entry lumas(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) { return Entry{{a, b, c, d}, 0, 0}; }
Entry solid(std::uint8_t y) { return lumas(y, y, y, y); }

// Entries are numbered from 0 in list order. The two false flags make a colour book sent whole;
// tests that want grey or a partial update set those flags themselves.
Codebook book(bool v1, std::vector<Entry> entries) {
  Codebook b{v1, false, false, {}};
  for (std::size_t i = 0; i < entries.size(); ++i) b.entries.emplace_back(static_cast<int>(i), entries[i]);
  return b;
}

// The blocks must cover the strip row by row, one for each 4x4 square: a strip 244 high in a
// picture 4 wide needs 61.
w::Strip strip(std::uint16_t height, std::vector<Codebook> books, Vectors kind, std::vector<Block> blocks) {
  return w::Strip{height, std::move(books), kind, std::move(blocks)};
}

// The frame's own width and height are written as 0, so these tests rely on the size given to
// `create`. `keep` is the frame flag under which a strip does not inherit the books of the strip
// above.
Bytes one_strip(w::Strip s, bool keep = false) { return w::encode(w::Frame{keep, 0, 0, {std::move(s)}}); }

// The result is dereferenced unchecked, so the size must be one that `create` accepts.
cinepak::Decoder decoder(int width, int height) { return *cinepak::Decoder::create(width, height); }

std::array<std::uint8_t, 4> px(const cinepak::Decoder& d, int x, int y) {
  // Four bytes per pixel, rows from the top without padding: in a picture 8 wide, pixel (3, 1)
  // starts at byte (8 + 3) * 4 = 44. There is no range check, so x and y must lie inside the
  // picture.
  const std::size_t at =
      (static_cast<std::size_t>(y) * static_cast<std::size_t>(d.width()) + static_cast<std::size_t>(x)) * 4;
  return {d.pixels()[at], d.pixels()[at + 1], d.pixels()[at + 2], d.pixels()[at + 3]};
}

// The red byte of every pixel, row by row.
std::vector<std::vector<int>> reds(const cinepak::Decoder& d) {
  std::vector<std::vector<int>> rows(static_cast<std::size_t>(d.height()));
  for (int y = 0; y < d.height(); ++y) {
    for (int x = 0; x < d.width(); ++x) rows[static_cast<std::size_t>(y)].push_back(px(d, x, y)[0]);
  }
  return rows;
}

// Width has to be a multiple of 4, which refuses 322, while height need not be, as 2 is accepted
// here. 4100 is a multiple of 4, so it is the limit of 4096 that refuses it.
TEST(Cinepak, CreationAllocatesOnlyPicturesOfAllowedSize) {
  auto d = cinepak::Decoder::create(8, 2);
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->pixels().size(), 8u * 2 * 4);
  // The last pixel is read to show that the opaque black fill reaches the end of the buffer.
  EXPECT_EQ(px(*d, 7, 1), (std::array<std::uint8_t, 4>{0, 0, 0, 255}));
  for (const auto& [width, height] : std::vector<std::pair<int, int>>{
           {65535, 65535}, {322, 240}, {0, 16}, {16, 0}, {4100, 16}, {16, 4097}, {-4, 16}}) {
    EXPECT_EQ(text_of(cinepak::Decoder::create(width, height)), "dimensões inválidas") << width << "x" << height;
  }
  EXPECT_TRUE(cinepak::Decoder::create(4096, 4096).has_value());
}

// A restarted decoder is a new one: black, opaque, its codebooks empty, of
// the new size; a size `create` refuses leaves it as it was.
TEST(Cinepak, ARestartedDecoderIsANewOne) {
  auto d = decoder(8, 4);
  ASSERT_TRUE(d.decode(one_strip(strip(4, {book(true, {lumas(10, 20, 30, 40)})}, Vectors::kAllV1,
                                       {Block::v1(0), Block::v1(0)})))
                  .has_value());
  // Guards the test: had the picture stayed black, the comparison after the restart would prove
  // nothing.
  ASSERT_NE(px(d, 0, 0), (std::array<std::uint8_t, 4>{0, 0, 0, 255}));
  const std::vector<std::uint8_t> decoded = d.pixels();
  // 6 is not a multiple of 4. The refusal must come before the picture is touched, which the copy
  // taken above verifies.
  EXPECT_EQ(text_of(d.restart(6, 2)), "dimensões inválidas");
  EXPECT_EQ(d.pixels(), decoded);
  ASSERT_TRUE(d.restart(4, 2).has_value());
  const auto fresh = decoder(4, 2);
  EXPECT_EQ(d.width(), 4);
  EXPECT_EQ(d.height(), 2);
  EXPECT_EQ(d.pixels(), fresh.pixels());
  // Strips have their own books, so each strip's pair is compared. The first frame filled entry 0
  // of strip 0's V1 book, and a restart that left it there would differ at s = 0.
  for (int s = 0; s < cinepak::kMaxStrips; ++s) {
    EXPECT_TRUE(std::equal(d.v4(s).begin(), d.v4(s).end(), fresh.v4(s).begin(), fresh.v4(s).end())) << s;
    EXPECT_TRUE(std::equal(d.v1(s).begin(), d.v1(s).end(), fresh.v1(s).begin(), fresh.v1(s).end())) << s;
  }
}

// The expected colours follow R = y + 2v, G = y - u/2 - v, B = y + 2u, clamped to 0..255. For y
// 200, u -3, v 100: R is 400, cut to 255; G is 200 + 1 - 100 = 101; B is 194. Halving u with an
// arithmetic shift would give -2 and a green of 102.
TEST(Cinepak, EntriesBecomeRgbWithTruncatedHalfU) {
  struct Case {
    Entry entry;
    bool grey;
    std::array<std::uint8_t, 4> want;
  };
  const std::vector<Case> cases = {
      {Entry{{200, 200, 200, 200}, -3, 100}, false, {255, 101, 194, 255}},  // −3 ÷ 2 is −1
      {Entry{{50, 50, 50, 50}, -1, 0}, false, {50, 50, 48, 255}},           // −1 ÷ 2 is 0
      {Entry{{100, 100, 100, 100}, 10, -5}, false, {90, 100, 120, 255}},
      {Entry{{0, 0, 0, 0}, -128, -128}, false, {0, 192, 0, 255}},
      {Entry{{77, 77, 77, 77}, 0, 0}, true, {77, 77, 77, 255}},
  };
  for (const Case& c : cases) {
    auto d = decoder(4, 4);
    Codebook b = book(true, {c.entry});
    b.grey = c.grey;
    // One V1 block fills the 4x4 picture, and with four equal lumas its opposite corners must show
    // the same colour.
    ASSERT_TRUE(d.decode(one_strip(strip(4, {b}, Vectors::kAllV1, {Block::v1(0)}))).has_value());
    EXPECT_EQ(px(d, 0, 0), c.want) << int(c.entry.y[0]) << " " << int(c.entry.u) << " " << int(c.entry.v);
    EXPECT_EQ(px(d, 3, 3), c.want);
  }
}

// In a V1 block each of the entry's four lumas covers 2x2 pixels. In a V4 block four entries fill
// the quadrants, top left, top right, bottom left, bottom right, with one luma per pixel.
TEST(Cinepak, V1BlocksSpreadAnEntryAndV4BlocksPlaceFour) {
  auto d = decoder(8, 4);
  const Codebook v1 = book(true, {lumas(10, 20, 30, 40)});
  const Codebook v4 = book(false, {lumas(1, 2, 3, 4), lumas(5, 6, 7, 8), lumas(9, 10, 11, 12), lumas(13, 14, 15, 16)});
  ASSERT_TRUE(
      d.decode(one_strip(strip(4, {v4, v1}, Vectors::kKey, {Block::v1(0), Block::v4(0, 1, 2, 3)}))).has_value());
  // Top row: 10 and 20 doubled come from the V1 entry, then 1, 2 from V4 entry 0 and 5, 6 from
  // entry 1.
  EXPECT_EQ(reds(d), (std::vector<std::vector<int>>{{10, 10, 20, 20, 1, 2, 5, 6},
                                                    {10, 10, 20, 20, 3, 4, 7, 8},
                                                    {30, 30, 40, 40, 9, 10, 13, 14},
                                                    {30, 30, 40, 40, 11, 12, 15, 16}}));
}

TEST(Cinepak, InterFramesChangeOnlyFlaggedBlocks) {
  auto d = decoder(12, 4);
  const Codebook v1 = book(true, {solid(10), solid(20), solid(30)});
  ASSERT_TRUE(
      d.decode(one_strip(strip(4, {v1}, Vectors::kAllV1, {Block::v1(0), Block::v1(1), Block::v1(2)}))).has_value());
  // This copies the pixels; a reference to the decoder's buffer would follow later frames and
  // compare equal to itself.
  const auto before = d.pixels();
  // Every change bit 0: nothing changes.
  ASSERT_TRUE(d.decode(one_strip(strip(4, {}, Vectors::kInter, {Block::skip(), Block::skip(), Block::skip()}), true))
                  .has_value());
  EXPECT_EQ(d.pixels(), before);
  // Only the middle block changes, to V1 entry 0.
  ASSERT_TRUE(d.decode(one_strip(strip(4, {}, Vectors::kInter, {Block::skip(), Block::v1(0), Block::skip()}), true))
                  .has_value());
  // The middle block went from 20 to 10. The inter frame brought no books, so entry 0 came from
  // the book the first frame left behind.
  EXPECT_EQ(reds(d)[0], (std::vector<int>{10, 10, 10, 10, 10, 10, 10, 10, 30, 30, 30, 30}));
  // A frame with no strips changes nothing either.
  const auto after = d.pixels();
  ASSERT_TRUE(d.decode(w::frame(0, 0, {})).has_value());
  EXPECT_EQ(d.pixels(), after);
}

TEST(Cinepak, SelectiveUpdatesKeepTheEntriesTheyDoNotFlag) {
  auto d = decoder(4, 4);
  std::vector<Entry> ramp;
  // Entry n gets luma n, so an entry that was wrongly moved or overwritten shows at once. The
  // counter is an int because a byte would wrap at 256 and never end the loop.
  for (int n = 0; n < 256; ++n) ramp.push_back(solid(static_cast<std::uint8_t>(n)));
  ASSERT_TRUE(d.decode(one_strip(strip(4, {book(true, ramp)}, Vectors::kAllV1, {Block::v1(0)}))).has_value());

  Codebook update{true, false, true, {{0, solid(200)}, {31, solid(201)}}};
  const Bytes chunk = w::codebook_chunk(update);
  ASSERT_EQ(chunk[0], 0x23);
  // After the 4-byte chunk header comes a big-endian flag word whose highest bit stands for entry
  // 0 and lowest for entry 31, so flagging these two gives 0x80000001.
  EXPECT_EQ(Bytes(chunk.begin() + 4, chunk.begin() + 8), (Bytes{0x80, 0x00, 0x00, 0x01}));
  ASSERT_TRUE(d.decode(one_strip(strip(4, {update}, Vectors::kAllV1, {Block::v1(31)}), true)).has_value());
  // Entries lie 16 bytes apart in a book, and the first byte of one is the red of its first luma.
  auto entry_red = [&d](int n) { return d.v1(0)[static_cast<std::size_t>(16 * n)]; };
  EXPECT_EQ(entry_red(0), 200);
  EXPECT_EQ(entry_red(1), 1);
  EXPECT_EQ(entry_red(30), 30);
  EXPECT_EQ(entry_red(31), 201);
  EXPECT_EQ(entry_red(32), 32);
  EXPECT_EQ(px(d, 0, 0)[0], 201);

  // An entry of a later group of 32, in grey, into the V4 book.
  Codebook later{false, true, true, {{40, solid(99)}}};
  ASSERT_TRUE(d.decode(one_strip(strip(4, {later}, Vectors::kInter, {Block::skip()}), true)).has_value());
  // Entry 40 is in the second group of 32, so the update has to pass over a first group with
  // nothing flagged. Its neighbour 39 stays 0 because no frame has filled the V4 book.
  EXPECT_EQ(d.v4(0)[16 * 40], 99);
  EXPECT_EQ(d.v4(0)[16 * 39], 0);
}

TEST(Cinepak, StripsInheritTheBooksAboveUnlessTheFrameKeepsThem) {
  for (const bool keep : {false, true}) {
    auto d = decoder(4, 8);
    w::Frame f{keep,
               4,
               8,
               {strip(4, {book(true, {solid(100)})}, Vectors::kAllV1, {Block::v1(0)}),
                strip(4, {}, Vectors::kAllV1, {Block::v1(0)})}};
    ASSERT_TRUE(d.decode(w::encode(f)).has_value());
    // Row 4 is the first of the second strip, which brings no book. Without the flag it takes
    // entry 0 from the strip above and shows 100; with it, the strip uses its own book, still
    // empty, and shows black.
    EXPECT_EQ(px(d, 0, 4),
              keep ? (std::array<std::uint8_t, 4>{0, 0, 0, 255}) : (std::array<std::uint8_t, 4>{100, 100, 100, 255}))
        << "keep " << keep;
    EXPECT_EQ(d.v1(1)[0], keep ? 0 : 100);
  }
}

TEST(Cinepak, OnlyTheFirst32StripsAreDecoded) {
  auto d = decoder(4, 160);
  w::Frame f{false, 4, 160, {}};
  for (int s = 0; s < 40; ++s) {
    f.strips.push_back(
        strip(4, {book(true, {solid(static_cast<std::uint8_t>(50 + s))})}, Vectors::kAllV1, {Block::v1(0)}));
  }
  Bytes bytes = w::encode(f);
  ASSERT_TRUE(d.decode(bytes).has_value());
  // Strip s has luma 50 + s and covers rows 4s to 4s + 3. Row 127 belongs to strip 31, hence 81;
  // row 128 begins strip 32 and stays black.
  EXPECT_EQ(px(d, 0, 127)[0], 81);
  EXPECT_EQ(px(d, 0, 128)[0], 0);
  // What follows the 32nd strip is not even looked at.
  bytes.resize(bytes.size() - 3);
  EXPECT_TRUE(decoder(4, 160).decode(bytes).has_value());
}

TEST(Cinepak, RowsBelowThePictureAreNotWritten) {
  auto d = decoder(4, 242);
  // 244 / 4 = 61 blocks. The last one covers rows 240 to 243, of which the picture has 240 and
  // 241, so its upper lumas 10 and 20 appear and its lower ones have nowhere to go.
  std::vector<Block> blocks(61, Block::v1(0));
  ASSERT_TRUE(
      d.decode(one_strip(strip(244, {book(true, {lumas(10, 20, 30, 40)})}, Vectors::kAllV1, blocks))).has_value());
  EXPECT_EQ(px(d, 0, 240)[0], 10);
  EXPECT_EQ(px(d, 0, 241)[0], 10);
  EXPECT_EQ(px(d, 3, 241)[0], 20);
}

TEST(Cinepak, SizesThatRunPastTheirContainerAreCut) {
  const Codebook v1 = book(true, {solid(60)});
  // The strip claims more bytes than the frame holds.
  Bytes long_strip = one_strip(strip(4, {v1}, Vectors::kAllV1, {Block::v1(0)}));
  // The frame header takes 10 bytes and the strip's size is in bytes 11 to 13, highest first, so
  // this claims more than 8 million bytes.
  long_strip[11] = 0x7F;
  // The vector chunk claims more bytes than the strip holds.
  Bytes long_chunk = one_strip(strip(4, {v1}, Vectors::kAllV1, {Block::v1(0)}));
  // The vector chunk is the last five bytes: an id, three size bytes and one index. The fourth
  // byte from the end is thus the highest byte of its size.
  long_chunk[long_chunk.size() - 4] = 0x7F;
  // A chunk of size 0 and an unknown chunk before the books: skipped.
  const Bytes odd_chunks =
      w::frame(0, 1,
               {w::strip(4, {Bytes{0x40, 0, 0, 0}, w::chunk(0x11, {1, 2, 3}), w::codebook_chunk(v1),
                             w::vector_chunk(Vectors::kAllV1, {Block::v1(0)})})});
  // Chunks after the vectors are not read.
  const Bytes after_vectors =
      w::frame(0, 1,
               {w::strip(4, {w::codebook_chunk(v1), w::vector_chunk(Vectors::kAllV1, {Block::v1(0)}),
                             w::codebook_chunk(book(true, {solid(1)}))})});
  for (const Bytes& f : {long_strip, long_chunk, odd_chunks, after_vectors}) {
    auto d = decoder(4, 4);
    ASSERT_TRUE(d.decode(f).has_value());
    EXPECT_EQ(px(d, 2, 2)[0], 60);
    // Tells whether the book after the vectors was read: it would have replaced 60 with 1.
    EXPECT_EQ(d.v1(0)[0], 60);
  }
}

TEST(Cinepak, RefusalsNameWhatIsWrong) {
  const Codebook v = book(false, {solid(1)});
  Bytes small_strip = one_strip(strip(4, {v}, Vectors::kAllV1, {Block::v1(0)}));
  // Bytes 11 to 13 now give a strip size of 11, one less than the strip's own 12-byte header.
  small_strip[13] = 11;
  small_strip[12] = 0;
  small_strip[11] = 0;
  // Two strips declared; 5 bytes where the second header should be.
  Bytes cut_header = w::frame(0, 2, {w::strip(4, {w::vector_chunk(Vectors::kAllV1, {Block::v1(0)})}), Bytes(5, 0)});
  struct Case {
    const char* what;
    Bytes frame;
    std::string want;
  };
  // Chunk 0x30 has one bit per block, set for V4: 0x80 asks for four index bytes and finds three.
  // In 0x31 a changed block has a second bit for V4, hence 0xC0. Chunk 0x32 has no flag words, so
  // an empty one fails at its first index.
  const std::vector<Case> cases = {
      {"no bytes", Bytes(), "quadro Cinepak curto"},
      {"9 bytes", Bytes(9, 0), "quadro Cinepak curto"},
      {"a strip of 11 bytes", small_strip, "faixa Cinepak inválida"},
      {"a header cut by the end", cut_header, "faixa Cinepak truncada"},
      {"no flag word", w::frame(0, 1, {w::strip(4, {w::chunk(0x30, {0, 0})})}), "vetores Cinepak truncados"},
      // 33 blocks (rows below the picture still take their bits): 32 unchanged, then no word.
      {"no second flag word", w::frame(0, 1, {w::strip(132, {w::chunk(0x31, {0, 0, 0, 0})})}),
       "vetores Cinepak truncados"},
      {"a V4 vector cut", w::frame(0, 1, {w::strip(4, {w::chunk(0x30, {0x80, 0, 0, 0, 1, 2, 3})})}),
       "vetor V4 truncado"},
      {"an inter V4 vector cut", w::frame(0, 1, {w::strip(4, {w::chunk(0x31, {0xC0, 0, 0, 0, 1})})}),
       "vetor V4 truncado"},
      {"a V1 vector cut", w::frame(0, 1, {w::strip(4, {w::chunk(0x32, {})})}), "vetor V1 truncado"},
      {"a key V1 vector cut", w::frame(0, 1, {w::strip(4, {w::chunk(0x30, {0, 0, 0, 0})})}), "vetor V1 truncado"},
  };
  for (const Case& c : cases) EXPECT_EQ(text_of(decoder(4, 8).decode(c.frame)), c.want) << c.what;
}

TEST(Cinepak, BusyKeyAndInterFramesDecode) {
  auto d = decoder(640, 480);
  ASSERT_TRUE(d.decode(w::encode(w::busy_key_frame(640, 480, 4))).has_value());
  const auto key = d.pixels();
  ASSERT_TRUE(d.decode(w::encode(w::busy_inter_frame(640, 480, 4))).has_value());
  // Every fourth block changes, the others stay.
  EXPECT_NE(d.pixels(), key);
  // x = 4 starts the second block, which the inter frame leaves alone. Its first pixel is at byte
  // 4 * 4 = 16 of the key picture.
  EXPECT_EQ(px(d, 4, 0), (std::array<std::uint8_t, 4>{key[16], key[17], key[18], key[19]}));
}

}  // namespace

}  // namespace cinepak_test
