// The spell a caster casts at its target ("SortilegeEffet", by spell number),
// the armour spell (spell 3), and the lasting marks every spell effect leaves
// on a unit: the effect's bit in the unit flags and its timer, counted down by
// the unit step.
#pragma once

#include "state/memory.hpp"
#include "state/registers.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::spell_effects {

using memory::MemoriaJogo;

// "SortilegeEffet", the spell routine of the attack step.
constexpr u32 kSpellRoutine = 0x473510;

// The attack step's registers for a spell: from the attacking unit (esi = its
// record address, edi = its index), eax = ebp = the index, edx = its attack
// target (+184), ecx = its spell (+244); ebx and the rest as received.
Result<state::Registers> attack_arguments(const MemoriaJogo& memory, const state::Registers& regs);

// The attack step's cast of `spell` ("SortilegeEffet"): `attack_arguments`,
// then the spell's own routine (spells 0 and 4 `spell_projectiles::cast`, 1
// and 2 `spell_duplication::cast`, 3 `cast_armor`); esp comes back as it went
// in. A spell past 4 is refused.
Result<state::Registers> cast_from_attack(MemoriaJogo& memory, u8 spell, const state::Registers& regs);

// The armour spell: eax = caster, edx = target, ecx = 3. The target is marked
// with effect 3 for the spell's duration and the caster pays its cost. Returns
// eax = the unit table address, ecx = caster × 276, edx as the voice test
// leaves it, esp + 4. Another spell number is refused.
Result<state::Registers> cast_armor(MemoriaJogo& memory, const state::Registers& regs);

// The armour spell cast by `caster` on `target` directly.
Status armor(MemoriaJogo& memory, u16 caster, u16 target);

// Marks unit eax (low 16 bits) with spell effect ecx (low byte): the effect's
// bit is set and its timer holds the spell's duration. Returns eax = the
// effect, ecx = the duration, esp + 4. Effects past the five timers are
// refused: their timer would lie past the record's timers.
Result<state::Registers> set_effect(MemoriaJogo& memory, const state::Registers& regs);

// The caster's mana (+218) lowered by the cost of `spell`, wrapping below 0 as
// the game does (3 - 5 leaves 254).
Status debit_mana(MemoriaJogo& memory, u16 caster, u8 spell);

}  // namespace ov_core::spell_effects
