/*
 * Carries one spell projectile record through a single pass and resolves how it ends. advance
 * picks the path by type: a light waits for its last frame and is extinguished, while a fireball
 * or nova moves through linear and, once no steps are left, hits cells through impact or
 * nova_sweep. Both endings also start explosion records, which go through start_record into free
 * slots. A finished record is marked inactive last, after its hits and explosions have read its
 * fields.
 */
#include "spells/spell_projectile_lifecycle.hpp"

#include <array>

#include "combat/damage.hpp"
#include "combat/projectiles.hpp"
#include "combat/spell_impacts.hpp"
#include "services/core_routines.hpp"
#include "services/sight.hpp"
#include "spells/spell_queries.hpp"
#include "spells/spell_record.hpp"
#include "state/memory_map.hpp"
#include "state/projectile_record.hpp"

namespace ov_core::spell_projectile_lifecycle {

namespace {

constexpr u8 kLightRecord = 28;
constexpr u8 kFireball = 29;
constexpr u8 kNova = 30;
constexpr u8 kFlightStart = 12;  // animation frame from which a fireball or nova moves
constexpr u8 kShotMode = 1;
constexpr u8 kSpellMode = 4;
constexpr u32 kNovaReach = 7;
constexpr u32 kNovaSquared = 50;  // cells strictly nearer than this, squared
constexpr u8 kNovaFlips = 15;
constexpr u32 kPlayers = 4;
constexpr u32 kAdvanceSite = 0x46EAF8;  // "ProjectileAvance" refuses a type that is not a spell's
constexpr u32 kNovaImpactSite = 0x46E625;

// The neighbours a fireball's hit reaches, in the game's order.
constexpr std::array<std::array<i32, 2>, 8> kNeighbours = {
    {{-1, 0}, {1, 0}, {-1, -1}, {0, -1}, {1, -1}, {-1, 1}, {0, 1}, {1, 1}}};

// The explosion kind of one random draw: 6, 7 or 8.
Result<u8> explosion_kind(MemoriaJogo& m) {
  OV_ASSIGN(const u32 r, core_routines::random(m));
  // A draw of 5 gives 6 + 2 = 8. Callers draw before a free slot is sought, so a full table still
  // uses up the random number.
  return static_cast<u8>(6u + r % 3u);
}

}  // namespace

// Each row after the first starts 253 cells after the previous row's last cell,
// or 254 on the top and bottom rows of the map, as the game counts them.
Status explosions(MemoriaJogo& m, u32 r) {
  OV_ASSIGN(const u16 target, m.get(r, projectile::kTarget));
  const u32 x = target & 0xFFu;
  const u32 y = target >> 8u;
  const u32 columns = (x >= 1 && x <= 254) ? 3 : 2;
  const u32 rows = (y >= 1 && y <= 254) ? 3 : 2;
  const u32 row_step = (y == 0 || y == 255) ? 254 : 253;
  // Begin at the upper left neighbour: target 2570 is column 10 of row 10, so s = 2570 - 1 - 256 =
  // 2313, column 9 of row 9.
  u32 s = target - (x > 0 ? 1u : 0u) - (y > 0 ? 256u : 0u);
  for (u32 row = 0; row < rows; ++row) {
    u32 last = s;
    for (u32 k = 0; k < columns; ++k) {
      last = s + k;
      OV_ASSIGN(const u8 kind, explosion_kind(m));
      OV_TRY(explosion(m, kind, static_cast<u16>(last), r));
    }
    // For target 2570 the first row ends at 2315, and 2315 + 1 + 253 = 2569 is column 9 of row 10.
    s = last + 1 + row_step;
  }
  return {};
}

Status advance(MemoriaJogo& m, u32 r) {
  OV_ASSIGN(const u8 type, m.get(r, projectile::kKind));
  if (type < kLightRecord || type > kNova) return unported("ProjectileAvance selected spell type", kAdvanceSite);
  OV_ASSIGN(const u8 frame, m.get(r, projectile::kFrame));

  if (type == kLightRecord) {
    // The light goes out when its frame reaches spell 0's duration; a duration
    // past 255 is never reached.
    OV_ASSIGN(const u32 duration, spell_queries::effect_duration(m, 0));
    if (frame != duration) return {};
    OV_ASSIGN(const u16 target, m.get(r, projectile::kTarget));
    OV_ASSIGN(const u16 radius, light_radius(m));
    OV_ASSIGN(const u16 shooter, m.get(r, projectile::kAmount));
    // The amount's low byte names the player who loses the light; a light cast by
    // spell_projectiles carries 0, the player it lights for. The radius must match the one used at
    // the cast, so both come from the same query.
    OV_TRY(extinguish(m, target, radius, shooter & 0xFFu));
    return m.put(r, projectile::kActive, 0);
  }

  // Earlier frames change nothing, so the tick count below counts passes in flight, not animation
  // frames.
  if (frame < kFlightStart) return {};
  OV_ASSIGN(const u8 tick0, m.get(r, projectile::kStep));
  const u8 tick = static_cast<u8>(tick0 + 1u);
  OV_TRY(m.put(r, projectile::kStep, tick));
  // A timed record starts its follow-up when its tick count reaches the limit.
  OV_ASSIGN(const u8 timed, m.get(r, projectile::kFollowUp));
  OV_ASSIGN(const u8 limit, m.get(r, projectile::kFollowStep));
  // The follow-up is one type higher: a fireball (29) launches a nova (30) with its own launch
  // fields. The flag is then cleared, even if the table was full, because the one-byte tick count
  // wraps and could meet the limit again.
  if (timed != 0 && limit == tick) {
    Launch l;
    l.kind = static_cast<u8>(type + 1u);
    OV_ASSIGN(l.source, m.get(r, projectile::kSource));
    OV_ASSIGN(l.target, m.get(r, projectile::kTarget));
    OV_ASSIGN(l.mode, m.get(r, projectile::kMode));
    OV_ASSIGN(l.amount, m.get(r, projectile::kAmount));
    OV_ASSIGN(l.variant, m.get(r, projectile::kVariant));
    OV_ASSIGN(l.offset_x, m.get(r, projectile::kOffsetX));
    OV_ASSIGN(l.offset_y, m.get(r, projectile::kOffsetY));
    OV_ASSIGN(l.arc, m.get(r, projectile::kArc));
    OV_TRY(start_record(m, l));
    OV_TRY(m.put(r, projectile::kFollowUp, 0));
  }
  OV_ASSIGN(const u16 steps, m.get(r, projectile::kStepsLeft));
  // The pass that takes the last step still returns here; the arrival is handled on the next pass.
  if (steps != 0) {
    OV_TRY(linear(m, r));
    OV_ASSIGN(const u8 fast, m.get(r, projectile::kArc));
    if (fast != 0) {
      OV_ASSIGN(const u32 height, m.get(r, projectile::kHeight));
      OV_ASSIGN(const u16 rate, m.get(r, projectile::kHeightStep));
      OV_TRY(m.put(r, projectile::kHeight, height + rate));
    }
    return {};
  }
  // Arrived.
  if (type == kNova) {
    OV_TRY(nova_sweep(m, r));
  } else {
    OV_TRY(impact(m, r));
    OV_TRY(explosions(m, r));
  }
  return m.put(r, projectile::kActive, 0);
}

// An integer line walk in Bresenham's manner: a negative error takes the straight step, zero or
// more the diagonal one, and each adds its own increment to the error.
Status linear(MemoriaJogo& m, u32 r) {
  OV_ASSIGN(const u16 steps, m.get(r, projectile::kStepsLeft));
  if (steps == 0) return {};
  OV_ASSIGN(const i16 e, m.get(r, projectile::kError));
  OV_ASSIGN(const u32 position, m.get(r, projectile::kPacked));
  const bool straight = e < 0;
  OV_ASSIGN(const i16 step, m.get(r, straight ? projectile::kStraight : projectile::kDiagonal));
  OV_ASSIGN(const i16 increment, m.get(r, straight ? projectile::kErrorStraight : projectile::kErrorDiagonal));
  // One addition moves both coordinates, as x fills the low 13 bits and y the bits above: x = 5, y
  // = 3 is 3 * 8192 + 5 = 24581. The step is sign-extended so that a negative one subtracts.
  const u32 p = position + static_cast<u32>(static_cast<i32>(step));
  OV_TRY(m.put(r, projectile::kPacked, p));
  OV_TRY(m.put(r, projectile::kError, static_cast<i16>(e + increment)));
  OV_TRY(m.put(r, projectile::kX, static_cast<u16>(p & 0x1FFFu)));
  OV_TRY(m.put(r, projectile::kStepsLeft, static_cast<u16>(steps - 1u)));
  return m.put(r, projectile::kY, static_cast<u16>(p >> 13u));
}

Status start_record(MemoriaJogo& m, const Launch& l) {
  OV_ASSIGN(const auto free, spell_record::first_free(m));
  if (!free) return {};
  OV_TRY(projectiles::write_start(m, free->address, l));
  if ((l.kind == 15 || l.kind == 16) && l.arc != 0) OV_TRY(m.put(free->address, projectile::kHeight, 12800));
  // The line is worked out only after write_start has filled the slot. Clearing the follow-up
  // keeps a nova from launching type 31, which advance refuses.
  if (l.kind == kNova) {
    OV_TRY(m.put(free->address, projectile::kFollowUp, 0));
    OV_TRY(projectiles::line_of_slot(m, free->slot));
    OV_TRY(m.put(free->address, projectile::kLaunchA, 20));
  }
  return {};
}

Status explosion(MemoriaJogo& m, u8 type, u16 cell, u32 parent) {
  Launch l;
  l.kind = type;
  l.source = cell;
  OV_ASSIGN(l.target, m.get(parent, projectile::kTarget));
  OV_ASSIGN(l.mode, m.get(parent, projectile::kMode));
  OV_ASSIGN(l.amount, m.get(parent, projectile::kAmount));
  OV_ASSIGN(l.variant, m.get(parent, projectile::kVariant));
  OV_ASSIGN(l.arc, m.get(parent, projectile::kArc));
  return start_record(m, l);
}

Status impact(MemoriaJogo& m, u32 r) {
  OV_ASSIGN(const u16 target, m.get(r, projectile::kTarget));
  OV_ASSIGN(const u8 mode, m.get(r, projectile::kMode));
  OV_ASSIGN(const u16 shooter, m.get(r, projectile::kAmount));
  OV_ASSIGN(const u8 direction, m.get(r, projectile::kVariant));
  OV_ASSIGN(const u8 fast, m.get(r, projectile::kArc));
  // The target cell takes the shot itself (the game hands the direction byte
  // where the projectile type goes).
  OV_TRY(damage(m, target, mode, shooter, direction, fast != 0));
  OV_ASSIGN(const u8 type, m.get(r, projectile::kKind));
  if (type != kFireball) return unported("ProjectileInfligeDegat selected NOVA body", kNovaImpactSite);
  const i32 x = target & 0xFF;
  const i32 y = target >> 8;
  for (const auto& d : kNeighbours) {
    const i32 nx = x + d[0];
    const i32 ny = y + d[1];
    // Without this test a neighbour left of column 0 would land in the row above: nx = -1, ny = 4
    // gives 1023, column 255 of row 3.
    if (nx < 0 || nx > 255 || ny < 0 || ny > 255) continue;
    OV_TRY(damage(m, static_cast<u16>(nx + 256 * ny), kSpellMode, shooter, kFireball, false));
  }
  return {};
}

Status nova_sweep(MemoriaJogo& m, u32 r) {
  OV_TRY(m.set_u8(memory_map::kFlipCounter, kNovaFlips));
  OV_ASSIGN(const u16 target, m.get(r, projectile::kTarget));
  OV_ASSIGN(const u16 shooter, m.get(r, projectile::kAmount));
  OV_ASSIGN(const u8 type, m.get(r, projectile::kKind));
  const u32 x = target & 0xFFu;
  const u32 y = target >> 8u;
  // The bounds are clamped so that the unsigned subtraction cannot wrap: with y = 3 the rows run
  // from 0 to 10.
  for (u32 row = y > kNovaReach ? y - kNovaReach : 0; row <= y + kNovaReach && row <= 255; ++row) {
    for (u32 column = x > kNovaReach ? x - kNovaReach : 0; column <= x + kNovaReach && column <= 255; ++column) {
      const u32 dy = row > y ? row - y : y - row;
      const u32 dx = column > x ? column - x : x - column;
      // Seven cells straight out gives 49 and is hit; five across and five down gives 50 and is
      // not.
      if (dy * dy + dx * dx >= kNovaSquared) continue;
      const u16 cell = static_cast<u16>(column + 256 * row);
      OV_TRY(spell_impacts::impact(m, cell, shooter, type, false));
      OV_ASSIGN(const u8 kind, explosion_kind(m));
      // The hit comes first, so a full table costs the cell its explosion but not its damage.
      OV_TRY(explosion(m, kind, cell, r));
    }
  }
  return {};
}

Status extinguish(MemoriaJogo& m, u16 cell, u32 radius, u32 owner) {
  if (owner >= kPlayers) return unported("EteintTerrain owner outside declared player domain", sight::kRemoveAddress);
  return sight::area(m, cell, radius, owner, 2);
}

Result<u16> light_radius(MemoriaJogo& m) {
  OV_ASSIGN(const u32 radius, spell_queries::effect_radius(m, 0));
  return static_cast<u16>(radius);
}

// Only mode 4 uses the projectile type. A cast fireball's record has mode 1, so the direction byte
// that impact passes for the target cell goes unused there.
Status damage(MemoriaJogo& m, u16 cell, u8 mode, u16 shooter, u8 projectile_type, bool flying) {
  if (mode == kSpellMode) return spell_impacts::impact(m, cell, shooter, projectile_type, flying);
  if (mode != kShotMode) return unported("Projectile impact unported damage mode", damage::kImpactRoutine);
  // A fireball's own cell is hit as a unit's shot hits.
  OV_TRY(projectiles::hit_cell(m, cell, kShotMode, shooter, flying));
  return {};
}

}  // namespace ov_core::spell_projectile_lifecycle
