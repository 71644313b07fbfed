/*
 * Turns a cast of spell 0 or 4 into a record in the projectile table and charges the caster for
 * it. cast unpacks the registers, asks for the voice when the caster belongs to the local player,
 * has projectile fill a free slot, then debits the mana and builds the returned registers. A light
 * changes the sight map at once, whereas a fireball only gets its flight line here.
 */
#include "spells/spell_projectiles.hpp"

#include "combat/projectiles.hpp"
#include "services/sight.hpp"
#include "services/unit_voices.hpp"
#include "spells/spell_effects.hpp"
#include "spells/spell_queries.hpp"
#include "spells/spell_record.hpp"
#include "spells/spell_unit.hpp"
#include "state/memory_map.hpp"
#include "state/projectile_record.hpp"
#include "state/unit_record.hpp"

namespace ov_core::spell_projectiles {

namespace {

constexpr u8 kLight = 0;
constexpr u8 kFireball = 4;
constexpr u8 kLightRecord = 28;
constexpr u8 kFireballRecord = 29;
constexpr u32 kLightPhrase = 30;
constexpr u32 kFireballPhrase = 34;
constexpr u32 kFullTable = 99 * projectile::kSize;
// Spell 0 always lights for player 0, whoever casts it.
constexpr u32 kLitPlayer = 0;

}  // namespace

Result<state::Registers> cast(MemoriaJogo& memory, const state::Registers& regs) {
  const u8 spell = static_cast<u8>(regs.ecx);
  if (spell != kLight && spell != kFireball) {
    return unported("SortilegeEffet requires independently ported spell body", spell_effects::kSpellRoutine);
  }
  const u16 caster = static_cast<u16>(regs.eax);
  OV_ASSIGN(const u32 c, memory_map::unit_record(memory, caster));
  OV_ASSIGN(const u8 owner, memory.get(c, unit::kOwner));
  OV_ASSIGN(const u8 local, memory.u8(memory_map::kLocalPlayer));
  if (owner == local) {
    OV_TRY(unit_voices::ask(memory, caster, spell == kLight ? kLightPhrase : kFireballPhrase, 0));
  }
  // The light stands on its target; the fireball leaves from the caster.
  const u16 target = static_cast<u16>(regs.edx);
  u16 origin = target;
  if (spell == kFireball) {
    OV_ASSIGN(origin, memory.get(c, unit::kNextCell));
  }
  OV_ASSIGN(const u32 answer, projectile(memory, spell, origin, target, caster));
  // A full table is an answer, not an error, so the mana is debited then too.
  OV_TRY(spell_effects::debit_mana(memory, caster, spell));
  state::Registers r = regs;
  OV_ASSIGN(r.eax, memory.u32(memory_map::kUnitTablePtr));
  r.edx = answer;
  r.ecx = u32{caster} * unit::kSize;
  r.esp = regs.esp + 4;
  return r;
}

Result<u32> projectile(MemoriaJogo& memory, u8 spell, u16 origin, u16 target, u16 caster) {
  OV_ASSIGN(const auto free, spell_record::first_free(memory));
  if (!free) return kFullTable;
  projectiles::Launch s;
  s.kind = spell == kLight ? kLightRecord : kFireballRecord;
  s.source = origin;
  s.target = target;
  s.mode = spell == kFireball ? 1 : 0;
  // The lifecycle reads this field as the shooter of a fireball but as the lit player of a light,
  // hence 0 for the light, matching kLitPlayer.
  s.amount = spell == kFireball ? caster : 0;
  OV_TRY(projectiles::write_start(memory, free->address, s));
  if (spell == kFireball) {
    // These steps need the slot already written by write_start, since the line is worked out from
    // the slot.
    OV_TRY(memory.put(free->address, projectile::kFollowUp, 0));
    OV_TRY(projectiles::line_of_slot(memory, free->slot));
    OV_TRY(memory.put(free->address, projectile::kLaunchA, 20));
    return free->address;
  }
  // The light: the area around the target discovered, then lit.
  OV_ASSIGN(const u32 radius, spell_queries::effect_radius(memory, kLight));
  // The discovered area reaches two cells further than the lit one: a radius of 6 discovers 8,
  // lights 6 and answers 7.
  OV_TRY(sight::area(memory, target, (radius + 2) & 0xFFFFu, kLitPlayer, 0));
  OV_ASSIGN(const u32 again, spell_queries::effect_radius(memory, kLight));
  OV_TRY(sight::area(memory, target, again, kLitPlayer, 1));
  return again + 1;
}

}  // namespace ov_core::spell_projectiles
