// Small queries the behaviour chains, the computer players and the input code
// ask by name or directly: a structure's city message, what is left in a mine,
// the amount of resource in a sack lying on a cell, and whether a pipe's door
// stands open.
#pragma once

#include <string_view>

#include "state/memory.hpp"
#include "state/registers.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::queries {

using memory::MemoriaJogo;
using state::Registers;

inline constexpr u32 kUnknownEntry = 0;  // where a name the entry does not answer is reported
inline constexpr std::string_view kUnknownText = "unknown S1 query";

// The signal of a structure whose owner is a computer player: its city
// message goes to that player's city handler. Recognised by text and address.
inline constexpr u32 kComputerCity = 0x48484C;
inline constexpr std::string_view kComputerCityText = "iagVilleSendMessage AI city handler";
bool is_computer_city(const EngineError& error);

// Answers "iagVilleSendMessage", "MineGetCapacite", "SacGetCapacite" and
// "TuyauEstSortie": the register record as the routine leaves it, esp raised
// by 4. Another name fails with UnportedCallee "unknown S1 query".
Result<Registers> entry(MemoriaJogo& memory, std::string_view name, Registers registers);

// Who handles a city message about the structure: the owner's player type
// (owners 0 to 3 that no computer plays), the owner byte (owners above 3), or
// the computer-city signal above.
Result<u32> city(MemoriaJogo& memory, u32 structure);

// "iagVilleSendMessage" (structure, message word, unit): delivered to a
// computer owner's city handler (then 0), otherwise what `city` answers.
Result<u32> city_message(MemoriaJogo& memory, u32 structure, u32 message, u32 unit);

// "MineGetCapacite" (mine index 0 to 19): the mine's remaining capacity.
Result<u32> mine(const MemoriaJogo& memory, u32 index);

// "SacGetCapacite" (cell): 0 when no sack (object codes 66 to 68) lies on the
// cell; otherwise the sack amount map's address with its low 16 bits replaced
// by the cell's amount (so the low 16 bits are the amount).
Result<u32> sack(const MemoriaJogo& memory, u16 cell);

}  // namespace ov_core::queries
