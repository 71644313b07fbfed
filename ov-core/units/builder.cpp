// The builders: a unit of type 7 walks to the site it was given, opens the
// construction site there and raises the structure blow by blow, a spark and
// a knock at each blow, until it stands; then it goes back, or on to the next
// wall piece of its list.
#include "units/builder.hpp"

#include <array>

#include "combat/projectiles.hpp"
#include "movement/legacy_path.hpp"
#include "movement/unit_movement.hpp"
#include "services/core_routines.hpp"
#include "services/discovery.hpp"
#include "services/unit_voices.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "structures/construction_sites.hpp"
#include "structures/footprints.hpp"
#include "structures/ownership.hpp"
#include "units/repair.hpp"
#include "units/spawn.hpp"
#include "units/unit_step.hpp"

namespace ov_core::builder {

namespace {

namespace mm = memory_map;
using namespace footprints;

constexpr u32 kEndSoundSite = 0x44B483;

constexpr u8 kStatusDismantled = 3;
constexpr u8 kStatusComplete = 5;
constexpr u8 kNothing = 255;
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
constexpr u32 kSpark = to_u8(ProjectileKind::Spark15);

constexpr u8 kKeepMoving = 50;

// Offset from a builder's site to the bottom-right cell of the footprint.
constexpr std::array<u16, kStructureTypeCount> kCornerOffset = {513, 768, 257, 514, 256, 514, 256, 768, 514, 256, 0,
                                                                0,   256, 512, 768, 256, 256, 1,   513, 256, 256, 256};

Result<u32> record_of(MemoriaJogo& m, u16 u) { return mm::unit_record(m, u); }

Result<u32> structure(u16 s) {
  if (s >= mm::kStructureSlots) return unported("CalculConstruireBatiment structure past the table", kStepAddress);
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
  OV_TRY(m.put(r, unit::kState, to_u8(UnitState::Idle)));
  return spawn::release(m, u);
}

// The work starts: phase 1, a full timer, the animation from its start, the
// builder facing `direction`.
Status start_work(MemoriaJogo& m, u32 r, u8 direction) {
  OV_TRY(m.put(r, unit::kWorkStep, 1));
  OV_TRY(m.put(r, unit::kTimer, kWorkTimer));
  OV_TRY(m.put(r, unit::kFrameTick, 0));
  OV_TRY(m.put(r, unit::kFrame, 0));
  return m.put(r, unit::kWantedDirection, direction);
}

// Opens the site of type `t` ending at `corner`; the builder starts the work
// facing `direction`, or stands down when no site could be opened.
Status open_site(MemoriaJogo& m, u16 u, u32 r, u8 t, u16 corner, u8 direction) {
  OV_ASSIGN(const u8 owner, m.get(r, unit::kOwner));
  OV_ASSIGN(const u16 i, construction_sites::create(m, corner, t, owner));
  OV_TRY(m.put(r, unit::kTargetStructure, i));
  if (i == kNoStructure) return stand_down(m, u, r);
  return start_work(m, r, direction);
}

// The builder gives its job up.
Status give_up(MemoriaJogo& m, u16 u, u32 r) {
  OV_TRY(m.put(r, unit::kBuildType, kNothing));
  OV_TRY(m.put(r, unit::kWorkSite, kNoStructure));
  OV_TRY(m.put(r, unit::kTargetStructure, kNoStructure));
  OV_TRY(m.put(r, unit::kWorkStep, 0));
  OV_TRY(stand_down(m, u, r));
  return m.put(r, unit::kPathState, 0);
}

// The builder goes on to the first wall site of its list, or gives up when
// the list is empty.
Status next_wall(MemoriaJogo& m, u16 u, u32 r) {
  OV_ASSIGN(const u16 d, m.get(r, unit::kQueued));
  if (d == 0) return give_up(m, u, r);
  // The list holds ten sites; a larger count is read as a full list.
  const u32 held = d > 10 ? 10u : d;
  OV_ASSIGN(const u16 f, m.get(r, unit::kQueue, 0));
  OV_TRY(m.put(r, unit::kDestination, f));
  OV_TRY(spawn::release(m, u));
  OV_TRY(m.put(r, unit::kPathState, 0));
  OV_TRY(m.put(r, unit::kWorkStep, 0));
  OV_TRY(m.put(r, unit::kTargetStructure, kNoStructure));
  OV_TRY(m.put(r, unit::kState, to_u8(UnitState::Building)));
  OV_TRY(m.put(r, unit::kWorkSite, f));
  for (u32 j = 0; j + 1 < held; ++j) {
    OV_ASSIGN(const u16 next, m.get(r, unit::kQueue, j + 1));
    OV_TRY(m.put(r, unit::kQueue, j, next));
  }
  return m.put(r, unit::kQueued, static_cast<u16>(d - 1));
}

// Whether `g` is one of the eight cells around `h`.
bool around(u16 g, u16 h) {
  const i32 dx = static_cast<i32>(g & 0xFFu) - static_cast<i32>(h & 0xFFu);
  const i32 dy = static_cast<i32>(g >> 8) - static_cast<i32>(h >> 8);
  return (dx != 0 || dy != 0) && dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1;
}

}  // namespace

Result<u32> step(MemoriaJogo& m, u16 u) {
  OV_ASSIGN(const u32 r, record_of(m, u));

  // A site being dismantled sends its builder away.
  OV_ASSIGN(const u8 phase, m.get(r, unit::kWorkStep));
  if (phase != 0) {
    OV_ASSIGN(const u16 j, m.get(r, unit::kTargetStructure));
    if (j != kNoStructure) {
      OV_ASSIGN(const u32 jr, structure(j));
      OV_ASSIGN(const u8 status, m.get(jr, structure::kStatus));
      if (status == kStatusDismantled) {
        OV_ASSIGN(const u16 to, m.get(r, unit::kDestination));
        OV_TRY(spawn::order(m, u, to));
        return unit_step::addr::kJoin;
      }
    }
  }

  // Only builders build.
  OV_ASSIGN(const u8 type, m.get(r, unit::kType));
  if (type != to_u8(UnitType::Builder)) return unit_step::addr::kJoin;

  // At work on the site.
  if (phase == 1) {
    OV_TRY(work(m, u));
    return unit_step::addr::kJoin;
  }
  if (phase > 1) return unit_step::addr::kJoin;

  // On the way.
  OV_ASSIGN(const u8 state, m.get(r, unit::kState));
  if (state == to_u8(UnitState::Repairing)) return unported("CalculConstruireBatiment", kStepAddress);
  if (state != to_u8(UnitState::Building)) return unit_step::addr::kJoin;
  OV_ASSIGN(const u8 t, m.get(r, unit::kBuildType));
  if (t == to_u8(StructureType::Wall) || t == to_u8(StructureType::Gate)) return walk_to_wall(m, u, r, t);

  OV_ASSIGN(const u16 cell, m.get(r, unit::kCell));
  OV_ASSIGN(const u16 destination, m.get(r, unit::kDestination));
  OV_ASSIGN(const u8 move1, m.get(r, unit::kOffsetX));
  OV_ASSIGN(const u8 move2, m.get(r, unit::kOffsetY));
  if (cell != destination || move1 != 0 || move2 != 0) {
    OV_TRY(displace(m, u));
    return unit_step::addr::kJoin;
  }

  // On the site: open it when the type fits there, else wait.
  OV_ASSIGN(const u16 site, m.get(r, unit::kWorkSite));
  if (cell == site) {
    if (t == kNothing) return unit_step::addr::kJoin;
    const u16 offset = t < kStructureTypeCount ? kCornerOffset[t] : u16{0};
    const u16 corner = static_cast<u16>(site + offset);
    OV_ASSIGN(const bool fits, construction_sites::constructible(m, t, corner, u));
    if (!fits) return unit_step::addr::kJoin;
    OV_TRY(open_site(m, u, r, t, corner, t == to_u8(StructureType::Crystal) ? 7 : 3));
    return unit_step::addr::kJoin;
  }

  // Arrived somewhere else: the job is given up.
  OV_TRY(give_up(m, u, r));
  return unit_step::addr::kJoin;
}

Result<u32> walk_to_wall(MemoriaJogo& m, u16 u, u32 r, u8 t) {
  OV_ASSIGN(const u16 g, m.get(r, unit::kCell));
  OV_ASSIGN(const u16 h, m.get(r, unit::kWorkSite));
  OV_ASSIGN(const u8 move1, m.get(r, unit::kOffsetX));
  OV_ASSIGN(const u8 move2, m.get(r, unit::kOffsetY));

  // Standing on the wall's own cell: step off to a free neighbour first.
  if (g == h) {
    if (move1 == 0 && move2 == 0) {
      OV_ASSIGN(const u16 a, construction_sites::free_adjacent(m, u, g));
      if (a != kNoStructure) {
        OV_TRY(m.put(r, unit::kDestination, a));
        OV_TRY(spawn::release(m, u));
        OV_TRY(m.put(r, unit::kPathState, 0));
      }
    }
    OV_TRY(displace(m, u));
    return unit_step::addr::kJoin;
  }

  // Still on the way.
  OV_ASSIGN(const u8 moving, m.get(r, unit::kAltitude));
  OV_ASSIGN(const u8 state, m.get(r, unit::kState));
  if (moving == kKeepMoving || state == to_u8(UnitState::OffMap) || !around(g, h) || move1 != 0 || move2 != 0) {
    OV_TRY(displace(m, u));
    return unit_step::addr::kJoin;
  }

  // Next to the site.
  OV_ASSIGN(const bool fits, construction_sites::constructible(m, t, h, u));
  if (fits) {
    OV_TRY(open_site(m, u, r, t, h, legacy_path::direction(g, h)));
    return unit_step::addr::kJoin;
  }
  // A gate waits for its wall; a wall piece that does not fit is skipped.
  if (t == to_u8(StructureType::Gate)) return unit_step::addr::kJoin;
  OV_TRY(next_wall(m, u, r));
  return unit_step::addr::kJoin;
}

Status work(MemoriaJogo& m, u16 u) {
  OV_ASSIGN(const u32 r, record_of(m, u));

  // Turn to the site first.
  OV_ASSIGN(const u8 wanted, m.get(r, unit::kWantedDirection));
  OV_ASSIGN(const u8 facing, m.get(r, unit::kDirection));
  if (wanted != facing) {
    OV_TRY(unit_movement::rotate(m, u));
    return {};
  }
  OV_TRY(animate(m, u));

  OV_ASSIGN(const u16 j, m.get(r, unit::kTargetStructure));
  OV_ASSIGN(const u32 jr, structure(j));
  OV_ASSIGN(const u8 t, m.get(jr, structure::kType));
  if (t >= kStructureTypeCount) return unported("CalculConstruireBatiment type past the table", kStepAddress);
  OV_ASSIGN(const u16 full, m.get(mm::kStructureTypes + structure_type::kSize * t, structure_type::kFullProgress));
  OV_ASSIGN(const u16 progress, m.get(jr, structure::kProgress));
  OV_ASSIGN(const u16 owed, m.get(jr, structure::kDamage));
  OV_ASSIGN(const u8 owner, m.get(r, unit::kOwner));
  OV_ASSIGN(const u8 local, m.u8(mm::kLocalPlayer));

  if (progress != full || owed != 0) {
    // One blow every 20 frames at most, when the animation swings.
    OV_ASSIGN(const u8 timer, m.get(r, unit::kTimer));
    if (timer != 0) {
      OV_TRY(m.put(r, unit::kTimer, static_cast<u8>(timer - 1)));
      if (timer - 1 != 0) return {};
    }
    OV_ASSIGN(const u8 anim_phase, m.get(r, unit::kFrame));
    if (anim_phase != kBlowPhase) return {};

    // A blow: a spark in front of the builder, then the work owed or the progress.
    OV_ASSIGN(const u16 cell, m.get(r, unit::kCell));
    OV_ASSIGN(const u16 front, legacy_path::neighbor(m, cell, facing));
    OV_ASSIGN(const u32 roll, core_routines::random(m));
    projectiles::Launch spark;
    spark.kind = static_cast<u8>(kSpark + roll % 2);
    spark.source = front;
    spark.target = front;
    OV_TRY(projectiles::init(m, spark));
    u16 now = progress;
    if (owed != 0) {
      OV_TRY(m.put(jr, structure::kDamage, owed < 2 ? u16{0} : static_cast<u16>(owed - 2)));
    } else {
      now = static_cast<u16>(progress + 2);
      OV_TRY(m.put(jr, structure::kProgress, now));
    }

    // The site's construction sound, for the local player's structures.
    OV_ASSIGN(const u8 site_owner, m.get(jr, structure::kOwner));
    OV_ASSIGN(const u32 handle, m.get(jr, structure::kSound));
    if (site_owner == local && handle == kSilent) {
      OV_ASSIGN(const u16 top_left, m.get(jr, structure::kCell));
      OV_ASSIGN(const u32 v, unit_voices::volume(m, top_left));
      OV_TRY(unit_voices::sound(m, repair::site::kProgressSound, 1,
                                {kSiteSoundKind, t * 0x10000u + kSiteSoundTrack, jr + structure::kSound.offset, 0},
                                true, v));
    }

    // Complete: it stands, walls reshape around it, a habitation opens.
    if (now >= full) {
      OV_TRY(m.put(jr, structure::kStatus, kStatusComplete));
      OV_TRY(m.put(jr, structure::kProgress, full));
      OV_ASSIGN(const u16 top_left, m.get(jr, structure::kCell));
      if (t == to_u8(StructureType::Wall)) OV_TRY(construction_sites::wall_surround(m, top_left));
      if (t == to_u8(StructureType::Crystal)) OV_TRY(ownership::habitable(m, j));
      OV_TRY(discovery::structure_minimap(m, j, true));
    }
    OV_TRY(m.put(r, unit::kTimer, kWorkTimer));
    if (owner == local) OV_TRY(sound(m, u, kBlowSound));
    return {};
  }

  // The work is over: the next wall piece, or back to where it came from.
  OV_ASSIGN(const u16 queued, m.get(r, unit::kQueued));
  OV_ASSIGN(const u8 building, m.get(r, unit::kBuildType));
  if (queued != 0 && building == to_u8(StructureType::Wall)) return next_wall(m, u, r);
  if (owner == local) OV_TRY(sound(m, u, kEndSound));
  OV_TRY(m.put(r, unit::kBuildType, kNothing));
  OV_TRY(m.put(r, unit::kWorkSite, kNoStructure));
  OV_TRY(stand_down(m, u, r));
  OV_ASSIGN(const u16 back, m.get(r, unit::kNextCell));
  OV_TRY(m.put(r, unit::kDestination, back));
  OV_TRY(spawn::release(m, u));
  return m.put(r, unit::kPathState, 0);
}

Status animate(MemoriaJogo& m, u16 u) {
  OV_ASSIGN(const u32 r, record_of(m, u));
  OV_ASSIGN(const u8 type, m.get(r, unit::kType));
  OV_ASSIGN(const u8 phase, m.get(r, unit::kWorkStep));
  if ((type != 6 && type != 7 && type != 14) || phase != 1) return {};
  // Frames per phase and number of phases, by type.
  OV_ASSIGN(const u8 d, m.get(r, type == 14 ? unit::kAttackFrameDelay : unit::kFrameDelay));
  u8 phases = 4;
  if (type != 6) {
    OV_ASSIGN(phases, m.get(r, type == 14 ? unit::kAttackFrameCount : unit::kFrameCount));
  }
  OV_ASSIGN(const u8 count, m.get(r, unit::kFrameTick));
  const u8 next = static_cast<u8>(count + 1);
  OV_TRY(m.put(r, unit::kFrameTick, next));
  if (next != d) return {};
  if (phases == 0) return unported("AnimConstruireBatiment division by zero", kAnimateAddress);
  OV_TRY(m.put(r, unit::kFrameTick, 0));
  OV_ASSIGN(const u8 at, m.get(r, unit::kFrame));
  return m.put(r, unit::kFrame, static_cast<u8>((at + 1) % phases));
}

Status sound(MemoriaJogo& m, u16 u, u32 n) {
  OV_ASSIGN(const u32 r, record_of(m, u));
  // Heard only where the local player has discovered; a local player above 3
  // has no discovery map.
  OV_ASSIGN(const u8 local, m.u8(mm::kLocalPlayer));
  if (local >= ownership::kPlayers) return {};
  OV_ASSIGN(const u16 cell, m.get(r, unit::kCell));
  OV_ASSIGN(const u32 map, m.u32(mm::kDiscoveryMaps + 4u * local));
  OV_ASSIGN(const u8 hidden, m.u8(map + cell));
  if (hidden != 0) return {};
  OV_ASSIGN(const u32 v, unit_voices::unit_volume(m, u));
  OV_TRY(m.put(r, unit::kSoundMark, 0));
  OV_ASSIGN(const u32 handle, m.get(r, unit::kSound));
  if (handle != kSilent) return {};
  OV_ASSIGN(const u8 type, m.get(r, unit::kType));
  const u32 site = n == kBlowSound ? kBlowSoundSite : kEndSoundSite;
  return unit_voices::sound(m, site, 1, {kBuilderSoundKind, type * 0x10000u + n * 0x100u, r + unit::kSound.offset, 0},
                            true, v);
}

}  // namespace ov_core::builder
