/*
 * Turns a landed spell projectile into changes on the unit or structure it meets. impact picks the
 * path: a ground hit on a structure is handed to structure_hits, any other hit goes to one unit
 * found on the cell. That unit first gets its movement order from react, then its damage from
 * consume, after which the effect record, the alliance check and the alert follow. Cells pack x in
 * the low byte and y in the high byte, and 0xFFFF stands for no unit, no shelter or no cell.
 */
#include "combat/spell_impacts.hpp"

#include "combat/damage.hpp"
#include "combat/death.hpp"
#include "combat/hit_common.hpp"
#include "combat/projectiles.hpp"
#include "combat/structure_hits.hpp"
#include "economy/economy_routines.hpp"
#include "movement/legacy_path.hpp"
#include "services/core_routines.hpp"
#include "services/message_boxes.hpp"
#include "services/requests.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/unit_record.hpp"
#include "units/spawn.hpp"

namespace ov_core::spell_impacts {

namespace mm = memory_map;

namespace {

constexpr u32 kDirectionSite = 0x4504C6;
constexpr u32 kTypeSite = 0x450526;

Result<u32> shooter_unit(const MemoriaJogo& m, u16 b) {
  return hit_common::unit_record(m, b, "Projectile impact shooter outside unit table", damage::kImpactRoutine);
}

// An effect record of `type` standing on `cell`.
Status effect(MemoriaJogo& m, u32 type, u16 cell, u32 arc) {
  return projectiles::launch(m, type, cell, cell, 0, 0, 0, 0, 0, arc);
}

}  // namespace

Status impact(MemoriaJogo& m, u16 a, u16 b, u8 c, bool flying) {
  u32 cls = 2;
  if (!flying) {
    OV_ASSIGN(const u32 map, m.u32(mm::kUnitMap));
    // The unit map holds one 16-bit word per cell, indexed by the packed cell. Bit 15 marks a
    // structure; a flying hit skips this test and so cannot reach the structure branch.
    OV_ASSIGN(const u16 word, m.u16(map + 2u * a));
    if ((word & 0x8000u) != 0) return structure_hits::impact(m, a, 4, b, c);
    cls = 1;
  }
  OV_ASSIGN(const u32 p, shooter_unit(m, b));
  OV_ASSIGN(const u16 victim, hit_common::victim(m, a, cls));
  if (victim == 0xFFFF) return {};
  OV_ASSIGN(const u32 t, mm::unit_record(m, victim));
  // Read before consume, which may start the unit dying; the effect and the alert below both
  // depend on it. Types 3 and 25 match neither branch and get no effect record.
  OV_ASSIGN(const u8 type, m.get(t, unit::kType));
  OV_TRY(react(m, victim));
  OV_TRY(consume(m, victim, b, c));
  // The effect on the cell.
  if (type <= 2 || (type >= 4 && type <= 10) || (type >= 18 && type <= 24)) {
    OV_TRY(effect(m, 14, a, 0));
  } else if (type >= 11 && type <= 17) {
    OV_ASSIGN(const u32 r, core_routines::random(m));
    OV_TRY(effect(m, static_cast<u8>(15 + (r & 1)), a, type == 16 ? 1 : 0));
  }
  // The two players.
  OV_ASSIGN(const u8 u, m.get(p, unit::kOwner));
  OV_ASSIGN(const u8 v, m.get(t, unit::kOwner));
  OV_TRY(hit_common::ally_hit(m, u, v));
  return hit_common::attack_alert(m, t, type, u, v);
}

Status react(MemoriaJogo& m, u16 a) {
  OV_ASSIGN(const u32 r,
            hit_common::unit_record(m, a, "Projectile impact unit outside unit table", damage::kImpactRoutine));
  OV_ASSIGN(const u8 owner, m.get(r, unit::kOwner));
  if (owner == 200) return {};
  OV_ASSIGN(const u32 kind, economy::player_type(m, owner));
  OV_ASSIGN(const u8 state, m.get(r, unit::kState));
  // Once this branch is taken, the unit can only be sent to a shelter. With none found it keeps
  // its present order and does not take the step below.
  if ((kind & 0xFF) == 1 && (state == 18 || state == 5)) {
    OV_ASSIGN(const u16 cell, m.get(r, unit::kCell));
    OV_ASSIGN(const u16 s, hit_common::shelter(m, cell, owner));
    if (s == 0xFFFF) return {};
    OV_ASSIGN(const u32 c, core_routines::building_cell(m, s));
    OV_TRY(spawn::order(m, a, static_cast<u16>(c)));
    return {};
  }
  // A step away from cell 0.
  OV_ASSIGN(const u16 home, m.get(r, unit::kNextCell));
  OV_ASSIGN(const u16 n, neighbor(m, home, legacy_path::direction(0, home)));
  // At the map edge there is no cell to step to, so no order is given.
  if (n == 0xFFFF) return {};
  OV_TRY(spawn::order(m, a, n));
  return {};
}

Status consume(MemoriaJogo& m, u16 a, u16 b, u8 c) {
  if (c != 29 && c != 30) return unported("Mode4 uninitialized damage direction", kDirectionSite);
  OV_ASSIGN(const u32 r,
            hit_common::unit_record(m, a, "Projectile impact unit outside unit table", damage::kImpactRoutine));
  OV_ASSIGN(const u8 type, m.get(r, unit::kType));
  if (type >= 26) return unported("Mode4 uninitialized type class", kTypeSite);
  OV_ASSIGN(const u32 p, shooter_unit(m, b));
  OV_ASSIGN(const u8 spell, m.u8(c == 29 ? mm::kSpellProfile1 : mm::kSpellProfile2));
  u8 s = spell;
  const bool large = is_large(type);
  // The byte is divided as a signed value and rounds toward zero: 43 becomes 10.
  if (large) s = static_cast<u8>(static_cast<i8>(spell) / 4);
  OV_ASSIGN(const u8 defence, m.get(r, unit::kDefenceBonus));
  OV_ASSIGN(const u8 shooter_owner, m.get(p, unit::kOwner));
  OV_ASSIGN(const u8 shooter_type, m.get(p, unit::kType));
  OV_ASSIGN(const u32 shield, economy::bonus(m, shooter_owner, shooter_type, 6, 0));
  // The result wraps to 8 bits and bit 7 is taken as the sign: 10 less a total of 14 gives 252,
  // which becomes 1.
  u8 d = static_cast<u8>(s - (defence + shield));
  if ((d & 0x80) != 0) d = 1;
  OV_TRY(hit_common::unit_sound(m, a, r, damage::kHitSoundSite, u32{type} * 65536u + 256u));
  OV_ASSIGN(const u8 flags, m.get(r, unit::kEffects));
  const i8 lost = static_cast<i8>((flags & 0x08) != 0 ? d - 1 : d);
  OV_ASSIGN(const u16 hp, m.get(r, unit::kHitPoints));
  // The comparison is signed and strict, so a unit brought to exactly 0 dies. Hit points are
  // stored as 0 before start_dying runs.
  if (static_cast<i32>(hp) - lost > 0) return m.put(r, unit::kHitPoints, static_cast<u16>(hp - lost));
  OV_TRY(m.put(r, unit::kHitPoints, 0));
  if (type == 1) {
    OV_ASSIGN(const u16 home, m.get(r, unit::kNextCell));
    OV_TRY(effect(m, 6, home, 0));
  }
  OV_TRY(death::start_dying(m, a));
  OV_ASSIGN(const u8 owner, m.get(r, unit::kOwner));
  const bool machine = is_type3_or_machine(type);
  OV_TRY(economy::sympathy(m, owner, shooter_owner, machine ? 1u : 0u));
  return {};
}

// Codes run clockwise from west in steps of 2, and a diagonal needs room on both axes. Cell 0x0305
// (x 5, y 3) with code 7 gives x 6, y 2, so 0x0206; on row 0 the same code gives 0xFFFF.
Result<u16> neighbor(const MemoriaJogo& m, u16 cell, u8 d) {
  OV_ASSIGN(const u16 width, m.u16(mm::kMapWidth));
  OV_ASSIGN(const u16 height, m.u16(mm::kMapHeight));
  const u32 x = cell & 0xFF;
  const u32 y = cell >> 8;
  const bool west = x > 0;
  const bool north = y > 0;
  const bool east = x != static_cast<u32>(width - 1);
  const bool south = y + 1 != height;
  auto at = [](u32 xx, u32 yy) { return static_cast<u16>(xx + 256 * yy); };
  switch (d) {
    case 1:
      return west ? at(x - 1, y) : u16{0xFFFF};
    case 3:
      return west && north ? at(x - 1, y - 1) : u16{0xFFFF};
    case 5:
      return north ? at(x, y - 1) : u16{0xFFFF};
    case 7:
      return north && east ? at(x + 1, y - 1) : u16{0xFFFF};
    case 9:
      return east ? at(x + 1, y) : u16{0xFFFF};
    case 11:
      return east && south ? at(x + 1, y + 1) : u16{0xFFFF};
    case 13:
      return south ? at(x, y + 1) : u16{0xFFFF};
    case 15:
      return west && south ? at(x - 1, y + 1) : u16{0xFFFF};
    default:
      return cell;
  }
}

}  // namespace ov_core::spell_impacts
