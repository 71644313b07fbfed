/*
 * Dispatches a caster's attack to the routine of its spell and holds the steps the spells share.
 * `cast_from_attack` builds the registers with `attack_arguments`, calls the entry of `kCasts` and
 * restores esp. `cast_armor` is the one spell body kept here; like the duplication spells it marks
 * its target through `set_effect` and then charges the caster through `debit_mana`. Effects live
 * in the unit record as a flag bit and a timer under the same number.
 */
#include "spells/spell_effects.hpp"

#include <array>

#include "services/core_routines.hpp"
#include "services/unit_voices.hpp"
#include "spells/spell_duplication.hpp"
#include "spells/spell_projectiles.hpp"
#include "spells/spell_queries.hpp"
#include "spells/spell_unit.hpp"
#include "state/memory_map.hpp"
#include "state/unit_record.hpp"

namespace ov_core::spell_effects {

namespace {

// Used as spell number, as effect number and for the mana cost.
constexpr u8 kArmour = 3;
constexpr u32 kArmourPhrase = 33;
// The voice test of the armour spell compares the sound library's highest
// waiting index with this value.
constexpr u32 kVoiceWaiting = 70;

// The routine of each spell, by spell number.
using Cast = Result<state::Registers> (*)(MemoriaJogo&, const state::Registers&);
// The position in the table is the spell number, and the table's size is the limit
// `cast_from_attack` tests, so entries must not be reordered.
constexpr std::array<Cast, 5> kCasts = {
    spell_projectiles::cast,  // 0: light
    spell_duplication::cast,  // 1: mark
    spell_duplication::cast,  // 2: duplication
    cast_armor,               // 3: armour
    spell_projectiles::cast,  // 4: fireball
};

}  // namespace

// esi and edi must describe the same unit: the target and spell are read through the address in
// esi, while the caster passed on is the index in edi.
Result<state::Registers> attack_arguments(const MemoriaJogo& memory, const state::Registers& regs) {
  state::Registers r = regs;
  OV_ASSIGN(const u16 target, memory.get(regs.esi, unit::kTarget));
  OV_ASSIGN(const u8 spell, memory.get(regs.esi, unit::kSpell));
  r.eax = regs.edi & 0xFFFFu;
  r.ebp = regs.edi & 0xFFFFu;
  r.edx = target;
  r.ecx = spell;
  return r;
}

Result<state::Registers> cast_from_attack(MemoriaJogo& memory, u8 spell, const state::Registers& regs) {
  // This test has to come before the table is indexed.
  if (spell >= kCasts.size()) return unported("SortilegeEffet", kSpellRoutine);
  OV_ASSIGN(const state::Registers in, attack_arguments(memory, regs));
  // `spell` selects the routine, but the routine reads ecx, which came from the unit's record; the
  // two must agree.
  OV_ASSIGN(state::Registers out, kCasts[spell](memory, in));
  // The spell routines here return esp raised by 4, and this undoes it for the attack step.
  out.esp = regs.esp;
  return out;
}

Result<state::Registers> cast_armor(MemoriaJogo& memory, const state::Registers& regs) {
  if ((regs.ecx & 0xFFu) != kArmour) {
    return unported("SortilegeEffet requires independently ported spell body", kSpellRoutine);
  }
  const u16 caster = static_cast<u16>(regs.eax);
  const u16 target = static_cast<u16>(regs.edx);
  OV_ASSIGN(const u32 c, memory_map::unit_record(memory, caster));
  OV_ASSIGN(const u8 owner, memory.get(c, unit::kOwner));
  OV_ASSIGN(const u8 local, memory.u8(memory_map::kLocalPlayer));

  // The local player's caster speaks; edx keeps what the voice test leaves.
  u32 edx = target;
  // edx ends in one of four ways: the target for another player's caster, the caster's record when
  // its cell is discovered or a sound is set, and otherwise one of two sound addresses.
  if (owner == local) {
    OV_TRY(unit_voices::ask(memory, caster, kArmourPhrase, 0));
    OV_ASSIGN(const u16 cell, memory.get(c, unit::kCell));
    // The discovery maps are reached through a table of four-byte addresses, one per player, so
    // player 2's is read at offset 8.
    OV_ASSIGN(const u32 map, memory.u32(memory_map::kDiscoveryMaps + 4u * local));
    OV_ASSIGN(const u8 seen, memory.u8(map + cell));
    OV_ASSIGN(const u32 sound, memory.get(c, unit::kSound));
    edx = c;
    if (seen == 0 && sound == 0xFFFFFFFFu) {
      OV_ASSIGN(const u32 waiting, memory.u32(memory_map::kSoundWaitingMax));
      edx = waiting == kVoiceWaiting ? c + unit::kSound.offset : memory_map::kSoundBankP;
    }
  }

  // The target wears the armour for the spell's duration.
  state::Registers mark = regs;
  mark.eax = target;
  mark.edx = edx;
  mark.ecx = kArmour;
  OV_TRY(set_effect(memory, mark));

  OV_TRY(debit_mana(memory, caster, kArmour));

  state::Registers r = regs;
  // Read after the effect and the debit; the returned ecx is the caster's offset in that table,
  // 828 for caster 3.
  OV_ASSIGN(r.eax, memory.u32(memory_map::kUnitTablePtr));
  r.edx = edx;
  r.ecx = u32{caster} * unit::kSize;
  r.esp = regs.esp + 4;
  return r;
}

Status armor(MemoriaJogo& memory, u16 caster, u16 target) {
  state::Registers r;
  r.eax = caster;
  r.edx = target;
  r.ecx = kArmour;
  OV_TRY(cast_armor(memory, r));
  return {};
}

Result<state::Registers> set_effect(MemoriaJogo& memory, const state::Registers& regs) {
  const u16 unit = static_cast<u16>(regs.eax);
  const u8 effect = static_cast<u8>(regs.ecx);
  // The same number picks a flag bit and a timer, so it is checked before either is written.
  if (effect >= spell_unit::kEffectCount) {
    return unported("SortilegeEffet effect outside the five effect timers", kSpellRoutine);
  }
  OV_ASSIGN(const u32 u, memory_map::unit_record(memory, unit));
  // The effect's bit in the unit flags.
  OV_TRY(core_routines::set_bit(memory, u + unit::kEffects.offset, effect, 1));
  // Its timer: the spell's duration.
  OV_ASSIGN(const u32 duration, spell_queries::effect_duration(memory, effect));
  // The timer is overwritten, not added to, so casting again on a marked unit restarts the
  // duration.
  OV_TRY(memory.put(u, unit::kEffectTimers, effect, duration));
  state::Registers r = regs;
  r.eax = effect;
  r.ecx = duration;
  r.esp = regs.esp + 4;
  return r;
}

// The cost is not compared with the mana here; `input_cast` and `input_panel` do that before a
// cast is ordered. Only the low byte of the cost counts: 12 mana less a cost of 5 leaves 7.
Status debit_mana(MemoriaJogo& memory, u16 caster, u8 spell) {
  OV_ASSIGN(const u32 cost, spell_queries::mana_cost(memory, spell));
  OV_ASSIGN(const u32 c, memory_map::unit_record(memory, caster));
  OV_ASSIGN(const u8 mana, memory.get(c, unit::kCharge));
  return memory.put(c, unit::kCharge, static_cast<u8>(mana - (cost & 0xFFu)));
}

}  // namespace ov_core::spell_effects
