// What a structure tells its owner: a message about a structure (a recruit
// left it, a unit was let out, it was attacked) goes to the city of the
// computer player who owns it; for any other owner it only answers who that
// owner is.
#pragma once

#include <span>
#include <string_view>

#include "frame/routine_table.hpp"
#include "state/memory.hpp"
#include "state/registers.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::structure_messages {

using memory::MemoriaJogo;
using state::Registers;

// Where the legacy name-keyed entry of the small queries reports a name
// nobody answers.
inline constexpr u32 kUnknownEntry = 0;
inline constexpr std::string_view kUnknownText = "unknown S1 query";

// The signal of a structure whose owner is a computer player: its city
// message goes to that player's city handler. Recognised by text and address.
inline constexpr u32 kComputerCity = 0x48484C;
inline constexpr std::string_view kComputerCityText = "iagVilleSendMessage AI city handler";
bool is_computer_city(const EngineError& error);

// Who handles a city message about the structure: the owner's player type
// (owners 0 to 3 that no computer plays), the owner byte (owners above 3), or
// the computer-city signal above.
Result<u32> city(MemoriaJogo& memory, u32 structure);

// "iagVilleSendMessage" (structure, message word, unit): delivered to a
// computer owner's city handler (then 0), otherwise what `city` answers.
Result<u32> city_message(MemoriaJogo& memory, u32 structure, u32 message, u32 unit);

// "iagVilleSendMessage" on a register record: eax = structure, ecx = message
// word, edx = unit; eax the answer, ecx the unit, edx the structure, esp raised
// by 4.
Result<Registers> city_message_registers(MemoriaJogo& memory, const Registers& registers);

// The routine above answered by name on a register record.
std::span<const frame::RegisterRow> register_routines();

}  // namespace ov_core::structure_messages
