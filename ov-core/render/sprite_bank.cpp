#include "render/sprite_bank.hpp"

#include <algorithm>

namespace ov_core::sprite_bank {

const Texts kGameTexts = {
    .truncated = "truncated CMP",
    .count = "CMP count",
    .dimensions = "CMP dimensions",
    .payload = "CMP payload",
    .command = "CMP command",
    .invalid_command = "CMP 0x80",
    .row_overflow = "CMP row overflow",
    .literal = "CMP literal",
    .trailing = "CMP trailing data",
    .trailing_bank = "CMP trailing bank data",
};

const Texts kShellTexts = {
    .truncated = "shell CMP header",
    .count = "shell CMP header",
    .dimensions = "shell CMP header",
    .payload = "shell CMP payload",
    .command = "shell CMP command",
    .invalid_command = "shell CMP0x80",
    .row_overflow = "shell CMP row overflow",
    .literal = "shell CMP literal",
    .trailing = "shell CMP trailing bytes",
    .trailing_bank = "shell CMP trailing bank bytes",
};

namespace {

constexpr std::size_t kHeaderSize = 8;
constexpr u64 kMaxPixels = 16777216;
// The pixels a bank may decode to: a small multiple of its own size, and a
// few screens whatever its size. A row of skip commands covers 127 pixels a
// byte, so without it a bank of a few megabytes whose sprites declare large
// sizes would decode to gigabytes.
constexpr u64 kPixelsPerBankByte = 16;
constexpr u64 kBankPixelFloor = u64{4} << 20;
constexpr u8 kInvalidCommand = 0x80;

// The pixels a bank's sprites may decode to together.
u64 pixel_budget(ByteView bank) { return kPixelsPerBankByte * bank.size() + kBankPixelFloor; }

// A sprite's header: its width, height and payload length, little-endian.
struct Header {
  u16 width;
  u16 height;
  u32 length;
};
Header header_at(const u8* at) { return Header{le::u16_at(at), le::u16_at(at + 2), le::u32_at(at + 4)}; }

// What a bank's headers declare, up to its first header that does not fit
// in the bank or in its pixel budget.
struct Room {
  u64 pixels = 0;
  u64 raw = 0;
  u64 sprites = 0;
};
Room declared_room(ByteView bank) {
  Room room;
  if (bank.size() < 2) return room;
  const u16 count = le::u16_at(bank.data());
  const u64 budget = pixel_budget(bank);
  std::size_t at = 2;
  for (u32 s = 0; s < count && bank.size() - at >= kHeaderSize; ++s) {
    const Header h = header_at(bank.data() + at);
    const u64 pixels = static_cast<u64>(h.width) * h.height;
    at += kHeaderSize;
    if (pixels > budget - room.pixels || bank.size() - at < h.length) break;
    room.pixels += pixels;
    room.raw += h.length;
    room.sprites += 1;
    at += h.length;
  }
  return room;
}

// Decodes one payload, appending its colour and mask planes row by row: the
// planes grow only as far as the payload's commands reach, so a header that
// claims a huge sprite costs nothing before its rows are there.
render::Status decode_rows(ByteView payload, u16 width, u16 height, Bytes& colour, Bytes& mask, const Texts& texts) {
  std::size_t at = 0;
  for (u32 row = 0; row < height; ++row) {
    const std::size_t start = colour.size();
    colour.resize(start + width, 0);
    mask.resize(start + width, 0);
    u8* colour_row = colour.data() + start;
    u8* mask_row = mask.data() + start;
    u32 column = 0;
    while (column < width) {
      if (at >= payload.size()) return render::invalid(texts.command);
      const u8 b = payload[at++];
      if (b == kInvalidCommand) return render::invalid(texts.invalid_command);
      if (b < kInvalidCommand) {  // skip transparent columns
        if (column + b > width) return render::invalid(texts.row_overflow);
        column += b;
        continue;
      }
      const u32 run = 256u - b;  // literal colours
      if (column + run > width) return render::invalid(texts.row_overflow);
      if (payload.size() - at < run) return render::invalid(texts.literal);
      std::copy_n(payload.data() + at, run, colour_row + column);
      std::fill_n(mask_row + column, run, u8{0xFF});
      at += run;
      column += run;
    }
  }
  // Only padding may follow the last row.
  for (; at < payload.size(); ++at) {
    if (payload[at] != 0) return render::invalid(texts.trailing);
  }
  return {};
}

}  // namespace

void Sprites::reserve(std::span<const ByteView> banks) {
  Room total;
  for (const ByteView bank : banks) {
    const Room room = declared_room(bank);
    total.pixels += room.pixels;
    total.raw += room.raw;
    total.sprites += room.sprites;
  }
  colour_.reserve(colour_.size() + total.pixels);
  mask_.reserve(mask_.size() + total.pixels);
  raw_.reserve(raw_.size() + total.raw);
  entries_.reserve(entries_.size() + total.sprites);
}

render::Status Sprites::append_bank(ByteView bank, const Rules& rules, const Texts& texts) {
  const std::size_t entries_before = entries_.size();
  const std::size_t pixels_before = colour_.size();
  const std::size_t raw_before = raw_.size();
  const auto undo = [&] {
    entries_.resize(entries_before);
    colour_.resize(pixels_before);
    mask_.resize(pixels_before);
    raw_.resize(raw_before);
    make_views();  // the buffers may have moved while the bank was decoded
  };
  const auto refuse = [&](std::string_view text) -> render::Status {
    undo();
    return render::invalid(text);
  };

  if (bank.size() < 2) return refuse(texts.truncated);
  const u16 count = le::u16_at(bank.data());
  if (rules.count && count != *rules.count) return refuse(texts.count);
  std::size_t at = 2;
  const u64 budget = pixel_budget(bank);
  for (u32 s = 0; s < count; ++s) {
    if (bank.size() - at < kHeaderSize) return refuse(texts.truncated);
    const auto [width, height, length] = header_at(bank.data() + at);
    at += kHeaderSize;
    const u64 pixels = static_cast<u64>(width) * height;
    if (rules.strict_dimensions && (width == 0 || height == 0 || pixels > kMaxPixels)) {
      return refuse(texts.dimensions);
    }
    if (pixels > budget - (colour_.size() - pixels_before)) return refuse(texts.dimensions);
    if (bank.size() - at < length) return refuse(texts.payload);
    const ByteView payload = bank.subspan(at, length);
    at += length;

    const std::size_t pixel_at = colour_.size();
    if (auto decoded = decode_rows(payload, width, height, colour_, mask_, texts); !decoded) {
      undo();
      return decoded;
    }
    const std::size_t raw_at = raw_.size();
    raw_.insert(raw_.end(), payload.begin(), payload.end());
    entries_.push_back(Entry{pixel_at, raw_at, payload.size(), width, height});
  }
  if (at != bank.size()) return refuse(texts.trailing_bank);
  make_views();
  return {};
}

void Sprites::make_views() {
  views_.clear();
  views_.reserve(entries_.size());
  for (const Entry& e : entries_) {
    views_.push_back(Sprite{colour_.data() + e.pixels, mask_.data() + e.pixels,
                            ByteView(raw_.data() + e.raw, e.raw_size), e.width, e.height});
  }
}

}  // namespace ov_core::sprite_bank
