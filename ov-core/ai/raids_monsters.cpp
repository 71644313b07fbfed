// The monsters' raids: spawn spots, objectives and stocked raid actions.
#include <array>

#include "ai/ai_setup.hpp"
#include "ai/raids.hpp"
#include "ai/task_solver.hpp"
#include "combat/projectiles.hpp"
#include "economy/economy_routines.hpp"
#include "services/core_routines.hpp"
#include "state/codes.hpp"
#include "state/group_record.hpp"
#include "state/memory_map.hpp"
#include "state/raid_records.hpp"
#include "state/spot_record.hpp"
#include "state/unit_record.hpp"
#include "state/war_list_record.hpp"
#include "units/spawn.hpp"
#include "units/unit_orders.hpp"

namespace ov_core::raids {

namespace {

using memory::MemoriaJogo;

// Where the monsters' turn reaches the raids; the sanity checks of the raid
// routines report there.
using memory_map::kAdvanceAddress;
constexpr u32 kNoCell = 0xFFFF;
constexpr u32 kComputerPlayer = 2;
constexpr u32 kPlayerDraws = 1000;  // redraws of a human-only raid's player
constexpr u32 kMissionRaidKind = 18;
constexpr u8 kStructureTarget = 3;  // an attack order's target kind: a structure

constexpr u32 spot_record(u32 i) { return memory_map::kSpots + spot::kSize * i; }
constexpr u32 action_record(u32 i) { return memory_map::kActions + raid_action::kSize * i; }

Result<u32> spot_count(const MemoriaJogo& mem) {
  OV_ASSIGN(const u16 count, mem.u16(memory_map::kSpotCount));
  if (count > kSpotMax) return unported("AvanceMonstre spot count above the table", kAdvanceAddress);
  return u32{count};
}

Status check_raid_group(u32 group, std::string_view what) {
  if (group >= kGroupCount) return unported(what, kAdvanceAddress);
  return {};
}

Status add_u32(MemoriaJogo& mem, u32 address, u32 delta) {
  OV_ASSIGN(const u32 v, mem.u32(address));
  return mem.set_u32(address, v + delta);
}

// Mission 23 raises its raids through the monsters' task list: the last
// registered raid group gets a task of kind 18, one per advance.
Status mission_pending(MemoriaJogo& mem) {
  OV_ASSIGN(const u8 n, mem.u8(memory_map::kPendingCount));
  if (n == 0) return {};
  if (n > kPendingMax) return unported("AvanceMonstre pending raid count above the table", kAdvanceAddress);
  OV_ASSIGN(const u32 group, mem.u32(memory_map::kPendingGroups + 4u * (n - 1u)));
  const std::array<u32, 8> task = {kMonsters, kMissionRaidKind, group, 0, 0, 0, 0, 0};
  OV_ASSIGN(const u32 t, task_solver::post(mem, task));
  if (t != kNone) OV_TRY(mem.set_u8(memory_map::kPendingCount, static_cast<u8>(n - 1)));
  return {};
}

// Sends every member of `group`, from `first`, to `cell`.
Status send_members(MemoriaJogo& mem, u16 first, u32 cell) {
  u16 u = first;
  for (u32 steps = 0; u != kNoUnit; ++steps) {
    if (steps >= kMaxMembers) return unported("AvanceMonstre cyclic unit group", kAdvanceAddress);
    OV_TRY(spawn::order(mem, u, cell));
    OV_ASSIGN(u, next_unit(mem));
  }
  return {};
}

// The holding actions count down and send their units
// back to their field; an emptied one is ended and its group deleted.
Status hold_fields(MemoriaJogo& mem) {
  for (u32 j = 0;;) {
    OV_ASSIGN(const u32 count, mem.u32(memory_map::kStoredActionCount));
    if (j >= count) return {};
    if (j >= kActionRoom) return unported("AvanceMonstre stocked actions above the table", kAdvanceAddress);
    const u32 a = action_record(j);
    OV_ASSIGN(const u16 code, mem.get(a, raid_action::kCode));
    if (code != kHoldField) {
      ++j;
      continue;
    }
    OV_ASSIGN(const u32 countdown, mem.get(a, raid_action::kCountdown));
    OV_TRY(mem.put(a, raid_action::kCountdown, countdown - 1));
    if (static_cast<i32>(countdown - 1) > 0) {
      ++j;
      continue;
    }
    OV_TRY(mem.put(a, raid_action::kCountdown, kHoldCountdown));
    OV_ASSIGN(const u32 g, mem.get(a, raid_action::kGroup));
    OV_ASSIGN(const u16 first, first_unit(mem, g));
    if (first != kNoUnit) {
      OV_ASSIGN(const u16 target, mem.get(a, raid_action::kTarget));
      OV_TRY(send_members(mem, first, target));
      ++j;
      continue;
    }
    // An empty group: its action ends, its units are written off and it goes.
    OV_TRY(end_action(mem, 0, g));
    OV_TRY(ai_setup::delete_group(mem, kMonsters, g));
  }
}

// One phase of objective tries: up to 20 cells from `next_cell`, each tried
// with action `code`; true once one was stocked.
template <typename NextCell>
Result<bool> phase(MemoriaJogo& mem, u32 code, u32 group, u32 origin, NextCell next_cell) {
  for (u32 i = 0; i < kTries; ++i) {
    OV_ASSIGN(const u32 cell, next_cell());
    if ((cell & 0xFFFF) == kNoCell) return false;
    OV_ASSIGN(const bool stocked, try_action(mem, code, group, cell, origin));
    if (stocked) return true;
  }
  return false;
}

}  // namespace

u32 next_raid(u16 mask, u8 last) {
  for (u32 k = 1; k <= 16; ++k) {
    const u32 bit = (last + k) % 16;
    if ((mask >> bit) & 1u) return bit;
  }
  return kNoRaid;
}

Result<u32> advance(MemoriaJogo& mem) {
  OV_ASSIGN(const u32 count, spot_count(mem));
  OV_ASSIGN(const u32 now, mem.u32(memory_map::kFrameCounter));
  // The first advance of a mission starts every spot's period.
  OV_ASSIGN(const u8 started, mem.u8(memory_map::kSpotsStarted));
  if (started == 0) {
    OV_TRY(mem.set_u8(memory_map::kSpotsStarted, 1));
    for (u32 i = 0; i < count; ++i) OV_TRY(mem.put(spot_record(i), spot::kLastRaid, now));
  }
  // Mission 23 raises its raids through its task list only.
  OV_ASSIGN(const u8 mission, mem.u8(memory_map::kMissionNumber));
  if (mission == kMonsterRaidMission) {
    OV_TRY(mission_pending(mem));
    return 0u;
  }
  // The spots whose period has run spawn their next raid.
  for (u32 i = 0; i < count; ++i) {
    const u32 s = spot_record(i);
    OV_ASSIGN(const u16 period, mem.get(s, spot::kPeriod));
    if (period == 0) continue;
    OV_ASSIGN(const u32 last_spawn, mem.get(s, spot::kLastRaid));
    if (static_cast<i32>(now - last_spawn) < static_cast<i32>(period)) continue;
    OV_ASSIGN(const u16 mask, mem.get(s, spot::kMask));
    OV_ASSIGN(const u8 last, mem.get(s, spot::kGroup));
    const u32 raid = next_raid(mask, last);
    OV_TRY(mem.put(s, spot::kGroup, static_cast<u8>(raid)));
    OV_TRY(mem.put(s, spot::kLastRaid, now));
    OV_ASSIGN(const u16 cell, mem.get(s, spot::kCell));
    OV_TRY(spawn_group(mem, cell, raid));
  }
  // The holding actions.
  OV_TRY(hold_fields(mem));
  // The last pending raid group gets an objective.
  OV_ASSIGN(const u8 pending, mem.u8(memory_map::kPendingCount));
  if (pending != 0) OV_TRY(pending_attack(mem));
  return 0u;
}

Result<u32> spawn_group(MemoriaJogo& mem, u32 cell, u32 raid) {
  // No raid, too many monsters, or too many groups waiting.
  const u32 t = raid & 0xFF;
  if (t == kNoRaid) return 0u;
  if (t >= 16) return unported("ConstruitGroupeMonstre raid description outside the table", kAdvanceAddress);
  OV_ASSIGN(const u32 monsters, mem.u32(memory_map::kMonsterCount));
  if (monsters >= kMonsterCap) return 0u;
  OV_ASSIGN(const u8 pending, mem.u8(memory_map::kPendingCount));
  if (pending >= kPendingMax) return 0u;
  // The group.
  OV_ASSIGN(const u32 g, new_group(mem, kMonsters, kMonsterKind));
  if (g == kNone) return 0u;
  // The monsters of each type, with their appearance effect.
  for (u32 type = 0; type < kUnitTypeCount; ++type) {
    OV_ASSIGN(const u8 wanted, mem.u8(memory_map::kRaids + kRaidSize * t + type));
    for (u32 attempt = 0; attempt < wanted; ++attempt) {
      OV_ASSIGN(const u32 free_cell, spawn::free_cell(mem, cell, type));
      if ((free_cell & 0xFFFF) == kNoCell) continue;
      OV_ASSIGN(const u32 u, spawn::create(mem, free_cell, 1, type, kMonsters));
      if ((u & 0xFFFF) == kNoCell) continue;
      OV_TRY(add_u32(mem, memory_map::kMonsterCount, 1));
      OV_TRY(spawn::set_player(mem, u, kMonsters));
      OV_TRY(spawn::place(mem, u));
      OV_ASSIGN(const u32 r, core_routines::random(mem));
      OV_ASSIGN(const u32 unit, unit_record(mem, u));
      OV_ASSIGN(const u16 at, mem.get(unit, unit::kCell));
      // The appearance effect on the monster's cell.
      projectiles::Launch appearance;
      appearance.kind = static_cast<u8>(32 - (r & 1));
      appearance.source = at;
      appearance.target = at;
      OV_TRY(projectiles::init(mem, appearance));
      OV_TRY(add_unit(mem, g, u));
    }
  }
  // Registered, also when it stayed empty.
  OV_TRY(mem.set_u32(memory_map::kPendingGroups + 4u * pending, g));
  OV_TRY(mem.set_u8(memory_map::kPendingCount, static_cast<u8>(pending + 1)));
  return 0u;
}

Status pending_attack(MemoriaJogo& mem) {
  // The player the raid is aimed at.
  OV_ASSIGN(const u32 r, core_routines::random(mem));
  u32 p = ((r & 3) + 1) % 4;
  OV_ASSIGN(const u8 human_only, mem.u8(memory_map::kHumanOnly));
  if (human_only != 0) {
    bool any_human = false;
    for (u32 q = 0; q < 4; ++q) {
      OV_ASSIGN(const u32 type, economy::player_type(mem, q));
      any_human = any_human || type != kComputerPlayer;
    }
    // With nobody to aim at, the group waits for its objective.
    if (!any_human) return {};
    // A generator stuck on a computer player's number would draw for ever.
    for (u32 draws = 0;; ++draws) {
      OV_ASSIGN(const u32 type, economy::player_type(mem, p));
      if (type != kComputerPlayer) break;
      if (draws == kPlayerDraws) return {};
      OV_ASSIGN(const u32 again, core_routines::random(mem));
      p = ((again & 3) + 1) % 4;
    }
  }
  // The last pending group; an empty one is deleted.
  OV_ASSIGN(const u8 pending, mem.u8(memory_map::kPendingCount));
  if (pending == 0) return {};
  if (pending > kPendingMax) return unported("AvanceMonstre pending raid count above the table", kAdvanceAddress);
  OV_ASSIGN(const u32 g, mem.u32(memory_map::kPendingGroups + 4u * (pending - 1u)));
  OV_TRY(check_raid_group(g, "AvanceMonstre raid group outside the table"));
  OV_ASSIGN(const u16 u, first_unit(mem, g));
  if (u == kNoUnit) {
    OV_TRY(ai_setup::delete_group(mem, kMonsters, g));
    return mem.set_u8(memory_map::kPendingCount, static_cast<u8>(pending - 1));
  }
  // Where it stands, the draw, and its leader's type.
  OV_ASSIGN(const u32 origin, spawn::unit_cell(mem, u));
  OV_ASSIGN(const u32 r2, core_routines::random(mem));
  OV_ASSIGN(const u32 type_word, core_routines::unit_byte_into_table_word(mem, u, unit::kType));
  const u32 type = type_word & 0xFF;
  auto fields = [&]() { return spawn::random_field(mem); };
  auto caves = [&]() { return spawn::random_structure(mem, p, to_u8(StructureType::Cave)); };
  auto ambushes = [&]() -> Result<u32> {
    OV_ASSIGN(const u16 c, ambush_cell(mem));
    return u32{c};
  };
  bool done = false;
  // A group led by a unit of type 24 first tries to hold a field.
  if (type == to_u8(UnitType::Monster24)) {
    OV_ASSIGN(done, phase(mem, kHoldField, g, origin, fields));
  }
  if (!done) {
    // The objective by the percentages.
    const i32 h = static_cast<i32>(r2 % 100);
    OV_ASSIGN(const u32 j, mem.u32(memory_map::kCaveChanceHuman));
    OV_ASSIGN(const u32 i, mem.u32(memory_map::kCaveChanceComputer));
    OV_ASSIGN(const u32 e, mem.u32(memory_map::kAmbushChance));
    const i32 to_human = static_cast<i32>(j);
    const i32 to_drawn = static_cast<i32>(j + i);
    const i32 to_ambush = static_cast<i32>(j + i + e);
    const bool structures = h < to_ambush;
    if (h < to_human) {
      OV_ASSIGN(const u8 local, mem.u8(memory_map::kLocalPlayer));
      p = local;
    }
    // The ambush phase.
    if (h >= to_drawn && h < to_ambush) {
      OV_ASSIGN(done, phase(mem, kAmbush, g, origin, ambushes));
    }
    // The structure phase.
    if (!done && structures) {
      OV_ASSIGN(done, phase(mem, kCaveAttack, g, origin, caves));
    }
    // The field phase.
    if (!done) {
      OV_ASSIGN(done, phase(mem, kFieldRaid, g, origin, fields));
    }
  }
  // A stocked objective takes the group out of the table.
  if (done) return conclude(mem);
  return {};
}

Result<bool> try_action(MemoriaJogo& mem, u32 code, u32 group, u32 target, u32 origin) {
  OV_ASSIGN(const bool reachable, spawn::accessible(mem, origin, target));
  if (!reachable) return false;
  OV_ASSIGN(const u32 stocked, stock_action(mem, code, group, target, origin));
  return stocked != 0;
}

Result<u32> stock_action(MemoriaJogo& mem, u32 code, u32 group, u32 target, u32 origin) {
  // The null group.
  if (is_null(group)) return 0u;
  OV_TRY(check_raid_group(group, "StockeAction group outside the table"));
  const u32 gr = group_record(group);
  // A stocked action with the same objective.
  OV_ASSIGN(const u32 count, mem.u32(memory_map::kStoredActionCount));
  if (count > kActionRoom) return unported("StockeAction stocked actions above the table", kAdvanceAddress);
  for (u32 i = 0; i < count; ++i) {
    const u32 a = action_record(i);
    OV_ASSIGN(const u16 at, mem.get(a, raid_action::kTarget));
    OV_ASSIGN(const u16 with, mem.get(a, raid_action::kCode));
    if (at != (target & 0xFFFF) || with != code) continue;
    // The group joins it: its units move to the action's group.
    OV_ASSIGN(const u32 carrier, mem.get(a, raid_action::kGroup));
    // A group that already carries this objective keeps it as it is.
    if (carrier == group) return 1u;
    OV_ASSIGN(const u16 members, mem.get(gr, group::kMembers));
    OV_TRY(add_u32(mem, a + raid_action::kUnits.offset, members));
    u32 structure = kNoCell;
    if (code == kCaveAttack) {
      OV_ASSIGN(const u32 words, mem.u32(memory_map::kUnitMap));
      OV_ASSIGN(const u16 w, mem.u16(words + 2 * (target & 0xFFFF)));
      if (w & 0x8000) structure = (w >> 5) & 0x3FF;
    }
    for (u32 steps = 0;; ++steps) {
      if (steps >= kMaxMembers) return unported("StockeAction cyclic unit group", kAdvanceAddress);
      OV_ASSIGN(const u16 u, first_unit(mem, group));
      if (u == kNoUnit) break;
      OV_TRY(remove_unit(mem, group, u));
      OV_TRY(add_unit(mem, carrier, u));
      if (code == kCaveAttack) {
        OV_TRY(unit_orders::attack(mem, u, kStructureTarget, static_cast<u16>(structure)));
      } else {
        OV_TRY(spawn::order(mem, u, target & 0xFFFF));
      }
    }
    // The task waiting on the group's battle learns it is over.
    OV_ASSIGN(const u32 list, mem.get(gr, group::kWarList));
    if (list < 16) {
      OV_ASSIGN(const u32 waiting, mem.u32(memory_map::kMonsterWarWaiters + war_list::kSize * list));
      if (waiting != kNone) OV_TRY(task_solver::wake(mem, waiting, 1));
    }
    return 1u;
  }
  // No room for another action.
  if (count >= kActionRoom) return 0u;
  OV_ASSIGN(const u16 members, mem.get(gr, group::kMembers));
  const u32 a = action_record(count);
  u32 countdown = kHoldCountdown;
  if (code != kHoldField) {
    // A task of the monsters carries the other objectives.
    const std::array<u32, 8> task = {kMonsters, code, group, target & 0xFFFF, origin & 0xFFFF, 0, 0, 0};
    OV_ASSIGN(const u32 t, task_solver::post(mem, task));
    countdown = t & 0xFF;
  }
  // The new action.
  OV_TRY(mem.put(a, raid_action::kUnits, members));
  OV_TRY(mem.put(a, raid_action::kGroup, group));
  OV_TRY(mem.put(a, raid_action::kCountdown, countdown));
  OV_TRY(mem.put(a, raid_action::kTarget, static_cast<u16>(target)));
  OV_TRY(mem.set_u32(memory_map::kStoredActionCount, count + 1));
  OV_TRY(mem.put(a, raid_action::kCode, static_cast<u16>(code)));
  return 1u;
}

Result<u16> ambush_cell(MemoriaJogo& mem) {
  OV_ASSIGN(const u32 n, spot_count(mem));
  OV_ASSIGN(u32 rotation, mem.u32(memory_map::kAmbushRotation));
  for (u32 tries = 0; tries < n; ++tries) {
    rotation = rotation + 1 >= n ? 0 : rotation + 1;
    OV_TRY(mem.set_u32(memory_map::kAmbushRotation, rotation));
    const u32 s = spot_record(rotation);
    OV_ASSIGN(const u16 period, mem.get(s, spot::kPeriod));
    OV_ASSIGN(const u16 cell, mem.get(s, spot::kCell));
    if (period == 0 && cell != kNoCell) return cell;
  }
  return static_cast<u16>(kNoCell);
}

Status conclude(MemoriaJogo& mem) {
  OV_ASSIGN(const u8 pending, mem.u8(memory_map::kPendingCount));
  return mem.set_u8(memory_map::kPendingCount, static_cast<u8>(pending - 1));
}

}  // namespace ov_core::raids
