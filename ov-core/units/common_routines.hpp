// Small routines other code calls by name on a register record: voice-overs of
// structures, whether a unit lives, linked lists of records, waking an AI task,
// mountain terrain, which structure covers a cell or lies next to one, where a
// builder stands, and the nearest cave or sanctuary of a player.
#pragma once

#include <string_view>

#include "state/memory.hpp"
#include "state/registers.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::common_routines {

using memory::MemoriaJogo;
using state::Registers;

inline constexpr u32 kUnknownEntry = 0x45315F;  // where a name the entry does not answer is reported
inline constexpr std::string_view kUnknownText = "S1 Core provider";

// Where the refusals and sound requests are reported.
namespace site {
constexpr u32 kVoiceStructure = 0x41A1B5;
constexpr u32 kVoiceStop = 0x41A1D3;  // the structure's running voice released
constexpr u32 kVoicePlay = 0x41A221;  // the voice-over asked for
constexpr u32 kAliveUnit = 0x443DAD;
constexpr u32 kCyclicList = 0x47D11A;
constexpr u32 kStructureCell = 0x41AAC4;
constexpr u32 kAdjacentIndex = 0x423A6B;
constexpr u32 kAdjacentStack = 0x423997;
}  // namespace site

// Answers "VoixOffAsk", "EnginEstVivant", "listDeleteElem", "listUnlinkElem",
// "iaProbReturnTo", "TerrainEstMontagne", "ChercheCaseBatiment",
// "GetCaseIndiceBatiment", "BatimentGetCaseAdjacent",
// "BatimentGetDecalageConstruction" and
// "ChercheBatimentProximiteCaveOuSanctuaire": the register record as the
// routine leaves it (esp unchanged). Another name fails with UnportedCallee
// "S1 Core provider".
Result<Registers> entry(MemoriaJogo& memory, std::string_view name, Registers registers);

// "ChercheCaseBatiment": eax (low half) the cell; eax comes back as the lowest
// structure whose footprint holds it, 0xFFFF when none.
Result<Registers> structure_at(MemoriaJogo& memory, Registers registers);

// "ChercheBatimentProximiteCaveOuSanctuaire": eax the cell, ecx the owner;
// eax the owner's nearest cave, else its nearest sanctuary (0xFFFF none), ecx
// the structure count.
Result<Registers> nearest_cave(MemoriaJogo& memory, Registers registers);

// "VoixOffAsk" (eax: structure, ecx: voice variant): the
// structure's voice-over; the register record as the routine leaves it.
Result<Registers> voice_over(MemoriaJogo& memory, Registers registers);

}  // namespace ov_core::common_routines
