// Selection groups: a player stores the units now selected under a group
// number and calls them back later, the first unit called back answering by
// voice; and where a group stands.
#pragma once

#include <string_view>

#include "state/memory.hpp"
#include "state/registers.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::selection_groups {

using memory::MemoriaJogo;
using state::Registers;

inline constexpr u32 kUnknownEntry = 0x4726F7;   // where a name the entry does not know is reported
inline constexpr u32 kRetireSite = 0x4727FF;     // the call that takes a unit out of the selection
inline constexpr u32 kStopSoundSite = 0x4728E4;  // a builder's sound stops when its group is called back

// "SauveSelectionGroupe" (eax: player, ecx: group number) stores the player's
// selected units as the group; "RestaureSelectionGroupe" selects the group's
// units again. The register record as the routine leaves it; another name
// fails with UnportedCallee "Unknown group entry".
Result<Registers> entry(MemoriaJogo& memory, std::string_view name, Registers registers);

// "SauveSelectionGroupe" and "RestaureSelectionGroupe" for player `player`
// and group number `group`.
Status store(MemoriaJogo& memory, u8 player, u8 group);
Status restore(MemoriaJogo& memory, u8 player, u8 group);

// The acknowledgement voice `code` of a unit.
Status voice(MemoriaJogo& memory, u16 unit, u32 code);

// "EnginGetCentreGroupe" (eax: player, ebx: group number, edx and ecx: the
// addresses of the u16 words that take the row and the column): the cell of
// the group's unit in the lowest slot, or the middle of the view from the
// position the words hold when the group is empty.
Result<Registers> centre(MemoriaJogo& memory, Registers registers);

}  // namespace ov_core::selection_groups
