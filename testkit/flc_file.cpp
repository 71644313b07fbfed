/*
 * Builds FLIC animations in memory. The encoders turn a picture, or a pair of pictures, into one
 * chunk record; Writer::frame joins chunks into a frame record and appends it to the body, and
 * Writer::bytes puts the 128-byte header in front. The header is worked out only in bytes(), so
 * setters and frames may come in either order. A delta holds only what changed, so its `before`
 * must be the picture the previous frame left on the decoder's screen. sample_movie and fuzz_seeds
 * chain these pieces into whole files.
 */
#include "testkit/flc_file.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "common/bytes.hpp"

namespace ov_test::flc {
namespace {

// The writer's fields, cut to their width.
void put16(Bytes& out, std::uint32_t v) { ov_common::le::append_u16(out, static_cast<std::uint16_t>(v)); }
void put32(Bytes& out, std::uint32_t v) { ov_common::le::append_u32(out, v); }
void set16(Bytes& out, std::size_t at, std::uint32_t v) {
  ov_common::le::put_u16(out.data() + at, static_cast<std::uint16_t>(v));
}
void set32(Bytes& out, std::size_t at, std::uint32_t v) { ov_common::le::put_u32(out.data() + at, v); }

// Ends the program, since wrong arguments here are a mistake in the calling code and the encoders
// have no error result to hand back.
[[noreturn]] void misuse(const char* what) {
  std::fprintf(stderr, "flc writer: %s\n", what);
  std::abort();
}

// Length of the run of equal bytes starting at `at`, at most `limit`.
std::size_t run_length(const std::uint8_t* p, std::size_t at, std::size_t end, std::size_t limit) {
  // The pixel at `at` counts itself, so `at` must lie before `end` and the result is at least 1.
  std::size_t n = 1;
  while (at + n < end && n < limit && p[at + n] == p[at]) ++n;
  return n;
}

// One line of a byte-oriented delta: the packets, or none when more than 255 are needed.
bool delta_line(const std::uint8_t* before, const std::uint8_t* after, std::size_t w, Bytes& packets, int& count) {
  // The caller reuses one buffer for every line, so what the last line left must go first.
  packets.clear();
  count = 0;
  std::size_t x = 0;
  while (x < w) {
    // d is the next changed pixel. Unchanged pixels at the end of the line get no packet, as the
    // decoder keeps what it has there.
    std::size_t d = x;
    while (d < w && before[d] == after[d]) ++d;
    if (d == w) break;
    // The skip is a single byte. A gap of 300 becomes the pair 255, 0 and then a normal packet
    // with skip 45; a gap of exactly 255 still fits the normal packet.
    while (d - x > 255) {  // a long gap: skip with empty copies
      packets.push_back(255);
      packets.push_back(0);
      x += 255;
      ++count;
    }
    packets.push_back(static_cast<std::uint8_t>(d - x));
    x = d;
    // The count is a signed byte, hence 127. The run is measured in `after` alone and may cover
    // unchanged pixels, which are just written again with the same value.
    const std::size_t run = run_length(after, x, w, 127);
    if (run >= 3) {
      // A negative count repeats the next byte: a run of 5 is stored as 251. The signs are the
      // other way round in byte_run.
      packets.push_back(static_cast<std::uint8_t>(-static_cast<int>(run)));
      packets.push_back(after[x]);
      x += run;
    } else {
      // A literal stretch ends at an unchanged pixel, or where a run of three starts that is
      // cheaper as its own packet.
      std::size_t e = x;
      while (e < w && e - x < 127 && before[e] != after[e] && run_length(after, e, w, 3) < 3) ++e;
      if (e == x) e = x + run;  // at least the short run itself
      packets.push_back(static_cast<std::uint8_t>(e - x));
      packets.insert(packets.end(), after + x, after + e);
      x = e;
    }
    ++count;
  }
  // The line's packet count is stored in one byte. On false the packets must not be used, and
  // delta_byte codes the line afresh.
  return count <= 255;
}

}  // namespace

// The 6 added bytes are the size and type fields, so 3 bytes of data give a size of 9. Nothing is
// padded to an even length.
Bytes chunk(std::uint16_t type, const Bytes& data) {
  Bytes out;
  put32(out, static_cast<std::uint32_t>(data.size() + 6));
  put16(out, type);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// six_bit picks only the chunk type. The components are written as given, so the caller must
// already have brought them down to 0 to 63.
Bytes color(const std::vector<ColorPacket>& packets, bool six_bit) {
  Bytes data;
  put16(data, static_cast<std::uint32_t>(packets.size()));
  for (const auto& p : packets) {
    // An empty packet has to be refused: its count byte would be 0, which means 256 colours.
    if (p.colors.empty() || p.colors.size() > 256) misuse("a palette packet holds 1 to 256 colours");
    data.push_back(p.skip);
    data.push_back(static_cast<std::uint8_t>(p.colors.size() & 0xFF));
    for (const auto& c : p.colors) data.insert(data.end(), c.begin(), c.end());
  }
  return chunk(six_bit ? 11 : 4, data);
}

Bytes black() { return chunk(13, {}); }

Bytes copy(const Bytes& pixels) { return chunk(16, pixels); }

// Codes each line in full, without reference to an earlier picture, so it can open a movie.
Bytes byte_run(const Bytes& pixels, int width, int height) {
  const auto w = static_cast<std::size_t>(width);
  if (pixels.size() != w * static_cast<std::size_t>(height)) misuse("picture size");
  Bytes data;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = pixels.data() + static_cast<std::size_t>(y) * w;
    data.push_back(0);  // the old packet count, not read
    std::size_t x = 0;
    while (x < w) {
      // Here a positive count repeats and a negative one copies. The row 1 1 1 1 2 gives 4, 1 for
      // the run and then 255 (-1), 2 for the single pixel.
      const std::size_t run = run_length(row, x, w, 127);
      if (run >= 3) {
        data.push_back(static_cast<std::uint8_t>(run));
        data.push_back(row[x]);
        x += run;
        continue;
      }
      // A literal may hold 128 pixels, one more than a run, because -128 still fits a signed byte.
      std::size_t e = x;
      while (e < w && e - x < 128 && run_length(row, e, w, 3) < 3) ++e;
      if (e == x) e = x + 1;
      data.push_back(static_cast<std::uint8_t>(-static_cast<int>(e - x)));
      data.insert(data.end(), row + x, row + e);
      x = e;
    }
  }
  return chunk(15, data);
}

Bytes delta_byte(const Bytes& before, const Bytes& after, int width, int height) {
  const auto w = static_cast<std::size_t>(width);
  auto line_differs = [&](int y) {
    const std::size_t at = static_cast<std::size_t>(y) * w;
    return !std::equal(before.begin() + static_cast<std::ptrdiff_t>(at),
                       before.begin() + static_cast<std::ptrdiff_t>(at + w),
                       after.begin() + static_cast<std::ptrdiff_t>(at));
  };
  int first = 0;
  while (first < height && !line_differs(first)) ++first;
  Bytes data;
  // Equal pictures give an empty band. Returning here also lets the search for the last changed
  // line run without a bound, as one is now known to exist.
  if (first == height) {
    put16(data, 0);
    put16(data, 0);
    return chunk(12, data);
  }
  int last = height - 1;
  while (!line_differs(last)) --last;
  put16(data, static_cast<std::uint32_t>(first));
  put16(data, static_cast<std::uint32_t>(last - first + 1));
  Bytes packets;
  for (int y = first; y <= last; ++y) {
    const std::size_t at = static_cast<std::size_t>(y) * w;
    int count = 0;
    if (!delta_line(before.data() + at, after.data() + at, w, packets, count)) {
      // Too many packets: copy the whole line in pieces.
      packets.clear();
      // The count starts again because delta_line left its own. At a width of 640 the line takes 6
      // packets: five of 127 pixels and one of 5.
      count = 0;
      for (std::size_t x = 0; x < w; x += 127) {
        const std::size_t n = std::min<std::size_t>(127, w - x);
        packets.push_back(0);
        packets.push_back(static_cast<std::uint8_t>(n));
        packets.insert(packets.end(), after.begin() + static_cast<std::ptrdiff_t>(at + x),
                       after.begin() + static_cast<std::ptrdiff_t>(at + x + n));
        ++count;
      }
    }
    data.push_back(static_cast<std::uint8_t>(count));
    data.insert(data.end(), packets.begin(), packets.end());
  }
  return chunk(12, data);
}

// Works on pairs of pixels: skips are counted in pixels, but runs and literals in pairs. Each
// changed line may be preceded by skip words and a last-pixel word, and its packet count comes
// after those.
Bytes delta_word(const Bytes& before, const Bytes& after, int width, int height) {
  const auto w = static_cast<std::size_t>(width);
  // Rounds the width down to even: 15 gives 14, and the pixel at 14 is handled apart.
  const std::size_t pairs_end = w & ~std::size_t{1};
  Bytes data;
  put16(data, 0);  // coded lines, set at the end
  std::uint32_t coded = 0;
  std::uint32_t skipped = 0;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* b = before.data() + static_cast<std::size_t>(y) * w;
    const std::uint8_t* a = after.data() + static_cast<std::size_t>(y) * w;
    // Unchanged lines are only counted here. They are written once a changed line follows, so
    // those at the bottom of the picture cost nothing.
    if (std::equal(b, b + w, a)) {
      ++skipped;
      continue;
    }
    while (skipped > 0) {
      const std::uint32_t n = std::min<std::uint32_t>(skipped, 16384);
      // The line skip is a negative word whose top two bits are set: 3 lines give 0xFFFD. 16384
      // lines give 0xC000, the longest skip that keeps both bits.
      put16(data, 65536 - n);
      skipped -= n;
    }
    // The top bits 10 mark a word whose low byte is the last pixel of an odd-width line. If that
    // pixel alone changed, the packet count that follows is 0.
    if (pairs_end < w && b[w - 1] != a[w - 1]) put16(data, 0x8000u | a[w - 1]);
    Bytes packets;
    std::uint32_t count = 0;
    std::size_t x = 0;
    auto pair_differs = [&](std::size_t at) { return b[at] != a[at] || b[at + 1] != a[at + 1]; };
    auto same_pair = [&](std::size_t p, std::size_t q) { return a[p] == a[q] && a[p + 1] == a[q + 1]; };
    while (x < pairs_end) {
      std::size_t d = x;
      while (d < pairs_end && !pair_differs(d)) d += 2;
      if (d >= pairs_end) break;
      // 254 is the largest even skip in a byte; 255 would put x in the middle of a pair.
      while (d - x > 254) {
        packets.push_back(254);
        packets.push_back(0);
        x += 254;
        ++count;
      }
      packets.push_back(static_cast<std::uint8_t>(d - x));
      x = d;
      std::size_t run = 1;
      while (x + 2 * run < pairs_end && run < 127 && same_pair(x, x + 2 * run)) ++run;
      if (run >= 2) {
        packets.push_back(static_cast<std::uint8_t>(-static_cast<int>(run)));
        packets.push_back(a[x]);
        packets.push_back(a[x + 1]);
        x += 2 * run;
      } else {
        // Unlike in delta_line, a literal does not stop where a run begins, only at an unchanged
        // pair or at 127 pairs.
        std::size_t e = x;
        while (e < pairs_end && (e - x) / 2 < 127 && pair_differs(e)) e += 2;
        packets.push_back(static_cast<std::uint8_t>((e - x) / 2));
        packets.insert(packets.end(), a + x, a + e);
        x = e;
      }
      ++count;
    }
    put16(data, count);
    data.insert(data.end(), packets.begin(), packets.end());
    ++coded;
  }
  // Counts only the lines that have packets words of their own, not the skipped ones; equal
  // pictures leave it 0.
  set16(data, 0, coded);
  return chunk(7, data);
}

// The speed goes into the header as given, and its unit depends on the format: 1/70 s for FLI,
// milliseconds for FLC.
Writer::Writer(int width, int height, bool fli, std::uint32_t speed)
    : type_(fli ? 0xAF11 : 0xAF12), width_(width), height_(height), speed_(speed) {}

Writer& Writer::frame(const std::vector<Bytes>& chunks) {
  Bytes all;
  for (const auto& c : chunks) all.insert(all.end(), c.begin(), c.end());
  return raw(frame_record(static_cast<std::uint16_t>(chunks.size()), all));
}

Writer& Writer::prefix(const Bytes& data) { return raw(frame_record(0, data, 0xF100)); }

// Bytes 4 and 5 are a record's type, so a frame record is counted and a prefix record is not. Only
// the start of `bytes` is looked at: several records passed in one call count as one frame at
// most.
Writer& Writer::raw(const Bytes& bytes) {
  body_.insert(body_.end(), bytes.begin(), bytes.end());
  if (bytes.size() >= 6 && bytes[4] == 0xFA && bytes[5] == 0xF1) ++frames_;
  return *this;
}

Writer& Writer::type(std::uint16_t type) {
  type_ = type;
  return *this;
}
Writer& Writer::frame_count(std::uint16_t count) {
  frame_count_ = count;
  return *this;
}
Writer& Writer::depth(std::uint16_t depth) {
  depth_ = depth;
  return *this;
}
Writer& Writer::first_frame_at(std::uint32_t position) {
  first_frame_ = position;
  return *this;
}

// frame_count_ and first_frame_ use -1 for unset, so a value of 0 set by the caller is kept.
// Header bytes not set here stay zero.
Bytes Writer::bytes() const {
  Bytes out(128, 0);
  set32(out, 0, static_cast<std::uint32_t>(128 + body_.size()));
  set16(out, 4, type_);
  set16(out, 6, static_cast<std::uint32_t>(frame_count_ >= 0 ? frame_count_ : frames_));
  set16(out, 8, static_cast<std::uint32_t>(width_));
  set16(out, 10, static_cast<std::uint32_t>(height_));
  set16(out, 12, depth_);
  set32(out, 16, speed_);
  const bool fli = type_ == 0xAF11;
  set32(out, 80, static_cast<std::uint32_t>(first_frame_ >= 0 ? first_frame_ : (fli ? 0 : 128)));
  out.insert(out.end(), body_.begin(), body_.end());
  return out;
}

Bytes frame_record(std::uint16_t chunk_count, const Bytes& chunk_bytes, std::uint16_t type) {
  Bytes out;
  put32(out, static_cast<std::uint32_t>(16 + chunk_bytes.size()));
  put16(out, type);
  put16(out, chunk_count);
  // Eight bytes are written so far; this fills the 16-byte record header with zeros.
  out.resize(16, 0);
  out.insert(out.end(), chunk_bytes.begin(), chunk_bytes.end());
  return out;
}

Bytes pattern(int width, int height, int step) {
  Bytes p(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  // A fixed background with a block that moves and changes colour each step;
  // runs of four equal pixels give the run-length coders something to do.
  const int bx = (step * 3) % std::max(1, width);
  // max(1, ...) keeps the remainder defined for an empty picture. The block is cut off at the
  // edges and does not wrap round: at 16 x 8, step 1 covers x 3 to 7 and y 2 to 3.
  const int by = (step * 2) % std::max(1, height);
  const int bw = std::max(2, width / 3);
  const int bh = std::max(1, height / 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool in_block = x >= bx && x < bx + bw && y >= by && y < by + bh;
      // The background stays within 1 to 64: x 5, y 3 gives 1 + 6 + 1 = 8.
      const int v = in_block ? step * 37 + x / 4 : (x / 4 + 2 * y) % 64 + 1;
      p[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
          static_cast<std::uint8_t>(v & 0xFF);
    }
  }
  return p;
}

std::vector<ColorPacket> ramp_palette() {
  ColorPacket all;
  for (int i = 0; i < 256; ++i) {
    all.colors.push_back(
        {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>((i * 7) & 0xFF)});
  }
  return {all};
}

// Each delta starts from the pattern of the frame before it, so frames cannot be moved or dropped
// without changing their neighbours.
Bytes sample_movie(int width, int height, bool fli) {
  Writer movie(width, height, fli, fli ? 5 : 66);
  const Bytes zero(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  std::vector<ColorPacket> palette = ramp_palette();
  if (fli) {
    for (auto& c : palette[0].colors) {
      for (auto& v : c) v = static_cast<std::uint8_t>(v >> 2);
    }
  }
  movie.frame({color(palette, fli), byte_run(pattern(width, height, 0), width, height)});
  movie.frame({delta_byte(pattern(width, height, 0), pattern(width, height, 1), width, height)});
  movie.frame({delta_word(pattern(width, height, 1), pattern(width, height, 2), width, height)});
  movie.frame({copy(pattern(width, height, 3))});
  // The black chunk clears the screen first, so this delta starts from zeros and not from pattern
  // 3.
  movie.frame({black(), delta_byte(zero, pattern(width, height, 4), width, height)});
  // A chunk type the decoder skips (a postage stamp) before a delta.
  movie.frame(
      {chunk(18, Bytes{1, 2, 3, 4}), delta_word(pattern(width, height, 4), pattern(width, height, 5), width, height)});
  return movie.bytes();
}

std::map<std::string, Bytes> fuzz_seeds() {
  std::map<std::string, Bytes> seeds;
  seeds["flc_16x8.flc"] = sample_movie(16, 8, false);
  // The odd width makes delta_word use its last-pixel word.
  seeds["fli_15x7.fli"] = sample_movie(15, 7, true);
  // A prefix record, an empty frame, then a picture whose copy chunk has a
  // short size field and its pixels after it.
  Writer prefixed(9, 5);
  Bytes chunks = black();
  const Bytes short_copy = chunk(16, {});
  chunks.insert(chunks.end(), short_copy.begin(), short_copy.end());
  const Bytes picture = pattern(9, 5, 2);
  chunks.insert(chunks.end(), picture.begin(), picture.end());
  // The record counts two chunks, 6 bytes each, with the 45 pixels after them: 73 bytes with its
  // header. The header's frame count is 2, as the empty frame counts and the prefix does not.
  prefixed.prefix({0, 0, 0, 0}).frame({}).raw(frame_record(2, chunks)).first_frame_at(0);
  seeds["prefix_and_short_copy.flc"] = prefixed.bytes();
  return seeds;
}

}  // namespace ov_test::flc
