// The raid and group routines by legacy name, and the rule operations of
// groups, war lists and raids that the task solver reaches by code address.
#include <algorithm>
#include <array>

#include "ai/raids.hpp"
#include "ai/task_solver.hpp"
#include "state/ai_player_records.hpp"
#include "state/group_record.hpp"
#include "state/memory_map.hpp"
#include "state/raid_records.hpp"
#include "state/unit_record.hpp"
#include "state/war_list_record.hpp"
#include "units/spawn.hpp"

namespace ov_core::raids {

namespace {

using memory::MemoriaJogo;

constexpr u32 kFail = 0xFFFFFFFF;
using memory_map::kWarLists;
constexpr u32 kWarLists16 = 16;

constexpr u32 kOpenRule = 0x47FEE0;
constexpr u32 kCloseRule = 0x47FF22;
constexpr u32 kWaitRule = 0x47FF4D;
constexpr u32 kEmptyRule = 0x48232F;
constexpr u32 kTravelRule = 0x482354;
constexpr u32 kCellRule = 0x482550;
constexpr u32 kSpeedZeroAddress = 0x482427;

}  // namespace

// 0x47B6DB: ends the stocked raid action of a group; with flag 1 the group
// waits for a new objective, with flag 0 its units are written off.
Result<u32> end_action(MemoriaJogo& mem, u32 flag, u32 group) {
  // Back among the pending raid groups.
  OV_ASSIGN(const u8 n, mem.u8(memory_map::kPendingCount));
  if (flag == 1 && n < kPendingMax) {
    OV_TRY(mem.set_u32(memory_map::kPendingGroups + 4u * n, group));
    OV_TRY(mem.set_u8(memory_map::kPendingCount, static_cast<u8>(n + 1)));
  }
  // The group's action.
  OV_ASSIGN(const u32 count, mem.u32(memory_map::kStoredActionCount));
  if (count > kActionRoom) return unported("StockeAction stocked actions above the table", kEndActionRule);
  u32 i = 0;
  for (; i < count; ++i) {
    OV_ASSIGN(const u32 g, mem.get(memory_map::kActions + raid_action::kSize * i, raid_action::kGroup));
    if (g == group) break;
  }
  if (i == count) return 1u;
  const u32 a = memory_map::kActions + raid_action::kSize * i;
  // Its units written off.
  if (flag == 0) {
    OV_ASSIGN(const u32 units, mem.get(a, raid_action::kUnits));
    OV_ASSIGN(const u32 monsters, mem.u32(memory_map::kMonsterCount));
    OV_TRY(mem.set_u32(memory_map::kMonsterCount, monsters - units));
  }
  // The last action takes its place.
  if (i < count - 1) {
    const u32 last = memory_map::kActions + raid_action::kSize * (count - 1);
    for (const record::Field<u32> f :
         {raid_action::kUnits, raid_action::kGroup, raid_action::kCountdown, raid_action::kTargetAndCode}) {
      OV_ASSIGN(const u32 v, mem.get(last, f));
      OV_TRY(mem.put(a, f, v));
    }
  }
  // One action fewer.
  OV_TRY(mem.set_u32(memory_map::kStoredActionCount, count - 1));
  return 1u;
}

namespace {

// War list k of player p.
Result<u32> war_list(u32 player, u32 k, u32 op) {
  if (player >= kAiPlayers) return unported("frame_raid rule player outside the war records", op);
  if (k >= kWarLists16) return unported("frame_raid rule war list outside the table", op);
  return kWarLists + ai_war::kSize * player + 272 * k;
}

// A group a rule names: null, or one of the table.
Status check_rule_group(u32 group, u32 op) {
  if (!is_null(group) && group >= kGroupCount) return unported("frame_raid rule group outside the table", op);
  return {};
}

// The list of `player` whose key is `key`; kWarLists16 when none.
Result<u32> keyed_list(const MemoriaJogo& mem, u32 player, u32 key, u32 op) {
  for (u32 k = 0; k < kWarLists16; ++k) {
    OV_ASSIGN(const u32 l, war_list(player, k, op));
    OV_ASSIGN(const u32 at, mem.get(l, war_list::kCentre));
    if (at == key) return k;
  }
  return kWarLists16;
}

// The group's war list index := k, for a group that is neither -1 nor null.
Status point_group_at(MemoriaJogo& mem, u32 group, u32 k, u32 op) {
  if (group == kNone || is_null(group)) return {};
  if (group >= kGroupCount) return unported("frame_raid rule group outside the table", op);
  return mem.put(group_record(group), group::kWarList, k);
}

}  // namespace

Result<u32> attach_to_battle(MemoriaJogo& mem, u32 player, u32 key, u32 radius, u32 group) {
  OV_ASSIGN(const u32 k, keyed_list(mem, player, key, kAttachToBattle));
  if (k == kWarLists16) return kFail;
  OV_ASSIGN(const u32 l, war_list(player, k, kAttachToBattle));
  OV_TRY(mem.put(l, war_list::kGroup, group));
  OV_TRY(mem.put(l, war_list::kRadius, static_cast<u16>(radius)));
  OV_TRY(point_group_at(mem, group, k, kAttachToBattle));
  return 1u;
}

namespace {

// 0x47FEE0: opens a list at `cell` unless the cell lies in the zone of one in use.
Result<u32> open(MemoriaJogo& mem, u32 player, u32 cell, u32 radius, u32 group) {
  for (u32 k = 0; k < kWarLists16; ++k) {
    OV_ASSIGN(const u32 l, war_list(player, k, kOpenRule));
    OV_ASSIGN(const u32 key, mem.get(l, war_list::kCentre));
    if (key == kNone) continue;
    OV_ASSIGN(const u16 zone, mem.get(l, war_list::kRadius));
    if (zone_holds(key, zone, cell)) return kFail;
  }
  OV_ASSIGN(const u32 k, new_battle(mem, player, cell, radius, group));
  return k == kNone ? kFail : 1u;
}

// 0x47FF22: closes the calling player's war list keyed `key`.
Result<u32> close_war_list(MemoriaJogo& mem, u32 player, u32 key) {
  OV_ASSIGN(const u32 k, keyed_list(mem, player, key, kCloseRule));
  if (k == kWarLists16) return 1u;
  OV_ASSIGN(const u32 l, war_list(player, k, kCloseRule));
  OV_TRY(mem.put(l, war_list::kCentre, kNone));
  OV_TRY(mem.put(l, war_list::kTask, kNone));
  OV_TRY(mem.put(l, war_list::kCount, 0));
  OV_TRY(mem.put(l, war_list::kRadius, 0));
  OV_ASSIGN(const u32 g, mem.get(l, war_list::kGroup));
  OV_TRY(point_group_at(mem, g, kNone, kCloseRule));
  return 1u;
}

// 0x47FF4D: the calling task waits for the battle of the group's war list.
Result<u32> wait_battle(MemoriaJogo& mem, u32 player, u32 group, u32 count, u32 task) {
  if (is_null(group)) return 1u;
  OV_TRY(check_rule_group(group, kWaitRule));
  OV_ASSIGN(const u32 s, mem.get(group_record(group), group::kWarList));
  // A group without a war list would name the word before the player's lists.
  OV_ASSIGN(const u32 l, war_list(player, s, kWaitRule));
  OV_TRY(mem.put(l, war_list::kTask, task));
  OV_TRY(mem.put(group_record(group), group::kTask, task));
  if (task != kNone) OV_TRY(task_solver::sleep(mem, task, count));
  return 1u;
}

// 0x482354 "I_DetermineTempsTrajet": frames the slowest member takes from
// `from` to `to`.
Result<u32> travel_time(MemoriaJogo& mem, u32 group, u32 from, u32 to) {
  if (is_null(group)) return kFail;
  OV_TRY(check_rule_group(group, kTravelRule));
  OV_ASSIGN(const u16 members, mem.get(group_record(group), group::kMembers));
  if (members == 0) return kFail;
  u32 speed = 256;
  bool found = false;
  OV_ASSIGN(u16 u, first_unit(mem, group));
  for (u32 steps = 0; u != kNoUnit; ++steps) {
    if (steps >= memory_map::kUnitSlots) return unported("I_DetermineTempsTrajet cyclic unit group", kTravelRule);
    found = true;
    OV_ASSIGN(const u32 r, unit_record(mem, u));
    OV_ASSIGN(const u8 s, mem.get(r, unit::kSpeed));
    if (s < speed) speed = s;
    OV_ASSIGN(u, next_unit(mem));
  }
  if (found && speed == 0) return unported("I_DetermineTempsTrajet unit speed zero", kSpeedZeroAddress);
  const i32 dx = static_cast<i32>(from % 256) - static_cast<i32>(to % 256);
  const i32 dy = static_cast<i32>(from / 256) - static_cast<i32>(to / 256);
  const u32 distance = static_cast<u32>(std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy));
  return distance * 40 / speed;
}

}  // namespace

Result<u32> new_battle(MemoriaJogo& mem, u32 player, u32 key, u32 radius, u32 group) {
  // A list with the key already.
  OV_ASSIGN(const u32 keyed, keyed_list(mem, player, key, kOpenRule));
  if (keyed != kWarLists16) return keyed;
  // The first free list.
  OV_ASSIGN(const u32 k, keyed_list(mem, player, kNone, kOpenRule));
  if (k == kWarLists16) return kNone;
  // Opened for the group.
  OV_ASSIGN(const u32 l, war_list(player, k, kOpenRule));
  OV_TRY(mem.put(l, war_list::kCount, 0));
  OV_TRY(mem.put(l, war_list::kCentre, key));
  OV_TRY(mem.put(l, war_list::kGroup, group));
  OV_TRY(mem.put(l, war_list::kRadius, static_cast<u16>(radius)));
  OV_TRY(point_group_at(mem, group, k, kOpenRule));
  return k;
}

namespace {

using Args = std::span<const u32>;

// A raid or war list rule: its code address, the arguments it reads and what it does.
struct RuleRow {
  u32 address;
  u32 needs;
  Result<u32> (*run)(MemoriaJogo& mem, Args args, u8 player, u32 task);
};

Result<u32> empty_group(MemoriaJogo& mem, u32 group) {
  if (is_null(group)) return 1u;
  if (group >= kGroupCount) return unported("frame_raid rule group outside the table", kEmptyRule);
  OV_ASSIGN(const u16 members, mem.get(group_record(group), group::kMembers));
  return members == 0 ? 1u : kFail;
}

Result<u32> first_member_cell(MemoriaJogo& mem, u32 group) {
  if (!is_null(group) && group >= kGroupCount) return unported("frame_raid rule group outside the table", kCellRule);
  OV_ASSIGN(const u16 first, first_unit(mem, group));
  if (first == kNoUnit) return kFail;
  OV_ASSIGN(const u32 cell, spawn::unit_cell(mem, first));
  return cell & 0xFFFF;
}

constexpr RuleRow kRules[] = {
    {kEndActionRule, 2, [](MemoriaJogo& m, Args a, u8, u32) { return end_action(m, a[0], a[1]); }},
    {kOpenRule, 3, [](MemoriaJogo& m, Args a, u8 p, u32) { return open(m, p, a[0], a[1], a[2]); }},
    {kCloseRule, 1, [](MemoriaJogo& m, Args a, u8 p, u32) { return close_war_list(m, p, a[0]); }},
    {kWaitRule, 2, [](MemoriaJogo& m, Args a, u8 p, u32 t) { return wait_battle(m, p, a[0], a[1], t); }},
    {kEmptyRule, 1, [](MemoriaJogo& m, Args a, u8, u32) { return empty_group(m, a[0]); }},
    {kTravelRule, 3, [](MemoriaJogo& m, Args a, u8, u32) { return travel_time(m, a[0], a[1], a[2]); }},
    {kCellRule, 1, [](MemoriaJogo& m, Args a, u8, u32) { return first_member_cell(m, a[0]); }},
};

}  // namespace

Result<u32> rule(MemoriaJogo& mem, u32 op, std::span<const u32> args, u8 player, u32 task) {
  for (const RuleRow& row : kRules) {
    if (row.address != op) continue;
    if (args.size() < row.needs) return unported("iaSolver incomplete rule arguments", op);
    return row.run(mem, args, player, task);
  }
  return unported("iaSolver unported rule", op);
}

namespace {

Result<u32> r_group_new(MemoriaJogo& mem, Args a) { return new_group(mem, a[0], a[1]); }
Result<u32> r_add_to_group(MemoriaJogo& mem, Args a) { return add_unit(mem, a[0], a[1]); }
Result<u32> r_first_unit(MemoriaJogo& mem, Args a) {
  OV_ASSIGN(const u16 unit, first_unit(mem, a[0]));
  return u32{unit};
}
Result<u32> r_next_unit(MemoriaJogo& mem, Args) {
  OV_ASSIGN(const u16 unit, next_unit(mem));
  return u32{unit};
}
Result<u32> r_stock_action(MemoriaJogo& mem, Args a) { return stock_action(mem, a[0], a[1], a[2], a[3]); }
Result<u32> r_spawn_group(MemoriaJogo& mem, Args a) { return spawn_group(mem, a[0], a[1]); }
Result<u32> r_advance(MemoriaJogo& mem, Args) { return advance(mem); }

constexpr frame::NamedRoutine kRoutines[] = {
    {"iaGroupNew", 2, r_group_new},
    {"iagUnitAddToGroup", 2, r_add_to_group},
    {"iagUnitGetFirstUnitInGroup", 1, r_first_unit},
    {"iagUnitGetNextUnitInGroup", 0, r_next_unit},
    {"StockeAction", 4, r_stock_action},
    {"ConstruitGroupeMonstre", 2, r_spawn_group},
    {"AvanceMonstre", 0, r_advance},
};

}  // namespace

frame::ProviderTable routines() { return {kRoutines, "unknown raid provider", kProviderAddress}; }

Result<u32> call(MemoriaJogo& mem, std::string_view name, std::span<const u32> args) {
  return frame::call_at(frame::Provider::Raid, mem, name, args);
}

}  // namespace ov_core::raids
