// A unit that a computer player's structure has recruited or let out becomes
// available to the AI: it leaves the colonist group, goes to a group waiting
// for its type or to the base group, and a unit fit for the reserve gets a
// task. The structure's city hears of the recruitment.
#pragma once

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::recruit_messages {

using memory::MemoriaJogo;

// Group kinds and the problem kind used here.
inline constexpr u32 kBaseKind = 0;
inline constexpr u32 kColonistKind = 10;
inline constexpr u32 kReserveBit = 9;  // bit of the unit kind masks: may serve in the reserve
inline constexpr u32 kReserveProblem = 16;

// Unit messages "E" (flag false) and "F" (flag true, the unit leaves the
// colonist group first).
Status available(MemoriaJogo& memory, u32 unit, bool from_colonists);

// The city message of a recruitment by `structure`: delivered to a computer
// owner's city; otherwise the answer of the city query (the owner's player
// type or the owner byte).
Result<u32> city(MemoriaJogo& memory, u32 structure);

}  // namespace ov_core::recruit_messages
