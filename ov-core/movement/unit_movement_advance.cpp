// The advance of a unit inside and across cells, its occupation marks, the
// entering test, and the walking and balloon animations.
#include <array>
#include <optional>

#include "combat/projectiles.hpp"
#include "movement/legacy_path.hpp"
#include "movement/unit_movement.hpp"
#include "movement/unit_movement_internal.hpp"
#include "services/core_routines.hpp"
#include "services/requests.hpp"
#include "services/sight.hpp"
#include "services/unit_voices.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/record_reader.hpp"
#include "state/unit_record.hpp"
#include "units/hunger.hpp"
#include "units/spawn.hpp"

namespace ov_core::unit_movement {

namespace {

constexpr std::array<u16, 4> kLarge = {0, 1, 257, 256};
constexpr std::array<u16, 1> kSmall = {0};
// may_cover() rules out only cells no footprint reaches.
static_assert([] {
  for (const u16 f : kLarge) {
    if (!may_cover(f, f, 0)) return false;
  }
  return may_cover(kSmall[0], kSmall[0], 0);
}());

constexpr u8 kUnitBit = 0x01;
constexpr u8 kFlyerBit = 0x02;
constexpr u16 kFirstOccupant = 0x4000;
// Types whose unit-map markers do not carry the four-cell bit have their bit set here.
constexpr u32 kSmallMarkerTypes = 0xFE07F7;
constexpr u8 kNoSightOwner = 4;
constexpr u8 kNeutralOwner = 200;

u16 marker(u16 unit, u8 type, u32 i) noexcept {
  u32 w = 0x4000u | (u32{unit} << 3) | i;
  if (type >= 32 || ((kSmallMarkerTypes >> type) & 1u) == 0) w += 4;
  return static_cast<u16>(w);
}

Result<u32> layer(const MemoriaJogo& memory, u32 pointer) { return memory.u32(pointer); }

}  // namespace

std::span<const u16> footprint(u8 type) noexcept {
  if (is_large(type)) return kLarge;
  return kSmall;
}

// --- Advance ------------------------------------------------------------------------------------

Result<bool> advance(MemoriaJogo& memory, u16 u, u8 s) {
  OV_ASSIGN(const u32 r, record(memory, u, "AvanceEngin unit outside unit table", addr::kNextCaseOrientation));
  return advance_at(memory, u, r, s);
}

Result<bool> advance_at(MemoriaJogo& memory, u16 u, u32 r, u8 s) {
  LiveUnit live(memory, r);
  return advance_at(memory, u, live, s);
}

Result<bool> advance_at(MemoriaJogo& memory, u16 u, LiveUnit& live, u8 s) {
  const u32 r = live.base();
  // How far this step goes: the speed less `s`, along the direction; the
  // fields read through one reader before the first write.
  u8 o = 0;
  u8 y = 0;
  u16 n = 0;
  u32 q = 0;
  legacy_path::Step step{};
  u8 ox = 0;
  u8 oy = 0;
  // The progress and the state as they stand, when the record lies whole in
  // one region and reading them cannot fail: the offsets' writes leave them
  // alone, and the state stays as it is unless the unit enters a cell.
  bool ahead = false;
  u8 progress_ahead = 0;
  u8 state_ahead = 0;
  {
    const record::Reader<unit::kSize> fields = live.reads();
    OV_ASSIGN(o, fields.get(unit::kOwner));
    OV_ASSIGN(y, fields.get(unit::kType));
    OV_ASSIGN(n, fields.get(unit::kNextCell));
    OV_ASSIGN(const u8 v, fields.get(unit::kSpeed));
    OV_ASSIGN(const u8 d, fields.get(unit::kWantedDirection));
    step = legacy_path::vector(d);
    q = static_cast<u32>(v - s) & 0xFFu;
    // The sub-cell offsets and the progress are wrapping bytes.
    OV_ASSIGN(ox, fields.get(unit::kOffsetX));
    OV_ASSIGN(oy, fields.get(unit::kOffsetY));
    ahead = fields.whole();
    if (ahead) {
      OV_ASSIGN(progress_ahead, fields.get(unit::kStepProgress));
      OV_ASSIGN(state_ahead, fields.get(unit::kState));
    }
  }
  OV_TRY(memory.put(r, unit::kOffsetX, static_cast<u8>(ox + q * static_cast<u32>(step.dx))));
  OV_TRY(memory.put(r, unit::kOffsetY, static_cast<u8>(oy + q * static_cast<u32>(step.dy))));
  u8 progress = progress_ahead;
  if (!ahead) {
    OV_ASSIGN(progress, memory.get(r, unit::kStepProgress));
  }
  const u8 p = static_cast<u8>(progress + q);
  OV_TRY(memory.put(r, unit::kStepProgress, p));
  const bool entered = p >= kCellProgress;
  // The unit enters its next cell.
  if (entered) {
    // Back to the origin of a cell.
    OV_TRY(memory.put(r, unit::kOffsetX, 0));
    OV_TRY(memory.put(r, unit::kOffsetY, 0));
    OV_TRY(memory.put(r, unit::kStepProgress, 0));
    OV_ASSIGN(const u16 c, memory.get(r, unit::kCell));
    // Move the occupation marks to the new cell.
    OV_TRY(occupy_at(memory, u, live, c, false));
    OV_TRY(occupy_at(memory, u, live, n, true));
    // Repaint the terrain under the old cell on the minimap.
    OV_TRY(spawn::minimap(memory, o, c, 5));
    // Sight follows the unit.
    const bool sighted = o != kNeutralOwner && o != kNoSightOwner;
    OV_ASSIGN(const u8 bonus, memory.get(r, unit::kSightBonus));
    OV_ASSIGN(const u8 radius, memory.get(r, unit::kSightRadius));
    const u32 sight = u32{bonus} + u32{radius};
    if (sighted) {
      OV_TRY(sight::step(memory, c, n, sight, o, r + unit::kCell.offset));
    } else {
      OV_TRY(memory.put(r, unit::kCell, n));
    }
    // Mark the unit on the new cell's minimap pixels.
    OV_TRY(spawn::minimap(memory, o, n, 4));
    // A trap of another owner goes off.
    OV_ASSIGN(const u32 classes, layer(memory, memory_map::kClassMap));
    OV_ASSIGN(const u8 terrain, memory.u8(classes + n));
    if (terrain == kTrapObject) {
      OV_ASSIGN(const u32 objects, layer(memory, memory_map::kObjectMap));
      OV_ASSIGN(const u8 t, memory.u8(objects + n));
      if (y != 16 && y != 17 && t != o) {
        OV_TRY(projectiles::hit_cell(memory, n, 8, 0, false));
        OV_ASSIGN(const u32 rnd, core_routines::random(memory));
        OV_TRY(projectiles::launch(memory, to_u8(ProjectileKind::Explosion6) + (rnd & 1u), n, n, 8, 0, 0, 0, 0, 0));
        OV_TRY(memory.set_u8(classes + n, 0));
        OV_TRY(memory.set_u8(objects + n, 0));
      }
    }
    // The cell just entered leaves the route.
    OV_ASSIGN(const u32 b, legacy_path::route(memory, u));
    OV_ASSIGN(const u16 count, memory.u16(b));
    if (count != 0) OV_TRY(memory.set_u16(b, static_cast<u16>(count - 1u)));
  }
  // Units on foot tire as they walk.
  u8 state = state_ahead;
  if (entered || !ahead) {
    OV_ASSIGN(state, memory.get(r, unit::kState));
  }
  if (state == 0 || state == 4) return entered;
  if (y <= 10 || y == 25) {
    // The count reads the record the unit table gives now: through the
    // step's view when it is this one.
    OV_ASSIGN(const u32 now, memory_map::unit_record(memory, u));
    if (now == r) {
      OV_TRY(hunger::tick(memory, u, live.reads()));
    } else {
      OV_TRY(hunger::tick(memory, u));
    }
  }
  return entered;
}

// --- Entering test ------------------------------------------------------------------------------

Result<Passage> passage(const MemoriaJogo& memory, u16 u, u16 x) { return passage_at(memory, u, x, true); }

Result<Passage> passage_at(const MemoriaJogo& memory, u16 u, u16 x, bool all_slots) {
  OV_ASSIGN(const u32 r, record(memory, u, "EnginPeutPasser unit outside unit table", addr::kPassageType));
  // The test writes nothing.
  const record::Reader<unit::kSize> fields(memory, r);
  // Known unit types only; flyers test the air layer.
  OV_ASSIGN(const u8 y, fields.get(unit::kType));
  if (y > 25) return unported("EnginPeutPasser type", addr::kPassageType);
  OV_ASSIGN(const u8 flying, fields.get(unit::kAltitude));
  const u8 k = collision_class(flying);
  // Large units never stand on the map's first row or column.
  if (is_large(y) && ((x & 0xFFu) == 0 || (x >> 8) == 0)) return Passage{};
  // Test each footprint cell.
  OV_ASSIGN(const u8 owner, fields.get(unit::kOwner));
  OV_ASSIGN(const u32 collisions, layer(memory, memory_map::kCollisionMap));
  // The unit's own cells, from the reader when its fields cannot fail (its
  // collision class is its own, so only its state rules it out); else each
  // cell is asked of occupies(), which reads and fails as it does.
  const bool whole = fields.whole();
  bool lodged = false;
  u16 at = 0;
  u16 next = 0;
  if (whole) {
    OV_ASSIGN(const u8 state, fields.get(unit::kState));
    lodged = state == 14;
    OV_ASSIGN(at, fields.get(unit::kCell));
    OV_ASSIGN(next, fields.get(unit::kNextCell));
  }
  // Who stands on a taken cell matters to a heavy vehicle, which may crush
  // it; any other unit is stopped whoever it is. Its step skips the search
  // of the unit table when the search cannot fail, the table lying whole in
  // one region.
  const bool heavy = y == 12 || y == 15;
  std::optional<bool> table_whole;
  Passage result{true, kEmptySlots};
  std::size_t j = 0;
  for (const u16 f : footprint(y)) {
    const u16 z = static_cast<u16>(x - f);
    // Cells the unit holds itself are free to it.
    bool own = false;
    if (whole) {
      own = !lodged && covers(y, at, next, z);
    } else {
      OV_ASSIGN(own, occupies(memory, u, z, k));
    }
    if (own) continue;
    // So are cells free in its collision layer.
    OV_ASSIGN(const u8 taken, memory.u8(collisions + z));
    if ((taken & k) == 0) continue;
    if (!all_slots && !heavy) {
      if (!table_whole) table_whole = !memory_map::unit_table_view(memory).bytes.empty();
      if (*table_whole) {
        result.passable = false;
        continue;
      }
    }
    // Note who stands there.
    OV_ASSIGN(const u16 other, occupant(memory, z));
    result.slots[j++] = other;
    // Only a heavy vehicle drives over another owner's small units.
    bool crushes = false;
    if (heavy && other != kNoUnit) {
      OV_ASSIGN(const u32 o, core_routines::unit(memory, other));
      OV_ASSIGN(const u8 other_owner, memory.get(o, unit::kOwner));
      OV_ASSIGN(const u8 other_type, memory.get(o, unit::kType));
      crushes = other_owner != owner && other_type <= 22 && ((legacy_path::kCrushableTypes >> other_type) & 1u) != 0;
    }
    result.passable = result.passable && crushes;
  }
  return result;
}

// --- Occupation -----------------------------------------------------------------------------------

Result<bool> occupies(const MemoriaJogo& memory, u16 u, u16 x, u8 k) {
  OV_ASSIGN(const u32 r, memory_map::unit_record(memory, u));
  const record::Reader<unit::kSize> fields(memory, r);
  OV_ASSIGN(const u8 flying, fields.get(unit::kAltitude));
  if (flying == 0 && k == 2) return false;
  if (flying != 0 && k == 1) return false;
  OV_ASSIGN(const u8 state, fields.get(unit::kState));
  if (state == 14) return false;
  OV_ASSIGN(const u8 type, fields.get(unit::kType));
  OV_ASSIGN(const u16 cell, fields.get(unit::kCell));
  OV_ASSIGN(const u16 next, fields.get(unit::kNextCell));
  return covers(type, cell, next, x);
}

bool covers(u8 type, u16 cell, u16 next, u16 x) noexcept {
  for (const u16 f : footprint(type)) {
    if (x == static_cast<u16>(cell - f)) return true;
  }
  for (const u16 f : footprint(type)) {
    if (x == static_cast<u16>(next - f)) return true;
  }
  return false;
}

Status occupy(MemoriaJogo& memory, u16 u, u16 x, bool set) {
  OV_ASSIGN(const u32 r, record(memory, u, "ResetEnginCollision unit outside unit table", addr::kNextCaseOrientation));
  return occupy_at(memory, u, r, x, set);
}

Status occupy_at(MemoriaJogo& memory, u16 u, u32 r, u16 x, bool set) {
  LiveUnit live(memory, r);
  return occupy_at(memory, u, live, x, set);
}

Status occupy_at(MemoriaJogo& memory, u16 u, LiveUnit& live, u16 x, bool set) {
  const u32 r = live.base();
  // Unit types only; flyers mark a bit of their own.
  OV_ASSIGN(const u8 type, live.reads().get(unit::kType));
  if (type >= 26) return {};
  const u8 bit = (type == 16 || type == 17) ? kFlyerBit : kUnitBit;
  OV_ASSIGN(const u32 collisions, layer(memory, memory_map::kCollisionMap));
  OV_ASSIGN(const u32 units, layer(memory, memory_map::kUnitMap));
  u32 i = 0;
  for (const u16 f : footprint(type)) {
    const u16 z = static_cast<u16>(x - f);
    // Set or clear the bit in the collision map.
    OV_TRY(memory.update_u8(collisions + z, [&](u8 b) { return static_cast<u8>(set ? (b | bit) : (b & ~bit)); }));
    // Only its own markers are written and taken back.
    if (type != 16 && type != 17) {
      const u32 at = units + 2u * z;
      OV_ASSIGN(const u16 w, memory.u16(at));
      const u16 mine = marker(u, type, i);
      if (set && w < kFirstOccupant) {
        OV_TRY(memory.put(r, unit::kSavedLabels, i, w));
        OV_TRY(memory.set_u16(at, mine));
      } else if (!set && w == mine) {
        OV_ASSIGN(const u16 label, live.reads().get(unit::kSavedLabels, i));
        OV_TRY(memory.set_u16(at, label));
      }
    }
    ++i;
  }
  return {};
}

// --- Facing gate and animations ----------------------------------------------------------------------

Result<bool> can_advance(const MemoriaJogo& memory, u32 r) {
  return can_advance(record::Reader<unit::kSize>(memory, r));
}

Result<bool> can_advance(const record::Reader<unit::kSize>& fields) {
  OV_ASSIGN(const u8 c, fields.get(unit::kWantedDirection));
  OV_ASSIGN(const u8 f, fields.get(unit::kDirection));
  if (c == 0 || c > 16 || f == 0 || f > 16) return unported("CalculNextCase orientation", addr::kNextCaseOrientation);
  const u32 diff = (u32{f} - u32{c}) & 15u;
  return diff <= 2 || diff >= 14;
}

Status animation(MemoriaJogo& memory, u16 u) {
  OV_ASSIGN(const u32 r, record(memory, u, "CalculNextCase unit outside unit table", addr::kNextCaseAnimation));
  return animation_at(memory, u, r);
}

Status animation_at(MemoriaJogo& memory, u16 u, u32 r) {
  LiveUnit live(memory, r);
  return animation_at(memory, u, live);
}

Status animation_at(MemoriaJogo& memory, u16 u, LiveUnit& live) {
  const u32 r = live.base();
  u8 tick = 0;
  // The delay as it stands when the record lies whole in one region (the
  // tick's write leaves it alone); read after that write otherwise.
  bool ahead = false;
  u8 ticks = 0;
  {
    const record::Reader<unit::kSize> fields = live.reads();
    OV_ASSIGN(const u8 type, fields.get(unit::kType));
    if (type == 16 || type >= 26) return {};
    if (type == 17) return balloon_animation(memory, u);
    OV_ASSIGN(tick, fields.get(unit::kFrameTick));
    ahead = fields.whole();
    if (ahead) {
      OV_ASSIGN(ticks, fields.get(unit::kFrameDelay));
    }
  }
  OV_TRY(memory.put(r, unit::kFrameTick, static_cast<u8>(tick + 1u)));
  if (!ahead) {
    OV_ASSIGN(ticks, memory.get(r, unit::kFrameDelay));
  }
  if (i32{tick} != i32{ticks} - 1) return {};
  OV_ASSIGN(const u8 frames, memory.get(r, unit::kFrameCount));
  if (frames == 0) return unported("CalculNextCase animation division", addr::kNextCaseAnimation);
  OV_ASSIGN(const u8 frame, memory.get(r, unit::kFrame));
  OV_TRY(memory.put(r, unit::kFrame, static_cast<u8>((frame + 1u) % frames)));
  return memory.put(r, unit::kFrameTick, 0);
}

Status balloon_animation(MemoriaJogo& memory, u16 u) {
  OV_ASSIGN(const u32 r, record(memory, u, "AnimBallon unit outside unit table", addr::kBalloonSound));
  OV_ASSIGN(const u8 climbing, memory.get(r, unit::kClimbing));
  // Drift.
  if (climbing == 0) {
    OV_ASSIGN(const u32 draw, core_routines::random(memory));
    if (draw % 40u == 0) {
      OV_ASSIGN(const u8 altitude, memory.get(r, unit::kAltitude));
      OV_ASSIGN(const u8 drift, memory.get(r, unit::kTurretDirection));
      if (altitude <= 40) {
        if (drift != 0) OV_TRY(memory.put(r, unit::kTurretDirection, static_cast<u8>(drift - 1u)));
      } else if (drift == 0 || drift == 2) {
        OV_TRY(memory.put(r, unit::kTurretDirection, 1));
      } else {
        OV_ASSIGN(const u32 second, core_routines::random(memory));
        OV_TRY(memory.put(r, unit::kTurretDirection, static_cast<u8>(drift + second % 3u - 1u)));
      }
    }
  }
  // Sway.
  if (climbing == 0) {
    OV_ASSIGN(const u32 draw, core_routines::random(memory));
    if (draw % 10u == 0) {
      OV_ASSIGN(const u8 altitude, memory.get(r, unit::kAltitude));
      if (altitude <= 40) OV_TRY(memory.put(r, unit::kSwayFlag, 0));
    }
    OV_ASSIGN(const u8 flag, memory.get(r, unit::kSwayFlag));
    OV_ASSIGN(u8 sway, memory.get(r, unit::kTurretTurnCounter));
    if (flag != 0) {
      if (sway <= 15) sway = static_cast<u8>(sway + 1u);
    } else {
      sway = sway == 0 ? u8{1} : static_cast<u8>(sway - 1u);
    }
    OV_TRY(memory.put(r, unit::kTurretTurnCounter, sway));
    if (sway == 0) OV_TRY(memory.put(r, unit::kSwayFlag, 1));
    if (sway == 15) OV_TRY(memory.put(r, unit::kSwayFlag, 0));
  }
  // Climb or sink.
  OV_ASSIGN(const u8 altitude, memory.get(r, unit::kAltitude));
  u8 now = altitude;
  if (climbing != 0) {
    OV_ASSIGN(const u32 draw, core_routines::random(memory));
    if (draw % 5u == 0) now = static_cast<u8>(altitude + 1u);
    OV_ASSIGN(const u8 frame, memory.get(r, unit::kFrame));
    OV_TRY(memory.put(r, unit::kFrame, static_cast<u8>(frame + 1u)));
  } else {
    OV_ASSIGN(const u32 draw, core_routines::random(memory));
    if (draw % 10u == 0) now = static_cast<u8>(altitude - 1u);
  }
  if (now != altitude) OV_TRY(memory.put(r, unit::kAltitude, now));
  // At rest low enough, the balloon starts climbing and is heard.
  OV_ASSIGN(const u8 sway, memory.get(r, unit::kTurretTurnCounter));
  OV_ASSIGN(const u8 drift, memory.get(r, unit::kTurretDirection));
  if (climbing == 0 && now <= 39 && sway == 0 && drift == 0) {
    OV_TRY(memory.put(r, unit::kClimbing, 1));
    OV_TRY(memory.put(r, unit::kFrame, 0));
    OV_ASSIGN(const u16 cell, memory.get(r, unit::kCell));
    OV_ASSIGN(const u8 local, memory.u8(memory_map::kLocalPlayer));
    OV_ASSIGN(const u32 discovered,
              core_routines::cell_test(memory, cell, local, core_routines::CellTest::TerrainEstDecouvert));
    if ((discovered & 0xFFu) != 0) {  // the answer is its low byte
      OV_ASSIGN(const u32 loud, unit_voices::unit_volume(memory, u));
      OV_TRY(memory.put(r, unit::kSoundMark, 0));
      OV_ASSIGN(const u32 handle, memory.get(r, unit::kSound));
      if (handle == 0xFFFFFFFFu) {
        OV_ASSIGN(const u8 type, memory.get(r, unit::kType));
        OV_TRY(player::sound(memory, addr::kBalloonSound, 1, {80, type * 0x10000u + 0x800u, r + unit::kSound.offset, 0},
                             1, loud));
      }
    }
    return {};
  }
  // A climbing balloon stops at altitude 50.
  if (now == 50) return memory.put(r, unit::kClimbing, 0);
  return {};
}

}  // namespace ov_core::unit_movement
