/*
 * Answers two register-level requests about turrets: storing the target a player picked, and
 * telling whether a target lies within reach. Both unpack their arguments from the low parts of
 * eax, edx and ebx, refuse an index outside the table it is used in, and hand back a changed copy
 * of the registers. init_attack stores its order without asking can_attack, which writes nothing
 * itself. Both are reached by name through the table at the end.
 */
#include "structures/turret_orders.hpp"

#include "economy/economy_routines.hpp"
#include "services/core_routines.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "structures/turret.hpp"

namespace ov_core::turret_orders {

namespace {

namespace mm = memory_map;

constexpr u8 kPlayers = 4;
constexpr u8 kNoOwner = 200;
constexpr u8 kMonsters = 4;
constexpr u8 kUnitTarget = 1;
constexpr u8 kStructureTarget = 3;
constexpr u8 kNoTarget = 5;
constexpr u8 kRangeBonus = 4;
constexpr u32 kBaseReach = 7;

u32 low_byte_cleared(u32 v) { return v & 0xFFFFFF00u; }

}  // namespace

Result<Registers> init_attack(MemoriaJogo& m, const Registers& in) {
  Registers out = in;
  const u8 p = static_cast<u8>(out.eax);
  if (p >= kPlayers) return unported("Turret player", site::kInitAttack);
  // The selection holds one 16-bit structure index per player, hence the 2 * p: player 3 reads at
  // byte offset 6.
  OV_ASSIGN(const u16 s, m.u16(mm::kSelectedStructures + 2u * p));
  if (s >= mm::kStructureSlots) return unported("Turret selected structure", site::kInitAttack);
  const u8 kind = static_cast<u8>(out.edx);
  const u16 index = static_cast<u16>(out.ebx);
  OV_ASSIGN(const u32 r, mm::structure_record(s));
  // A turret never aims at itself.
  if (kind != kStructureTarget || index != s) {
    // An index means a unit or a structure depending on the type beside it, so the two fields
    // change together. When the turret itself is picked neither is touched: its earlier order
    // stands.
    OV_TRY(m.put(r, structure::kOrderUnit, index));
    OV_TRY(m.put(r, structure::kOrderType, kind));
  }
  out.eax = r;
  out.ebx = kind;
  out.edx = 2u * p;
  return out;
}

Result<Registers> can_attack(MemoriaJogo& m, const Registers& in) {
  const u16 s = static_cast<u16>(in.eax);
  if (s >= mm::kStructureSlots) return unported("Turret source structure", site::kCanAttack);
  OV_ASSIGN(const u32 r, mm::structure_record(s));
  Registers out = in;
  out.eax = 0;
  out.ebx = r;
  out.edx = s;
  OV_ASSIGN(const u8 type, m.get(r, structure::kType));
  // Tested before the target is looked at, so a structure that is no turret answers 0 even for a
  // kind or index refused further down.
  if (type != turret::kTurret10 && type != turret::kTurret11) return out;
  const u8 kind = static_cast<u8>(in.edx);
  const u16 index = static_cast<u16>(in.ebx);
  // The target: a unit or structure that has an owner; type 10 never reaches
  // the unit types 16 and 17.
  u16 cell = 0;
  if (kind == kUnitTarget) {
    if (index >= mm::kUnitSlots) return unported("Turret target unit", site::kCanAttack);
    out.edx = index;
    OV_ASSIGN(const u32 ur, mm::unit_record(m, index));
    OV_ASSIGN(const u8 owner, m.get(ur, unit::kOwner));
    if (owner == kNoOwner) return out;
    OV_ASSIGN(const u8 unit_type, m.get(ur, unit::kType));
    if (unit_type == 16 || unit_type == 17) {
      out.edx = s;
      if (type == turret::kTurret10) return out;
    }
    OV_ASSIGN(cell, m.get(ur, unit::kNextCell));
  } else if (kind == kStructureTarget) {
    if (index >= mm::kStructureSlots) return unported("Turret target structure", site::kCanAttack);
    out.edx = index;
    OV_ASSIGN(const u32 sr, mm::structure_record(index));
    OV_ASSIGN(const u8 owner, m.get(sr, structure::kOwner));
    if (owner == kNoOwner) return out;
    OV_ASSIGN(const u32 centre, core_routines::building_cell(m, index));
    cell = static_cast<u16>(centre);
  } else if (kind != kNoTarget) {
    return unported("Turret uninitialized target mode", site::kTargetMode);
  }
  // The reach: 7 cells and the owner's range bonus for unit type 11.
  OV_ASSIGN(const u8 owner, m.get(r, structure::kOwner));
  OV_ASSIGN(const u32 bonus, economy::bonus(m, owner, 11, kRangeBonus, kBaseReach));
  // These three values last only for kind 5, which has no cell to measure; the other kinds
  // overwrite them below.
  out.eax = low_byte_cleared(bonus);
  out.ebx = kind;
  out.edx = owner == kNoOwner || owner == kMonsters ? 4u : 11u;
  if (kind == kNoTarget) return out;
  OV_ASSIGN(const u16 origin, m.get(r, structure::kCell));
  const u32 y0 = origin >> 8u, y1 = cell >> 8u;
  const u32 dy = y0 > y1 ? y0 - y1 : y1 - y0;
  const u32 d2 = turret::distance(origin, cell);
  const u32 reach = (bonus + kBaseReach) & 0xFFFFu;
  // Squares are compared, so no root is needed. With a bonus of 0 the reach is 7: a target 3
  // columns and 4 rows away gives 25 <= 49 and AL = 1. One 16 columns and 7 rows away gives 305
  // (0x131), so eax is 0x100: the answer is in AL alone.
  out.eax = low_byte_cleared(d2) + (d2 <= reach * reach ? 1u : 0u);
  out.ebx = y0 > y1 ? y1 : dy;
  out.edx = dy * dy;
  return out;
}

namespace {

constexpr frame::RegisterRow kRows[] = {
    {"BatimentInitAttaqueSelect", init_attack},
    {"BatimentPeutAttaquer", can_attack},
};

}  // namespace

std::span<const frame::RegisterRow> register_routines() { return kRows; }

}  // namespace ov_core::turret_orders
