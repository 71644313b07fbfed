/*
 * Turns the turrets of two machine types and reads two per-type tables of lane addresses. The
 * turret turn is paced by a counter in the unit's record, so one direction step can span several
 * calls. The table readers accept only the addresses they know and refuse others as unported.
 */
#include "units/machine_step.hpp"

#include "services/sound_library.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/unit_record.hpp"

namespace ov_core::machine_step {

namespace {

constexpr bool turreted(u8 type) { return type == 12 || type == 15; }
constexpr bool is_non_troop(u8 type) { return type >= 11 && type <= 15; }
constexpr bool tracked(u8 type) { return type >= 20 && type <= 24; }

// One step round the ring of 32 turret directions: up when the wanted
// direction is less than half a turn ahead, otherwise down (half a turn steps
// down).
constexpr u8 step(u8 d, u8 t) {
  // From 30 to 2 the gap is 28, so the way is up: 31, 32, then 32 & 0x1F is 0 and gives 1, then 2.
  // From 1 to 17 the gap is exactly 16 and neither test holds, so it goes down to 32.
  const bool up = (t > d && t - d < 16) || (t < d && d - t > 16);
  if (up) return static_cast<u8>((d & 0x1Fu) + 1u);
  return d == 1 ? u8{32} : static_cast<u8>(d - 1u);
}

}  // namespace

Status before_state(MemoriaJogo& memory, u32 unit) {
  OV_ASSIGN(const u32 r, memory_map::unit_record(memory, unit & 0xFFFFu));
  OV_ASSIGN(const u8 type, memory.get(r, unit::kType));
  if (!turreted(type)) return {};
  return rotate(memory, unit);
}

Status rotate(MemoriaJogo& memory, u32 unit) {
  OV_ASSIGN(const u32 r, memory_map::unit_record(memory, unit & 0xFFFFu));
  OV_ASSIGN(const u8 type, memory.get(r, unit::kType));
  if (!turreted(type)) return {};
  OV_ASSIGN(const u8 d, memory.get(r, unit::kTurretDirection));
  OV_ASSIGN(const u8 t, memory.get(r, unit::kCharge));
  // An aligned turret leaves the counter alone, so a partial count carries over to the next turn.
  if (d == t) return {};
  OV_ASSIGN(const u8 counter, memory.get(r, unit::kTurretTurnCounter));
  const u8 next = static_cast<u8>(counter + 1u);
  OV_TRY(memory.put(r, unit::kTurretTurnCounter, next));
  OV_ASSIGN(const u8 delay, memory.get(r, unit::kTurnDelay));
  // With a delay of 3 and a counter at 0, two calls only count and the third steps.
  if (next != delay) return {};
  OV_TRY(memory.put(r, unit::kTurretDirection, step(d, t)));
  return memory.put(r, unit::kTurretTurnCounter, 0);
}

Status after_reload(MemoriaJogo& memory, u32 record, u8 type) {
  if (tracked(type)) return {};
  if (!is_non_troop(type)) return unported("stage progression type lane", 0x4545B9);
  // The range check above keeps type - 11 from wrapping below zero; type 13 reads 8 bytes in.
  OV_ASSIGN(const u32 lane, memory.u32(memory_map::kProgressionLanes + 4u * (type - 11u)));
  if (lane != kLane) return unported("stage progression sound switch", lane);
  OV_ASSIGN(const u32 sound, memory.get(record, unit::kSound));
  OV_ASSIGN(const u16 destination, memory.get(record, unit::kDestination));
  OV_ASSIGN(const u16 cell, memory.get(record, unit::kCell));
  OV_ASSIGN(const u8 mark, memory.get(record, unit::kSoundMark));
  if (sound != 0xFFFFFFFFu && destination == cell && mark != 0) {
    return unported("stage progression sound release", sound_library::kReleaseSite);
  }
  return {};
}

Result<bool> fatigue(MemoriaJogo& memory, u8 type) {
  if (!is_non_troop(type) && !tracked(type)) return unported("stage progression fatigue lane", kNeverTires);
  // Indexed by the type itself, unlike the progression lanes: type 20 reads 80 bytes in.
  OV_ASSIGN(const u32 lane, memory.u32(memory_map::kFatigueTable + 4u * type));
  if (lane == kTires) return true;
  if (lane == kNeverTires) return false;
  return unported("stage progression fatigue switch", lane);
}

}  // namespace ov_core::machine_step
