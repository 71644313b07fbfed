// Spell projectiles landing on a cell (the fireball and the nova): a structure
// there takes the hit, otherwise one unit on the cell steps away or runs to a
// cave, takes the spell's damage and may die; the effect is shown, alliances
// end, the attack is counted and the local player alerted. Also the
// neighbouring cell in a direction, which the other fights use.
#pragma once

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::spell_impacts {

using memory::MemoriaJogo;

// The hit of spell projectile `type` (29 or 30) from `shooter` on `cell`.
Status impact(MemoriaJogo& memory, u16 cell, u16 shooter, u8 type, bool flying);
// The hit unit steps away (or a human player's worker runs to shelter).
Status react(MemoriaJogo& memory, u16 unit);
// The spell damage of projectile `type` to the unit.
Status consume(MemoriaJogo& memory, u16 unit, u16 shooter, u8 type);
// The cell one step away in direction code 1..15 (odd), 0xFFFF off the map;
// another code gives the cell itself.
Result<u16> neighbor(const MemoriaJogo& memory, u16 cell, u8 direction);

}  // namespace ov_core::spell_impacts
