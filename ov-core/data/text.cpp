#include "data/text.hpp"
#include "state/memory_map.hpp"

#include <array>
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace ov_core::text {

namespace {

constexpr u8 kLf = 0x0A;
constexpr u8 kCr = 0x0D;
constexpr u8 kCtrlZ = 0x1A;
constexpr std::size_t kPieceLimit = 255;  // a longer line is consumed in several pieces
constexpr std::string_view kSection = "[FRANCAIS";

// The file up to its first Ctrl-Z, with every CR that stands right
// before an LF removed.
Bytes text_of(ByteView file) {
  std::size_t end = 0;
  while (end < file.size() && file[end] != kCtrlZ) ++end;
  Bytes out;
  out.reserve(end);
  for (std::size_t i = 0; i < end; ++i) {
    if (file[i] == kCr && i + 1 < end && file[i + 1] == kLf) continue;
    out.push_back(file[i]);
  }
  return out;
}

// The pieces of the text, each up to and including the next LF but at
// most 255 bytes long.
class Pieces {
 public:
  explicit Pieces(ByteView text) : text_(text) {}
  bool next(ByteView& piece) {
    if (pos_ >= text_.size()) return false;
    std::size_t len = 0;
    while (pos_ + len < text_.size() && len < kPieceLimit) {
      ++len;
      if (text_[pos_ + len - 1] == kLf) break;
    }
    piece = text_.subspan(pos_, len);
    pos_ += len;
    return true;
  }

 private:
  ByteView text_;
  std::size_t pos_ = 0;
};

bool starts_section(ByteView piece) {
  if (piece.size() < kSection.size()) return false;
  for (std::size_t i = 0; i < kSection.size(); ++i) {
    if (piece[i] != static_cast<u8>(kSection[i])) return false;
  }
  return true;
}

// The messages of the section, as views into the text.
Result<std::vector<ByteView>> section_messages(ByteView text, u32 capacity) {
  Pieces pieces(text);
  ByteView piece;
  bool found = false;
  while (pieces.next(piece)) {
    if (starts_section(piece)) {
      found = true;
      break;
    }
  }
  if (!found) {
    return unported("InitTextLangue: missing FRANCAIS section (native search cannot finish)", kInitSearch);
  }
  std::vector<ByteView> messages;
  while (pieces.next(piece)) {
    const u8 first = piece.front();
    if (first == '/') continue;
    if (first == '[') break;
    if (piece.back() != kLf) {
      return unported("InitTextLangue: unterminated/oversize native message line", kInitMessageLine);
    }
    if (messages.size() == capacity) {
      return unported("InitTextLangue: native text allocation exhausted", kInitExhausted);
    }
    messages.push_back(piece.first(piece.size() - 1));
  }
  return messages;
}

}  // namespace

Status init_langue(memory::MemoriaJogo& image, ByteView file, std::uint8_t language) {
  // Only the bundled section is ported.
  if (language != kLanguagePtBr) {
    return unported("InitTextLangue: only the bundled PT-BR FRANCAIS section is ported", kInitTextLangue);
  }
  // Loaded once per image.
  OV_ASSIGN(const u32 table, image.u32(memory_map::kTextTablePointer));
  if (table != 0) return unported("InitTextLangue: text table already loaded", kInitAlreadyLoaded);
  // Capacity.
  OV_ASSIGN(const u32 n, image.u16(memory_map::kMessageCount));
  if (n == 0) return unported("InitTextLangue: empty allocation capacity", kInitEmptyCapacity);

  // The region on a copy that replaces the image only on success.
  memory::MemoriaJogo work = image;
  const u32 slots = memory_map::kTextRegion + 4 * n;
  {
    Bytes region(static_cast<std::size_t>(n) * kBytesPerMessage, 0);
    for (u32 k = 0; k < n; ++k) le::put_u32(region.data() + 4 * k, slots + kSlotSize * k);
    OV_TRY(work.declare(memory_map::kTextRegion, std::move(region)));
  }
  OV_TRY(work.set_u32(memory_map::kTextTablePointer, memory_map::kTextRegion));

  // The section's messages.
  const Bytes text = text_of(file);
  OV_ASSIGN(const std::vector<ByteView> messages, section_messages(text, n));
  for (std::size_t m = 0; m < messages.size(); ++m) {
    Bytes slot(messages[m].begin(), messages[m].end());
    slot.push_back(0);
    OV_TRY(work.write(slots + kSlotSize * static_cast<u32>(m), slot));
  }

  // The count and the legacy allocation bookkeeping.
  OV_TRY(work.set_u16(memory_map::kMessageCount, static_cast<u16>(messages.size())));
  OV_ASSIGN(const u32 total, work.u32(memory_map::kAllocationTotal));
  OV_TRY(work.set_u32(memory_map::kAllocationTotal, total + n * kBytesPerMessage));
  OV_TRY(work.set_u32(memory_map::kLoadWord1, 0));
  OV_TRY(work.set_u32(memory_map::kLoadWord2, 0));

  // The copy becomes the image.
  image = std::move(work);
  return {};
}

namespace {

// The refusal's text names the pointer by its address. An error keeps a view
// of its name, so the text is composed once, at compile time.
struct NotLoadedText {
  std::array<char, 96> chars{};
  std::size_t size = 0;

  constexpr void append(std::string_view part) {
    for (const char c : part) chars[size++] = c;
  }
};

constexpr NotLoadedText compose_not_loaded() {
  NotLoadedText t;
  t.append("TextGetMessage with the text table pointer 0x");
  int shift = 28;
  while (shift > 0 && ((memory_map::kTextTablePointer >> shift) & 0xFu) == 0) shift -= 4;
  for (; shift >= 0; shift -= 4)
    t.append(std::string_view(&"0123456789abcdef"[(memory_map::kTextTablePointer >> shift) & 0xFu], 1));
  t.append(" = 0 (texts not loaded)");
  return t;
}

constexpr NotLoadedText kNotLoaded = compose_not_loaded();

}  // namespace

Unexpected<EngineError> not_loaded() {
  return unported(std::string_view(kNotLoaded.chars.data(), kNotLoaded.size), kTextGetMessage);
}

Result<std::uint32_t> get(const memory::MemoriaJogo& image, std::uint32_t message) {
  OV_ASSIGN(const u32 table, image.u32(memory_map::kTextTablePointer));
  if (table == 0) return not_loaded();
  return image.u32(table + 4 * (message & 0xFFFFu));
}

}  // namespace ov_core::text
