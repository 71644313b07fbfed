// The message box record: one of the 256 entries of the message ring at
// memory_map::kMessageBoxes, 518 bytes: the kind and number of a message, its
// text from the events file (split in two lines at a '*'), how long it still
// shows and the name of the event movie it plays.
#pragma once

#include <cstdint>

#include "state/record_field.hpp"

namespace ov_core::message_box {

using record::Array;
using record::Field;

inline constexpr std::uint32_t kSize = 518;
inline constexpr std::uint32_t kEntries = 256;
inline constexpr std::uint32_t kTextSize = 250;  // a text or a name: 249 bytes and a NUL

inline constexpr Field<u8> kKind{0};                // 10 plays an event movie
inline constexpr Field<u16> kNumber{2};             // the message number
inline constexpr Array<u8, kTextSize> kText{4};     // the text, from the events file's [TEXTE]
inline constexpr Field<u16> kSecondLine{258};       // where the second line starts, 0xFFFF none
inline constexpr Field<u16> kTimer{260};            // frames it still shows
inline constexpr Array<u8, kTextSize> kMovie{262};  // the movie name, from [EVENEMENT]

static_assert(kText.end() < kSecondLine.offset && kMovie.end() <= kSize);

}  // namespace ov_core::message_box
