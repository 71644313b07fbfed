// The saved-game file's format below its sections: the run-length packing,
// the section writer and reader, the memory image's layout, and the records
// of a frame input and of a declared input with their checks.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "common/input_codes.hpp"
#include "state/heap_layout.hpp"
#include "world/save.hpp"
#include "world/save_internal.hpp"

namespace ov_core::save {

using memory::MemoriaJogo;
using namespace detail;

// --- Packing -------------------------------------------------------------------------

Bytes compress(ByteView raw) {
  // The work is all in compress_into; callers that pack repeatedly can call that directly and
  // reuse one buffer's storage.
  Bytes out;
  compress_into(raw, out);
  return out;
}

void compress_into(ByteView raw, Bytes& out) {
  const std::size_t n = raw.size();
  out.clear();
  // Room for the worst case, so the output does not regrow. Only literals expand, by one control
  // byte per 128 bytes and one for a shorter tail: 300 bytes without repeats pack to 303, and 304
  // are reserved.
  out.reserve(n + n / 128 + 2);
  // Equal bytes from p, at most 128: eight at a time while whole words
  // remain (a memory image is mostly long runs of zeros), then one by one.
  const auto run_at = [&](std::size_t p) {
    const std::size_t most = std::min<std::size_t>(128, n - p);
    const u8 b = raw[p];
    // Multiplying copies b into all eight bytes (0x2A gives 0x2A2A2A2A2A2A2A2A), so the word
    // comparison works in either byte order.
    const std::uint64_t word_of_b = 0x0101010101010101ULL * b;
    std::size_t k = 1;
    // A whole word must fit below most, which keeps the load inside raw and the run within 128.
    // From k = 1 the steps end at 121, and the byte loop adds the last seven.
    while (k + 8 <= most) {
      std::uint64_t word;
      // Copied out because p + k need not be aligned for a 64-bit load.
      std::memcpy(&word, raw.data() + p + k, sizeof word);
      if (word != word_of_b) break;
      k += 8;
    }
    while (k < most && raw[p + k] == b) ++k;
    return k;
  };
  // Three equal bytes begin at p (only while three remain).
  const auto triple_at = [&](std::size_t p) { return n - p >= 3 && raw[p] == raw[p + 1] && raw[p] == raw[p + 2]; };
  std::size_t i = 0;
  while (i < n) {
    const std::size_t run = run_at(i);
    // Two equal bytes stay literal: as a pair they would save nothing and could split a literal
    // run, costing another control byte.
    if (run >= 3) {
      // A set top bit marks a repeat and the low seven bits hold its length less one: 3 becomes
      // 0x82, 128 becomes 0xFF.
      out.push_back(static_cast<u8>((run - 1) | 0x80));
      out.push_back(raw[i]);
      i += run;
      continue;
    }
    // A literal run: the one or two bytes at i, then bytes up to 128 in all,
    // the end, or the start of three equal bytes.
    std::size_t j = i + run;
    while (j < n && j - i < 128 && !triple_at(j)) ++j;
    // A clear top bit marks a literal, again with its length less one. The bytes 5 5 7 0 0 0 pack
    // to 02 05 05 07, then 82 00.
    out.push_back(static_cast<u8>(j - i - 1));
    out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(i), raw.begin() + static_cast<std::ptrdiff_t>(j));
    i = j;
  }
}

// Succeeds only if the packed bytes are used up exactly as raw_length is reached. Both lengths are
// checked before each insert, so a damaged stream can neither read past its end nor grow the
// output beyond raw_length.
SaveResult<Bytes> decompress(ByteView packed, std::size_t raw_length) {
  Bytes out;
  // One packed pair unpacks to at most 128 bytes: never reserve more than the
  // packed bytes can give.
  out.reserve(std::min(raw_length, packed.size() / 2 * 128 + 128));
  std::size_t p = 0;
  while (p < packed.size()) {
    const u8 control = packed[p++];
    if (control & 0x80) {
      if (p >= packed.size()) return invalid("truncated");
      const std::size_t count = (control & 0x7Fu) + 1;
      // The subtraction cannot wrap, since this same check keeps out.size() at or below
      // raw_length.
      if (count > raw_length - out.size()) return invalid("compression length");
      out.insert(out.end(), count, packed[p++]);
    } else {
      const std::size_t count = control + 1u;
      if (count > packed.size() - p) return invalid("truncated");
      if (count > raw_length - out.size()) return invalid("compression length");
      out.insert(out.end(), packed.begin() + static_cast<std::ptrdiff_t>(p),
                 packed.begin() + static_cast<std::ptrdiff_t>(p + count));
      p += count;
    }
  }
  // Catches a stream that ends early; one that runs long has already been refused in the loop.
  if (out.size() != raw_length) return invalid("compression length");
  return out;
}

// --- Writer and reader -------------------------------------------------------------------

SaveStatus Writer::section(u32 number, ByteView data) {
  // Tested before the first append, so a refused section leaves the payload unchanged.
  if (before_ + payload_.size() + data.size() > kMaxSectionsBefore) return limit();
  put_u32(payload_, number);
  put_u32(payload_, static_cast<u32>(data.size()));
  payload_.insert(payload_.end(), data.begin(), data.end());
  return {};
}

SaveResult<std::size_t> detail::layout_length(const MemoriaJogo& image) {
  const std::size_t regions = image.region_count();
  if (regions > kMaxRegions) return limit();
  std::size_t total = 0;
  for (const auto& [base, bytes] : image.blocks()) total += bytes.size();
  if (total > kMaxRegionBytes) return limit();
  // A count word, then base and length words for each region, then the bytes: regions of 16 and
  // 100 bytes take 4 + 16 + 116 = 136.
  return 4 + 8 * regions + total;
}

namespace {

// The length of a memory image's layout; Busy or Limit as Writer::memory.
SaveResult<std::size_t> memory_layout_length(const MemoriaJogo& image) {
  // An open transaction may still be rolled back, so its bytes are not yet a state worth keeping.
  if (image.in_transaction() || image.runtime()) return busy();
  return layout_length(image);
}

}  // namespace

// Writes the same layout as Writer::memory into storage the caller has already sized,
// layout_length bytes from out. Nothing is checked here; the return value points just past the
// last byte written.
u8* Writer::put_memory(u8* out, const MemoriaJogo& image) {
  const auto blocks = image.blocks();
  le::put_u32(out, static_cast<u32>(blocks.size()));
  out += 4;
  for (const auto& [base, bytes] : blocks) {
    le::put_u32(out, base);
    le::put_u32(out + 4, static_cast<u32>(bytes.size()));
    out += 8;
    // An empty region may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
    out += bytes.size();
  }
  return out;
}

SaveStatus Writer::memory(Bytes& data, const MemoriaJogo& image) {
  // Busy and Limit are returned here, before data is touched.
  OV_ASSIGN(const std::size_t length, memory_layout_length(image));
  const auto blocks = image.blocks();
  data.reserve(data.size() + length);
  put_u32(data, static_cast<u32>(blocks.size()));
  for (const auto& [base, bytes] : blocks) {
    put_u32(data, base);
    put_u32(data, static_cast<u32>(bytes.size()));
    data.insert(data.end(), bytes.begin(), bytes.end());
  }
  return {};
}

SaveResult<u32> Reader::read_u32() {
  if (remaining() < 4) return invalid("truncated");
  const u32 v = u32_at(bytes_, pos_);
  pos_ += 4;
  return v;
}

SaveResult<u64> Reader::read_u64() {
  OV_ASSIGN(const u32 low, read_u32());
  OV_ASSIGN(const u32 high, read_u32());
  // Low word first, matching put_u64. The cast must come before the shift, because shifting a
  // 32-bit value by 32 is undefined.
  return static_cast<u64>(high) << 32 | low;
}

SaveResult<ByteView> Reader::take(std::size_t n) {
  if (remaining() < n) return invalid("truncated");
  // A view into the reader's own bytes, not a copy: it is valid only while those bytes live.
  const ByteView out = bytes_.subspan(pos_, n);
  pos_ += n;
  return out;
}

SaveStatus Reader::finish() const {
  if (remaining() != 0) return invalid("trailing bytes");
  return {};
}

SaveResult<MemoriaJogo> Reader::memory(Reader& reader) {
  OV_ASSIGN(const u32 count, reader.read_u32());
  if (count > kMaxRegions) return limit();
  MemoriaJogo image;
  // Kept in 64 bits because a region may end at the top of the address space: 0xFFFFF000 + 0x1000
  // would wrap to 0 in a u32 and let a later region pass the order test.
  u64 previous_end = 0;
  std::size_t total = 0;
  for (u32 i = 0; i < count; ++i) {
    OV_ASSIGN(const u32 base, reader.read_u32());
    OV_ASSIGN(const u32 length, reader.read_u32());
    // Regions must ascend without overlap; one may start exactly where the last ended.
    if (i != 0 && base < previous_end) return invalid("memory order");
    total += length;
    // The running total is bounded before this region's bytes are copied.
    if (total > kMaxRegionBytes) return limit();
    OV_ASSIGN(const ByteView bytes, reader.take(length));
    OV_TRY(lift(image.declare(base, Bytes(bytes.begin(), bytes.end()))));
    previous_end = static_cast<u64>(base) + length;
  }
  return image;
}

void write_input(Bytes& data, const frame::FrameInput& input) {
  // No count is stored, so the number of words in FrameInput is itself part of the format;
  // read_input relies on the same number.
  for (const u32 w : input.words) put_u32(data, w);
}

SaveResult<frame::FrameInput> read_input(Reader& reader) {
  frame::FrameInput input;
  for (u32& w : input.words) {
    OV_ASSIGN(w, reader.read_u32());
  }
  return input;
}

SaveStatus write_answers(Bytes& data, const player::DeclaredInput& input) {
  const std::size_t messages = input.messages.size();
  const std::size_t keys = input.keys.size();
  // The record must keep the pending-input section within its bound.
  if (data.size() + kAnswersFixed + kMessageSize * messages + kKeySize * keys > kMaxPendingSection) return limit();
  // Flags and cursor.
  const u32 flags = (input.mouse_valid ? kFlagCursor : 0) | (input.capture_texts ? kFlagTexts : 0) |
                    (input.capture_sounds ? kFlagSounds : 0);
  // Coordinates without a valid cursor are not checked, as zeros are written in their place.
  if (input.mouse_valid && (input.x > kMaxCursorX || input.y > kMaxCursorY)) return invalid("declared input");
  // Messages.
  if (messages > kMaxItems) return limit();
  for (const player::InputMessage& m : input.messages) {
    if (!ov_common::known_message(m.message)) return invalid("declared input");
  }
  // Key table.
  if (keys > kMaxKeys) return invalid("declared input");
  for (const auto& [key, state] : input.keys) {
    if (key > kMaxKey) return invalid("declared input");
  }

  // All checks are done, so a refusal never leaves half a record in data. Two messages and three
  // keys append 20 + 24 + 24 = 68 bytes.
  put_u32(data, flags);
  put_u32(data, input.mouse_valid ? input.x : 0);
  put_u32(data, input.mouse_valid ? input.y : 0);
  put_u32(data, static_cast<u32>(messages));
  for (const player::InputMessage& m : input.messages) {
    put_u32(data, m.message);
    put_u32(data, m.wparam);
    put_u32(data, m.lparam);
  }
  put_u32(data, static_cast<u32>(keys));
  for (const auto& [key, state] : input.keys) {
    put_u32(data, key);
    put_u32(data, state);
  }
  return {};
}

SaveResult<player::DeclaredInput> read_answers(Reader& reader) {
  player::DeclaredInput input;
  // Flags and cursor.
  OV_ASSIGN(const u32 flags, reader.read_u32());
  // The known flags fill the lowest three bits, so a larger value has an unknown bit set.
  if (flags > kFlagsAll) return invalid("input flags");
  input.mouse_valid = (flags & kFlagCursor) != 0;
  input.capture_texts = (flags & kFlagTexts) != 0;
  input.capture_sounds = (flags & kFlagSounds) != 0;
  OV_ASSIGN(const u32 x, reader.read_u32());
  OV_ASSIGN(const u32 y, reader.read_u32());
  if (input.mouse_valid) {
    input.x = x;
    input.y = y;
  } else if (x != 0 || y != 0) {
    // The writer stores zeros for an absent cursor; anything else is refused rather than silently
    // dropped.
    return invalid("absent cursor");
  }
  // Messages.
  OV_ASSIGN(const u32 messages, reader.read_u32());
  if (messages > kMaxItems) return limit();
  // Checked before the reserve, so a false count cannot cause a large allocation. With 30 bytes
  // left, at most two 12-byte messages fit.
  if (reader.remaining() / kMessageSize < messages) return invalid("truncated");
  input.messages.reserve(messages);
  for (u32 i = 0; i < messages; ++i) {
    player::InputMessage m;
    OV_ASSIGN(m.message, reader.read_u32());
    OV_ASSIGN(m.wparam, reader.read_u32());
    OV_ASSIGN(m.lparam, reader.read_u32());
    input.messages.push_back(m);
  }
  // Key table.
  OV_ASSIGN(const u32 keys, reader.read_u32());
  if (keys > kMaxKeys) return limit();
  for (u32 i = 0; i < keys; ++i) {
    OV_ASSIGN(const u32 key, reader.read_u32());
    OV_ASSIGN(const u32 state, reader.read_u32());
    // emplace keeps the first entry, so a repeated key would otherwise lose its second state
    // unnoticed.
    if (!input.keys.emplace(key, state).second) return invalid("duplicate key");
  }
  // Every rule of the writer holds for what was read.
  Bytes again;
  // Encoding into a scratch buffer applies the cursor, message and key range checks; the bytes are
  // then discarded.
  OV_TRY(write_answers(again, input));
  return input;
}

SaveStatus detail::heap_in_place(const MemoriaJogo& image) {
  for (const auto& [base, bytes] : image.blocks()) {
    // The error keeps its text by reference: a fixed one.
    if (base >= heap_layout::kStart && base % heap_layout::kGranule != 0) {
      return invalid("a heap region off its 4 KiB boundary");
    }
  }
  return {};
}

}  // namespace ov_core::save
