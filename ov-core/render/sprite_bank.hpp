// Sprites decoded from CMP banks: the game's six banks form the renderer's
// catalogue, and the front end's menu banks use the same format. A bank is a
// u16 sprite count, then per sprite u16 width, u16 height, u32 payload length
// and the payload: each row a run of commands (0x00..0x7F skip that many
// transparent columns, 0x81..0xFF copy 256 - b colour bytes that follow,
// 0x80 invalid) ending exactly at the width; only zero bytes may follow the
// last row.
//
// The decoded pixels of all sprites lie in three shared buffers; a Sprite is
// a view into them, so drawing a sprite reads its rows in place and never
// allocates.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "render/render_error.hpp"
#include "util/bytes.hpp"

namespace ov_core::sprite_bank {

// One decoded sprite. CMP sprites carry no hot spot: drawers place them by
// their top-left corner.
struct Sprite {
  const u8* colour = nullptr;  // width x height colour bytes, row by row
  const u8* mask = nullptr;    // width x height: 0xFF opaque, 0 transparent
  ByteView raw;                // the encoded payload exactly as the bank stores it
  u16 width = 0;
  u16 height = 0;

  const u8* colour_row(u32 row) const noexcept { return colour + static_cast<std::size_t>(row) * width; }
  const u8* mask_row(u32 row) const noexcept { return mask + static_cast<std::size_t>(row) * width; }
  // Whether the pixel exists and is opaque.
  bool opaque(u32 column, u32 row) const noexcept {
    return column < width && row < height && mask_row(row)[column] != 0;
  }
};

// The texts one kind of bank reports its format errors with.
struct Texts {
  std::string_view truncated;        // no room for the count, or for a sprite header
  std::string_view count;            // the count differs from the expected one
  std::string_view dimensions;       // a zero side or more than 16,777,216 pixels (where refused)
  std::string_view payload;          // the payload does not fit in the bank
  std::string_view command;          // the payload ends before the last row
  std::string_view invalid_command;  // command 0x80
  std::string_view row_overflow;     // a command passes the row's end
  std::string_view literal;          // a literal run passes the payload's end
  std::string_view trailing;         // non-zero bytes after the last row
  std::string_view trailing_bank;    // bytes after the last sprite
};

// The game's banks: both sides non-zero and at most 16,777,216 pixels.
extern const Texts kGameTexts;
// The front end's banks: any size, empty sprites allowed.
extern const Texts kShellTexts;

struct Rules {
  std::optional<u16> count;  // the sprite count the bank must hold, when fixed
  bool strict_dimensions = true;
};

// A list of decoded sprites, 0-based, built bank by bank. The views stay
// valid until the next bank is appended, and as long as the Sprites live
// (moving keeps them).
class Sprites {
 public:
  Sprites() = default;
  Sprites(Sprites&&) noexcept = default;
  Sprites& operator=(Sprites&&) noexcept = default;
  Sprites(const Sprites&) = delete;
  Sprites& operator=(const Sprites&) = delete;

  // Makes room for the sprites these banks declare, before they are appended
  // one by one, so that the buffers are allocated once instead of growing
  // row by row. Only the sprite headers are read: a bank's room ends at its
  // first header that does not fit, and never passes the pixels its append
  // would accept. Nothing is decoded or checked; the appends still are.
  void reserve(std::span<const ByteView> banks);

  // Decodes one bank and appends its sprites; on failure nothing is appended.
  render::Status append_bank(ByteView bank, const Rules& rules, const Texts& texts);

  std::size_t size() const noexcept { return views_.size(); }
  // The sprite at a 0-based index, or nullptr beyond the list.
  const Sprite* at(std::size_t index) const noexcept { return index < views_.size() ? &views_[index] : nullptr; }
  std::span<const Sprite> all() const noexcept { return views_; }

 private:
  struct Entry {
    std::size_t pixels;  // offset of the planes
    std::size_t raw;     // offset of the payload
    std::size_t raw_size;
    u16 width;
    u16 height;
  };
  void make_views();

  std::vector<Entry> entries_;
  Bytes colour_;
  Bytes mask_;
  Bytes raw_;
  std::vector<Sprite> views_;
};

}  // namespace ov_core::sprite_bank
