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

}  // namespace ov_core::common_routines
