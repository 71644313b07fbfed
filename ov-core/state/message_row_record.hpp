// The unit message table entry: one row of the tables through which a computer player's group learns what
// its members do, 12 bytes; a group's activity selects its table (the u32 at memory_map::kMessageTables + 4 ×
// activity), and the table ends with a row whose unit type is 255. A row matches a member by its type, state and work
// step and says which letter to send it, which message its task waits for and which city message is due.
#pragma once

#include <cstdint>

#include "state/record_field.hpp"

namespace ov_core::message_row {

using record::Field;

inline constexpr std::uint32_t kSize = 12;

inline constexpr Field<u8> kType{0};     // the member's unit type, 255 ends the table
inline constexpr Field<u8> kState{1};    // the member's state
inline constexpr Field<u8> kWatched{2};  // the member's work step, 255 any
inline constexpr Field<u8> kLetter{3};   // the letter sent to the member when 1 to 254
inline constexpr Field<u8> kMessage{4};  // the unit message its group's task may wait for
// From 5 and from 9, two operands of 3 bytes each: a size (1, 2 or 4) and a u16 offset into the member's
// unit record, the value read there.
inline constexpr Field<u8> kWakeSize{5};  // the value handed to the woken task
inline constexpr Field<u16> kWakeOffset{6};
inline constexpr Field<u8> kCityKind{8};       // the city message kind, 0 or 255 none
inline constexpr Field<u8> kStructureSize{9};  // the structure of the city message
inline constexpr Field<u16> kStructureOffset{10};

static_assert(kStructureOffset.end() == kSize);

}  // namespace ov_core::message_row
