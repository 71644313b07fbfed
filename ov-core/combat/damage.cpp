/*
 * Lands a hit on a map cell: `impact_on` finds the structure or the one unit there, lets a hit
 * unit answer through `react`, then takes its hit points through `consume_mode`, which hands it to
 * `death::lethal` when none are left. The effect, the broken alliance and the alert follow in that
 * order. All state lives in the game memory, and a refusal ends the hit at once, keeping what
 * earlier steps wrote. The attacker index names a unit or a structure depending on the mode, so
 * the two must travel together.
 */
#include "combat/damage.hpp"

#include <algorithm>

#include "combat/death.hpp"
#include "combat/hit_common.hpp"
#include "combat/projectiles.hpp"
#include "combat/structure_hits.hpp"
#include "economy/economy_routines.hpp"
#include "movement/legacy_path.hpp"
#include "services/ai_messages.hpp"
#include "services/core_routines.hpp"
#include "services/message_boxes.hpp"
#include "services/requests.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "units/spawn.hpp"
#include "units/unit_orders.hpp"
#include "units/unit_step.hpp"

namespace ov_core::damage {

namespace mm = memory_map;

namespace {

// Legacy addresses.
constexpr u32 kConsumeSite = 0x4503B8;
constexpr u32 kPatience = 251;  // frames a human player's order is kept before a unit strikes back

// Types 4 to 7, 9, 10, 13, 14, 17 and those above 25 fall outside; in `react` they step away from
// a hit instead of striking back.
bool fighting(u8 t) { return t <= 3 || t == 8 || t == 11 || t == 12 || t == 15 || t == 16 || (t >= 18 && t <= 25); }

Result<u32> attacker_unit(const MemoriaJogo& m, u16 b) {
  return hit_common::unit_record(m, b, "InfligeDegat attacker outside unit table", kImpactRoutine);
}
Result<u32> attacker_structure(u16 b) {
  return hit_common::structure_record(b, "InfligeDegat attacker outside structure table", kImpactRoutine);
}

// The effect shown on the hit cell, by the hit unit's type.
Status effect(MemoriaJogo& m, u16 cell, u8 type) {
  if (type == 3 || type == 25 || type > 25) return {};
  // The random bit picks one of two consecutive projectile kinds, Spark15 or the one after it.
  if (type >= 11 && type <= 17) {
    OV_ASSIGN(const u32 r, core_routines::random(m));
    return projectiles::launch(m, to_u8(ProjectileKind::Spark15) + (r & 1), cell, cell, 0, 0, 0, 0, 0,
                               type == 16 ? 1 : 0);
  }
  return projectiles::launch(m, to_u8(ProjectileKind::Hit14), cell, cell, 0, 0, 0, 0, 0, 0);
}

// impact_mode, asking the units `nearby` gathered when there are some.
Status impact_on(MemoriaJogo& m, u16 cell, u8 mode, u16 b, bool flying, hit_common::Nearby* nearby) {
  // Refused before anything is read or written, since the later branches treat a mode they do not
  // name as a hit by a unit.
  if (mode != kByUnit && mode != kByStructure && mode != kNoAttacker) {
    return unported("InfligeDegat damage mode", kImpactRoutine);
  }
  // An attacker index outside its table names nobody.
  if (mode == kByUnit) OV_TRY(attacker_unit(m, b));
  if (mode == kByStructure) OV_TRY(attacker_structure(b));
  // A structure on the cell takes a ground hit.
  u32 cls = 2;
  // Bit 15 of the map word marks a structure. It takes the whole hit, so units on the same cell
  // are not looked for. A flying hit skips this test and keeps class 2.
  if (!flying) {
    OV_ASSIGN(const u32 map, m.u32(mm::kUnitMap));
    OV_ASSIGN(const u16 word, m.u16(map + 2u * cell));
    if ((word & 0x8000u) != 0) {
      if (nearby != nullptr) nearby->forget();
      return structure_hits::impact(m, cell, mode, b, 0);
    }
    cls = 1;
  }
  u16 victim = 0xFFFF;
  if (nearby != nullptr) {
    OV_ASSIGN(victim, hit_common::victim(m, cell, cls, *nearby));
  } else {
    OV_ASSIGN(victim, hit_common::victim(m, cell, cls));
  }
  // With no victim nothing is written, so the gathered units stay valid for the next cell of the
  // block.
  if (victim == 0xFFFF) return {};
  // What follows writes: it may move, place, end or change any unit.
  if (nearby != nullptr) nearby->forget();
  OV_ASSIGN(const u32 t, mm::unit_record(m, victim));
  OV_ASSIGN(const u8 type, m.get(t, unit::kType));
  // The answer comes before the damage because it depends on the unit's current state and orders,
  // which dying would replace. The type was read earlier for the same reason: the effect needs it
  // after the blow.
  OV_TRY(react(m, victim, b, mode));
  OV_TRY(consume_mode(m, victim, b, mode));
  OV_TRY(effect(m, cell, type));
  if (mode == kNoAttacker) return {};
  // The two players: an attack on an ally ends the alliance both ways.
  u8 a = 0;
  if (mode == kByStructure) {
    OV_ASSIGN(const u32 s, attacker_structure(b));
    OV_ASSIGN(a, m.get(s, structure::kOwner));
  } else {
    OV_ASSIGN(const u32 p, attacker_unit(m, b));
    OV_ASSIGN(a, m.get(p, unit::kOwner));
  }
  OV_ASSIGN(const u8 v, m.get(t, unit::kOwner));
  OV_TRY(hit_common::ally_hit(m, a, v));
  // A tower's hit can end an alliance but raises no attack alert.
  if (mode == kByStructure) return {};
  return hit_common::attack_alert(m, t, type, a, v);
}

}  // namespace

Status impact_mode(MemoriaJogo& m, u16 cell, u8 mode, u16 b, bool flying) {
  return impact_on(m, cell, mode, b, flying, nullptr);
}

Status impact_mode(MemoriaJogo& m, u16 cell, u8 mode, u16 b, bool flying, hit_common::Nearby& nearby) {
  return impact_on(m, cell, mode, b, flying, &nearby);
}

// Works out the blow as attack less defence, in bytes. With a table value of 5, an attack bonus of
// 1, a defence of 1 and no other bonuses, 6 - 1 takes 5 points. The attacker index must lie inside
// the unit table in every mode, because that record is fetched before the mode is looked at.
Status consume_mode(MemoriaJogo& m, u16 target, u16 b, u8 mode) {
  OV_ASSIGN(const u32 t,
            hit_common::unit_record(m, target, "EnginInfligeDegat target outside unit table", kConsumeSite));
  // The unit slot numbered like the attacker, whose bonuses count.
  OV_ASSIGN(const u32 p, hit_common::unit_record(m, b, "EnginInfligeDegat attacker outside unit table", kConsumeSite));
  OV_ASSIGN(const u8 target_type, m.get(t, unit::kType));
  OV_ASSIGN(const u8 p_owner, m.get(p, unit::kOwner));
  OV_ASSIGN(const u8 p_type, m.get(p, unit::kType));
  OV_ASSIGN(const u32 rows, m.u32(mm::kDamageListPointers));
  u32 attack = 0;
  u32 killer = 0;
  if (mode == kByStructure) {
    OV_ASSIGN(const u32 s, attacker_structure(b));
    OV_ASSIGN(const u8 tower, m.get(s, structure::kType));
    OV_ASSIGN(attack, structure_hits::structure_damage(m, tower, 1, target_type));
    OV_ASSIGN(killer, m.get(s, structure::kOwner));
    OV_TRY(ai_messages::unit_message(m, target, 76, b));
  } else if (mode == kNoAttacker) {
    // Rows 0 to 25 belong to the attacking unit types; row 26 holds the values for hits without an
    // attacker.
    OV_ASSIGN(const u32 row, m.u32(rows + 4u * 26u));
    OV_ASSIGN(attack, m.u8(row + target_type));
    killer = target;
  } else {
    // Both types index the damage table, so they are bounded before its row is read.
    if (target_type > 25 || p_type > 25) return unported("EnginInfligeDegat type", kConsumeSite);
    OV_ASSIGN(const u32 row, m.u32(rows + 4u * p_type));
    OV_ASSIGN(const u8 table, m.u8(row + target_type));
    OV_ASSIGN(const u8 bonus_byte, m.get(p, unit::kAttackBonus));
    OV_ASSIGN(const u32 bonus, economy::bonus(m, p_owner, p_type, 5, 0));
    attack = u32{table} + bonus_byte + bonus;
    OV_ASSIGN(const u16 home, m.get(p, unit::kNextCell));
    OV_ASSIGN(const bool close, nearby(m, p_owner, home));
    if (close) {
      OV_ASSIGN(const u8 extra, m.u8(mm::kUnitProfile));
      attack += extra;
    }
    OV_TRY(ai_messages::unit_message(m, target, 72, b));
    killer = p_owner;
  }
  // The defence lowers the blow; a difference with bit 7 set costs one point.
  OV_ASSIGN(const u8 defence, m.get(t, unit::kDefenceBonus));
  OV_ASSIGN(const u32 shield, economy::bonus(m, p_owner, p_type, 6, 0));
  // The subtraction wraps to a byte: 3 - 5 gives 254, whose bit 7 is set, so the blow becomes 1. A
  // difference of 0 stays 0.
  u8 d = static_cast<u8>(attack - (defence + shield));
  if ((d & 0x80) != 0) d = 1;
  OV_TRY(hit_common::unit_sound(m, target, t, kHitSoundSite, (u32{target_type} << 16) | 0x100u));
  OV_ASSIGN(const u8 flags, m.get(t, unit::kEffects));
  // At this point `d` is at most 127, so it fits the signed byte. Effect bit 0x08 takes one point
  // off the blow.
  const i8 e = static_cast<i8>((flags & 0x08) != 0 ? d - 1 : d);
  OV_ASSIGN(const u16 hp, m.get(t, unit::kHitPoints));
  // Compared as signed numbers so that a blow larger than the remaining points does not wrap.
  // Reaching exactly 0 is lethal: 3 points against a blow of 3 goes on to `lethal`.
  if (static_cast<i32>(hp) - e > 0) return m.put(t, unit::kHitPoints, static_cast<u16>(hp - e));
  OV_ASSIGN(const u16 home, m.get(t, unit::kNextCell));
  return death::lethal(m, target, b, killer, home, mode == kByUnit);
}

Status react(MemoriaJogo& m, u16 target, u16 b, u8 mode) {
  OV_ASSIGN(const u32 t,
            hit_common::unit_record(m, target, "EnginInfligeDegat target outside unit table", kConsumeSite));
  OV_ASSIGN(const u8 o, m.get(t, unit::kOwner));
  // Units of owner 200 give no answer, and the player type is not asked for them.
  if (o == 200) return {};
  OV_ASSIGN(const u8 type, m.get(t, unit::kType));
  OV_ASSIGN(const u8 state, m.get(t, unit::kState));
  OV_ASSIGN(const u32 player_kind, economy::player_type(m, o));
  const u8 kind = static_cast<u8>(player_kind & 0xFF);
  // A human player's worker runs to shelter.
  if (kind == 1 && (state == 18 || state == 5)) {
    OV_ASSIGN(const u16 cell, m.get(t, unit::kCell));
    OV_ASSIGN(const u16 s, hit_common::shelter(m, cell, o));
    // With no shelter to run to, the worker keeps its order; it does not step away either.
    if (s == 0xFFFF) return {};
    OV_ASSIGN(const u32 c, core_routines::building_cell(m, s));
    OV_TRY(spawn::order(m, target, static_cast<u16>(c)));
    return {};
  }
  // Only in unit mode can `b` be used as the unit to strike at.
  bool strike = fighting(type) && mode == kByUnit;
  if (strike) {
    OV_ASSIGN(const u8 flags, m.get(t, unit::kEffects));
    OV_ASSIGN(const u32 p, attacker_unit(m, b));
    OV_ASSIGN(const u8 attacker_type, m.get(p, unit::kType));
    OV_ASSIGN(const u8 attacker_owner, m.get(p, unit::kOwner));
    // A unit that fails this test is not left standing: it goes on to the step away below. An
    // attacker of type 16 is answered only by types 2 and 8, and a hit from the same owner is not
    // returned.
    strike = (flags & 0x02) == 0 && attacker_type != 10 && attacker_type != 17 &&
             !(attacker_type == 16 && type != 2 && type != 8) && attacker_owner != o;
  }
  if (strike) {
    bool answer = false;
    if (kind == 2) {
      answer = state == 7;
    } else if (kind == 1) {
      OV_ASSIGN(const u32 now, m.u32(mm::kFrameCounter));
      OV_ASSIGN(const u32 ordered, m.get(t, unit::kOrderFrame));
      // The unsigned difference stays right when the frame counter wraps. An order given at frame
      // 1000 holds through frame 1250 and gives way at 1251. A unit that may strike but does not
      // answer returns without stepping away.
      answer = state == 7 || now - ordered >= kPatience;
    }
    if (answer) OV_TRY(unit_orders::attack(m, target, 1, b));
    return {};
  }
  // Step away from where the hit came from.
  u32 source = 1;
  if (mode == kByStructure) {
    OV_TRY(attacker_structure(b));
    OV_ASSIGN(source, core_routines::building_cell(m, b));
  } else if (mode != kNoAttacker) {
    OV_ASSIGN(const u32 p, attacker_unit(m, b));
    OV_ASSIGN(source, m.get(p, unit::kNextCell));
  }
  OV_ASSIGN(const u16 home, m.get(t, unit::kNextCell));
  // The direction is taken from the source to the unit's cell, so the neighbour that way lies on
  // the far side. 0xFFFF means there is no such cell and the unit stays.
  OV_ASSIGN(const u16 n, legacy_path::neighbor(m, home, legacy_path::direction(static_cast<u16>(source), home)));
  if (n == 0xFFFF) return {};
  OV_TRY(spawn::order(m, target, n));
  return {};
}

// Scans a square clipped to the 256 by 256 map, then keeps a circle of radius 10. Cell 0x0503 is
// column 3, row 5, so columns 0 to 13 and rows 0 to 15 are read. A unit 6 columns and 8 rows away
// counts (36 + 64 = 100); one 7 and 8 away does not (113).
Result<bool> nearby(const MemoriaJogo& m, u8 p, u16 x) {
  const i32 cx = x & 0xFF;
  const i32 cy = x >> 8;
  OV_ASSIGN(const u32 map, m.u32(mm::kUnitMap));
  for (i32 row = std::max(cy - 10, 0); row <= std::min(cy, 245) + 10; ++row) {
    for (i32 col = std::max(cx - 10, 0); col <= std::min(cx, 245) + 10; ++col) {
      OV_ASSIGN(const u16 word, m.u16(map + 2u * static_cast<u32>(col + 256 * row)));
      // The top two bits must be 01 for a unit, and bits 3 to 13 hold its index: 0x4028 is unit 5.
      // Eleven bits can exceed the unit table, hence the bound below.
      if ((word & 0xC000u) != 0x4000u) continue;
      const u32 u = (word >> 3) & 0x7FFu;
      if (u >= mm::kUnitSlots) continue;
      OV_ASSIGN(const u32 r, mm::unit_record(m, u));
      OV_ASSIGN(const u8 owner, m.get(r, unit::kOwner));
      if (owner == p && (col - cx) * (col - cx) + (row - cy) * (row - cy) <= 100) return true;
    }
  }
  return false;
}

// Only the low 16 bits of eax and edx are used, and the registers come back unchanged except for
// esp.
Result<state::Registers> consume_registers(MemoriaJogo& m, const state::Registers& registers) {
  if (registers.ecx != 1) return unported("Damage fixture mode", kImpactRoutine);
  state::Registers out = registers;
  OV_TRY(consume_mode(m, static_cast<u16>(registers.eax), static_cast<u16>(registers.edx), kByUnit));
  out.esp += 4;
  return out;
}

Result<state::Registers> impact_registers(MemoriaJogo& m, const state::Registers& registers) {
  if (registers.ecx != 1) return unported("Damage fixture mode", kImpactRoutine);
  state::Registers out = registers;
  // Passed as a ground hit, so a structure on the cell takes it before any unit.
  OV_TRY(impact_mode(m, static_cast<u16>(registers.eax), kByUnit, static_cast<u16>(registers.edx), false));
  out.esp += 8;
  return out;
}

}  // namespace ov_core::damage
