#include "structures/turret.hpp"

#include "combat/projectiles.hpp"
#include "combat/structure_hits.hpp"
#include "economy/economy_routines.hpp"
#include "services/core_routines.hpp"
#include "services/requests.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "structures/production.hpp"
#include "units/bags.hpp"
#include "units/entering.hpp"
#include "units/spawn.hpp"

namespace ov_core::turret {

namespace {

namespace mm = memory_map;

constexpr u8 kNoOwner = 200;
constexpr u8 kOffMap = to_u8(UnitState::OffMap);
constexpr u8 kNoKind = 0xFF;
constexpr u16 kShotTimer = 100;
constexpr u32 kUnitReach = 49;        // squared: a unit target stays within 7 cells
constexpr u32 kStructureReach = 101;  // squared, exclusive
constexpr u32 kSearchMask = 0x1F;     // a turret without target looks every 32 frames

constexpr std::array<Offset, 32> kMuzzle10 = {{
    {-9, -15}, {-9, -24}, {-7, -29}, {-3, -35}, {1, -37},  {7, -41},  {13, -43}, {17, -43},
    {23, -43}, {30, -43}, {36, -42}, {43, -40}, {46, -37}, {52, -33}, {54, -29}, {56, -24},
    {56, -19}, {56, -12}, {55, -8},  {51, -4},  {47, 0},   {41, 3},   {35, 5},   {30, 6},
    {25, 6},   {18, 6},   {13, 5},   {7, 2},    {2, 0},    {-2, -3},  {-5, -7},  {-9, -13},
}};
constexpr std::array<Offset, 32> kMuzzle11 = {{
    {-11, 3},  {-10, -2}, {-9, -7},  {-7, -11}, {-2, -17}, {2, -20},  {9, -23}, {17, -26},
    {24, -26}, {32, -25}, {38, -23}, {45, -21}, {50, -16}, {53, -13}, {58, -7}, {58, -2},
    {59, 4},   {59, 7},   {58, 12},  {54, 16},  {49, 22},  {44, 26},  {38, 27}, {31, 27},
    {25, 28},  {18, 28},  {10, 25},  {5, 23},   {0, 19},   {-5, 16},  {-8, 11}, {-10, 8},
}};

bool turret(u8 type) { return type == kTurret10 || type == kTurret11; }

// The cell of a unit as "EnginGetCase" answers it.
Result<u16> unit_cell(MemoriaJogo& m, u16 u) {
  OV_ASSIGN(const u32 cell, spawn::unit_cell(m, u));
  return static_cast<u16>(cell);
}

// Colonists lodged in the bag at `bag`.
Result<u32> colonists(MemoriaJogo& m, u32 bag) { return production::colonists_held(m, bag); }

// A firing turret of type 10 shows its next frame every fifth frame.
Status animate(MemoriaJogo& m, u32 r, u32 frame) {
  if (frame % 5 != 0) return {};
  OV_ASSIGN(const u8 shown, m.get(r, structure::kDoorFrame));
  if (shown < 1 || shown > 3) return {};
  return m.put(r, structure::kDoorFrame, static_cast<u8>(shown + 1));
}

// Whether the structure holds people a turret shoots at.
Result<bool> manned(MemoriaJogo& m, u32 bag, u8 type) {
  if (type == 21) return bags::holds_troop(m, bag);
  if (type == 2) {
    OV_ASSIGN(const bool troop, bags::holds_troop(m, bag));
    if (troop) return true;
  }
  OV_ASSIGN(const u32 n, colonists(m, bag));
  return n >= 1;
}

// The turret takes the target it found.
Status take(MemoriaJogo& m, u32 r, u8 kind, u16 target) {
  OV_TRY(m.put(r, structure::kAtDoor, 0));
  OV_TRY(m.put(r, structure::kOrderType, kind));
  return m.put(r, structure::kOrderUnit, target);
}

// Drops a target that is no longer one, and looks for a new one on the
// turret's search frames: units first, then structures.
Status search(MemoriaJogo& m, u16 a, u32 r, u32 frame, EnemyTest enemy) {
  OV_ASSIGN(const bool still, valid(m, a));
  if (still) return {};
  OV_TRY(m.put(r, structure::kDoorFrame, 0));
  OV_TRY(m.put(r, structure::kClaim, 0));
  OV_TRY(m.put(r, structure::kDeliveries, 0));
  OV_TRY(m.put(r, structure::kOrderUnit, kNone));
  if (((frame + a) & kSearchMask) != 0) return {};
  OV_ASSIGN(const u16 unit, find_unit(m, a, enemy));
  if (unit != kNone) return take(m, r, kUnitTarget, unit);
  OV_ASSIGN(const u16 structure, find_building(m, a));
  if (structure != kNone) return take(m, r, kStructureTarget, structure);
  return {};
}

// An idle turret now and then picks a new direction to look at.
Status wander(MemoriaJogo& m, u32 r) {
  OV_ASSIGN(const u32 draw, core_routines::random(m));
  if (draw % 100 != 0) return {};
  OV_ASSIGN(const u8 wanted, m.get(r, structure::kTurretWanted));
  OV_ASSIGN(const u8 facing, m.get(r, structure::kTurretDirection));
  if (wanted != facing) return {};
  OV_ASSIGN(const u32 pick, core_routines::random(m));
  return m.put(r, structure::kTurretWanted, static_cast<u8>((pick & 0x1Fu) + 1));
}

// The turret turns toward its target, from the cell above its origin for type 10.
Status aim(MemoriaJogo& m, u32 r, u8 type, u8 kind, u16 target, Bearing bearing) {
  OV_ASSIGN(u16 from, m.get(r, structure::kCell));
  if (type == kTurret10) {
    if (from < 256) return unported("AngleCalcul extended origin", site::kAngleOrigin);
    from = static_cast<u16>(from - 256);
  }
  u16 to = 0;
  if (kind == kUnitTarget) {
    OV_ASSIGN(const u32 ur, player::unit(m, target));
    OV_ASSIGN(to, m.get(ur, unit::kCell));
  } else {
    OV_ASSIGN(const u32 centre, entering::central_offset(m, target));
    to = static_cast<u16>(centre);
  }
  return m.put(r, structure::kTurretWanted, static_cast<u8>(bearing(from, to, 32)));
}

// Whether a target the turret holds is gone: a dead unit or a fallen structure.
Result<bool> lost(MemoriaJogo& m, u8 kind, u16 target) {
  if (kind == kUnitTarget) {
    OV_ASSIGN(const bool living, player::alive(m, target));
    return !living;
  }
  OV_ASSIGN(const u32 sr, mm::structure_record(target));
  OV_ASSIGN(const u8 status, m.get(sr, structure::kStatus));
  return status == 0;
}

// The turret with a target: aims, fires when facing it at the period, and
// lets go of it once it is gone.
Status engage(MemoriaJogo& m, u16 a, u32 r, u8 type, u32 frame, Bearing bearing) {
  OV_ASSIGN(const u16 target, m.get(r, structure::kOrderUnit));
  OV_ASSIGN(const u8 kind, m.get(r, structure::kOrderType));
  const bool aimed = kind == kUnitTarget || kind == kStructureTarget;
  OV_TRY(m.put(r, structure::kClaim, 1));
  if (aimed) OV_TRY(aim(m, r, type, kind, target, bearing));
  // The firing period.
  OV_ASSIGN(const u16 period, m.u16(type == kTurret10 ? mm::kTurretPeriod10 : mm::kTurretPeriod11));
  if (period == 0) return unported("Turret firing division", type == kTurret10 ? site::kPeriod10 : site::kPeriod11);
  OV_ASSIGN(const u8 wanted, m.get(r, structure::kTurretWanted));
  OV_ASSIGN(const u8 facing, m.get(r, structure::kTurretDirection));
  if (frame % period == 0 && wanted == facing) {
    OV_TRY(m.put(r, structure::kDeliveries, kShotTimer));
    if (aimed) {
      OV_TRY(m.put(r, structure::kDoorFrame, 1));
      OV_TRY(fire(m, a, r, type, kind, target));
    }
  } else {
    // Between two shots the fire timer runs down.
    OV_ASSIGN(const u16 timer, m.get(r, structure::kDeliveries));
    if (timer != 0 && timer != 0xFFFF) {
      if (type == kTurret11) OV_TRY(m.put(r, structure::kDoorFrame, 0));
      OV_TRY(m.put(r, structure::kDeliveries, static_cast<u16>(timer - 1)));
    }
    if (type == kTurret10) OV_TRY(animate(m, r, frame));
  }
  if (!aimed) return {};
  OV_ASSIGN(const bool gone, lost(m, kind, target));
  if (!gone) return {};
  OV_TRY(m.put(r, structure::kOrderUnit, kNone));
  OV_TRY(m.put(r, structure::kOrderType, kNoKind));
  if (type != kTurret10) return {};
  OV_TRY(m.put(r, structure::kDoorFrame, 0));
  return m.put(r, structure::kClaim, 0);
}

}  // namespace

const std::array<Offset, 32>& muzzle(u8 type) { return type == kTurret10 ? kMuzzle10 : kMuzzle11; }

Status next(MemoriaJogo& m, u16 a, EnemyTest enemy, Bearing bearing) {
  OV_ASSIGN(const u32 r, mm::structure_record(a));
  OV_ASSIGN(const u8 type, m.get(r, structure::kType));
  if (!turret(type)) return unported("Turret structure type", production::site::kStructureStep);
  // Only a manned turret watches and fires.
  OV_ASSIGN(const u32 crew, colonists(m, r + structure::kBag.offset));
  if (crew != 0) {
    OV_ASSIGN(const u32 frame, m.u32(mm::kFrameCounter));
    OV_TRY(search(m, a, r, frame, enemy));
    OV_ASSIGN(const u16 target, m.get(r, structure::kOrderUnit));
    if (target == kNone) {
      if (type == kTurret10) OV_TRY(animate(m, r, frame));
      OV_TRY(wander(m, r));
    } else {
      OV_TRY(engage(m, a, r, type, frame, bearing));
    }
    OV_TRY(rotate(m, r, frame));
  }
  // The last firing frame of type 10 comes back to rest.
  if (type != kTurret10) return {};
  OV_ASSIGN(const u8 shown, m.get(r, structure::kDoorFrame));
  if (shown == 4) OV_TRY(m.put(r, structure::kDoorFrame, 0));
  return {};
}

Result<bool> valid(MemoriaJogo& m, u16 a) {
  OV_ASSIGN(const u32 r, mm::structure_record(a));
  OV_ASSIGN(const u16 target, m.get(r, structure::kOrderUnit));
  if (target == kNone) return false;
  OV_ASSIGN(const u8 kind, m.get(r, structure::kOrderType));
  OV_ASSIGN(const u16 origin, m.get(r, structure::kCell));
  if (kind == kUnitTarget) {
    // A target index past the unit table names no unit.
    if (target >= mm::kUnitSlots) return false;
    OV_ASSIGN(const bool living, player::alive(m, target));
    if (!living) return false;
    OV_ASSIGN(const u32 ur, player::unit(m, target));
    OV_ASSIGN(const u8 owner, m.get(ur, unit::kOwner));
    OV_ASSIGN(const u8 state, m.get(ur, unit::kState));
    if (owner == kNoOwner || state == kOffMap) return false;
    OV_ASSIGN(const u16 cell, unit_cell(m, target));
    return distance(origin, cell) <= kUnitReach;
  }
  if (kind == kStructureTarget) {
    if (target >= mm::kStructureSlots) return false;
    OV_ASSIGN(const u32 sr, mm::structure_record(target));
    OV_ASSIGN(const u8 status, m.get(sr, structure::kStatus));
    OV_ASSIGN(const u8 own, m.get(r, structure::kOwner));
    if (status == 0 || own == kNoOwner) return false;
    OV_ASSIGN(const u32 cell, core_routines::building_cell(m, target));
    return distance(origin, static_cast<u16>(cell)) < kStructureReach;
  }
  return false;
}

Result<u16> find_unit(MemoriaJogo& m, u16 a, EnemyTest enemy) {
  OV_ASSIGN(const u32 r, mm::structure_record(a));
  OV_ASSIGN(const u8 player, m.get(r, structure::kOwner));
  OV_ASSIGN(const u8 type, m.get(r, structure::kType));
  OV_ASSIGN(const u16 origin, m.get(r, structure::kCell));
  OV_ASSIGN(const u16 reach, m.u16(mm::kTurretUnitReach));
  const u32 reach2 = u32{reach} * reach;
  // One pass over the unit table, the record's own fields before the calls.
  for (u16 i = 0; i < mm::kUnitSlots; ++i) {
    OV_ASSIGN(const bool living, player::alive(m, i));
    if (!living) continue;
    OV_ASSIGN(const bool hostile, enemy(m, i, player));
    if (!hostile) continue;
    OV_ASSIGN(const u32 ur, player::unit(m, i));
    OV_ASSIGN(const u8 state, m.get(ur, unit::kState));
    OV_ASSIGN(const u8 kind, m.get(ur, unit::kType));
    if (state == kOffMap || kind == 10 || kind == 17 || (kind == 16 && type == kTurret11)) continue;
    OV_ASSIGN(const u16 cell, unit_cell(m, i));
    if (distance(origin, cell) <= reach2) return i;
  }
  return kNone;
}

Result<u16> find_building(MemoriaJogo& m, u16 a) {
  OV_ASSIGN(const u32 r, mm::structure_record(a));
  OV_ASSIGN(const u8 player, m.get(r, structure::kOwner));
  OV_ASSIGN(const u16 origin, m.get(r, structure::kCell));
  OV_ASSIGN(const u16 reach, m.u16(mm::kTurretStructureReach));
  const u32 reach2 = u32{reach} * reach;
  // One pass over the structure table; the record's own fields are read
  // before its bag and the by-name calls (all of them only read).
  for (u16 i = 0; i < mm::kStructureSlots; ++i) {
    OV_ASSIGN(const u32 sr, mm::structure_record(i));
    OV_ASSIGN(const u8 status, m.get(sr, structure::kStatus));
    OV_ASSIGN(const u8 owner, m.get(sr, structure::kOwner));
    OV_ASSIGN(const u8 kind, m.get(sr, structure::kType));
    if (status == 0 || owner == kNoOwner || kind == 17) continue;
    OV_ASSIGN(const bool people, manned(m, sr + structure::kBag.offset, kind));
    if (!people) continue;
    OV_ASSIGN(const u32 allied, economy::allied(m, owner, player));
    if ((allied & 0xFFu) != 0) continue;
    OV_ASSIGN(const u32 cell, core_routines::building_cell(m, i));
    if (distance(origin, static_cast<u16>(cell)) <= reach2) return i;
  }
  return kNone;
}

Status fire(MemoriaJogo& m, u16 a, u32 r, u8 type, u8 kind, u16 target) {
  // Where the shot lands.
  u32 aim = 0;
  if (kind == kUnitTarget) {
    OV_ASSIGN(aim, spawn::unit_cell(m, target));
  } else {
    OV_ASSIGN(aim, core_routines::building_cell(m, target));
  }
  // From the muzzle the turret faces.
  OV_ASSIGN(const u8 d, m.get(r, structure::kTurretDirection));
  OV_ASSIGN(const u16 origin, m.get(r, structure::kCell));
  if (d == 0 || d > 32) {
    return unported("RechercheDecalageProjectile angle outside the muzzle tables",
                    type == kTurret11 ? site::kMuzzle11 : site::kMuzzle10);
  }
  const Offset offset = muzzle(type)[d - 1u];
  // Type 10 fires fast at the unit types 16 and 17. It asks the type of the
  // unit with the target's index even when the target is a structure; an
  // index past the unit table names no unit and fires slow.
  u32 projectile = 20;
  u32 fast = 0;
  if (type == kTurret10) {
    projectile = 21;
    if (target < mm::kUnitSlots) {
      OV_ASSIGN(const u32 word, core_routines::unit_byte_into_table_word(m, target, unit::kType));
      const u8 unit_type = static_cast<u8>(word);
      fast = unit_type == 16 || unit_type == 17 ? 1 : 0;
    }
  }
  OV_TRY(projectiles::launch(m, projectile, origin, aim & 0xFFFFu, 3, a, 0, static_cast<u32>(i32{offset.x}),
                             static_cast<u32>(i32{offset.y}), fast));
  // The target's owner sees the turret.
  u32 owner = 0;
  if (kind == kUnitTarget) {
    OV_ASSIGN(const u32 word, core_routines::unit_byte_into_table_word(m, target, unit::kOwner));
    owner = word & 0xFFu;
  } else {
    OV_ASSIGN(const u32 sr, mm::structure_record(target));
    OV_ASSIGN(owner, m.get(sr, structure::kOwner));
  }
  OV_TRY(core_routines::building_discover(m, a, owner));
  // The local player hears the shot.
  OV_ASSIGN(const u8 own, m.get(r, structure::kOwner));
  OV_ASSIGN(const u8 local, m.u8(mm::kLocalPlayer));
  if (own != local) return {};
  OV_ASSIGN(const u32 volume, structure_hits::volume(m, a));
  OV_ASSIGN(const u32 handle, m.get(r, structure::kSound));
  if (handle != 0xFFFFFFFFu) return {};
  const u32 sound_site = type == kTurret11 ? site::kSound11 : site::kSound10;
  OV_TRY(
      player::sound(m, sound_site, 1, {66, (u32{type} << 16) | 0x2300u, r + structure::kSound.offset, 0}, 1, volume));
  return {};
}

Status rotate(MemoriaJogo& m, u32 r, u32 frame) {
  OV_ASSIGN(const u8 wanted, m.get(r, structure::kTurretWanted));
  OV_ASSIGN(const u8 d, m.get(r, structure::kTurretDirection));
  if (wanted == d || (frame & 1u) != 0) return {};
  const bool forward = (wanted > d && wanted - d < 16) || (d > wanted && d - wanted > 16);
  const u8 next_d = forward ? static_cast<u8>((d & 0x1Fu) + 1) : static_cast<u8>(d <= 1 ? 32 : d - 1);
  return m.put(r, structure::kTurretDirection, next_d);
}

}  // namespace ov_core::turret
