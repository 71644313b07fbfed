// CMP sprite banks made in code: a sprite given as colour and mask planes is
// encoded row by row into skip and literal commands, and sprites are joined
// into a bank (u16 count, then per sprite u16 width, u16 height, u32 payload
// length and the payload).
#pragma once

#include <span>

#include "util/bytes.hpp"

namespace ov_test {

using ov_core::Bytes;
using ov_core::u16;
using ov_core::u8;

// A sprite as planes: colour and mask (non-zero opaque), width x height each.
struct CmpSprite {
  u16 width = 0;
  u16 height = 0;
  Bytes colour;
  Bytes mask;

  static CmpSprite blank(u16 width, u16 height);  // transparent
  void set(u16 x, u16 y, u8 colour_byte);         // an opaque pixel
  void fill(u16 x, u16 y, u16 w, u16 h, u8 colour_byte);
};

// The sprite's payload: transparent runs as skips of at most 127 columns,
// opaque runs as literals of at most 127 pixels.
Bytes cmp_payload(const CmpSprite& sprite);
// A 32 x 32 block as the terrain cache keeps it: 32 rows of 0xE0 and 32
// colours (1,056 bytes); `colour` is 1,024 bytes.
Bytes raw_block_payload(std::span<const u8> colour);

// A bank entry: width, height and the payload as stored.
struct CmpEntry {
  u16 width = 0;
  u16 height = 0;
  Bytes payload;
};
CmpEntry cmp_entry(const CmpSprite& sprite);
// The bank of these entries (the count is the number of entries).
Bytes cmp_bank(std::span<const CmpEntry> entries);

}  // namespace ov_test
