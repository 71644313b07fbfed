// How a computer player's unit tells its group's AI what it is doing. When
// the unit's state or watched byte changes, the message table of the group's
// activity is looked up: a matching entry wakes the task waiting on the
// group, may send the unit a message letter and may send a city message about
// a structure. Letters go to the AI's unit messages; the letter "A" sends the
// unit back to its owner's colonist group.
#pragma once

#include <string_view>

#include "state/memory.hpp"
#include "state/message_row_record.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::group_messages {

using memory::MemoriaJogo;

// Message table entries: 12 bytes (state/message_row_record.hpp), the table
// ends with an entry whose unit type is 255.
inline constexpr u8 kTableEnd = 255;

// The signal of `continue_descriptor` when a city message is due; the caller
// sends it.
// It is reported where "iagVilleSendMessage" reports.
inline constexpr std::string_view kDescriptorText = "iagVilleSendMessage descriptor callback";

// An operand of a table entry: a size byte (1, 2 or 4) and a u16 offset into
// the unit record; present when both are non-zero.
struct Operand {
  bool present = false;
  u32 value = 0;
};
Result<Operand> operand(const MemoriaJogo& memory, u32 address, u32 record);

// "iagMessTestSendMessageEngin" for a unit of a computer player in a group,
// sending the city message itself.
Status continue_descriptor_with_city(MemoriaJogo& memory, u32 unit);

// The same test, answering the descriptor callback above instead of sending a
// due city message.
Status continue_descriptor(MemoriaJogo& memory, u32 unit);

// Sends letter `letter` to the unit through "iagUnitSendMessage".
Status send_unit(MemoriaJogo& memory, u32 unit, u32 letter);

// The address of the unit's record; units from 800 on are refused.
Result<u32> unit_record(const MemoriaJogo& memory, u32 unit);

}  // namespace ov_core::group_messages
