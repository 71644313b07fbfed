// The builders: a unit of type 7 walks to the site it was given, opens the
// construction site there and raises the structure blow by blow, a spark and
// a knock at each blow, until it stands; then it goes back, or on to the next
// wall piece of its list.
#include <array>

#include "combat/projectiles.hpp"
#include "input/player_orders.hpp"
#include "movement/legacy_path.hpp"
#include "movement/unit_movement.hpp"
#include "services/core_routines.hpp"
#include "services/discovery.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "structures/construction_sites.hpp"
#include "structures/footprints.hpp"
#include "structures/ownership.hpp"
#include "units/spawn.hpp"

namespace ov_core::footprints {

namespace {

namespace mm = memory_map;
using namespace structure_field;

constexpr u32 kJoin = 0x454CCD;  // where the legacy state switch ends
constexpr u32 kBuilderSite = 0x44B15D;
constexpr u32 kAnimSite = 0x447E12;
constexpr u32 kConstructionSoundSite = 0x41CFBC;
constexpr u32 kBlowSoundSite = 0x44B33D;
constexpr u32 kEndSoundSite = 0x44B483;

constexpr u8 kBuilderType = 7;
constexpr u8 kStateBuilding = 11;
constexpr u8 kStateIdle = 7;
constexpr u8 kStateOffMap = 14;
constexpr u8 kStateRepairing = 15;
constexpr u8 kStatusDismantled = 3;
constexpr u8 kStatusComplete = 5;
constexpr u8 kNothing = 255;
constexpr u8 kHabitationType = 17;
constexpr u8 kBlowPhase = 2;
constexpr u8 kWorkTimer = 20;
constexpr u32 kSilent = 0xFFFFFFFF;

// Sounds of a builder, and the construction sound of a site.
constexpr u32 kBlowSound = 37;
constexpr u32 kEndSound = 18;
constexpr u32 kBuilderSoundKind = 80;
constexpr u32 kSiteSoundKind = 66;
constexpr u32 kSiteSoundTrack = 0x2500;

// A spark: projectile kind 15 or 16 on the cell in front of the builder.
constexpr u32 kSpark = 15;

// Unit record fields of a builder.
namespace field {
constexpr u32 kReturnCell = 124;   // u16: where it goes back after the work
constexpr u32 kDestination = 126;  // u16
constexpr u32 kMove1 = 134;        // u8: while either is set, the unit only moves
constexpr u32 kMove2 = 135;        // u8
constexpr u32 kPathState = 136;    // u8
constexpr u32 kPhase = 137;        // u8: 0 going, 1 building
constexpr u32 kTimer = 139;        // u8
constexpr u32 kWanted = 144;       // u8: wanted direction
constexpr u32 kFacing = 145;       // u8: current direction
constexpr u32 kAnimPhase = 164;    // u8
constexpr u32 kPhases = 165;       // u8: animation phases of type 7 (166: type 14)
constexpr u32 kPhaseFrames = 167;  // u8: frames per phase of types 6 and 7 (168: type 14)
constexpr u32 kFrameCount = 169;   // u8
constexpr u32 kMoving = 171;       // u8: 50 keeps a wall builder moving
constexpr u32 kSite = 178;         // u16
constexpr u32 kBuildType = 190;    // u8
constexpr u32 kBuilding = 192;     // u16: the structure being built
constexpr u32 kQueue = 196;        // 10 × u16: wall sites still to build
constexpr u32 kQueued = 216;       // u16
constexpr u32 kSoundValue = 249;   // u8
constexpr u32 kSound = 260;        // u32: every bit set while silent
}  // namespace field
constexpr u8 kKeepMoving = 50;

// Offset from a builder's site to the bottom-right cell of the footprint.
constexpr std::array<u16, addr::kStructureTypeCount> kCornerOffset = {
    513, 768, 257, 514, 256, 514, 256, 768, 514, 256, 0, 0, 256, 512, 768, 256, 256, 1, 513, 256, 256, 256};

Result<u32> record_of(MemoriaJogo& m, u16 u) { return mm::unit_record(m, u); }

Result<u32> structure(u16 s) {
  if (s >= mm::kStructureSlots) return unported("CalculConstruireBatiment structure past the table", kBuilderSite);
  return mm::structure_record(s);
}

Status displace(MemoriaJogo& m, u16 u) {
  OV_TRY(unit_movement::displace(m, u));
  return {};
}

// Idle again (state 7) and the path finder let go, when the unit still lives.
Status stand_down(MemoriaJogo& m, u16 u, u32 r) {
  OV_ASSIGN(const bool living, player::alive(m, u));
  if (!living) return {};
  OV_TRY(m.set_u8(r + mm::kUnitState, kStateIdle));
  return spawn::release(m, u);
}

// The work starts: phase 1, a full timer, the animation from its start, the
// builder facing `direction`.
Status start_work(MemoriaJogo& m, u32 r, u8 direction) {
  OV_TRY(m.set_u8(r + field::kPhase, 1));
  OV_TRY(m.set_u8(r + field::kTimer, kWorkTimer));
  OV_TRY(m.set_u8(r + field::kFrameCount, 0));
  OV_TRY(m.set_u8(r + field::kAnimPhase, 0));
  return m.set_u8(r + field::kWanted, direction);
}

// Opens the site of type `t` ending at `corner`; the builder starts the work
// facing `direction`, or stands down when no site could be opened.
Status open_site(MemoriaJogo& m, u16 u, u32 r, u8 t, u16 corner, u8 direction) {
  OV_ASSIGN(const u8 owner, m.u8(r + mm::kUnitOwner));
  OV_ASSIGN(const u16 i, construction_sites::create(m, corner, t, owner));
  OV_TRY(m.set_u16(r + field::kBuilding, i));
  if (i == kNoStructure) return stand_down(m, u, r);
  return start_work(m, r, direction);
}

// The builder gives its job up.
Status give_up(MemoriaJogo& m, u16 u, u32 r) {
  OV_TRY(m.set_u8(r + field::kBuildType, kNothing));
  OV_TRY(m.set_u16(r + field::kSite, kNoStructure));
  OV_TRY(m.set_u16(r + field::kBuilding, kNoStructure));
  OV_TRY(m.set_u8(r + field::kPhase, 0));
  OV_TRY(stand_down(m, u, r));
  return m.set_u8(r + field::kPathState, 0);
}

// The builder goes on to the first wall site of its list, or gives up when
// the list is empty.
Status next_wall(MemoriaJogo& m, u16 u, u32 r) {
  OV_ASSIGN(const u16 d, m.u16(r + field::kQueued));
  if (d == 0) return give_up(m, u, r);
  // The list holds ten sites; a larger count is read as a full list.
  const u32 held = d > 10 ? 10u : d;
  OV_ASSIGN(const u16 f, m.u16(r + field::kQueue));
  OV_TRY(m.set_u16(r + field::kDestination, f));
  OV_TRY(spawn::release(m, u));
  OV_TRY(m.set_u8(r + field::kPathState, 0));
  OV_TRY(m.set_u8(r + field::kPhase, 0));
  OV_TRY(m.set_u16(r + field::kBuilding, kNoStructure));
  OV_TRY(m.set_u8(r + mm::kUnitState, kStateBuilding));
  OV_TRY(m.set_u16(r + field::kSite, f));
  for (u32 j = 0; j + 1 < held; ++j) {
    OV_ASSIGN(const u16 next, m.u16(r + field::kQueue + 2u * (j + 1)));
    OV_TRY(m.set_u16(r + field::kQueue + 2u * j, next));
  }
  return m.set_u16(r + field::kQueued, static_cast<u16>(d - 1));
}

// Whether `g` is one of the eight cells around `h`.
bool around(u16 g, u16 h) {
  const i32 dx = static_cast<i32>(g & 0xFFu) - static_cast<i32>(h & 0xFFu);
  const i32 dy = static_cast<i32>(g >> 8) - static_cast<i32>(h >> 8);
  return (dx != 0 || dy != 0) && dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1;
}

}  // namespace

Result<u32> builder(MemoriaJogo& m, u16 u) {
  OV_ASSIGN(const u32 r, record_of(m, u));

  // A site being dismantled sends its builder away.
  OV_ASSIGN(const u8 phase, m.u8(r + field::kPhase));
  if (phase != 0) {
    OV_ASSIGN(const u16 j, m.u16(r + field::kBuilding));
    if (j != kNoStructure) {
      OV_ASSIGN(const u32 jr, structure(j));
      OV_ASSIGN(const u8 status, m.u8(jr + kStatus));
      if (status == kStatusDismantled) {
        OV_ASSIGN(const u16 to, m.u16(r + field::kDestination));
        OV_TRY(spawn::order(m, u, to));
        return kJoin;
      }
    }
  }

  // Only builders build.
  OV_ASSIGN(const u8 type, m.u8(r + mm::kUnitType));
  if (type != kBuilderType) return kJoin;

  // At work on the site.
  if (phase == 1) {
    OV_TRY(progress_tick(m, u));
    return kJoin;
  }
  if (phase > 1) return kJoin;

  // On the way.
  OV_ASSIGN(const u8 state, m.u8(r + mm::kUnitState));
  if (state == kStateRepairing) return unported("CalculConstruireBatiment", kBuilderSite);
  if (state != kStateBuilding) return kJoin;
  OV_ASSIGN(const u8 t, m.u8(r + field::kBuildType));
  if (t == kWallType || t == kGateType) return wall_builder(m, u, r, t);

  OV_ASSIGN(const u16 cell, m.u16(r + mm::kUnitCell));
  OV_ASSIGN(const u16 destination, m.u16(r + field::kDestination));
  OV_ASSIGN(const u8 move1, m.u8(r + field::kMove1));
  OV_ASSIGN(const u8 move2, m.u8(r + field::kMove2));
  if (cell != destination || move1 != 0 || move2 != 0) {
    OV_TRY(displace(m, u));
    return kJoin;
  }

  // On the site: open it when the type fits there, else wait.
  OV_ASSIGN(const u16 site, m.u16(r + field::kSite));
  if (cell == site) {
    if (t == kNothing) return kJoin;
    const u16 offset = t < addr::kStructureTypeCount ? kCornerOffset[t] : u16{0};
    const u16 corner = static_cast<u16>(site + offset);
    OV_ASSIGN(const bool fits, construction_sites::constructible(m, t, corner, u));
    if (!fits) return kJoin;
    OV_TRY(open_site(m, u, r, t, corner, t == kHabitationType ? 7 : 3));
    return kJoin;
  }

  // Arrived somewhere else: the job is given up.
  OV_TRY(give_up(m, u, r));
  return kJoin;
}

Result<u32> wall_builder(MemoriaJogo& m, u16 u, u32 r, u8 t) {
  OV_ASSIGN(const u16 g, m.u16(r + mm::kUnitCell));
  OV_ASSIGN(const u16 h, m.u16(r + field::kSite));
  OV_ASSIGN(const u8 move1, m.u8(r + field::kMove1));
  OV_ASSIGN(const u8 move2, m.u8(r + field::kMove2));

  // Standing on the wall's own cell: step off to a free neighbour first.
  if (g == h) {
    if (move1 == 0 && move2 == 0) {
      OV_ASSIGN(const u16 a, construction_sites::free_adjacent(m, u, g));
      if (a != kNoStructure) {
        OV_TRY(m.set_u16(r + field::kDestination, a));
        OV_TRY(spawn::release(m, u));
        OV_TRY(m.set_u8(r + field::kPathState, 0));
      }
    }
    OV_TRY(displace(m, u));
    return kJoin;
  }

  // Still on the way.
  OV_ASSIGN(const u8 moving, m.u8(r + field::kMoving));
  OV_ASSIGN(const u8 state, m.u8(r + mm::kUnitState));
  if (moving == kKeepMoving || state == kStateOffMap || !around(g, h) || move1 != 0 || move2 != 0) {
    OV_TRY(displace(m, u));
    return kJoin;
  }

  // Next to the site.
  OV_ASSIGN(const bool fits, construction_sites::constructible(m, t, h, u));
  if (fits) {
    OV_TRY(open_site(m, u, r, t, h, legacy_path::direction(g, h)));
    return kJoin;
  }
  // A gate waits for its wall; a wall piece that does not fit is skipped.
  if (t == kGateType) return kJoin;
  OV_TRY(next_wall(m, u, r));
  return kJoin;
}

Status progress_tick(MemoriaJogo& m, u16 u) {
  OV_ASSIGN(const u32 r, record_of(m, u));

  // Turn to the site first.
  OV_ASSIGN(const u8 wanted, m.u8(r + field::kWanted));
  OV_ASSIGN(const u8 facing, m.u8(r + field::kFacing));
  if (wanted != facing) {
    OV_TRY(unit_movement::call(m, "RotateEngin", std::array<u32, 1>{u}));
    return {};
  }
  OV_TRY(anim(m, u));

  OV_ASSIGN(const u16 j, m.u16(r + field::kBuilding));
  OV_ASSIGN(const u32 jr, structure(j));
  OV_ASSIGN(const u8 t, m.u8(jr + kType));
  if (t >= addr::kStructureTypeCount) return unported("CalculConstruireBatiment type past the table", kBuilderSite);
  OV_ASSIGN(const u16 full, m.u16(mm::kStructureTypes + mm::kStructureTypeSize * t + mm::kStructureTypeFullProgress));
  OV_ASSIGN(const u16 progress, m.u16(jr + kProgress));
  OV_ASSIGN(const u16 owed, m.u16(jr + kWorkOwed));
  OV_ASSIGN(const u8 owner, m.u8(r + mm::kUnitOwner));
  OV_ASSIGN(const u8 local, m.u8(mm::kLocalPlayer));

  if (progress != full || owed != 0) {
    // One blow every 20 frames at most, when the animation swings.
    OV_ASSIGN(const u8 timer, m.u8(r + field::kTimer));
    if (timer != 0) {
      OV_TRY(m.set_u8(r + field::kTimer, static_cast<u8>(timer - 1)));
      if (timer - 1 != 0) return {};
    }
    OV_ASSIGN(const u8 anim_phase, m.u8(r + field::kAnimPhase));
    if (anim_phase != kBlowPhase) return {};

    // A blow: a spark in front of the builder, then the work owed or the progress.
    OV_ASSIGN(const u16 cell, m.u16(r + mm::kUnitCell));
    OV_ASSIGN(const u32 front, unit_movement::call(m, "CalculDirCase", std::array<u32, 2>{cell, facing}));
    OV_ASSIGN(const u32 roll, core_routines::random(m));
    const std::array<u32, 9> spark = {kSpark + roll % 2, front, front, 0, 0, 0, 0, 0, 0};
    OV_TRY(projectiles::call(m, "ProjectileInit", spark));
    u16 now = progress;
    if (owed != 0) {
      OV_TRY(m.set_u16(jr + kWorkOwed, owed < 2 ? u16{0} : static_cast<u16>(owed - 2)));
    } else {
      now = static_cast<u16>(progress + 2);
      OV_TRY(m.set_u16(jr + kProgress, now));
    }

    // The site's construction sound, for the local player's structures.
    OV_ASSIGN(const u8 site_owner, m.u8(jr + kOwner));
    OV_ASSIGN(const u32 handle, m.u32(jr + kSound));
    if (site_owner == local && handle == kSilent) {
      OV_ASSIGN(const u16 top_left, m.u16(jr + kCell));
      OV_ASSIGN(const u32 v, player_orders::volume(m, top_left));
      OV_TRY(player_orders::sound(m, kConstructionSoundSite, 1,
                                  {kSiteSoundKind, t * 0x10000u + kSiteSoundTrack, jr + kSound, 0}, true, v));
    }

    // Complete: it stands, walls reshape around it, a habitation opens.
    if (now >= full) {
      OV_TRY(m.set_u8(jr + kStatus, kStatusComplete));
      OV_TRY(m.set_u16(jr + kProgress, full));
      OV_ASSIGN(const u16 top_left, m.u16(jr + kCell));
      if (t == kWallType) OV_TRY(construction_sites::wall_surround(m, top_left));
      if (t == kHabitationType) OV_TRY(ownership::habitable(m, j));
      OV_TRY(discovery::structure_minimap(m, j, true));
    }
    OV_TRY(m.set_u8(r + field::kTimer, kWorkTimer));
    if (owner == local) OV_TRY(builder_sound(m, u, kBlowSound));
    return {};
  }

  // The work is over: the next wall piece, or back to where it came from.
  OV_ASSIGN(const u16 queued, m.u16(r + field::kQueued));
  OV_ASSIGN(const u8 building, m.u8(r + field::kBuildType));
  if (queued != 0 && building == kWallType) return next_wall(m, u, r);
  if (owner == local) OV_TRY(builder_sound(m, u, kEndSound));
  OV_TRY(m.set_u8(r + field::kBuildType, kNothing));
  OV_TRY(m.set_u16(r + field::kSite, kNoStructure));
  OV_TRY(stand_down(m, u, r));
  OV_ASSIGN(const u16 back, m.u16(r + field::kReturnCell));
  OV_TRY(m.set_u16(r + field::kDestination, back));
  OV_TRY(spawn::release(m, u));
  return m.set_u8(r + field::kPathState, 0);
}

Status anim(MemoriaJogo& m, u16 u) {
  OV_ASSIGN(const u32 r, record_of(m, u));
  OV_ASSIGN(const u8 type, m.u8(r + mm::kUnitType));
  OV_ASSIGN(const u8 phase, m.u8(r + field::kPhase));
  if ((type != 6 && type != 7 && type != 14) || phase != 1) return {};
  // Frames per phase and number of phases, by type.
  const u32 frames_at = type == 14 ? field::kPhaseFrames + 1 : field::kPhaseFrames;
  OV_ASSIGN(const u8 d, m.u8(r + frames_at));
  u8 phases = 4;
  if (type != 6) {
    OV_ASSIGN(phases, m.u8(r + (type == 14 ? field::kPhases + 1 : field::kPhases)));
  }
  OV_ASSIGN(const u8 count, m.u8(r + field::kFrameCount));
  const u8 next = static_cast<u8>(count + 1);
  OV_TRY(m.set_u8(r + field::kFrameCount, next));
  if (next != d) return {};
  if (phases == 0) return unported("AnimConstruireBatiment division by zero", kAnimSite);
  OV_TRY(m.set_u8(r + field::kFrameCount, 0));
  OV_ASSIGN(const u8 at, m.u8(r + field::kAnimPhase));
  return m.set_u8(r + field::kAnimPhase, static_cast<u8>((at + 1) % phases));
}

Status builder_sound(MemoriaJogo& m, u16 u, u32 n) {
  OV_ASSIGN(const u32 r, record_of(m, u));
  // Heard only where the local player has discovered; a local player above 3
  // has no discovery map.
  OV_ASSIGN(const u8 local, m.u8(mm::kLocalPlayer));
  if (local >= ownership::kPlayers) return {};
  OV_ASSIGN(const u16 cell, m.u16(r + mm::kUnitCell));
  OV_ASSIGN(const u32 map, m.u32(mm::kDiscoveryMaps + 4u * local));
  OV_ASSIGN(const u8 hidden, m.u8(map + cell));
  if (hidden != 0) return {};
  OV_ASSIGN(const u32 v, player_orders::unit_volume(m, u));
  OV_TRY(m.set_u8(r + field::kSoundValue, 0));
  OV_ASSIGN(const u32 handle, m.u32(r + field::kSound));
  if (handle != kSilent) return {};
  OV_ASSIGN(const u8 type, m.u8(r + mm::kUnitType));
  const u32 site = n == kBlowSound ? kBlowSoundSite : kEndSoundSite;
  return player_orders::sound(m, site, 1, {kBuilderSoundKind, type * 0x10000u + n * 0x100u, r + field::kSound, 0}, true,
                              v);
}

}  // namespace ov_core::footprints
