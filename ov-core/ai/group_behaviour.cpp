/*
 * Carries out what a computer player's unit does when it meets an enemy, detects something,
 * finishes a fight or gets hungry. An encounter is settled by the first answer that applies: an
 * existing war list, then a structure nearby, then a new battle. Detections are passed on to the
 * battle code, those of units only after a filter by type. Results go into the unit records, war
 * lists and posted tasks in the memory image, and a failed step returns its error at once, leaving
 * earlier writes in place.
 */
#include "ai/group_behaviour.hpp"

#include <algorithm>
#include <array>

#include "ai/ai_setup.hpp"
#include "ai/ai_turn.hpp"
#include "ai/raids.hpp"
#include "ai/task_solver.hpp"
#include "ai/war_positions.hpp"
#include "combat/battle.hpp"
#include "services/core_routines.hpp"
#include "state/ai_player_records.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "units/hunger.hpp"
#include "units/spawn.hpp"

namespace ov_core::group_behaviour {

namespace {

namespace mm = memory_map;

constexpr u32 kNone = 0xFFFFFFFF;
constexpr u16 kNoStructure = 0xFFFF;
constexpr u32 kMapSide = 256;
constexpr u8 kNeutral = 200;
constexpr u32 kComputerPlayers = 4;
// One bit per unit type: bit 4 is set, so type 4 is dangerous, while bit 5 is clear, so type 5 is
// not.
constexpr u32 kDangerousUnits = 0x3F1991F;

// Refuses a unit whose low 16 bits fall outside the table before a record address is formed from
// it.
Result<u32> unit_record(const MemoriaJogo& m, u32 unit) {
  if ((unit & 0xFFFF) >= mm::kUnitSlots)
    return unported("iagUnitSendMessage unit outside the unit table", ai_turn::kUnitMessageAddress);
  return mm::unit_record(m, unit);
}

// Drops the value `task_solver::post` returns and keeps only its failure.
Status post(MemoriaJogo& m, std::array<u32, 8> words) {
  OV_TRY(task_solver::post(m, words));
  return {};
}

i32 squared_distance(u32 a, u32 b) {
  const i32 dx = static_cast<i32>(a & 0xFF) - static_cast<i32>(b & 0xFF);
  const i32 dy = static_cast<i32>((a >> 8) & 0xFF) - static_cast<i32>((b >> 8) & 0xFF);
  return dx * dx + dy * dy;
}

// The cave slot of `player` nearest to `cell` within reach; 0xFFFF none.
Result<u16> reachable_cave(const MemoriaJogo& m, u32 player, u32 cell) {
  const u32 slots = mm::kAiResources + ai_setup::kResourcesSize * player + ai_resources::kCaveSlots.offset;
  u16 best = kNoStructure;
  // Starting one above the reach with a strict comparison lets 1023 in and keeps 1024 out, so a
  // cave 32 cells straight away is too far. Equal distances keep the earlier slot.
  i32 best_distance = kCaveReach + 1;
  for (u32 i = 0; i < ai_setup::kCaveSlotCount; ++i) {
    OV_ASSIGN(const u16 s, m.u16(slots + 2 * i));
    if (s == kNoStructure) continue;
    OV_ASSIGN(const u32 door, core_routines::building_cell(m, s));
    const i32 d = squared_distance(door, cell);
    if (d < best_distance) {
      best = s;
      best_distance = d;
    }
  }
  return best;
}

}  // namespace

// The bound comes first because shifting a 32-bit value by 32 or more is undefined.
bool dangerous_type(u8 type) { return type < 32 && ((kDangerousUnits >> type) & 1u) != 0; }

Status battle(MemoriaJogo& m, u32 unit, u32 enemy, u32 kind) {
  OV_ASSIGN(const u32 own, unit_record(m, unit));
  OV_ASSIGN(const u32 other, unit_record(m, enemy));
  OV_ASSIGN(const u8 player, m.get(own, unit::kOwner));
  OV_ASSIGN(const u16 cell, m.get(other, unit::kNextCell));
  // A battle already covers the enemy.
  OV_ASSIGN(const u32 list, war_positions::search(m, player, cell));
  if (list != kNone) {
    OV_ASSIGN(const bool added, battle::add_enemy(m, player, list, static_cast<u16>(enemy)));
    // An enemy that was already listed wakes nobody, yet the call still ends here, so no second
    // battle opens for it.
    if (added) OV_TRY(group_message(m, player, list));
    return {};
  }
  // A structure of the player near the enemy is defended.
  OV_ASSIGN(const u16 s, nearby_structure(m, player, cell));
  if (s != kNoStructure) return post(m, {player, war_positions::kDefendStructure, s, 0, 0, 0, 0, 0});
  // A new battle where the enemy stands.
  OV_TRY(raids::new_battle(m, player, cell, kBattleRadius, kNone));
  OV_ASSIGN(const u8 enemy_owner, m.get(other, unit::kOwner));
  OV_ASSIGN(const u32 group, m.get(own, unit::kGroup));
  return post(m, {player, kind, enemy_owner, cell, group, 0, 0, 0});
}

Result<u16> nearby_structure(const MemoriaJogo& m, u32 player, u32 cell) {
  // Signed 64-bit values let the window start below zero before it is clipped. Around column 3,
  // row 2 it covers columns 0 to 8 and rows 0 to 7.
  const i64 cx = cell % kMapSide, cy = (cell / kMapSide) % kMapSide, r = kNearbyRadius, last = kMapSide - 1;
  OV_ASSIGN(const u32 words, m.u32(mm::kUnitMap));
  for (i64 y = std::max<i64>(cy - r, 0); y <= std::min(cy + r, last); ++y) {
    for (i64 x = std::max<i64>(cx - r, 0); x <= std::min(cx + r, last); ++x) {
      OV_ASSIGN(const u16 w, m.u16(words + 2 * static_cast<u32>(x + kMapSide * y)));
      if ((w & 0x8000) == 0) continue;
      const u32 s = (w >> 5) & 0x3FF;
      // Ten bits can name slots up to 1023, so the number is checked against the table before use.
      if (s >= mm::kStructureSlots)
        return unported("iagUnitSendMessage structure outside the structure table", ai_turn::kUnitMessageAddress);
      OV_ASSIGN(const u32 record, mm::structure_record(s));
      OV_ASSIGN(const u8 owner, m.get(record, structure::kOwner));
      // The first hit in scan order is returned, which need not be the nearest structure.
      if (owner == player || owner == kNeutral) return static_cast<u16>(s);
    }
  }
  return kNoStructure;
}

Status group_message(MemoriaJogo& m, u32 player, u32 list) {
  return battle::wake_battle(m, static_cast<u8>(player), list, kNone);
}

Status filtered_detection(MemoriaJogo& m, u32 unit, u32 other) {
  OV_ASSIGN(const u32 r, unit_record(m, other));
  OV_ASSIGN(const u8 type, m.get(r, unit::kType));
  // Only the type of `other` is looked at; a harmless one counts as success and the battle code
  // never hears of it.
  if (!dangerous_type(type)) return {};
  return battle::detection(m, static_cast<u16>(unit), static_cast<u16>(other));
}

Status structure_detection(MemoriaJogo& m, u32 unit, u32 structure) {
  // The added bit marks the number as a structure, since units and structures share this
  // parameter.
  return battle::detection(m, static_cast<u16>(unit), static_cast<u16>(structure | battle::kStructureBit));
}

Status ended(MemoriaJogo& m, u32 unit) {
  OV_ASSIGN(const u32 r, unit_record(m, unit));
  OV_ASSIGN(const u16 at, m.get(r, unit::kNextCell));
  OV_TRY(spawn::order(m, unit, at));
  return m.put(r, unit::kTarget, 0xFFFF);
}

Status hunger(MemoriaJogo& m, u32 unit) {
  OV_ASSIGN(const u32 r, unit_record(m, unit));
  OV_TRY(hunger::set(m, unit));
  OV_ASSIGN(const u8 state, m.get(r, unit::kState));
  // A second pass would save Hungry and the cave door over the activity the unit has to come back
  // to.
  if (state == to_u8(UnitState::Hungry)) return {};
  OV_ASSIGN(const u8 player, m.get(r, unit::kOwner));
  u16 cave = kNoStructure;
  // Cave slots are read only for players 0 to 3; units of other owners are fed on the spot.
  if (player < kComputerPlayers) {
    OV_ASSIGN(const u16 at, m.get(r, unit::kNextCell));
    OV_ASSIGN(cave, reachable_cave(m, player, at));
  }
  if (cave == kNoStructure) {
    // Fed where it stands.
    OV_ASSIGN(const u16 refill, m.get(r, unit::kFoodRefill));
    OV_TRY(m.put(r, unit::kFood, refill));
    return m.put(r, unit::kHungerCounter, 0);
  }
  // On its way to eat, to come back to what it was doing.
  OV_ASSIGN(const u16 destination, m.get(r, unit::kDestination));
  OV_ASSIGN(const u32 door, core_routines::building_cell(m, cave));
  OV_TRY(m.put(r, unit::kSavedState, state));
  OV_TRY(m.put(r, unit::kSavedDestination, destination));
  OV_TRY(m.put(r, unit::kEatingStructure, cave));
  OV_TRY(m.put(r, unit::kState, to_u8(UnitState::Hungry)));
  OV_TRY(m.put(r, unit::kDestination, static_cast<u16>(door)));
  OV_TRY(spawn::release(m, unit));
  return m.put(r, unit::kPathState, 0);
}

}  // namespace ov_core::group_behaviour
