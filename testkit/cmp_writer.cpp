/*
 * Splits each row of a sprite into transparent and opaque runs, writes them as commands, and packs
 * the payloads behind their sizes. A sprite starts blank and is painted pixel by pixel; encoding
 * reads the mask to find the runs and copies colours only for opaque ones. Banks store payloads as
 * given, so one built by hand fits too.
 */
#include "testkit/cmp_writer.hpp"

#include <algorithm>

namespace ov_test {

namespace {
constexpr std::size_t kMaxRun = 127;
constexpr u8 kSkipMax = 0x7F;
}  // namespace

CmpSprite CmpSprite::blank(u16 width, u16 height) {
  CmpSprite s;
  s.width = width;
  s.height = height;
  const std::size_t n = static_cast<std::size_t>(width) * height;
  s.colour.assign(n, 0);
  s.mask.assign(n, 0);
  return s;
}

void CmpSprite::set(u16 x, u16 y, u8 colour_byte) {
  if (x >= width || y >= height) return;
  const std::size_t at = static_cast<std::size_t>(y) * width + x;
  colour[at] = colour_byte;
  // Opacity comes from the mask alone, so colour 0 can be an opaque pixel.
  mask[at] = 0xFF;
}

void CmpSprite::fill(u16 x, u16 y, u16 w, u16 h, u8 colour_byte) {
  for (ov_core::u32 row = 0; row < h; ++row) {
    for (ov_core::u32 column = 0; column < w; ++column) {
      set(static_cast<u16>(x + column), static_cast<u16>(y + row), colour_byte);
    }
  }
}

Bytes cmp_payload(const CmpSprite& sprite) {
  Bytes out;
  for (std::size_t row = 0; row < sprite.height; ++row) {
    const std::size_t base = row * sprite.width;
    std::size_t column = 0;
    while (column < sprite.width) {
      const bool opaque = sprite.mask[base + column] != 0;
      // A run ends with its row, so no command spans two rows: 300 transparent columns give skips
      // of 127, 127 and 46.
      std::size_t run = 1;
      while (column + run < sprite.width && run < kMaxRun && (sprite.mask[base + column + run] != 0) == opaque) ++run;
      if (opaque) {
        // The count is stored negated in one byte: 3 pixels give 253, then their 3 colours.
        // Literals thus take 129 to 255, apart from the skips' 1 to 127.
        out.push_back(static_cast<u8>(256 - run));
        out.insert(out.end(), sprite.colour.begin() + static_cast<std::ptrdiff_t>(base + column),
                   sprite.colour.begin() + static_cast<std::ptrdiff_t>(base + column + run));
      } else {
        out.push_back(static_cast<u8>(std::min<std::size_t>(run, kSkipMax)));
      }
      column += run;
    }
  }
  return out;
}

Bytes raw_block_payload(std::span<const u8> colour) {
  Bytes out;
  out.reserve(1056);
  for (std::size_t row = 0; row < 32; ++row) {
    // 256 - 32, the literal command for a full row, whatever its colours.
    out.push_back(0xE0);
    out.insert(out.end(), colour.begin() + static_cast<std::ptrdiff_t>(32 * row),
               colour.begin() + static_cast<std::ptrdiff_t>(32 * row + 32));
  }
  return out;
}

CmpEntry cmp_entry(const CmpSprite& sprite) { return {sprite.width, sprite.height, cmp_payload(sprite)}; }

Bytes cmp_bank(std::span<const CmpEntry> entries) {
  Bytes out;
  ov_core::le::append_u16(out, static_cast<u16>(entries.size()));
  for (const CmpEntry& e : entries) {
    ov_core::le::append_u16(out, e.width);
    ov_core::le::append_u16(out, e.height);
    ov_core::le::append_u32(out, static_cast<ov_core::u32>(e.payload.size()));
    ov_core::le::append_bytes(out, e.payload);
  }
  return out;
}

}  // namespace ov_test
