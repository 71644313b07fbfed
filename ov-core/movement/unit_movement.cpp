#include "movement/unit_movement.hpp"

#include "combat/death.hpp"
#include "frame/routine_registry.hpp"
#include "movement/legacy_path.hpp"
#include "movement/modern_path.hpp"
#include "movement/unblocking.hpp"
#include "movement/unit_movement_internal.hpp"
#include "services/core_routines.hpp"
#include "services/requests.hpp"
#include "services/unit_voices.hpp"
#include "state/memory_map.hpp"
#include "state/record_reader.hpp"
#include "state/unit_record.hpp"
#include "units/spawn.hpp"

namespace ov_core::unit_movement {

namespace {

using Args = std::span<const u32>;

u16 arg16(Args args, std::size_t i) { return static_cast<u16>(args[i] & 0xFFFFu); }

Result<u32> r_distance2d(MemoriaJogo&, Args a) { return distance2d(a[0], a[1], a[2], a[3]); }
Result<u32> r_avance_engin(MemoriaJogo& m, Args a) {
  OV_ASSIGN(const bool entered, advance(m, arg16(a, 0), static_cast<u8>(a[1])));
  return u32{entered};
}
Result<u32> r_rotate_engin(MemoriaJogo& m, Args a) {
  OV_TRY(rotate(m, arg16(a, 0)));
  return 0u;
}
Result<u32> r_deplace_engin(MemoriaJogo& m, Args a) { return displace(m, arg16(a, 0)); }
Result<u32> r_calcul_dir_case(MemoriaJogo& m, Args a) {
  OV_ASSIGN(const u16 n, legacy_path::neighbor(m, arg16(a, 0), a[1]));
  return u32{n};
}
Result<u32> r_engin_next_case(MemoriaJogo& m, Args a) {
  OV_ASSIGN(const bool taken, choose_direct(m, arg16(a, 0)));
  return u32{taken};
}
Result<u32> r_calcul_next_case(MemoriaJogo& m, Args a) { return next_case(m, arg16(a, 0)); }
Result<u32> r_engin_peut_passer(MemoriaJogo& m, Args a) {
  OV_ASSIGN(const Passage p, passage(m, arg16(a, 0), arg16(a, 1)));
  return u32{p.passable};
}
Result<u32> r_calcul_direction(MemoriaJogo&, Args a) { return u32{direction(arg16(a, 0), arg16(a, 1))}; }
Result<u32> r_test_ligne_optimise(MemoriaJogo& m, Args a) {
  return legacy_path::test_line(m, arg16(a, 0), arg16(a, 1), arg16(a, 2), a[3]);
}
Result<u32> r_cherche_indice_engin(MemoriaJogo& m, Args a) {
  OV_ASSIGN(const u16 u, occupant(m, arg16(a, 0)));
  return u32{u};
}
Result<u32> r_reset_engin_collision(MemoriaJogo& m, Args a) {
  OV_TRY(occupy(m, arg16(a, 0), arg16(a, 1), false));
  return 0u;
}
Result<u32> r_engin_next_case_chemin(MemoriaJogo& m, Args a) {
  OV_ASSIGN(const bool taken, choose_route(m, arg16(a, 0)));
  return u32{taken};
}

// The movement names. The path finder's names ("CheminCalcul",
// "OptimiseChemin", "Chemin_Verouille") are answered by the path provider,
// which the registry searches next.
constexpr frame::NamedRoutine kRoutines[] = {
    {"Distance2d", 4, r_distance2d},
    {"AvanceEngin", 2, r_avance_engin},
    {"RotateEngin", 1, r_rotate_engin},
    {"DeplaceEngin", 1, r_deplace_engin},
    {"CalculDirCase", 2, r_calcul_dir_case},
    {"EnginNextCase", 1, r_engin_next_case},
    {"CalculNextCase", 1, r_calcul_next_case},
    {"EnginPeutPasser", 2, r_engin_peut_passer},
    {"CalculDirection", 2, r_calcul_direction},
    {"TestLigneOptimise", 4, r_test_ligne_optimise},
    {"ChercheIndiceEngin", 1, r_cherche_indice_engin},
    {"ResetEnginCollision", 2, r_reset_engin_collision},
    {"EnginNextCaseChemin", 1, r_engin_next_case_chemin},
};

}  // namespace

// --- Shared helpers ---------------------------------------------------------------------------

Result<u32> record(const MemoriaJogo& memory, u16 unit, std::string_view routine, u32 address) {
  // Writes through an index past the unit table would land in whatever follows it.
  if (unit >= memory_map::kUnitSlots) return unported(routine, address);
  return memory_map::unit_record(memory, unit);
}

u8 collision_class(u8 flying) noexcept { return flying != 0 ? 2 : 1; }

// --- Provider ---------------------------------------------------------------------------------

frame::ProviderTable routines() { return {kRoutines, {}, 0}; }

Result<u32> call(MemoriaJogo& memory, std::string_view name, std::span<const u32> args) {
  return frame::call_at(frame::Provider::Movement, memory, name, args);
}

u32 distance2d(u32 x1, u32 y1, u32 x2, u32 y2) noexcept {
  const u32 dx = (x1 & 0xFFFFu) - (x2 & 0xFFFFu);
  const u32 dy = (y1 & 0xFFFFu) - (y2 & 0xFFFFu);
  return dx * dx + dy * dy;
}

u8 direction(u16 a, u16 b) noexcept { return legacy_path::direction(a, b); }

// --- One movement step ------------------------------------------------------------------------

Result<u32> displace(MemoriaJogo& memory, u16 u) {
  OV_ASSIGN(const u32 r, record(memory, u, "DeplaceEngin unit outside unit table", memory_map::kDisplaceContinuation));
  // The modern path finder takes over the units it handles.
  if ((memory.rules() & 1u) != 0) {
    OV_ASSIGN(const bool modern, modern_path::handles(memory, u));
    if (modern) {
      OV_TRY(modern_path::displace(memory, u));
      return u32{0};
    }
  }
  // By the path state byte.
  OV_ASSIGN(const u8 p, memory.get(r, unit::kPathState));
  switch (p) {
    case path_state::kDirect:
    case path_state::kRoute:
      return next_case_at(memory, u, r);
    case path_state::kReset:
      OV_TRY(memory.put(r, unit::kPathState, path_state::kDirect));
      break;
    case path_state::kRequest: {
      OV_ASSIGN(const u8 ox, memory.get(r, unit::kOffsetX));
      OV_ASSIGN(const u8 oy, memory.get(r, unit::kOffsetY));
      if (ox != 0 || oy != 0) return next_case_at(memory, u, r);
      OV_ASSIGN(const u8 pending, memory.u8(memory_map::kPathRequestA));
      if (pending != 0) break;  // another unit holds the path finder
      OV_TRY(legacy_path::begin(memory, u));
      OV_TRY(memory.put(r, unit::kPathState, path_state::kAnswering));
      break;
    }
    case path_state::kAnswering: {
      OV_ASSIGN(const u8 done, memory.u8(memory_map::kDone));
      if (done == 0) return unported("DeplaceEngin unfinished continuation", memory_map::kDisplaceContinuation);
      OV_ASSIGN(const u8 status, memory.u8(memory_map::kPathStatus));
      OV_ASSIGN(const u8 found, memory.u8(memory_map::kPathRequestB));
      if (found != 0) {
        OV_ASSIGN(const u8 state, memory.get(r, unit::kState));
        if (status == legacy_path::status::kReplaced && state == 2) {
          OV_ASSIGN(const u16 alternative, memory.u16(memory_map::kAlternative));
          OV_TRY(memory.put(r, unit::kDestination, alternative));
          OV_TRY(spawn::release(memory, u));
        }
        OV_TRY(memory.put(r, unit::kPathState, path_state::kRoute));
        OV_TRY(spawn::release(memory, u));
      } else if (status == legacy_path::status::kEnclosed) {
        OV_TRY(memory.put(r, unit::kPathState, path_state::kWaiting));
        OV_TRY(memory.put(r, unit::kTimer, 0));
        OV_TRY(spawn::release(memory, u));
      } else {
        OV_ASSIGN(const bool moved_away, unblocking::unblock(memory, u));
        if (!moved_away) {
          OV_ASSIGN(const u16 next, memory.get(r, unit::kNextCell));
          OV_TRY(memory.put(r, unit::kDestination, next));
          OV_TRY(spawn::release(memory, u));
        }
        OV_TRY(memory.put(r, unit::kPathState, path_state::kDirect));
        OV_TRY(spawn::release(memory, u));
      }
      break;
    }
    case path_state::kWaiting: {
      OV_ASSIGN(const u8 wait, memory.get(r, unit::kTimer));
      const u8 w = static_cast<u8>(wait + 1u);
      if (w == kWaitSteps) {
        OV_TRY(memory.put(r, unit::kPathState, path_state::kRequest));
        OV_TRY(memory.put(r, unit::kTimer, 0));
      } else {
        OV_TRY(memory.put(r, unit::kPathState, path_state::kWaiting));
        OV_TRY(memory.put(r, unit::kTimer, w));
      }
      break;
    }
    default:
      break;
  }
  return 0u;
}

// --- Per-step advance -------------------------------------------------------------------------

Result<u32> next_case(MemoriaJogo& memory, u16 u) {
  OV_ASSIGN(const u32 r, record(memory, u, "CalculNextCase unit outside unit table", addr::kNextCaseOrientation));
  return next_case_at(memory, u, r);
}

// The fields are read a group at a time, each group through one reader
// taken after the writes before it.
Result<u32> next_case_at(MemoriaJogo& memory, u16 u, u32 r) {
  // One view of the record for the whole step, taken again only when a call
  // changes the image's layout.
  LiveUnit live(memory, r);
  // Standing exactly on a cell: choose the next one. A unit between cells
  // chooses nothing, and its next cell and cell are read with the offsets.
  bool chooses = false;
  u8 p = 0;
  u16 next = 0;
  u16 cell = 0;
  {
    const record::Reader<unit::kSize> fields = live.reads();
    OV_ASSIGN(const u8 ox, fields.get(unit::kOffsetX));
    OV_ASSIGN(const u8 oy, fields.get(unit::kOffsetY));
    if (ox == 0 && oy == 0) {
      OV_ASSIGN(p, fields.get(unit::kPathState));
      chooses = p == path_state::kRoute || p == path_state::kDirect;
    }
    if (!chooses) {
      OV_ASSIGN(next, fields.get(unit::kNextCell));
      OV_ASSIGN(cell, fields.get(unit::kCell));
    }
  }
  if (chooses) {
    if (p == path_state::kRoute) {
      OV_TRY(choose_route(memory, u));
    } else {
      OV_TRY(choose_direct_at(memory, u, live));
    }
    const record::Reader<unit::kSize> fields = live.reads();
    OV_ASSIGN(next, fields.get(unit::kNextCell));
    OV_ASSIGN(cell, fields.get(unit::kCell));
  }
  // No next cell: the unit does not move.
  if (next == cell) return 0u;
  // Step the unit's animation.
  OV_TRY(animation_at(memory, u, live));
  // Turn toward the direction of travel; a unit that need not turn has its
  // owner and type read with its headings.
  bool turns = false;
  u8 owner = 0;
  u8 local = 0;
  u8 type = 0;
  u8 facing = 0;
  {
    const record::Reader<unit::kSize> fields = live.reads();
    OV_ASSIGN(facing, fields.get(unit::kDirection));
    OV_ASSIGN(const u8 dir, fields.get(unit::kWantedDirection));
    turns = facing != dir;
    if (!turns) {
      OV_ASSIGN(owner, fields.get(unit::kOwner));
      OV_ASSIGN(local, memory.u8(memory_map::kLocalPlayer));
      OV_ASSIGN(type, fields.get(unit::kType));
    }
  }
  // A vehicle moving on undiscovered ground of the local player is heard.
  if (turns) {
    OV_TRY(rotate_at(memory, live));
    const record::Reader<unit::kSize> fields = live.reads();
    OV_ASSIGN(owner, fields.get(unit::kOwner));
    OV_ASSIGN(local, memory.u8(memory_map::kLocalPlayer));
    OV_ASSIGN(type, fields.get(unit::kType));
  }
  bool heard = false;
  if (owner == local && type >= 11 && type <= 16) {
    OV_ASSIGN(const u32 map, memory.u32(memory_map::kDiscoveryMaps + 4u * local));
    OV_ASSIGN(const u8 seen, memory.u8(map + cell));
    if ((seen & 0x1Fu) == 0) {
      heard = true;
      OV_ASSIGN(const u32 loud, unit_voices::unit_volume(memory, u));
      OV_ASSIGN(const u32 handle, memory.get(r, unit::kSound));
      OV_TRY(memory.put(r, unit::kSoundMark, 1));
      if (handle == 0xFFFFFFFFu) {
        OV_TRY(player::sound(memory, addr::kDiscoverySound, 1,
                             {80, type * 0x10000u + 0x800u, r + unit::kSound.offset, 1}, 1, loud));
      }
    }
  }
  // Advance when the unit may. A unit that neither turned nor was heard
  // faces the way it moves, as read above: nothing since wrote its headings.
  bool may = true;
  if (turns || heard || facing == 0 || facing > 16) {
    OV_ASSIGN(may, can_advance(live.reads()));
  }
  if (may) OV_TRY(advance_at(memory, u, live, 0));
  return 0u;
}

// --- Choosing the next cell -------------------------------------------------------------------

Result<bool> choose_direct(MemoriaJogo& memory, u16 u) {
  OV_ASSIGN(const u32 r, record(memory, u, "EnginNextCase unit outside unit table", addr::kNextCaseOrientation));
  LiveUnit live(memory, r);
  return choose_direct_at(memory, u, live);
}

Result<bool> choose_direct_at(MemoriaJogo& memory, u16 u, LiveUnit& live) {
  const u32 r = live.base();
  u16 c = 0;
  u16 t = 0;
  {
    const record::Reader<unit::kSize> fields = live.reads();
    OV_ASSIGN(c, fields.get(unit::kCell));
    OV_ASSIGN(t, fields.get(unit::kDestination));
  }
  const u8 m = direction(c, t);
  // The straight direction, 45° counter-clockwise, then a third try
  // that, as the game computes it, is the straight direction again.
  const u8 m2 = static_cast<u8>(m < 3 ? m + 14 : m - 2);
  const u8 m3 = static_cast<u8>(((m - 1u) & 15u) + 1u);
  bool destination_taken = false;
  for (const u8 d : {m, m2, m3}) {
    OV_ASSIGN(const u16 n, legacy_path::neighbor(memory, c, d));
    if (n == kNoCell) continue;
    OV_ASSIGN(const Passage p, passage_at(memory, u, n, false));
    if (p.passable) {
      OV_TRY(register_step_at(memory, u, live, n, d, p.slots, true));
      return true;
    }
    if (n == t) {
      destination_taken = true;
      break;
    }
  }
  if (!destination_taken) {
    OV_TRY(memory.put(r, unit::kPathState, path_state::kRequest));
    OV_TRY(memory.put(r, unit::kTimer, 0));
    return false;
  }
  // The destination itself is taken: the move ends here.
  OV_ASSIGN(const u16 next, live.reads().get(unit::kNextCell));
  OV_TRY(memory.put(r, unit::kDestination, next));
  OV_TRY(spawn::release(memory, u));
  OV_TRY(memory.put(r, unit::kPathState, path_state::kDirect));
  return false;
}

Result<bool> choose_route(MemoriaJogo& memory, u16 u) {
  OV_ASSIGN(const u32 r, record(memory, u, "EnginNextCaseChemin unit outside unit table", addr::kNextCaseOrientation));
  OV_ASSIGN(const u32 b, legacy_path::route(memory, u));
  OV_ASSIGN(const u16 k, memory.u16(b));
  // The route's next cell is the last one.
  if (k != 0) {
    OV_ASSIGN(const u16 n, memory.u16(b + 2u * k));
    OV_ASSIGN(const Passage p, passage_at(memory, u, n, false));
    if (p.passable) {
      OV_ASSIGN(const u16 c, memory.get(r, unit::kCell));
      OV_TRY(register_step(memory, u, n, direction(c, n), p.slots, false));
      return true;
    }
  }
  // Back to direct moves.
  OV_TRY(memory.put(r, unit::kPathState, path_state::kDirect));
  OV_TRY(memory.put(r, unit::kTimer, 0));
  return false;
}

Status register_step(MemoriaJogo& memory, u16 u, u16 n, u8 d, const Slots& crushed, bool reset_wait) {
  OV_ASSIGN(const u32 r, record(memory, u, "EnginNextCase unit outside unit table", addr::kNextCaseOrientation));
  LiveUnit live(memory, r);
  return register_step_at(memory, u, live, n, d, crushed, reset_wait);
}

Status register_step_at(MemoriaJogo& memory, u16 u, LiveUnit& live, u16 n, u8 d, const Slots& crushed,
                        bool reset_wait) {
  const u32 r = live.base();
  // A heavy vehicle crushes the units it drives over.
  OV_ASSIGN(const u8 type, live.reads().get(unit::kType));
  if (type == 12 || type == 15) {
    for (const u16 k : crushed) {
      if (k == kNoUnit) break;
      OV_TRY(death::start_dying(memory, k));
    }
  }
  // Release the old next cell; hold the current cell and the new one. The
  // view shows each field as the writes before it left it.
  OV_ASSIGN(const u16 old_next, live.reads().get(unit::kNextCell));
  OV_TRY(occupy_at(memory, u, live, old_next, false));
  OV_ASSIGN(const u16 cell, live.reads().get(unit::kCell));
  OV_TRY(occupy_at(memory, u, live, cell, true));
  OV_TRY(occupy_at(memory, u, live, n, true));
  // A direct step starts the wait afresh.
  if (reset_wait) OV_TRY(memory.put(r, unit::kTimer, 0));
  // Record the next cell and the direction toward it.
  OV_TRY(memory.put(r, unit::kNextCell, n));
  return memory.put(r, unit::kWantedDirection, d);
}

// --- Turning ----------------------------------------------------------------------------------

Status rotate(MemoriaJogo& memory, u16 u) {
  OV_ASSIGN(const u32 r, record(memory, u, "RotateEngin unit outside unit table", addr::kNextCaseOrientation));
  return rotate_at(memory, r);
}

Status rotate_at(MemoriaJogo& memory, u32 r) {
  LiveUnit live(memory, r);
  return rotate_at(memory, live);
}

Status rotate_at(MemoriaJogo& memory, LiveUnit& live) {
  const u32 r = live.base();
  u8 g = 0;
  u8 h = 0;
  u8 counter = 0;
  {
    const record::Reader<unit::kSize> fields = live.reads();
    OV_ASSIGN(g, fields.get(unit::kWantedDirection));
    OV_ASSIGN(h, fields.get(unit::kDirection));
    // Heavy vehicles take the new heading at once.
    OV_ASSIGN(const u8 type, fields.get(unit::kType));
    if (type == 12 || type == 15) {
      OV_TRY(memory.put(r, unit::kCharge, static_cast<u8>(2u * g - 1u)));
      // Already facing that way.
      if (h == g) return {};
      OV_ASSIGN(counter, memory.get(r, unit::kTurnCounter));
    } else {
      if (h == g) return {};
      OV_ASSIGN(counter, fields.get(unit::kTurnCounter));
    }
  }
  // Turn one notch, the short way round, once the counter reaches the delay.
  const u8 next = static_cast<u8>(counter + 1u);
  OV_TRY(memory.put(r, unit::kTurnCounter, next));
  OV_ASSIGN(const u8 delay, live.reads().get(unit::kTurnDelay));
  if (next != delay) return {};
  const bool clockwise = (h < g && g - h < 8) || (h > g && h - g > 8);
  const u8 turned = clockwise ? static_cast<u8>((h & 15u) + 1u) : static_cast<u8>(h == 1 ? 16 : h - 1u);
  OV_TRY(memory.put(r, unit::kDirection, turned));
  return memory.put(r, unit::kTurnCounter, 0);
}

// --- Occupant of a cell -----------------------------------------------------------------------

Result<u16> occupant(const MemoriaJogo& memory, u16 cell) {
  // The unit table read in one view when it lies whole in one region, as a
  // loaded game's does: the same fields as below, without a checked access
  // per field of every unit (a walker asks this of each cell it enters).
  const ByteView table = memory_map::unit_table_view(memory).bytes;
  if (!table.empty()) {
    u16 ground = kNoUnit;
    for (u16 i = 0; i < memory_map::kUnitSlots; ++i) {
      const ByteView r = table.subspan(std::size_t{unit::kSize} * i, unit::kSize);
      // Nothing here can fail: the cells, which rule out nearly every unit,
      // are tested first.
      const u16 at = record::read(r, unit::kCell);
      const u16 next = record::read(r, unit::kNextCell);
      if (!may_cover(at, next, cell)) continue;
      const u8 state = record::read(r, unit::kState);
      if (state == 0 || state == 4 || record::read(r, unit::kPlaced) == 0) continue;
      // A unit's own collision class never rules it out; a lodged one holds no cell.
      if (state == 14) continue;
      const u8 type = record::read(r, unit::kType);
      if (!covers(type, at, next, cell)) continue;
      const u8 flying = record::read(r, unit::kAltitude);
      if (type == 16) {
        if (flying == 50) return i;
        continue;
      }
      if (flying != 0) return i;
      ground = i;
    }
    return ground;
  }
  u16 ground = kNoUnit;
  for (u16 i = 0; i < memory_map::kUnitSlots; ++i) {
    OV_ASSIGN(const u32 r, core_routines::unit(memory, i));
    OV_ASSIGN(const u8 state, memory.get(r, unit::kState));
    if (state == 0 || state == 4) continue;
    OV_ASSIGN(const u8 placed, memory.get(r, unit::kPlaced));
    if (placed == 0) continue;
    OV_ASSIGN(const u8 flying, memory.get(r, unit::kAltitude));
    OV_ASSIGN(const bool on, occupies(memory, i, cell, collision_class(flying)));
    if (!on) continue;
    OV_ASSIGN(const u8 type, memory.get(r, unit::kType));
    if (type == 16) {
      if (flying == 50) return i;
      continue;
    }
    if (flying != 0) return i;
    ground = i;
  }
  return ground;
}

}  // namespace ov_core::unit_movement
