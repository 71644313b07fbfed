// Hits on structures: a unit's blow or shot, a tower's shot or a spell
// projectile damages the structure on the hit cell; past its health on a
// scale of 200 the structure is destroyed and left to be dismantled. The
// owner hears of it, alliances end and the attack is counted.
#pragma once

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::structure_hits {

using memory::MemoriaJogo;

// The hit on the structure at `cell`: mode 1 by unit `attacker`, 3 by tower
// structure `attacker`, 4 by spell projectile `type` (29 or 30) of unit `attacker`.
Status impact(MemoriaJogo& memory, u16 cell, u8 mode, u16 attacker, u8 type);
// The blow of tower type 10 or 11 against unit type `unit_type` (mode 1) or a structure (mode 3).
Result<u8> structure_damage(const MemoriaJogo& memory, u8 tower, u8 mode, u8 unit_type);
// The volume of an event at the structure, by its distance to the middle of the view.
Result<u32> volume(const MemoriaJogo& memory, u16 structure);
// The structure takes `damage` from a player; destroyed past its health.
Status consume(MemoriaJogo& memory, u16 structure, u16 damage, u8 attacker_owner);
// The structure voice `message` of the local player's city ("VoixOffAsk").
Status voice(MemoriaJogo& memory, u16 speaker, u16 message, u8 b, u32 volume);

}  // namespace ov_core::structure_hits
