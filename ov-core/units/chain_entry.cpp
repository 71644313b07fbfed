#include "units/chain_entry.hpp"

#include "basics/frame_core.hpp"
#include "input/player_orders.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "units/frame_spawn.hpp"

namespace ov_core::chain_entry {

namespace {

namespace field {
constexpr u32 kDestination = 126;      // u16
constexpr u32 kPathState = 136;        // u8
constexpr u32 kWorkSite = 178;         // u16
constexpr u32 kTargetStructure = 192;  // u16
}  // namespace field

constexpr u8 kHangar = 8;
constexpr u8 kWorkshop = 14;
constexpr u8 kPlant = 18;  // where type-16 units are made and mended
constexpr u8 kTakingIn = 4;  // status of a workshop taking a unit in
constexpr u8 kEnteringByDoor = 21;
constexpr u8 kEntering = 13;

bool vehicle(u8 type) { return type >= 11 && type <= 17; }

Result<u32> structure(u16 s, u32 site) {
  // Structure indices past the table would read the globals that follow it.
  if (s >= memory_map::kStructureSlots) return unported("entry order structure index above 999", site);
  return memory_map::structure_record(s);
}

// The unit walks to `cell` for structure `s`, and when alive takes `state`.
Status walk_in(MemoriaJogo& m, u16 unit, u32 r, u16 s, u16 cell, u8 state) {
  OV_TRY(m.set_u16(r + field::kDestination, cell));
  OV_TRY(frame_spawn::release(m, unit));
  OV_TRY(m.set_u8(r + field::kPathState, 0));
  OV_TRY(m.set_u16(r + field::kTargetStructure, s));
  OV_ASSIGN(const bool living, player::alive(m, unit));
  if (!living) return {};
  OV_TRY(m.set_u8(r + memory_map::kUnitState, state));
  return frame_spawn::release(m, unit);
}

// The answer of the first unit sent in, by structure and unit type; 0 none.
u32 entry_voice(u8 structure_type, u8 unit_type) {
  switch (structure_type) {
    case 1:
    case 10:
    case 13:
      return 14;
    case 2:
      return unit_type == 10 ? 0 : 10;
    case 16:
      return unit_type == 10 ? 36 : unit_type == 9 ? 25 : 0;
    default:
      return 0;
  }
}

}  // namespace

Result<u32> entry_cell(MemoriaJogo& m, u16 s, u16 unit, u32 site) {
  OV_ASSIGN(const u32 rec, structure(s, site));
  OV_ASSIGN(const u8 y, m.u8(rec + memory_map::kStructureType));
  OV_ASSIGN(const u16 origin, m.u16(rec + memory_map::kStructureCell));
  if (y == kHangar) {
    OV_ASSIGN(const u32 r, player::unit(m, unit));
    OV_ASSIGN(const u8 k, m.u8(r + memory_map::kUnitType));
    return u32{origin} + ((k == 3 || vehicle(k)) ? 0x403u : 0x303u);
  }
  // The upper half is what the legacy register held: that of s × 276.
  if (y == kWorkshop) return (((u32{s} * memory_map::kStructureSize) & 0xFFFF0000u) | origin) + 0x402u;
  return 0u;
}

Status set_enter(MemoriaJogo& m, u16 unit, u16 s, u32 site) {
  OV_ASSIGN(const u32 rec, structure(s, site));
  OV_ASSIGN(const u32 r, player::unit(m, unit));
  OV_ASSIGN(const u8 y, m.u8(rec + memory_map::kStructureType));
  OV_ASSIGN(const u8 k, m.u8(r + memory_map::kUnitType));
  OV_ASSIGN(const u8 status, m.u8(rec + memory_map::kStructureStatus));
  const bool door = (y == kHangar && k != 9) || (y == kWorkshop && vehicle(k) && status != kTakingIn);
  if (door) {
    OV_ASSIGN(const u32 e, entry_cell(m, s, unit, site));
    const u16 cell = static_cast<u16>(e);
    OV_TRY(m.set_u16(r + field::kWorkSite, cell));
    return walk_in(m, unit, r, s, cell, y == kHangar ? kEnteringByDoor : kEntering);
  }
  OV_ASSIGN(const u32 centre, frame_core::building_cell(m, s));
  u16 cell = static_cast<u16>(centre);
  if (y == kPlant && k == 16) {
    cell = static_cast<u16>(cell + 1);
    OV_TRY(m.set_u16(r + field::kWorkSite, cell));
  }
  return walk_in(m, unit, r, s, cell, kEntering);
}

Status select_enter(MemoriaJogo& m, u8 player, u16 s, u32 site) {
  if (player >= player_orders::kPlayers) return unported("selection list of a player above 3", site);
  OV_ASSIGN(const u32 rec, structure(s, site));
  OV_ASSIGN(const u8 y, m.u8(rec + memory_map::kStructureType));
  const u32 list = memory_map::kSelectionLists + player::kSelectionStride * player;
  OV_ASSIGN(const u8 local, m.u8(memory_map::kLocalPlayer));
  bool first = true;
  // The count is read again before each position; it never reaches past the list.
  for (u32 i = 0;; ++i) {
    OV_ASSIGN(const u16 count, m.u16(list));
    if (i >= count || i >= player_orders::kSelectionCapacity) break;
    OV_ASSIGN(const u16 unit, m.u16(list + 2 + 2 * i));
    OV_ASSIGN(const bool living, player::alive(m, unit));
    if (!living) continue;
    OV_TRY(set_enter(m, unit, s, site));
    if (!first) continue;
    first = false;
    if (player != local) continue;
    OV_ASSIGN(const u32 r, player::unit(m, unit));
    OV_ASSIGN(const u8 k, m.u8(r + memory_map::kUnitType));
    const u32 voice = entry_voice(y, k);
    if (voice != 0) OV_TRY(player_orders::ask(m, unit, voice, 0));
  }
  return {};
}

}  // namespace ov_core::chain_entry
