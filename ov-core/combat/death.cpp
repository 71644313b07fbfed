/*
 * Carries a unit from its last hit point to a free slot and hands out the levels that kills bring.
 * `lethal` raises the killer, empties the victim's hit points, calls `start_dying` and then
 * reports the kill to the economy. From there `dying_step` advances the body until `free_slot`
 * sets state 0, which marks the slot as unused. Conjured units skip the body and reach state 0
 * inside `start_dying`. Experience packs the level in its top three bits, and `lethal` and `level`
 * both rely on that split.
 */
#include "combat/death.hpp"

#include "combat/hit_common.hpp"
#include "combat/projectiles.hpp"
#include "economy/economy_routines.hpp"
#include "movement/unit_movement.hpp"
#include "services/ai_messages.hpp"
#include "services/core_routines.hpp"
#include "services/requests.hpp"
#include "services/selection_lists.hpp"
#include "services/sight.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/unit_record.hpp"
#include "units/cargo.hpp"
#include "units/entering.hpp"

namespace ov_core::death {

namespace mm = memory_map;

namespace {

// Legacy addresses.
constexpr u32 kVanishSound = 0x444C84;
constexpr u32 kDyingSite = 0x4449C3;  // the dying unit's sound stopped; a unit outside the table refused
constexpr u32 kDeathCry = 0x444A1B;
constexpr u32 kAnimationSite = 0x456A71;

Result<u32> unit_of(const MemoriaJogo& m, u16 u, u32 site) {
  return hit_common::unit_record(m, u, "SetDyingEngin unit outside unit table", site);
}

bool fighting(u8 t) { return t <= 3 || t == 8 || t == 11 || t == 12 || t == 15 || t == 16 || (t >= 18 && t <= 25); }
// Together with `fighting` this covers types 0 to 25 without overlap; types above 25 belong to
// neither, and `level` handles them separately.
bool worker(u8 t) { return (t >= 4 && t <= 7) || t == 9 || t == 10 || t == 13 || t == 14 || t == 17; }

// State 0 is written last, so a refusal in an earlier step leaves the slot still marked as in use.
Status free_slot(MemoriaJogo& m, u16 u, u32 r) {
  OV_TRY(deselect(m, u));
  OV_TRY(cargo::drop_all(m, u));
  OV_TRY(entering::retire(m, u));
  OV_TRY(m.put(r, unit::kHitPoints, 0));
  return m.put(r, unit::kState, 0);
}

}  // namespace

Status start_dying(MemoriaJogo& m, u16 u) {
  OV_ASSIGN(const u32 r, unit_of(m, u, kDyingSite));
  OV_ASSIGN(const u8 flags, m.get(r, unit::kEffects));
  if ((flags & 0x04) != 0) {
    // A conjured unit vanishes at once.
    OV_TRY(player::sound(m, kVanishSound, 0, {r + unit::kSound.offset, 0, 0, 0}, 0, 0));
    // Read before the cleanup, since it decides afterwards whether the map has anything to update.
    OV_ASSIGN(const u8 placed, m.get(r, unit::kPlaced));
    OV_TRY(deselect(m, u));
    OV_TRY(reset_collision(m, u, r));
    OV_ASSIGN(const u8 state, m.get(r, unit::kState));
    if (state != 0 && state != to_u8(UnitState::Dying)) {
      OV_TRY(m.put(r, unit::kState, 0));
      // A path request still held by this unit is released, or it would go on naming a slot that
      // is now free.
      OV_ASSIGN(const u16 holder, m.u16(mm::kPathRequestUnit));
      if (holder == u) {
        OV_TRY(m.set_u8(mm::kPathRequestA, 0));
        OV_TRY(m.set_u8(mm::kPathRequestB, 0));
        OV_TRY(m.set_u32(mm::kPathRequestWord, 0));
        OV_TRY(m.set_u16(mm::kPathRequestUnit, 0xFFFF));
      }
    }
    // A unit that was not on the map has no sight to take back and no cell for the puff.
    if (placed == 0) return {};
    OV_ASSIGN(const u16 cell, m.get(r, unit::kCell));
    OV_ASSIGN(const u8 owner, m.get(r, unit::kOwner));
    OV_TRY(sight::minimap(m, owner, cell, 5));
    if (owner != 4 && owner != 200) {
      OV_ASSIGN(const u8 sight, m.get(r, unit::kSightRadius));
      OV_ASSIGN(const u8 bonus, m.get(r, unit::kSightBonus));
      // The radius includes the sight bonus, matching the one `level` opens for a placed unit.
      OV_TRY(sight::area(m, cell, u32{sight} + bonus, owner, 2));
    }
    return projectiles::launch(m, to_u8(ProjectileKind::Puff31), cell, cell, 0, 0, 0, 0, 0, 0);
  }
  OV_ASSIGN(const u8 state, m.get(r, unit::kState));
  // A unit that is already dying or gone is left alone, so its message, cry and dropped cargo do
  // not come twice.
  if (state == 0 || state == to_u8(UnitState::Dying)) return {};
  OV_TRY(ai_messages::unit_message(m, u, 68, 0));
  OV_TRY(player::sound(m, kDyingSite, 0, {r + unit::kSound.offset, 0, 0, 0}, 0, 0));
  OV_ASSIGN(const u8 type, m.get(r, unit::kType));
  OV_TRY(hit_common::unit_sound(m, u, r, kDeathCry, (u32{type} << 16) | 0x500u));
  // Dying, with what it carries dropped.
  for (int twice = 0; twice < 2; ++twice) {
    OV_ASSIGN(const u8 now, m.get(r, unit::kState));
    // The second pass comes after the cargo is dropped and sets Dying again if that changed the
    // state. When the state is still Dying, or has become 0, it does nothing.
    if (now != 0 && now != to_u8(UnitState::Dying)) {
      OV_TRY(m.put(r, unit::kState, to_u8(UnitState::Dying)));
      OV_TRY(clear_hover(m, u));
    }
    if (twice == 0) OV_TRY(cargo::drop_all(m, u));
  }
  OV_TRY(m.put(r, unit::kFrame, 0));
  // This field doubles as the count of body steps in `dying_step`, so it must start from 0 here.
  OV_TRY(m.put(r, unit::kEatingStructure, 0));
  OV_TRY(deselect(m, u));
  OV_TRY(reset_collision(m, u, r));
  // Machines burn or fall.
  if (type < 11 || type > 17) return {};
  OV_ASSIGN(const u16 cell, m.get(r, unit::kCell));
  if (type == 16) {
    OV_ASSIGN(const u8 height, m.get(r, unit::kAltitude));
    // The negative height is the vertical offset, so the fall starts where the airship was flying:
    // an altitude of 40 gives -40.
    return projectiles::launch(m, to_u8(ProjectileKind::AirshipFall34), cell, cell, 0, 0, 0, 0,
                               static_cast<u32>(-static_cast<i32>(height)), 0);
  }
  OV_ASSIGN(const u32 rnd, core_routines::random(m));
  return projectiles::launch(m, to_u8(ProjectileKind::Burning18) + (rnd & 1), cell, cell, 0, 0, 0,
                             static_cast<u32>(-32), static_cast<u32>(-32), 0);
}

// One step of a dying unit. Two counts run side by side: the animation frame, which stops at the
// last picture, and the body steps, which decide when the slot is freed.
Status dying_step(MemoriaJogo& m, u16 u) {
  OV_ASSIGN(const u32 r, unit_of(m, u, kAnimationSite));
  OV_ASSIGN(const u8 type, m.get(r, unit::kType));
  if (type >= 11 && type <= 17) {
    // A machine leaves at once and leaves its sacks.
    OV_ASSIGN(const u8 flags, m.get(r, unit::kEffects));
    const u32 conjured = core_routines::get_bit(flags, 2);
    if (conjured == 0) {
      OV_ASSIGN(const u16 sacks, m.get(mm::unit_type_record(type), unit_type::kCosts.entry<1>()));
      OV_ASSIGN(const u16 cell, m.get(r, unit::kCell));
      // One deposit for each unit of the type's second cost entry, so a cost of 3 leaves 3 sacks.
      // Conjured machines leave none.
      for (u32 i = 0; i < sacks; ++i) OV_TRY(cargo::deposit(m, cell, 0));
    }
    return free_slot(m, u, r);
  }
  OV_ASSIGN(const u8 frame, m.get(r, unit::kFrame));
  if (frame == 0) {
    OV_TRY(deselect(m, u));
    OV_TRY(reset_collision(m, u, r));
  }
  OV_ASSIGN(const u8 n, m.get(r, unit::kDeathFrameCount));
  // The last frame is held: with 8 frames the count runs from 0 to 7 and stays at 7. A frame count
  // of 0 is refused because the remainder below would divide by zero.
  if (n != frame + 1) {
    if (n == 0) return unported("EnginNextEtape death animation division", kAnimationSite);
    OV_TRY(m.put(r, unit::kFrame, static_cast<u8>((u32{frame} + 1u) % n)));
  }
  OV_ASSIGN(const u16 steps, m.get(r, unit::kEatingStructure));
  const u16 next = static_cast<u16>(steps + 1);
  OV_TRY(m.put(r, unit::kEatingStructure, next));
  // Counting from 0, the slot is freed on the step that brings the count to `kBodySteps`; until
  // then the body keeps it.
  if (next < kBodySteps) return {};
  return free_slot(m, u, r);
}

// `b` is read as a unit only when `by_unit` is set, because for a tower's hit it is a structure
// index. `killer` is used only for the sympathy report.
Status lethal(MemoriaJogo& m, u16 t, u16 b, u32 killer, u16 position, bool by_unit) {
  OV_ASSIGN(const u32 tr, unit_of(m, t, kDyingSite));
  if (by_unit) {
    OV_ASSIGN(const u32 br, unit_of(m, b, kDyingSite));
    OV_ASSIGN(const u8 attacker_type, m.get(br, unit::kType));
    // Types 0 to 10 and 25 gain from a kill; machines and types 18 to 24 do not.
    if (attacker_type < 11 || attacker_type == 25) {
      // The killer rises a level.
      OV_ASSIGN(const u8 l, m.get(br, unit::kExperience));
      // The low five bits are cleared and the level goes up by one: 0x47 is level 2 with 7 below
      // it, becomes 0x40, then 0x60 for level 3. At level 4 `level` refuses 5, so only the low
      // bits are reset.
      OV_TRY(m.put(br, unit::kExperience, static_cast<u8>(l & 0xE0)));
      OV_TRY(level(m, b, (u32{l} >> 5) + 1));
    }
  }
  OV_TRY(m.put(tr, unit::kHitPoints, 0));
  OV_ASSIGN(const u8 type, m.get(tr, unit::kType));
  // Type 1 explodes where it dies, before its own death begins.
  if (type == 1) {
    OV_TRY(projectiles::launch(m, to_u8(ProjectileKind::Explosion6), position, position, 0, 0, 0, 0, 0, 0));
  }
  OV_TRY(start_dying(m, t));
  OV_ASSIGN(const u8 owner, m.get(tr, unit::kOwner));
  const bool machine = is_type3_or_machine(type);
  OV_TRY(economy::sympathy(m, owner, killer & 0xFF, machine ? 1u : 0u));
  return {};
}

// Writes level `c` and grants that level's bonus only. Lower levels are not filled in, so a unit
// must pass through each one to collect them all. Levels of 5 and above change nothing.
Status level(MemoriaJogo& m, u16 u, u32 c) {
  if (c >= 5) return {};
  OV_ASSIGN(const u32 r, unit_of(m, u, kDyingSite));
  OV_ASSIGN(const u8 byte, m.get(r, unit::kExperience));
  OV_TRY(m.put(r, unit::kExperience, static_cast<u8>((c << 5) | (byte & 0x1F))));
  OV_ASSIGN(const u8 type, m.get(r, unit::kType));
  OV_ASSIGN(const u16 hunger, m.get(mm::unit_type_record(type), unit_type::kHungerPeriod));
  const u8 one_part = static_cast<u8>(hunger / 100);
  // The product is divided after doubling, so this can exceed twice `one_part`: a period of 250
  // gives 2 and 5.
  const u8 two_parts = static_cast<u8>(2u * hunger / 100);
  // The three classes: fighting types 0..3, 8, 11, 12, 15, 16; workers; types 18..25.
  const bool high = type >= 18 && type <= 25;
  // `fighting` also accepts types 18 to 25, so they are taken out to keep the classes apart.
  const bool fighter = fighting(type) && !high;
  const bool work = worker(type);
  switch (c) {
    case 1:
      if (fighter || high) return m.put(r, unit::kAttackBonus, 1);
      return m.put(r, unit::kHungerBonus, one_part);
    case 2:
      return m.put(r, unit::kDefenceBonus, 1);
    case 3: {
      OV_ASSIGN(const u8 placed, m.get(r, unit::kPlaced));
      if (placed == 0) return m.put(r, unit::kSightBonus, 1);
      // The unit is taken off the map while its old sight bonus still stands, then put back with
      // the new one. Raising the bonus first would make the removal work with a radius the unit
      // was not placed with.
      OV_TRY(entering::retire(m, u));
      OV_TRY(m.put(r, unit::kSightBonus, 1));
      OV_ASSIGN(const u16 cell, m.get(r, unit::kCell));
      OV_TRY(core_routines::set_unit_collision(m, u, cell));
      OV_TRY(m.put(r, unit::kPlaced, 1));
      OV_ASSIGN(const u8 owner, m.get(r, unit::kOwner));
      if (owner != 4 && owner != 200) {
        OV_ASSIGN(const u8 sight, m.get(r, unit::kSightRadius));
        OV_ASSIGN(const u8 bonus, m.get(r, unit::kSightBonus));
        const u32 radius = u32{sight} + bonus;
        // The first call reaches two cells further than the second: a sight of 6 with the bonus of
        // 1 gives 9, then 7.
        OV_TRY(sight::area(m, cell, (radius + 2) & 0xFFFF, owner, 0));
        OV_TRY(sight::area(m, cell, radius & 0xFFFF, owner, 1));
      }
      OV_TRY(sight::minimap(m, owner, cell, 4));
      return {};
    }
    case 4:
      // The value replaces the earlier one instead of adding to it. Workers and types above 25
      // already got one part at level 1 and now move to two; the others get their first.
      if (work || type > 25) return m.put(r, unit::kHungerBonus, two_parts);
      return m.put(r, unit::kHungerBonus, one_part);
    default:
      return {};
  }
}

Status clear_hover(MemoriaJogo& m, u16 u) {
  OV_ASSIGN(const u16 holder, m.u16(mm::kPathRequestUnit));
  // A request held by another unit is left untouched; 0xFFFF marks that no unit holds it.
  if (holder != u) return {};
  OV_TRY(m.set_u8(mm::kPathRequestA, 0));
  OV_TRY(m.set_u32(mm::kPathRequestWord, 0));
  OV_TRY(m.set_u8(mm::kPathRequestB, 0));
  return m.set_u16(mm::kPathRequestUnit, 0xFFFF);
}

// A moving unit can hold two cells, the one it is on and the next one. Both are released, and when
// they are the same the cell is released once.
Status reset_collision(MemoriaJogo& m, u16 u, u32 r) {
  OV_ASSIGN(const u16 cell, m.get(r, unit::kCell));
  OV_ASSIGN(const u16 home, m.get(r, unit::kNextCell));
  OV_TRY(unit_movement::occupy(m, u, cell, false));
  if (home != cell) OV_TRY(unit_movement::occupy(m, u, home, false));
  return {};
}

Status deselect(MemoriaJogo& m, u16 u) {
  OV_TRY(selection::deselect_unit(m, u));
  return {};
}

}  // namespace ov_core::death
