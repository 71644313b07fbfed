// What the saved-game file's two halves (save.cpp, save_format.cpp) share:
// the limits of an input record and of the order queue as the file holds
// them, the refusals and the little-endian words.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

#include "util/bytes.hpp"
#include "util/result.hpp"
#include "world/save.hpp"

namespace ov_core::save::detail {

// Flags word of a declared input record.
inline constexpr u32 kFlagCursor = 1;
inline constexpr u32 kFlagTexts = 2;
inline constexpr u32 kFlagSounds = 4;
inline constexpr u32 kFlagsAll = kFlagCursor | kFlagTexts | kFlagSounds;

// The surface the cursor lies on.
inline constexpr u32 kMaxCursorX = 799;
inline constexpr u32 kMaxCursorY = 599;
inline constexpr u32 kMaxKey = 255;

// Fixed parts of a declared input record: flags, x, y, message count, key count.
inline constexpr std::size_t kAnswersFixed = 20;
inline constexpr std::size_t kMessageSize = 12;
inline constexpr std::size_t kKeySize = 8;
inline constexpr std::size_t kFrameEventWords = 18;
inline constexpr std::size_t kPlayerEventWords = 16;

// Order queue entries as the file holds them.
inline constexpr u32 kMaxQueueUnit = 0xFFFF;
inline constexpr u32 kMaxQueueOwner = 255;
inline constexpr u32 kMaxQueueCells = 8;
inline constexpr u32 kMaxQueueCell = 0xFFFF;

inline Unexpected<SaveError> invalid(std::string_view what) { return Unexpected(SaveError::invalid(what)); }
inline Unexpected<SaveError> limit() { return Unexpected(SaveError::limit()); }
inline Unexpected<SaveError> busy() { return Unexpected(SaveError::busy()); }
inline Unexpected<SaveError> engine(const EngineError& e) { return Unexpected(SaveError::engine(e)); }

// An engine result as a saved-game result.
template <class T>
SaveResult<T> lift(Result<T> r) {
  if (!r) return engine(r.error());
  return std::move(*r);
}
inline SaveStatus lift(const Status& r) {
  if (!r) return engine(r.error());
  return {};
}

inline void put_u32(Bytes& out, u32 value) {
  u8 b[4];
  le::put_u32(b, value);
  out.insert(out.end(), b, b + 4);
}

inline void put_u64(Bytes& out, u64 value) {
  put_u32(out, static_cast<u32>(value));
  put_u32(out, static_cast<u32>(value >> 32));
}

inline u32 u32_at(ByteView bytes, std::size_t offset) { return le::u32_at(bytes.data() + offset); }

// The length of a memory image's layout, whatever the image's transaction;
// Limit above the bounds.
SaveResult<std::size_t> layout_length(const memory::MemoriaJogo& image);
// The start-up heap's blocks lie on its boundaries: a block moved off them
// would leave the pointers to it naming other bytes than its own.
SaveStatus heap_in_place(const memory::MemoriaJogo& image);

}  // namespace ov_core::save::detail
