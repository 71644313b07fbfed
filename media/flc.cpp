/*
 * Decodes a FLIC movie held whole in memory, frame by frame, onto one lasting 8-bit picture and
 * palette. Opening checks the header, sizes the buffers and finds the first frame; each call of
 * next() then walks one frame's chunks and hands each body to decode_chunk, which picks the
 * routine for its type. Those routines write straight into the shared picture or palette and
 * return a bare reason on failure, to which next() adds the frame and chunk numbers. Delta chunks
 * rewrite only parts of the picture, so frames have to be decoded in file order.
 */
#include "media/flc.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/file_io.hpp"
#include "media/bytes.hpp"

namespace ov_media::flc {

namespace {

using ov_common::le::u16_at;
using ov_common::le::u32_at;

// Every read inside a chunk that runs past its end fails with this text.
constexpr const char* kTruncated = "truncated";

std::string hex4(std::uint16_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04x", v);
  return buf;
}

std::string frame_text(int n) { return "frame " + std::to_string(n); }

}  // namespace

Expected<Decoder, Error> Decoder::open(std::vector<std::uint8_t> data) {
  if (data.size() < kHeaderBytes) return fail(Error{"FLC header truncated"});
  const std::uint8_t* h = data.data();
  const std::uint16_t type = u16_at(h + 4);
  if (type != kTypeFli && type != kTypeFlc) return fail(Error{"not an FLC/FLI (magic " + hex4(type) + ")"});
  const std::uint16_t frames = u16_at(h + 6);
  const std::uint16_t width = u16_at(h + 8);
  const std::uint16_t height = u16_at(h + 10);
  const std::uint16_t depth = u16_at(h + 12);
  // The dimensions bound every allocation below: nothing larger than the
  // game's surface is ever made, whatever the header claims.
  if (frames == 0 || width == 0 || height == 0 || width > kMaxWidth || height > kMaxHeight ||
      (depth != 0 && depth != 8)) {
    return fail(Error{"unsupported FLC geometry"});
  }
  Decoder d;
  d.fli_ = type == kTypeFli;
  d.frames_ = frames;
  d.width_ = width;
  d.height_ = height;
  // The delay is kept in milliseconds: an FLI speed of 7 gives 7 * 1000 / 70 = 100, while an FLC
  // speed is taken as it stands. The product is formed in 64 bits because a large speed times 1000
  // would wrap in 32.
  d.speed_ = u32_at(h + 16);
  // FLI counts its speed in 1/70 s.
  d.delay_ms_ =
      d.fli_ ? static_cast<double>(static_cast<std::uint64_t>(d.speed_) * 1000) / 70.0 : static_cast<double>(d.speed_);
  std::size_t first = kHeaderBytes;
  if (!d.fli_) {
    // An FLC header holds the offset of its first frame at byte 80. A value that points into the
    // header or past the data is ignored, and decoding starts right behind the header.
    const std::uint32_t at = u32_at(h + 80);
    if (at >= kHeaderBytes && at < data.size()) first = at;
  }
  d.first_frame_ = first;
  d.offset_ = first;
  d.pixels_.assign(static_cast<std::size_t>(width) * height, 0);
  d.palette_.assign(kPaletteBytes, 0);
  d.data_ = std::move(data);
  return d;
}

Expected<Decoder, Error> Decoder::open_file(const std::string& path) {
  auto read = ov_common::file_io::read_regular(path, kMovieFileLimit);
  if (!read.ok()) return fail(Error{ov_common::file_io::read_error(path, read, kMovieFileLimit, "a movie")});
  return open(std::move(read.bytes));
}

// The first frame is then decoded over the picture shown last, so the result matches a fresh start
// only where its chunks set the pixels and colours anew.
void Decoder::rewind() {
  offset_ = first_frame_;
  shown_ = 0;
}

// Does not touch palette_changed_, which reports on decoded frames alone.
void Decoder::set_palette(std::span<const std::uint8_t, kPaletteBytes> palette) {
  std::copy(palette.begin(), palette.end(), palette_.begin());
}

void Decoder::composite(std::span<std::uint8_t, kSurfaceBytes> surface) const {
  // A 320 x 200 picture lands at left (800 - 320) / 2 = 240 and top (600 - 200) / 2 = 200; an odd
  // margin rounds down. The subtraction cannot go negative because open() refuses larger pictures.
  const std::size_t left = static_cast<std::size_t>(kMaxWidth - width_) / 2;
  const std::size_t top = static_cast<std::size_t>(kMaxHeight - height_) / 2;
  const auto w = static_cast<std::size_t>(width_);
  for (std::size_t r = 0; r < static_cast<std::size_t>(height_); ++r) {
    std::copy_n(pixels_.begin() + static_cast<std::ptrdiff_t>(r * w), w,
                surface.begin() + static_cast<std::ptrdiff_t>((top + r) * kMaxWidth + left));
  }
}

// The header's frame count is not consulted here: a caller stops by comparing shown() with
// frames(), or a further frame present in the file is decoded too. After a failure offset_ still
// points at the failed frame, so another call tries it again.
Expected<void, Error> Decoder::next() {
  palette_changed_ = false;
  const int n = shown_ + 1;
  const std::size_t size = data_.size();
  // Find the frame, skipping prefix chunks. All positions are checked against
  // the bytes that remain, so no sum of file values can wrap.
  std::size_t start = offset_;
  std::uint32_t s = 0;
  for (;;) {
    if (start > size || size - start < 16) return fail(Error{frame_text(n) + " beyond end of file"});
    s = u32_at(data_.data() + start);
    // The minimum of 16 covers the frame header read below and makes each skipped prefix move
    // `start` forward, so the search ends.
    if (s < 16 || s > size - start) return fail(Error{frame_text(n) + " size " + std::to_string(s) + " invalid"});
    const std::uint16_t type = u16_at(data_.data() + start + 4);
    if (type == kPrefixType) {
      start += s;
      // Stored at once, so prefixes already passed are not walked again if the frame behind them
      // fails.
      offset_ = start;
      continue;
    }
    if (type != kFrameType) {
      return fail(Error{"frame " + std::to_string(n) + " chunk type " + hex4(type)});
    }
    break;
  }
  const std::uint16_t chunks = u16_at(data_.data() + start + 6);
  const std::size_t end = start + s;
  std::size_t pos = start + 16;
  const std::size_t picture = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  for (std::uint16_t i = 0; i < chunks; ++i) {
    // The chunk's header must fit in the frame.
    if (end - pos < 6) return fail(Error{frame_text(n) + " chunk header beyond frame"});
    std::size_t c = u32_at(data_.data() + pos);
    const std::uint16_t t = u16_at(data_.data() + pos + 4);
    // `pos` never passes `end`, since every accepted size is cut to `room` before it is added; the
    // unsigned subtraction therefore cannot wrap.
    const std::size_t room = end - pos;
    // A chunk may overrun its frame by one byte (an odd size padded by some
    // writers); it is cut at the frame's end.
    if (c < 6 || c > room + 1) {
      return fail(Error{frame_text(n) + " chunk " + std::to_string(t) + " size " + std::to_string(c)});
    }
    if (c == room + 1) c = room;
    // Some writers give an uncompressed picture a short size field.
    if (t == kCopy && c < picture + 6) c = std::min(picture + 6, room);
    const std::span<const std::uint8_t> body(data_.data() + pos + 6, c - 6);
    auto decoded = decode_chunk(t, body);
    if (!decoded) {
      return fail(Error{frame_text(n) + " chunk " + std::to_string(t) + ": " + std::move(decoded).error()});
    }
    pos += c;
  }
  offset_ = end;
  ++shown_;
  return {};
}

Expected<void, std::string> Decoder::decode_chunk(std::uint16_t type, std::span<const std::uint8_t> chunk) {
  switch (type) {
    case kColor256:
      return color(chunk, false);
    case kColor64:
      return color(chunk, true);
    case kDeltaWord:
      return delta_word(chunk);
    case kDeltaByte:
      return delta_byte(chunk);
    case kBlack:
      std::fill(pixels_.begin(), pixels_.end(), std::uint8_t{0});
      return {};
    case kByteRun:
      return byte_run(chunk);
    case kCopy:
      // Checked before copying, so a short chunk leaves the picture unchanged; bytes beyond the
      // picture are ignored.
      if (chunk.size() < pixels_.size()) return fail("COPY truncated");
      std::copy_n(chunk.begin(), pixels_.size(), pixels_.begin());
      return {};
    default:
      return {};  // a chunk this decoder does not apply
  }
}

Expected<void, std::string> Decoder::color(std::span<const std::uint8_t> chunk, bool six_bit) {
  bytes::Reader r(chunk);
  const auto packets = r.u16();
  if (!packets) return fail(kTruncated);
  std::size_t index = 0;
  for (std::uint32_t p = 0; p < *packets; ++p) {
    const auto skip = r.u8();
    if (!skip) return fail(kTruncated);
    // The index runs on across packets, so a skip counts from the entry after the last one
    // written. A skip past the table is caught below, as each packet holds at least one colour.
    index += *skip;
    const auto count_byte = r.u8();
    if (!count_byte) return fail(kTruncated);
    const int count = *count_byte == 0 ? 256 : *count_byte;
    for (int k = 0; k < count; ++k) {
      if (index >= 256) return fail("palette overflow");
      const auto rgb = r.take(3);
      if (!rgb) return fail(kTruncated);
      for (std::size_t j = 0; j < 3; ++j) {
        const std::uint8_t v = (*rgb)[j];
        // The top two of the six bits are repeated at the bottom to fill the 8-bit range: 63
        // becomes 252 | 3 = 255, and 32 becomes 128 | 2 = 130.
        palette_[index * 3 + j] = six_bit ? static_cast<std::uint8_t>((v * 4) | ((v / 16) & 3)) : v;
      }
      ++index;
    }
  }
  palette_changed_ = true;
  return {};
}

// Each coded line opens with control words told apart by their top two bits; the first with both
// bits clear is the packet count and ends them. A packet is a column skip, a signed count and its
// data, counted in pairs of pixels.
Expected<void, std::string> Decoder::delta_word(std::span<const std::uint8_t> chunk) {
  bytes::Reader r(chunk);
  const auto lines = r.u16();
  if (!lines) return fail(kTruncated);
  const auto w = static_cast<std::size_t>(width_);
  const auto h = static_cast<std::size_t>(height_);
  // Line skips add up over many words: the line is counted in 64 bits so it
  // can only grow, never wrap back into the picture.
  std::uint64_t y = 0;
  for (std::uint32_t line = 0; line < *lines; ++line) {
    std::uint32_t packets = 0;
    for (;;) {
      const auto word = r.u16();
      if (!word) return fail(kTruncated);
      const std::uint16_t top = *word & 0xC000;
      if (top == 0x8000) {
        if (y >= h) return fail("SS2 last byte past image");
        // Packets write pixels two at a time, so this word sets the last pixel of a line alone, as
        // an odd width needs. It does not move to the next line.
        pixels_[y * w + w - 1] = static_cast<std::uint8_t>(*word & 0xFF);
      } else if (top == 0xC000) {
        // Read as a negative 16-bit number, the word gives the lines to skip: 0xFFFE adds 65536 -
        // 65534 = 2.
        y += 65536u - *word;
      } else if (top == 0x4000) {
        return fail("SS2 opcode");
      } else {
        packets = *word;
        break;
      }
    }
    if (y >= h) return fail("SS2 line past image");
    std::uint8_t* row = pixels_.data() + y * w;
    std::size_t x = 0;
    for (std::uint32_t p = 0; p < packets; ++p) {
      const auto skip = r.u8();
      if (!skip) return fail(kTruncated);
      x += *skip;
      const auto count = r.u8();
      if (!count) return fail(kTruncated);
      const int k = static_cast<std::int8_t>(*count);
      if (k >= 0) {
        const std::size_t n = 2 * static_cast<std::size_t>(k);
        // The remaining bytes are tested here, which is why the result of take() is used without a
        // check.
        if (x + n > w || r.remaining() < n) return fail("SS2 copy past line");
        const auto src = r.take(n);
        std::copy(src->begin(), src->end(), row + x);
        x += n;
      } else {
        const auto pair = r.take(2);
        if (!pair) return fail(kTruncated);
        // A count byte of 0xFD is -3: the pair is repeated three times and fills 6 pixels.
        const std::size_t n = 2 * static_cast<std::size_t>(-k);
        if (x + n > w) return fail("SS2 run past line");
        for (std::size_t j = 0; j < n; j += 2) {
          row[x + j] = (*pair)[0];
          row[x + j + 1] = (*pair)[1];
        }
        x += n;
      }
    }
    ++y;
  }
  return {};
}

// Changes one unbroken band of lines starting at `first`; a line in it that stays the same still
// carries a packet count of 0. Skips and counts are in single pixels here, not pairs.
Expected<void, std::string> Decoder::delta_byte(std::span<const std::uint8_t> chunk) {
  bytes::Reader r(chunk);
  const auto first = r.u16();
  if (!first) return fail(kTruncated);
  const auto lines = r.u16();
  if (!lines) return fail(kTruncated);
  const auto w = static_cast<std::size_t>(width_);
  std::size_t y = *first;
  for (std::uint32_t line = 0; line < *lines; ++line, ++y) {
    if (y >= static_cast<std::size_t>(height_)) return fail("LC line past image");
    std::uint8_t* row = pixels_.data() + y * w;
    const auto packets = r.u8();
    if (!packets) return fail(kTruncated);
    std::size_t x = 0;
    for (int p = 0; p < *packets; ++p) {
      const auto skip = r.u8();
      if (!skip) return fail(kTruncated);
      x += *skip;
      const auto count = r.u8();
      if (!count) return fail(kTruncated);
      // A negative count repeats one value, so 0xFB (-5) fills five pixels; otherwise that many
      // bytes are copied.
      const int k = static_cast<std::int8_t>(*count);
      if (k < 0) {
        const auto value = r.u8();
        if (!value) return fail(kTruncated);
        const auto n = static_cast<std::size_t>(-k);
        if (x + n > w) return fail("LC run past line");
        std::fill_n(row + x, n, *value);
        x += n;
      } else {
        const auto n = static_cast<std::size_t>(k);
        if (x + n > w || r.remaining() < n) return fail("LC copy past line");
        const auto src = r.take(n);
        std::copy(src->begin(), src->end(), row + x);
        x += n;
      }
    }
  }
  return {};
}

// Rebuilds the picture from the top line down. The signs are the reverse of the delta chunks: a
// positive count repeats one value and a negative one copies bytes, so 0xFB copies five.
Expected<void, std::string> Decoder::byte_run(std::span<const std::uint8_t> chunk) {
  bytes::Reader r(chunk);
  const auto w = static_cast<std::size_t>(width_);
  for (std::size_t y = 0; y < static_cast<std::size_t>(height_); ++y) {
    if (!r.u8()) return fail(kTruncated);  // the old packet count, not used
    std::uint8_t* row = pixels_.data() + y * w;
    std::size_t x = 0;
    // A line ends when its width is filled, and a run or copy that would cross into the next line
    // is refused.
    while (x < w) {
      const auto count = r.u8();
      if (!count) return fail(kTruncated);
      const int k = static_cast<std::int8_t>(*count);
      if (k >= 0) {
        const auto value = r.u8();
        if (!value) return fail(kTruncated);
        const auto n = static_cast<std::size_t>(k);
        if (x + n > w) return fail("BRUN run past line");
        if (n == 0) break;  // the rest of the line stays as it was
        std::fill_n(row + x, n, *value);
        x += n;
      } else {
        const auto n = static_cast<std::size_t>(-k);
        if (x + n > w || r.remaining() < n) return fail("BRUN copy past line");
        const auto src = r.take(n);
        std::copy(src->begin(), src->end(), row + x);
        x += n;
      }
    }
  }
  return {};
}

}  // namespace ov_media::flc
