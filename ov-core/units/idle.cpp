/*
 * Moves a unit one small step per call from turning to resting to idle pose changes. Progress is
 * kept in the unit's record, so the caller only has to call again. The turning step hands over to
 * the resting step once the two direction fields agree, and the resting step leaves a dead unit
 * before writing anything.
 */
#include "units/idle.hpp"

#include "economy/economy_routines.hpp"
#include "movement/unit_movement.hpp"
#include "services/core_routines.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "state/unit_record.hpp"
#include "units/spawn.hpp"

namespace ov_core::idle {

Status rest(MemoriaJogo& memory, u32 unit) {
  const u32 u = unit & 0xFFFFu;
  OV_ASSIGN(const bool living, player::alive(memory, u));
  if (!living) return {};
  OV_ASSIGN(const u32 r, memory_map::unit_record(memory, u));
  OV_TRY(memory.put(r, unit::kState, kResting));
  return spawn::release(memory, u);
}

Status turn_then_rest(MemoriaJogo& memory, u32 unit) {
  const u32 u = unit & 0xFFFFu;
  OV_ASSIGN(const u32 r, memory_map::unit_record(memory, u));
  OV_ASSIGN(const u8 wanted, memory.get(r, unit::kWantedDirection));
  OV_ASSIGN(const u8 facing, memory.get(r, unit::kDirection));
  if (wanted == facing) return rest(memory, u);
  return unit_movement::rotate(memory, static_cast<u16>(u));
}

Status pose(MemoriaJogo& mem, u32 unit) {
  // The unit's record.
  OV_ASSIGN(const u32 record, core_routines::unit(mem, unit));
  if ((unit & 0xFFFF) >= memory_map::kUnitSlots) return unported("EnginNextEtape:state7 unit index", kPoseAddress);
  // Its type.
  OV_ASSIGN(const u8 type, mem.get(record, unit::kType));
  // Balloons drift.
  if (type == 17) return unit_movement::balloon_animation(mem, static_cast<u16>(unit));
  // Vehicles and boats do nothing, nor do types past the table.
  if ((type >= 11 && type <= 16) || type > 25) return {};
  // Now and then the unit changes its idle pose.
  OV_ASSIGN(const u32 r, core_routines::random(mem));
  if (r % 200 != 0) return {};
  OV_ASSIGN(const u8 next, mem.get(record, unit::kDirection));
  // The result runs from 1 to 16: 15 gives 16, and 16 has a low nibble of 0, so it wraps to 1.
  const u8 v = static_cast<u8>((next & 0x0F) + 1);
  // Both fields get the same value, so turn_then_rest would find no turn left to make.
  OV_TRY(mem.put(record, unit::kWantedDirection, v));
  return mem.put(record, unit::kDirection, v);
}

}  // namespace ov_core::idle
