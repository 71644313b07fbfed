/*
 * Writes Cinepak frames from a description of their strips, codebooks and blocks. encode works
 * from the inside out: codebook_chunk and vector_chunk make a strip's chunks, strip and frame put
 * headers with total sizes before them, and encode then fills in the picture size. The busy_
 * functions make descriptions with varied content for it. An inter frame from busy_inter_frame
 * replaces few codebook entries and skips most blocks, so it needs a decoder that has already
 * taken a key frame of the same size and strip count.
 */
#include "testkit/cinepak_writer.hpp"

#include <algorithm>

namespace ov_test::cinepak {
namespace {

void put_be16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}
void put_be24(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 16));
  put_be16(b, v & 0xFFFF);
}
// Overwrites four bytes that must already be there; it does not grow the vector.
void set_be32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// An entry takes 6 bytes, or 4 when grey. The signed u and v are stored as two's complement bytes.
void put_entry(Bytes& b, const Entry& e, bool grey) {
  b.insert(b.end(), e.y.begin(), e.y.end());
  if (!grey) {
    b.push_back(static_cast<std::uint8_t>(e.u));
    b.push_back(static_cast<std::uint8_t>(e.v));
  }
}

// Flag bits in 32-bit words placed in the stream where the reader will
// look for them: a word is reserved when its first bit is written.
class BitWriter {
 public:
  explicit BitWriter(Bytes& out) : out_(out) {}
  // Bits fill a word from the top down. The word is stored again after each bit, so a partly
  // filled last word is already in the stream, its unused bits zero, and no flush is needed.
  void bit(bool b) {
    if (left_ == 0) {
      at_ = out_.size();
      out_.insert(out_.end(), 4, 0);
      word_ = 0;
      left_ = 32;
    }
    --left_;
    if (b) word_ |= 1u << left_;
    set_be32(out_, at_, word_);
  }

 private:
  Bytes& out_;
  // An offset and not a pointer, since the vector may move as indices are appended between bits.
  std::size_t at_ = 0;
  std::uint32_t word_ = 0;
  int left_ = 0;
};

// Luma wraps at 256, while u stays within -30 to 30 and v within -20 to 20 for arguments that are
// not negative. Strip 0, entry 1, salt 0 gives luma 7, 47, 87, 127, u -25 and v -9.
Entry varied_entry(int strip, int n, int salt) {
  Entry e;
  for (int k = 0; k < 4; ++k)
    e.y[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>((n * 7 + k * 40 + strip * 13 + salt) & 0xFF);
  e.u = static_cast<std::int8_t>(((n * 5 + salt) % 61) - 30);
  e.v = static_cast<std::int8_t>(((n * 11 + strip) % 41) - 20);
  return e;
}

std::vector<std::pair<int, Entry>> full_book(int strip, int salt) {
  std::vector<std::pair<int, Entry>> entries;
  for (int n = 0; n < 256; ++n) entries.emplace_back(n, varied_entry(strip, n, salt));
  return entries;
}

// The height is rounded up to whole blocks and the last strip takes the rows left over: 50 lines
// in 3 strips are 13 rows, split 4, 4, 5, so heights 16, 16, 20.
std::vector<std::uint16_t> strip_heights(int height, int strips) {
  // Whole rows of blocks for every strip but the last.
  const int rows_of_blocks = (height + 3) / 4;
  std::vector<std::uint16_t> h;
  int done = 0;
  for (int s = 0; s < strips; ++s) {
    const int rows = s + 1 == strips ? rows_of_blocks - done : rows_of_blocks / strips;
    h.push_back(static_cast<std::uint16_t>(rows * 4));
    done += rows;
  }
  return h;
}

}  // namespace

Bytes chunk(std::uint8_t id, const Bytes& data) {
  Bytes b;
  b.push_back(id);
  // The size includes the 4 header bytes and no padding follows: 10 bytes of data give 14.
  put_be24(b, static_cast<std::uint32_t>(data.size() + 4));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

Bytes strip(std::uint16_t height, const std::vector<Bytes>& chunks, std::uint16_t width) {
  std::size_t size = 12;
  for (const Bytes& c : chunks) size += c.size();
  Bytes b;
  b.push_back(0x10);
  put_be24(b, static_cast<std::uint32_t>(size));
  put_be16(b, 0);       // top
  put_be16(b, 0);       // left
  put_be16(b, height);  // bottom, relative to the strip
  put_be16(b, width);   // right
  for (const Bytes& c : chunks) b.insert(b.end(), c.begin(), c.end());
  return b;
}

// The strip count is passed apart from the strips, so a caller can state a number that differs
// from what follows.
Bytes frame(std::uint8_t flags, std::uint16_t strip_count, const std::vector<Bytes>& strips) {
  std::size_t size = 10;
  for (const Bytes& s : strips) size += s.size();
  Bytes b;
  b.push_back(flags);
  put_be24(b, static_cast<std::uint32_t>(size));
  put_be16(b, 0);  // width and height: not read
  put_be16(b, 0);
  put_be16(b, strip_count);
  for (const Bytes& s : strips) b.insert(b.end(), s.begin(), s.end());
  return b;
}

// The id carries the book's form: a full colour V4 book is 0x20, its V1 counterpart 0x22, and a
// selective V1 update 0x23.
Bytes codebook_chunk(const Codebook& book) {
  const std::uint8_t id =
      static_cast<std::uint8_t>(0x20 | (book.v1 ? 0x02 : 0) | (book.grey ? 0x04 : 0) | (book.selective ? 0x01 : 0));
  Bytes data;
  if (!book.selective) {
    // Entry numbers are not written here: an entry's position in the list is its number in the
    // stream.
    for (const auto& [n, e] : book.entries) put_entry(data, e, book.grey);
    return chunk(id, data);
  }
  auto sorted = book.entries;
  // Entries must follow in the order of their flag bits. Each number should occur once, since a
  // repeat sets no further bit but still writes an entry.
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  const int last = sorted.empty() ? -1 : sorted.back().first;
  std::size_t next = 0;
  // Each group of 32 is a flag word and then its entries, up to the last group in use. Entries 0
  // and 40 give 0x80000000, entry 0, 0x00800000, entry 40. A group without entries before the last
  // still needs its zero word.
  for (int group = 0; group * 32 <= last; ++group) {
    std::uint32_t flags = 0;
    for (const auto& [n, e] : sorted) {
      if (n / 32 == group) flags |= 0x80000000u >> (n % 32);
    }
    const std::size_t at = data.size();
    data.insert(data.end(), 4, 0);
    set_be32(data, at, flags);
    while (next < sorted.size() && sorted[next].first / 32 == group) put_entry(data, sorted[next++].second, book.grey);
  }
  return chunk(id, data);
}

Bytes vector_chunk(Vectors kind, const std::vector<Block>& blocks) {
  Bytes data;
  BitWriter bits(data);
  // A block's flags go in before its indices, so that a new flag word lands ahead of them. In an
  // inter chunk a skipped block is the bit 0, a V1 block 1, 0 and one index, a V4 block 1, 1 and
  // four indices.
  for (const Block& b : blocks) {
    if (kind == Vectors::kInter) {
      bits.bit(b.kind != Block::kSkip);
      if (b.kind == Block::kSkip) continue;
    }
    // A kAllV1 chunk has no flags, so its blocks must all be V1: nothing would tell the reader of
    // four indices.
    if (kind != Vectors::kAllV1) bits.bit(b.kind == Block::kV4);
    if (b.kind == Block::kV4) {
      data.insert(data.end(), b.index.begin(), b.index.end());
    } else {
      data.push_back(b.index[0]);
    }
  }
  return chunk(static_cast<std::uint8_t>(kind), data);
}

Bytes encode(const Frame& f) {
  std::vector<Bytes> strips;
  for (const Strip& s : f.strips) {
    std::vector<Bytes> chunks;
    for (const Codebook& book : s.codebooks) chunks.push_back(codebook_chunk(book));
    // The vectors come after the codebooks so that the strip's blocks use the new entries.
    chunks.push_back(vector_chunk(s.vectors, s.blocks));
    strips.push_back(strip(s.height, chunks, f.width));
  }
  Bytes b = frame(f.keep_codebooks ? 1 : 0, static_cast<std::uint16_t>(strips.size()), strips);
  // Fills the four bytes frame left at zero, high byte first: a width of 320 becomes 1, 64.
  b[4] = static_cast<std::uint8_t>(f.width >> 8);
  b[5] = static_cast<std::uint8_t>(f.width);
  b[6] = static_cast<std::uint8_t>(f.height >> 8);
  b[7] = static_cast<std::uint8_t>(f.height);
  return b;
}

Frame busy_key_frame(int width, int height, int strips) {
  Frame f;
  f.width = static_cast<std::uint16_t>(width);
  f.height = static_cast<std::uint16_t>(height);
  const auto heights = strip_heights(height, strips);
  for (int s = 0; s < strips; ++s) {
    Strip st;
    st.height = heights[static_cast<std::size_t>(s)];
    st.codebooks.push_back(Codebook{false, false, false, full_book(s, 0)});
    st.codebooks.push_back(Codebook{true, false, false, full_book(s, 91)});
    st.vectors = Vectors::kKey;
    // The division drops a remainder, so the width must be a multiple of four for the blocks to
    // cover it. A 320 by 240 picture in two strips has 80 * 30 = 2400 blocks a strip.
    const int blocks = (width / 4) * (st.height / 4);
    for (int i = 0; i < blocks; ++i) {
      // The index wraps at 256, which is in range because both books are full: in strip 0, block 7
      // gives 259 and so entry 3.
      const auto n = static_cast<std::uint8_t>(i * 37 + s);
      st.blocks.push_back(i % 3 == 0 ? Block::v1(n)
                                     : Block::v4(n, static_cast<std::uint8_t>(n + 1), static_cast<std::uint8_t>(n + 17),
                                                 static_cast<std::uint8_t>(n + 101)));
    }
    f.strips.push_back(std::move(st));
  }
  return f;
}

Frame busy_inter_frame(int width, int height, int strips) {
  Frame f;
  f.keep_codebooks = true;
  f.width = static_cast<std::uint16_t>(width);
  f.height = static_cast<std::uint16_t>(height);
  const auto heights = strip_heights(height, strips);
  for (int s = 0; s < strips; ++s) {
    Strip st;
    st.height = heights[static_cast<std::size_t>(s)];
    Codebook update{true, false, true, {}};
    // Replaces eight entries, 0, 29 and so on to 203; the others stay as the earlier frame left
    // them.
    for (int n = 0; n < 8; ++n) update.entries.emplace_back(n * 29, varied_entry(s, n, 7));
    st.codebooks.push_back(update);
    st.vectors = Vectors::kInter;
    const int blocks = (width / 4) * (st.height / 4);
    for (int i = 0; i < blocks; ++i) {
      const auto n = static_cast<std::uint8_t>(i * 29);
      // One block in four is coded, by turns V1 and V4: block 0 is V1, block 4 is V4 with indices
      // 116, 116, 3, 4, and block 8 is V1 again.
      st.blocks.push_back(i % 4 != 0 ? Block::skip() : i % 8 == 0 ? Block::v1(n) : Block::v4(n, n, 3, 4));
    }
    f.strips.push_back(std::move(st));
  }
  return f;
}

}  // namespace ov_test::cinepak
