// Spells 0 and 4 cast as projectiles: spell 0 lights an area for a time,
// spell 4 flies at its target cell and explodes there. A caster's attack step
// starts them (spell_effects::cast_from_attack); their flight is the spell
// projectile lifecycle's.
#pragma once

#include "state/memory.hpp"
#include "state/registers.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::spell_projectiles {

using memory::MemoriaJogo;

// Spells 0 and 4: eax = caster, edx = target cell, ecx = spell (low byte). The
// caster's voice, the projectile, the mana. Returns eax = the unit table
// address, edx = what `projectile` answered, ecx = caster × 276, esp + 4.
// Another spell is refused.
Result<state::Registers> cast(MemoriaJogo& memory, const state::Registers& regs);

// Starts the projectile of `spell` from `origin` to `target`: for spell 4 a
// flying record (its address is the answer), for spell 0 a standing one that
// lights the area around the target at once (the answer is the radius + 1).
// A full table starts nothing and answers 5544, the last record's offset.
Result<u32> projectile(MemoriaJogo& memory, u8 spell, u16 origin, u16 target, u16 caster);

}  // namespace ov_core::spell_projectiles
