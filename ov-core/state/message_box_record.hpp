// The message box entry: one of the 256 entries of the message ring, 518 bytes each from kMessageBoxes: a
// message waiting to be shown (its text, where its second line starts, how long it stays) and the event movie
// it may play.
#pragma once

#include <cstdint>

#include "state/record_field.hpp"

namespace ov_core::message_box {

using record::Field;

inline constexpr std::uint32_t kSize = 518;
inline constexpr std::uint32_t kEntries = 256;
inline constexpr std::uint32_t kTextSize = 250;  // the text and the movie name: 249 characters and a NUL

inline constexpr Field<u8> kKind{0};  // 10 plays an event movie
inline constexpr Field<u16> kNumber{2};
inline constexpr std::uint32_t kText = 4;      // the message, kTextSize bytes
inline constexpr Field<u16> kSecondLine{258};  // where in the text the second line starts, 0xFFFF none
inline constexpr Field<u16> kTimer{260};       // frames it stays shown, counted down
// The event movie's name, kTextSize bytes from here; its first character, 0 for none.
inline constexpr Field<u8> kMovie{262};

static_assert(kText + kTextSize <= kSecondLine.offset && kMovie.offset + kTextSize <= kSize);

}  // namespace ov_core::message_box
