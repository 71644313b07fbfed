// The AI group record: one of the 100 groups a computer player or the monsters form of their units (a base
// group, colonists, a raid ...), 32 bytes: its members, chained through the unit records, what it waits for
// (a unit type, a task, messages) and the war list it fights under.
#pragma once

#include <cstdint>

#include "state/record_field.hpp"

namespace ov_core::group {

using record::Field;

inline constexpr std::uint32_t kSize = 32;
inline constexpr std::uint32_t kSlots = 100;

inline constexpr Field<u32> kNext{0};          // next group of the same owner and kind, 0xFFFFFFFF the last
inline constexpr Field<u32> kWaitingNext{4};   // next in the owner's list of groups waiting for a unit
inline constexpr Field<u32> kTask{8};          // the AI task its messages and battles wake, 0xFFFFFFFF none
inline constexpr Field<u32> kWarList{12};      // its war list 0..15 among its owner's, 0xFFFFFFFF none
inline constexpr Field<u16> kFirstMember{16};  // first member unit, 0xFFFF none
inline constexpr Field<u16> kMembers{18};      // member count
inline constexpr Field<u16> kCapacity{20};     // full when the member count reaches it (0x7FFF at creation)
inline constexpr Field<u16> kActivity{22};     // selects the group's unit-message table, 0xFFFF none
inline constexpr Field<u8> kInUse{24};
inline constexpr Field<u8> kKind{25};       // the kind it was created with (0 base, 9 reserve, 10 colonists ...)
inline constexpr Field<u8> kWanted{26};     // unit type it waits for, 255 none
inline constexpr Field<u8> kBehaviour{27};  // selects the handlers of its unit messages, 255 none
inline constexpr Field<u32> kMessages{28};  // bit m: its task waits for unit message m; bit 0 also a death notice

static_assert(kMessages.end() == kSize);

}  // namespace ov_core::group
