/*
 * Decodes Cinepak frames into one RGBA picture that lives on from frame to frame. A frame is
 * divided into strips stacked from the top, and a strip into chunks: codebook chunks fill tables
 * of ready-made 2x2 pixel groups, then a vector chunk draws the strip's 4x4 blocks by indexing
 * them. Unchanged blocks and codebook entries carry over, so frames must be decoded in order from
 * a new or restarted decoder. An error returns at once and leaves in place what was already drawn.
 */
#include "media/cinepak.hpp"

#include <algorithm>
#include <cstring>

namespace ov_media::cinepak {
namespace {

// Cinepak's numbers are big-endian.
std::uint32_t be16(const std::uint8_t* p) { return (static_cast<std::uint32_t>(p[0]) << 8) | p[1]; }
std::uint32_t be24(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[2];
}
std::uint32_t be32(const std::uint8_t* p) { return (static_cast<std::uint32_t>(p[0]) << 24) | be24(p + 1); }

std::uint8_t clamp_byte(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// Chunk ids.
constexpr std::uint8_t kFirstCodebook = 0x20;
// The low three bits of a codebook id are independent flags, so 0x20 to 0x27 covers every
// combination: 0x21 updates part of the V4 book in colour, 0x26 fills the V1 book in grey.
constexpr std::uint8_t kLastCodebook = 0x27;
constexpr std::uint8_t kKeyVectors = 0x30;
constexpr std::uint8_t kInterVectors = 0x31;
constexpr std::uint8_t kV1Vectors = 0x32;
constexpr std::uint8_t kSelectiveBit = 0x01;
constexpr std::uint8_t kV1BookBit = 0x02;
constexpr std::uint8_t kGreyBit = 0x04;

// One codebook entry (Y0..Y3, then U and V for colour) as four RGBA pixels.
void fill_entry(std::uint8_t* entry, const std::uint8_t* src, bool grey) {
  // U and V are signed bytes. Y 100, U 10 and V 20 give red 140, green 100 - 5 - 20 = 75 and blue
  // 120; the clamp catches sums outside 0 to 255. A grey entry has only four bytes, so src[4] must
  // not be read for it.
  const int u = grey ? 0 : static_cast<std::int8_t>(src[4]);
  const int v = grey ? 0 : static_cast<std::int8_t>(src[5]);
  for (int k = 0; k < 4; ++k) {
    const int y = src[k];
    entry[4 * k + 0] = clamp_byte(y + 2 * v);
    entry[4 * k + 1] = clamp_byte(y - u / 2 - v);
    entry[4 * k + 2] = clamp_byte(y + 2 * u);
    entry[4 * k + 3] = 255;
  }
}

void read_codebook(std::uint8_t* book, std::uint8_t id, const std::uint8_t* p, const std::uint8_t* end) {
  const bool grey = (id & kGreyBit) != 0;
  const std::ptrdiff_t entry_bytes = grey ? 4 : 6;
  if ((id & kSelectiveBit) == 0) {
    // The data may end early: the remaining entries keep their former colours, and an incomplete
    // last entry is ignored.
    for (int n = 0; n < 256 && end - p >= entry_bytes; ++n, p += entry_bytes) fill_entry(book + 16 * n, p, grey);
    return;
  }
  std::uint32_t flags = 0;
  // Each entry has one flag, highest bit first, and a new word precedes every 32 entries. The
  // shift stands in the loop header so that continue performs it too.
  for (int n = 0; n < 256; ++n, flags <<= 1) {
    if (n % 32 == 0) {
      if (end - p < 4) return;
      flags = be32(p);
      p += 4;
    }
    if ((flags & 0x80000000u) == 0) continue;
    if (end - p < entry_bytes) return;
    fill_entry(book + 16 * n, p, grey);
    p += entry_bytes;
  }
}

}  // namespace

// The vectors of one strip: flag bits from 32-bit words read as needed
// between the vector bytes, most significant bit first.
class Decoder::Strip {
 public:
  Strip(Decoder& d, int strip, const std::uint8_t* p, const std::uint8_t* end)
      : d_(d),
        v4_(d.v4_.data() + static_cast<std::size_t>(strip) * kCodebookBytes),
        v1_(d.v1_.data() + static_cast<std::size_t>(strip) * kCodebookBytes),
        p_(p),
        end_(end) {}

  Expected<void, Error> draw(std::uint8_t id, int top, int bottom) {
    for (int by = top; by < bottom; by += 4) {
      for (int bx = 0; bx < d_.width_; bx += 4) {
        bool v4 = false;
        // V1-only chunks carry no flags. Key chunks have one per block, choosing V4 or V1; inter
        // chunks put a change flag before it, and a 0 there keeps the block's present pixels.
        if (id != kV1Vectors) {
          if (id == kInterVectors) {
            const int changes = bit();
            if (changes < 0) return fail(Error{"vetores Cinepak truncados"});
            if (changes == 0) continue;
          }
          const int which = bit();
          if (which < 0) return fail(Error{"vetores Cinepak truncados"});
          v4 = which == 1;
        }
        if (v4) {
          if (end_ - p_ < 4) return fail(Error{"vetor V4 truncado"});
          // Each of the four indexes draws one 2x2 quarter, left to right and then down: q = 3
          // starts at bx + 2, by + 2.
          for (int q = 0; q < 4; ++q) {
            const std::uint8_t* e = v4_ + 16 * p_[q];
            const int x = bx + 2 * (q & 1);
            const int y = by + 2 * (q >> 1);
            put(x, y, e);
            put(x + 1, y, e + 4);
            put(x, y + 1, e + 8);
            put(x + 1, y + 1, e + 12);
          }
          p_ += 4;
        } else {
          if (end_ - p_ < 1) return fail(Error{"vetor V1 truncado"});
          // A single entry covers the whole block, each of its four pixels enlarged to 2x2.
          const std::uint8_t* e = v1_ + 16 * *p_++;
          for (int q = 0; q < 4; ++q) {
            const int x = bx + 2 * (q & 1);
            const int y = by + 2 * (q >> 1);
            const std::uint8_t* px = e + 4 * q;
            put(x, y, px);
            put(x + 1, y, px);
            put(x, y + 1, px);
            put(x + 1, y + 1, px);
          }
        }
      }
    }
    return {};
  }

 private:
  // The next flag bit, or -1 when its word does not fit.
  int bit() {
    // Flag words and vector bytes share the cursor p_, so a word is fetched only when its first
    // bit is needed. Fetching it sooner would take vector bytes for flags.
    if (bits_ == 0) {
      if (end_ - p_ < 4) return -1;
      word_ = be32(p_);
      p_ += 4;
      bits_ = 32;
    }
    const int b = static_cast<int>(word_ >> 31);
    word_ <<= 1;
    --bits_;
    return b;
  }

  // One pixel's colour (the picture's alpha stays 255, whatever an entry
  // never filled holds). Rows below the picture are dropped.
  void put(int x, int y, const std::uint8_t* rgba) {
    // The height need not be a multiple of 4, so the last blocks may hang over the edge. Columns
    // need no test because valid_dimensions demands a width divisible by 4.
    if (y >= d_.height_) return;
    std::memcpy(
        d_.pixels_.data() +
            (static_cast<std::size_t>(y) * static_cast<std::size_t>(d_.width_) + static_cast<std::size_t>(x)) * 4,
        rgba, 3);
  }

  Decoder& d_;
  const std::uint8_t* v4_;
  const std::uint8_t* v1_;
  const std::uint8_t* p_;
  const std::uint8_t* end_;
  std::uint32_t word_ = 0;
  int bits_ = 0;
};

namespace {

bool valid_dimensions(int width, int height) {
  return width >= 1 && width <= kMaxDimension && width % 4 == 0 && height >= 1 && height <= kMaxDimension;
}

}  // namespace

Decoder::Decoder(int width, int height) : width_(width), height_(height) { clear(); }

void Decoder::clear() {
  pixels_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4, 0);
  v4_.assign(kMaxStrips * kCodebookBytes, 0);
  v1_.assign(kMaxStrips * kCodebookBytes, 0);
  // Alpha is set only here, since put copies three bytes a pixel.
  for (std::size_t i = 3; i < pixels_.size(); i += 4) pixels_[i] = 255;
}

Expected<Decoder, Error> Decoder::create(int width, int height) {
  if (!valid_dimensions(width, height)) return fail(Error{"dimensões inválidas"});
  return Decoder(width, height);
}

Expected<void, Error> Decoder::restart(int width, int height) {
  if (!valid_dimensions(width, height)) return fail(Error{"dimensões inválidas"});
  width_ = width;
  height_ = height;
  clear();
  return {};
}

// The caller keeps strip within 0 to kMaxStrips - 1. The span views the decoder's own memory, so a
// later frame can change what it shows.
std::span<const std::uint8_t> Decoder::v4(int strip) const {
  return std::span<const std::uint8_t>(v4_).subspan(static_cast<std::size_t>(strip) * kCodebookBytes, kCodebookBytes);
}
std::span<const std::uint8_t> Decoder::v1(int strip) const {
  return std::span<const std::uint8_t>(v1_).subspan(static_cast<std::size_t>(strip) * kCodebookBytes, kCodebookBytes);
}

Expected<void, Error> Decoder::decode(std::span<const std::uint8_t> frame) {
  if (frame.size() < 10) return fail(Error{"quadro Cinepak curto"});
  const std::uint8_t* const begin = frame.data();
  const std::uint8_t* const end = begin + frame.size();
  const bool keep_codebooks = (begin[0] & 1) != 0;
  // Strips beyond kMaxStrips are not drawn, as there are codebooks for no more.
  const int strips = std::min<int>(static_cast<int>(be16(begin + 8)), kMaxStrips);

  const std::uint8_t* header = begin + 10;
  int top = 0;
  for (int s = 0; s < strips; ++s) {
    if (end - header < 12) return fail(Error{"faixa Cinepak truncada"});
    const std::size_t size = be24(header + 1);
    if (size < 12) return fail(Error{"faixa Cinepak inválida"});
    const int bottom = top + static_cast<int>(be16(header + 8));
    // A strip that claims more bytes than remain ends with the frame, so header never moves past
    // end.
    const std::uint8_t* const data_end = header + std::min<std::size_t>(size, static_cast<std::size_t>(end - header));

    // Without the frame's keep bit, each strip starts from the codebooks of
    // the strip above it.
    if (s > 0 && !keep_codebooks) {
      const std::size_t at = static_cast<std::size_t>(s) * kCodebookBytes;
      std::memcpy(v4_.data() + at, v4_.data() + at - kCodebookBytes, kCodebookBytes);
      std::memcpy(v1_.data() + at, v1_.data() + at - kCodebookBytes, kCodebookBytes);
    }

    const std::uint8_t* chunk = header + 12;
    while (data_end - chunk >= 4) {
      const std::uint8_t id = chunk[0];
      // A chunk's size counts its header; a smaller one counts as an empty
      // chunk, so the walk always moves on.
      const std::size_t chunk_size = std::max<std::size_t>(be24(chunk + 1), 4);
      const std::uint8_t* const chunk_end =
          chunk + std::min<std::size_t>(chunk_size, static_cast<std::size_t>(data_end - chunk));
      if (id >= kFirstCodebook && id <= kLastCodebook) {
        std::uint8_t* book =
            ((id & kV1BookBit) != 0 ? v1_.data() : v4_.data()) + static_cast<std::size_t>(s) * kCodebookBytes;
        read_codebook(book, id, chunk + 4, chunk_end);
      } else if (id == kKeyVectors || id == kInterVectors || id == kV1Vectors) {
        auto drawn = Strip(*this, s, chunk + 4, chunk_end).draw(id, top, bottom);
        if (!drawn) return drawn;
        // The first vector chunk ends the strip; chunks after it are not read.
        break;
      }
      // A chunk larger than the strip's rest was read as far as its bytes went. Stopping here
      // keeps chunk from stepping past data_end.
      if (chunk_size > static_cast<std::size_t>(data_end - chunk)) break;
      chunk += chunk_size;
    }
    header = data_end;
    top = bottom;
  }
  return {};
}

}  // namespace ov_media::cinepak
