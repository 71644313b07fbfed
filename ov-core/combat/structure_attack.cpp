/*
 * Runs the attack phases of a unit against a structure and brings the unit to a place it can fire
 * from. approach switches on the phase stored in the unit record; in phase 0 it tests in_range and
 * then clear_line, and if either fails it passes the cell from target to destination and moves the
 * unit on. Aiming and firing are not done here but reported through Handover. All progress lives
 * in the unit record, so each call does one step and the next resumes from the stored phase.
 */
#include "combat/structure_attack.hpp"

#include "combat/battle.hpp"
#include "combat/hit_common.hpp"
#include "combat/structure_attack_aim.hpp"
#include "combat/unit_attack.hpp"
#include "movement/legacy_path.hpp"
#include "movement/unit_movement.hpp"
#include "services/core_routines.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "units/spawn.hpp"

namespace ov_core::structure_attack {

namespace mm = memory_map;

namespace {

constexpr u32 kRaySite = 0x45185D;
using unit_attack::kAttackSite;

Result<u32> unit_of(const MemoriaJogo& m, u16 u) {
  return hit_common::unit_record(m, u, "CalculAttaqueEngin unit outside unit table", kAttackSite);
}

// The structure the unit attacks and its reference cell.
Result<u16> structure_cell(const MemoriaJogo& m, u32 r) {
  OV_ASSIGN(const u16 s, m.get(r, unit::kTarget));
  if (s >= mm::kStructureSlots)
    return unported("CalculAttaqueEngin target structure outside structure table", kAttackSite);
  OV_ASSIGN(const u32 c, core_routines::building_cell(m, s));
  return static_cast<u16>(c);
}

}  // namespace

Result<Handover> approach(MemoriaJogo& m, u16 u) {
  OV_ASSIGN(const u32 r, unit_of(m, u));
  OV_ASSIGN(const u8 kind, m.get(r, unit::kTargetKind));
  if (kind != 3) return unported("CalculAttaqueEngin building mode", kAttackSite);
  OV_ASSIGN(const u8 phase, m.get(r, unit::kAttackPhase));
  switch (phase) {
    case 0: {
      // Range and line of fire are tested only when both offsets are zero; otherwise the unit just
      // continues its movement, without a new destination.
      OV_ASSIGN(const u8 hold_a, m.get(r, unit::kOffsetX));
      OV_ASSIGN(const u8 hold_b, m.get(r, unit::kOffsetY));
      if (hold_a == 0 && hold_b == 0) {
        OV_ASSIGN(const bool reach, in_range(m, u));
        if (reach) {
          OV_ASSIGN(const bool clear, clear_line(m, r));
          if (clear) return Handover::Aim;
        }
        OV_ASSIGN(const u16 t, target(m, r));
        OV_TRY(destination(m, u, r, t));
      }
      OV_TRY(unit_movement::displace(m, u));
      return Handover::Done;
    }
    case 1:
      return Handover::Firing;
    case 2:
      OV_TRY(unit_attack::recovery(m, u, r));
      return Handover::Done;
    case 3: {
      OV_ASSIGN(const u8 state, m.get(r, unit::kState));
      // Phase 3 ends the attack. States 0 and 4 are kept and skip the release; any other state
      // becomes 7. The target is cleared in both cases.
      if (state != 0 && state != 4) {
        OV_TRY(m.put(r, unit::kState, 7));
        OV_TRY(spawn::release(m, u));
      }
      OV_TRY(m.put(r, unit::kTarget, 0xFFFF));
      OV_TRY(m.put(r, unit::kFrame, 0));
      OV_TRY(m.put(r, unit::kFrameTick, 0));
      return Handover::Done;
    }
    default:
      return Handover::Done;
  }
}

Result<bool> in_range(MemoriaJogo& m, u16 u) {
  OV_ASSIGN(const u32 r, unit_of(m, u));
  OV_ASSIGN(const u16 w, m.get(r, unit::kTarget));
  // A word with bit 15 set names no structure.
  if ((w & 0x8000) != 0) return unported("EnginAPortee structure outside structure table", kAttackSite);
  // The record stores a bare structure number, while battle::in_range also takes units, so the
  // structure bit is added to tell them apart.
  return battle::in_range(m, u, static_cast<u16>(w | battle::kStructureBit));
}

// Walks cell by cell from the unit's next cell, diagonally until one axis matches and then
// straight. From (2,5) to (5,4) the codes are 7, 9, 9. Five types skip the walk and count as
// clear.
Result<bool> clear_line(MemoriaJogo& m, u32 r) {
  OV_ASSIGN(const u8 type, m.get(r, unit::kType));
  if (type == 4 || type == 8 || type == 12 || type == 22 || type == 23) return true;
  OV_ASSIGN(const u16 s, structure_cell(m, r));
  OV_ASSIGN(u16 c, m.get(r, unit::kNextCell));
  OV_ASSIGN(const u32 terrain, m.u32(mm::kTerrainWords));
  const u32 sx = s & 0xFF;
  const u32 sy = s >> 8;
  // The walk ends on the structure, on a mountain or off the map.
  for (;;) {
    const u32 x = c & 0xFF;
    const u32 y = c >> 8;
    u32 d = 0;
    if (sx > x) {
      d = sy < y ? 7 : sy == y ? 9 : 11;
    } else if (sx < x) {
      d = sy < y ? 3 : sy == y ? 1 : 15;
    } else {
      d = sy < y ? 5 : sy > y ? 13 : 0;
    }
    OV_ASSIGN(c, legacy_path::neighbor(m, c, d));
    OV_ASSIGN(const u16 v, m.u16(terrain + 2u * c));
    // Arrival is tested before the terrain, so a structure whose own cell carries a value from 477
    // to 607 does not block the shot. The unit's starting cell is not tested either.
    if (c == s) return true;
    if (v >= 477 && v <= 607) return false;
    if (c == 0xFFFF) return unported("CalculAttaqueEngin out-of-map firing ray", kRaySite);
  }
}

Result<u16> target(MemoriaJogo& m, u32 r) {
  OV_ASSIGN(const u8 range, m.get(r, unit::kRange));
  // With a range below 2 the unit goes for a solid cell of the structure next to it. If none
  // touches it, the structure's reference cell serves as the goal of the approach.
  if (range < 2) {
    OV_ASSIGN(const u16 s, m.get(r, unit::kTarget));
    OV_ASSIGN(const u16 home, m.get(r, unit::kNextCell));
    OV_ASSIGN(const u16 c, adjacent_cell(m, s, home));
    if (c != 0xFFFF) return c;
  }
  return structure_cell(m, r);
}

Result<u16> adjacent_cell(MemoriaJogo& m, u16 s, u16 cell) {
  if (s >= mm::kStructureSlots)
    return unported("CalculAttaqueEngin target structure outside structure table", kAttackSite);
  OV_ASSIGN(const u32 sr, mm::structure_record(s));
  OV_ASSIGN(const u8 type, m.get(sr, structure::kType));
  OV_ASSIGN(const u16 origin, m.get(sr, structure::kCell));
  const u32 tr = mm::kStructureTypes + structure_type::kSize * type;
  OV_ASSIGN(const u16 width, m.get(tr, structure_type::kWidth));
  OV_ASSIGN(const u16 height, m.get(tr, structure_type::kHeight));
  if (width == 0 || height == 0) return 0xFFFF;
  const i32 x = cell & 0xFF;
  const i32 y = cell >> 8;
  for (i32 yy = y - 1; yy <= y + 1; ++yy) {
    // Coordinates outside 0..255 are skipped because they would spill into the other byte of the
    // packed cell.
    if (yy < 0 || yy > 255) continue;
    for (i32 xx = x - 1; xx <= x + 1; ++xx) {
      if (xx < 0 || xx > 255) continue;
      const i32 v = xx + 256 * yy;
      for (u32 row = 0; row < height; ++row) {
        // Subtracting the origin and whole rows leaves the column. With origin (10,4) and width 3,
        // cell (11,5) gives 257 on row 0, which is rejected, and 1 on row 1, so the footprint
        // index is 4.
        const i32 column = v - static_cast<i32>(origin) - 256 * static_cast<i32>(row);
        if (column < 0 || column >= static_cast<i32>(width)) continue;
        const u32 index = row * width + static_cast<u32>(column);
        OV_ASSIGN(const u32 solid, core_routines::collision(m, type, index & 0xFFFFu));
        if ((solid & 0xFF) != 0) return static_cast<u16>(v);
      }
    }
  }
  return 0xFFFF;
}

Status destination(MemoriaJogo& m, u16 u, u32 r, u16 cell) {
  OV_ASSIGN(const u16 now, m.get(r, unit::kDestination));
  // An unchanged goal must leave the path alone: approach comes here repeatedly, and each pass
  // would otherwise release the unit and reset its path state.
  if (now == cell) return {};
  OV_TRY(m.put(r, unit::kDestination, cell));
  OV_TRY(spawn::release(m, u));
  return m.put(r, unit::kPathState, 0);
}

Result<bool> faces_target(MemoriaJogo& m, u32 r) {
  OV_ASSIGN(const u16 t, target(m, r));
  OV_ASSIGN(const u8 type, m.get(r, unit::kType));
  OV_ASSIGN(const u16 cell, m.get(r, unit::kCell));
  if (has_turret(type)) {
    OV_ASSIGN(const u16 s, structure_cell(m, r));
    OV_ASSIGN(const u32 w, structure_attack_aim::angle(m, cell, s, 32));
    OV_ASSIGN(const u8 turret, m.get(r, unit::kTurretDirection));
    return turret == w;
  }
  OV_ASSIGN(const u32 w, structure_attack_aim::angle(m, cell, t, 8));
  OV_ASSIGN(const u8 facing, m.get(r, unit::kDirection));
  // Eight sectors map to the odd codes 1..15 of the 16 facings: sector 3 gives 5. Type 3 stands a
  // quarter turn back from that, so sector 3 gives 1 and sector 1 wraps to 13.
  const u32 wanted = type == 3 ? ((2 * w - 5) & 0xF) : ((2 * w - 1) & 0xFF);
  return facing == wanted;
}

}  // namespace ov_core::structure_attack
