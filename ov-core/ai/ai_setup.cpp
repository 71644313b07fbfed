/*
 * Puts the computer players' and the monsters' records in game memory into their starting state.
 * `reset` drives it: research and survival values first, then empty task and group tables, then
 * base groups and city counts, and last resources, war and monsters. The later steps live on the
 * earlier ones, since they draw groups from the fresh pool, move units out of the base groups and
 * read the structure totals. Groups are index-linked chains of 16-bit unit numbers, which `find`,
 * `remove` and `delete_group` walk under a step limit.
 */
#include "ai/ai_setup.hpp"

#include <array>
#include <vector>

#include "ai/raids.hpp"
#include "state/ai_player_records.hpp"
#include "state/ai_task_record.hpp"
#include "state/group_record.hpp"
#include "state/memory_map.hpp"
#include "state/player_records.hpp"
#include "state/research_records.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "state/war_list_record.hpp"
#include "units/spawn.hpp"
#include "util/random.hpp"

namespace ov_core::ai_setup {

namespace {

using memory::MemoriaJogo;
using raids::chain_head;
using raids::group_record;
using raids::kNone;
using raids::kNoUnit;

// The slots that may hold computer players. Loops up to raids::kAiPlayers go further, to reach the
// monsters' chains as well.
constexpr u32 kPlayers = 4;
// Limits for the chain walks: a chain without a cycle cannot have more members than there are unit
// slots, nor more groups than the pool holds, so a longer walk proves a cycle and is refused.
constexpr u32 kMaxMembers = memory_map::kUnitSlots;
constexpr u32 kMaxChain = raids::kGroupCount;

constexpr u32 status(u32 p) { return memory_map::kAiStatusRecord + ai_status::kSize * p; }
constexpr u32 build(u32 p) { return memory_map::kMissionAiBuild + kBuildSize * p; }
constexpr u32 resource(u32 p) { return memory_map::kAiResources + kResourcesSize * p; }
constexpr u32 war_record(u32 p) { return memory_map::kMissionAiWar + kWarSize * p; }

// The mask drops bit 2, so just the states 0 and 4 count as not alive: 4 & 0xFB is 0, while 5 &
// 0xFB is 1 and passes.
bool alive(u8 state) { return (state & 0xFB) != 0; }

// The type is byte 1 of the player's record. The records are reached through an address kept in
// game memory, which is read again at each call.
Result<bool> is_computer(const MemoriaJogo& mem, u32 p) {
  OV_ASSIGN(const u32 records, mem.u32(memory_map::kPlayerRecordsCurrent));
  OV_ASSIGN(const u8 type, mem.u8(records + alliance::kSize * p + 1));
  return type == kComputer;
}

Status copy_word(MemoriaJogo& mem, u32 to, u32 from) {
  OV_ASSIGN(const u32 v, mem.u32(from));
  return mem.set_u32(to, v);
}

// The group index held in a u32 field; only -1 and indices of the table are
// expected there.
Result<u32> group_at(const MemoriaJogo& mem, u32 address) { return mem.u32(address); }

// The cumulative research thresholds of a player who has none yet.
Status choose_thresholds(MemoriaJogo& mem, u32 p) {
  const u32 st = status(p);
  OV_ASSIGN(const u32 current, mem.get(st, ai_status::kThresholdWord));
  // A non-zero word keeps the thresholds as they are and returns before any draw, so the random
  // seed does not move either.
  if (current != 0) return {};
  u32 favoured = 0;
  if (p == 1) {
    favoured = 1;
  } else if (p == 3) {
    favoured = 0;
  } else {
    OV_ASSIGN(const u32 draw, random(mem));
    // The draw can give 3, which the loop below never meets: the first three branches then all get
    // the small share and the last one gets the rest. Players 1 and 3 skip this draw, so they
    // advance the seed once here and the others twice.
    favoured = draw & 3;
  }
  OV_ASSIGN(const u32 s, random(mem));
  // With s % 20 = 10, big is 40 and small is 60 / 3 = 20. Favouring branch 1 gives the thresholds
  // 20, 60, 80, 100; favouring branch 3 gives 20, 40, 60, 100. The third sum stays below 100 for
  // every s.
  const u32 big = s % 20 + 30;
  const u32 small = (70 - s % 20) / 3;
  u32 sum = 0;
  for (u32 k = 0; k < 3; ++k) {
    sum += favoured == k ? big : small;
    OV_TRY(mem.put(st, ai_status::kThresholds, k, static_cast<u8>(sum)));
  }
  // Fixed rather than summed, so the last branch absorbs what the division by 3 drops, and a draw
  // from 0 to 99 falls below this threshold as long as the branch is open.
  return mem.put(st, ai_status::kThresholds, 3, 100);
}

// The research branch the player works on.
Status choose_branch(MemoriaJogo& mem, u32 p) {
  const u32 t = status(p) + ai_status::kThresholds.offset;
  OV_ASSIGN(Bytes thresholds, mem.read_copy(t, 4));
  bool all_closed = true;
  for (const u8 v : thresholds) all_closed = all_closed && v == kClosed;
  if (all_closed) return {};
  // Branches whose research is complete close.
  const u32 research = memory_map::kResearch + player_research::kSize * p;
  for (u32 k = 0; k < 4; ++k) {
    OV_ASSIGN(const u8 level, mem.get(research, player_research::kLevels, k));
    OV_ASSIGN(const u8 last, mem.u8(memory_map::kResearchCaps + k));
    if (level >= last) {
      OV_TRY(mem.put(status(p), ai_status::kThresholds, k, kClosed));
      // The local copy must close together with the record: the draw below compares against the
      // copy, while the test of the chosen branch reads the record.
      thresholds[k] = kClosed;
    }
  }
  OV_ASSIGN(const u8 mission, mem.u8(memory_map::kMissionNumber));
  // Each rejected draw advances the seed. The cap turns a player whose draws keep being rejected
  // into an error instead of an endless loop.
  for (u32 draws = 0; draws < kBranchDraws; ++draws) {
    OV_ASSIGN(const u32 draw, random(mem));
    const i32 r = static_cast<i32>(draw % 100);
    u32 branch = 4;
    for (u32 k = 0; k < 4; ++k) {
      // As a signed byte, 255 is -1, and no r from 0 to 99 lies below it, so a closed branch
      // cannot be drawn and its share passes to the next open one. With 20, 255, 80, 100 a draw of
      // 35 lands on branch 2.
      if (r < static_cast<i8>(thresholds[k])) {
        branch = k;
        break;
      }
    }
    // Legacy: for branch 4 the byte after the thresholds (the idle counter)
    // is the one tested, so branch 4 stands unless that byte is 255.
    OV_ASSIGN(const u8 chosen, mem.u8(t + branch));
    if (chosen == kClosed) {
      // Falls back to the lowest open branch. With none open, kClosed itself is stored as the
      // branch.
      branch = kClosed;
      for (u32 k = 0; k < 4; ++k) {
        if (thresholds[k] != kClosed) {
          branch = k;
          break;
        }
      }
    }
    // Up to mission 6 branch 3 is not accepted, and another number is drawn.
    if (branch == 3 && mission <= 6) continue;
    return mem.put(research, player_research::kBranch, static_cast<u8>(branch));
  }
  return unported("IaReset research branch nontermination", kIaResetAddress);
}

// Eliminated without a living unit, else the survival-phase values.
Status survival(MemoriaJogo& mem, u32 p) {
  const u32 st = status(p);
  bool any = false;
  // Stops at the first living unit of the player; how many there are does not matter here.
  for (u32 i = 0; i < memory_map::kUnitSlots && !any; ++i) {
    OV_ASSIGN(const u32 u, raids::unit_record(mem, i));
    OV_ASSIGN(const u8 owner, mem.u8(u));
    OV_ASSIGN(const u8 state, mem.get(u, unit::kState));
    any = owner == p && alive(state);
  }
  // An eliminated player keeps its former build, resource and war values, because the copies below
  // are not reached.
  if (!any) return mem.put(st, ai_status::kEliminated, 1);
  OV_TRY(mem.put(st, ai_status::kEliminated, 0));
  OV_TRY(mem.put(st, ai_status::kSurvivalDone, 0));
  OV_TRY(copy_word(mem, build(p) + ai_build::kCityPeriod.offset, memory_map::kSurvivalCityPeriod));
  OV_TRY(mem.put(build(p), ai_build::kBuildOrder, 0));
  const u32 res = resource(p);
  OV_TRY(copy_word(mem, res + ai_resources::kPeriod.offset, memory_map::kSurvivalResourcePeriod));
  OV_TRY(copy_word(mem, res + ai_resources::kCeiling.offset, memory_map::kSurvivalCeiling));
  OV_TRY(copy_word(mem, res + ai_resources::kThreshold52.offset, memory_map::kSurvival52));
  OV_TRY(copy_word(mem, res + ai_resources::kThreshold56.offset, memory_map::kSurvival56));
  OV_TRY(copy_word(mem, res + ai_resources::kThreshold60.offset, memory_map::kSurvival60));
  OV_TRY(copy_word(mem, res + ai_resources::kGrowth.offset, memory_map::kSurvivalGrowth));
  OV_TRY(copy_word(mem, war_record(p) + ai_war::kPeriod.offset, memory_map::kSurvivalWarPeriod));
  // `war` multiplies this factor by the structure total to size the reserve, so it has to be in
  // place before `war` runs.
  OV_TRY(copy_word(mem, war_record(p) + ai_war::kReserveFactor.offset, memory_map::kSurvivalReserveFactor));
  OV_TRY(mem.put(st, ai_status::kColonists, 0));
  OV_TRY(mem.put(st, ai_status::kCityBuild, 1));
  OV_TRY(mem.put(st, ai_status::kWarFlag, 0));
  return mem.put(st, ai_status::kIdle, 0);
}

// Empty task lists and a free list chaining all 100 tasks.
Status task_tables(MemoriaJogo& mem) {
  // A list head is four words: the first index, the entry count, the entry size and the table's
  // address. The free list and the solver contexts all refer to the same task table and differ
  // only in where they start.
  auto head = [&](u32 at, u32 first) -> Status {
    OV_TRY(mem.set_u32(at, first));
    OV_TRY(mem.set_u32(at + 4, kTaskCount));
    OV_TRY(mem.set_u32(at + 8, ai_task::kSize));
    return mem.set_u32(at + 12, memory_map::kTasks);
  };
  OV_TRY(head(memory_map::kFreeTasks, 0));
  for (u32 c = 0; c < kContextCount; ++c) OV_TRY(head(memory_map::kSolverContexts + 16 * c, kNone));
  // The first word of a task is its link. With 100 tasks, task 98 points to 99 and task 99 ends
  // the list with kNone.
  for (u32 t = 0; t < kTaskCount; ++t)
    OV_TRY(mem.set_u32(memory_map::kTasks + ai_task::kSize * t, t + 1 < kTaskCount ? t + 1 : kNone));
  return {};
}

// Every group free.
Status group_pool(MemoriaJogo& mem) {
  using namespace raids;
  // The slots are overwritten without unlinking anything, so chain heads set earlier would still
  // name groups that are now free. `reset` therefore clears a computer player's heads after this
  // and before it makes that player's first group.
  for (u32 g = 0; g < kGroupCount; ++g) {
    const u32 a = group_record(g);
    OV_TRY(mem.put(a, group::kNext, kNone));
    OV_TRY(mem.put(a, group::kWaitingNext, kNone));
    OV_TRY(mem.put(a, group::kTask, kNone));
    OV_TRY(mem.put(a, group::kWarList, kNone));
    OV_TRY(mem.put(a, group::kMembers, 0));
    OV_TRY(mem.put(a, group::kCapacity, 0x7FFF));
    OV_TRY(mem.put(a, group::kActivity, 0xFFFF));
    OV_TRY(mem.put(a, group::kFirstMember, 0xFFFF));
    OV_TRY(mem.put(a, group::kWanted, 0xFF));
    OV_TRY(mem.put(a, group::kMessages, 0));
    OV_TRY(mem.put(a, group::kBehaviour, 0xFF));
    OV_TRY(mem.put(a, group::kInUse, 0));
    OV_TRY(mem.put(a, group::kKind, 0));
  }
  return {};
}

// For a computer player: the base group with every living unit.
Status base_group(MemoriaJogo& mem, u32 p) {
  OV_ASSIGN(const u32 base, raids::new_group(mem, p, kKindBase));
  // With no group to be had, the units stay as they are and the reset goes on without an error.
  if (base == kNone) return {};
  for (u32 i = 0; i < memory_map::kUnitSlots; ++i) {
    OV_ASSIGN(const u32 u, raids::unit_record(mem, i));
    OV_ASSIGN(const u8 owner, mem.u8(u));
    OV_ASSIGN(const u8 state, mem.get(u, unit::kState));
    if (owner == p && alive(state)) OV_TRY(raids::add_unit(mem, base, i));
  }
  return {};
}

// For a computer player: structure counts and the colonist groups.
Status city(MemoriaJogo& mem, u32 p) {
  const u32 b = build(p);
  // No structure counted yet.
  for (u32 t = 0; t < kStructureTypeCount; ++t) {
    OV_TRY(mem.put(b, ai_build::kBuilt, t, 0));
    OV_TRY(mem.put(b, ai_build::kUnderConstruction, t, 0));
  }
  OV_TRY(mem.put(b, ai_build::kTotalBuilt, 0));
  // Structure types index a 22-entry table.
  for (u32 i = 0; i < memory_map::kStructureSlots; ++i) {
    OV_ASSIGN(const u32 s, memory_map::structure_record(i));
    OV_ASSIGN(const u8 state, mem.get(s, structure::kStatus));
    OV_ASSIGN(const u8 owner, mem.get(s, structure::kOwner));
    if (state == 0 || owner != p) continue;
    OV_ASSIGN(const u8 type, mem.get(s, structure::kType));
    // The type is used as an index for the counters, so a larger one would write past their 22
    // entries.
    if (type >= kStructureTypeCount) return unported("IaReset structure type", kIaResetAddress);
    OV_ASSIGN(const u16 count, mem.get(b, ai_build::kBuilt, type));
    // Any status other than 0 counts as built; the under-construction counts keep the 0 written
    // above.
    OV_TRY(mem.put(b, ai_build::kBuilt, type, static_cast<u16>(count + 1)));
    OV_ASSIGN(const u32 total, mem.get(b, ai_build::kTotalBuilt));
    // `war` derives the strength of the reserve from this total, which is why the cities are
    // counted before it runs.
    OV_TRY(mem.put(b, ai_build::kTotalBuilt, total + 1));
  }
  // Type-9 units of the base group: off the map to the colonist group, idle
  // ones to the fallback group, the others to no group.
  OV_ASSIGN(const u32 colonists, raids::new_group(mem, p, kKindColonists));
  OV_TRY(mem.put(b, ai_build::kColonistGroup, colonists));
  if (colonists != kNone) {
    OV_ASSIGN(const u32 fallback, raids::new_group(mem, p, kKindFallback));
    OV_TRY(mem.put(b, ai_build::kFallbackGroup, fallback));
    if (fallback != kNone) {
      // A player without a base group has kNone here. `find` answers kNoUnit for that, and the
      // loop ends at its first round.
      OV_ASSIGN(const u32 base, group_at(mem, chain_head(p, kKindBase)));
      for (;;) {
        // The search starts again from the first member each time. It still ends, since the unit
        // found is taken out of the base group whatever its state.
        OV_ASSIGN(const u16 unit, find(mem, base, 9, Match::kType));
        if (unit == kNoUnit) break;
        // A unit has a single next-member link, so it must leave the base chain before it joins
        // another; joining first would lose the rest of the base chain.
        OV_TRY(remove(mem, base, unit));
        OV_ASSIGN(const u32 u, raids::unit_record(mem, unit));
        OV_ASSIGN(const u8 state, mem.get(u, unit::kState));
        if (state == 14) OV_TRY(raids::add_unit(mem, colonists, unit));
        if (state == 7) OV_TRY(raids::add_unit(mem, fallback, unit));
      }
    }
  }
  // Nobody waits for a build.
  return mem.put(b, ai_build::kWaiting, kNone);
}

// The 16 war lists from `lists`: group, key (and task) none, radius and count 0.
Status clear_war_lists(MemoriaJogo& mem, u32 lists, bool task) {
  for (u32 k = 0; k < kWarListCount; ++k) {
    const u32 l = lists + ai_war::kListSize * k;
    OV_TRY(mem.put(l, war_list::kGroup, kNone));
    OV_TRY(mem.put(l, war_list::kCentre, kNone));
    // The monsters' lists are cleared with `task` false, and their task word is left untouched.
    if (task) OV_TRY(mem.put(l, war_list::kTask, kNone));
    OV_TRY(mem.put(l, war_list::kRadius, 0));
    OV_TRY(mem.put(l, war_list::kCount, 0));
  }
  return {};
}

// Moves up to `count` members of unit type `type` from `from` into `to`;
// false when the group ran out of them first.
Result<bool> move_members(MemoriaJogo& mem, u32 from, u32 to, u32 type, u32 count) {
  for (u32 n = 0; n < count; ++n) {
    OV_ASSIGN(const u16 unit, find(mem, from, type, Match::kType));
    // Units moved before the shortage stay in `to`: asking for 3 when 2 are there moves both and
    // answers false. A count of 0 answers true without any search.
    if (unit == kNoUnit) return false;
    OV_TRY(remove(mem, from, unit));
    OV_TRY(raids::add_unit(mem, to, unit));
  }
  return true;
}

// The used raids, the largest order byte first: a later raid moves ahead only
// when its byte is strictly larger (the game's exchange sort, not a stable one).
Result<std::vector<u32>> raid_order(const MemoriaJogo& mem) {
  std::vector<u32> raids;
  std::vector<u8> keys;
  for (u32 r = 0; r < kRaidCount; ++r) {
    OV_ASSIGN(const u8 key, mem.u8(memory_map::kGroupTotals + r));
    // An order byte of 0 marks a raid that is not used.
    if (key == 0) continue;
    raids.push_back(r);
    keys.push_back(key);
  }
  for (std::size_t i = 0; i < raids.size(); ++i) {
    for (std::size_t j = i + 1; j < raids.size(); ++j) {
      // Equal bytes can change places through a swap with a third. Raids 0, 1, 2 with bytes 2, 2,
      // 3 come out as 2, 1, 0, so a stable sort would give another order and other raid groups.
      if (keys[j] > keys[i]) {
        std::swap(keys[i], keys[j]);
        std::swap(raids[i], raids[j]);
      }
    }
  }
  return raids;
}

}  // namespace

// The number answered is also the new seed, so a result depends on how many draws came before it.
// Adding, dropping or reordering draws changes every later one.
Result<u32> random(MemoriaJogo& mem) {
  OV_ASSIGN(const u32 seed, mem.u32(memory_map::kAiSeed));
  const u32 value = minimal_standard::next(seed);
  OV_TRY(mem.set_u32(memory_map::kAiSeed, value));
  return value;
}

Status reset(MemoriaJogo& mem) {
  std::array<bool, kPlayers> computer{};
  for (u32 p = 0; p < kPlayers; ++p) {
    // The player types are read once up front, so all the steps in this function work on the same
    // set of computer players.
    OV_ASSIGN(computer[p], is_computer(mem, p));
  }
  // Research and the survival phase of each computer player.
  for (u32 p = 0; p < kPlayers; ++p) {
    if (!computer[p]) continue;
    OV_TRY(choose_thresholds(mem, p));
    OV_TRY(choose_branch(mem, p));
    OV_TRY(survival(mem, p));
  }
  // The task lists.
  OV_TRY(task_tables(mem));
  // The group pool.
  OV_TRY(group_pool(mem));
  // Chain heads of the computer players and the monsters; base groups.
  OV_TRY(mem.set_u32(memory_map::kAiGroupCursor, 0));
  for (u32 p = 0; p < raids::kAiPlayers; ++p) {
    // Other players' slots keep their chain heads. Slots from kPlayers on pass this test, but get
    // only their heads cleared here; `monsters` makes its own base group later.
    if (p < kPlayers && !computer[p]) continue;
    // The bound is inclusive, so one head more is cleared than the kinds `delete_group` accepts.
    for (u32 k = 0; k <= raids::kKinds; ++k) OV_TRY(mem.set_u32(chain_head(p, k), kNone));
    if (p < kPlayers) OV_TRY(base_group(mem, p));
  }
  // The cities of the computer players.
  for (u32 p = 0; p < kPlayers; ++p) {
    if (computer[p]) OV_TRY(city(mem, p));
  }
  // Resources, war and the monsters.
  OV_TRY(resources(mem));
  // Needs the base groups, the structure totals and the reserve factor, all of which the steps
  // above have written.
  OV_TRY(war(mem));
  return monsters(mem);
}

Status resources(MemoriaJogo& mem) {
  for (u32 k = 0; k < kMineFlagCount; ++k) OV_TRY(mem.set_u8(memory_map::kMineFlags + k, 0));
  for (u32 p = 0; p < kPlayers; ++p) {
    OV_ASSIGN(const bool computer, is_computer(mem, p));
    if (!computer) continue;
    const u32 r = resource(p);
    const u32 stock = memory_map::kPlayerStock + 32 * p;
    // Byte offsets of 16-bit amounts within a player's 32-byte stock block. Resource 1 of player 2
    // is read at kPlayerStock + 64 + 18, that is + 82.
    constexpr u32 kStockWords[3] = {10, 18, 2};  // resources 0, 1, 2
    for (u32 k = 0; k < 3; ++k) {
      OV_ASSIGN(const u16 amount, mem.u16(stock + kStockWords[k]));
      OV_TRY(mem.put(r, ai_resources::kStock, k, amount));
    }
    // Four words are copied although only three were filled above; the fourth takes over whatever
    // the record's stock already held there.
    for (u32 k = 0; k < 4; ++k)
      OV_TRY(copy_word(mem, r + ai_resources::kPrevious.offset + 4 * k, r + ai_resources::kStock.offset + 4 * k));
    for (u32 k = 0; k < 3; ++k) OV_TRY(mem.put(r, ai_resources::kRequested, k, 0));
    OV_TRY(mem.put(r, ai_resources::kWaiting, kNone));
    for (u32 k = 0; k < kFieldCount; ++k) {
      OV_TRY(mem.put(r, ai_resources::field_cell(k), kNone));
      OV_TRY(mem.put(r, ai_resources::field_group(k), kNone));
    }
    OV_TRY(mem.put(r, ai_resources::kRotation, 0));
    OV_TRY(mem.put(r, ai_resources::kFieldsUsed, 0));
    OV_TRY(mem.put(r, ai_resources::kMine, kNone));
    OV_TRY(mem.put(r, ai_resources::kMineGroup, kNone));
    for (u32 k = 0; k < kCaveSlotCount; ++k) OV_TRY(mem.put(r, ai_resources::kCaveSlots, k, 0xFFFF));
    for (const u32 kind : {kKindField, kKindDepot}) {
      OV_ASSIGN(const u32 g, raids::new_group(mem, p, kind));
      // Unlike the base and reserve groups, these two are required: without them the reset stops
      // with an error.
      if (g == kNone) return unported("iagRessReset group allocation", kResourceResetAddress);
    }
    OV_TRY(mem.put(r, ai_resources::kFirstDepot, 0));
    OV_TRY(mem.put(r, ai_resources::kFirstCave, 0));
  }
  return {};
}

Status war(MemoriaJogo& mem) {
  for (u32 p = 0; p < kPlayers; ++p) {
    OV_ASSIGN(const bool computer, is_computer(mem, p));
    if (!computer) continue;
    const u32 w = war_record(p);
    // No build slot chosen.
    for (const u32 slot : kBuildSlotOrder) OV_TRY(mem.put(w, ai_war::kBuildSlots, slot, 255));
    // The reserve group.
    OV_ASSIGN(const u32 reserve, raids::new_group(mem, p, kKindReserve));
    // Stored even when it is kNone, so the record does not keep the index of a group from before
    // the reset.
    OV_TRY(mem.put(w, ai_war::kReserveGroup, reserve));
    // Fighting units of the base group up to the reserve strength.
    if (reserve != kNone) {
      OV_ASSIGN(const u32 base, group_at(mem, chain_head(p, kKindBase)));
      OV_ASSIGN(const u32 total, mem.get(build(p), ai_build::kTotalBuilt));
      OV_ASSIGN(const u32 factor, mem.get(w, ai_war::kReserveFactor));
      // With 12 structures and a factor of 50 the target is 600. Units of strength 400 then join
      // twice, since the sum is tested before each move: 0 and 400 are below 600, 800 is not. The
      // last unit may thus carry the reserve past its target, and a target of 0 moves nobody.
      const i32 target = static_cast<i32>(total * factor);
      i32 sum = 0;
      for (;;) {
        // kKindReserve serves here as a bit number in the type's kind mask, so any unit type with
        // that bit set qualifies.
        OV_ASSIGN(const u16 unit, find(mem, base, kKindReserve, Match::kKindBit));
        if (unit == kNoUnit || sum >= target) break;
        OV_TRY(remove(mem, base, unit));
        OV_TRY(raids::add_unit(mem, reserve, unit));
        OV_ASSIGN(const u32 u, raids::unit_record(mem, unit));
        OV_ASSIGN(const u8 type, mem.get(u, unit::kType));
        OV_ASSIGN(const u32 strength, mem.u32(memory_map::kStrengths + 4u * type));
        // Added as unsigned, so that a very large sum wraps around; signed overflow would be
        // undefined.
        sum = static_cast<i32>(static_cast<u32>(sum) + strength);
      }
    }
    // Empty war lists.
    OV_TRY(clear_war_lists(mem, w + ai_war::kListsOffset, true));
  }
  return clear_war_lists(mem, memory_map::kMonsterWarLists, false);
}

Status monsters(MemoriaJogo& mem) {
  // No spot started, no action stocked, no raid pending, no monster counted.
  OV_TRY(mem.set_u8(memory_map::kSpotsStarted, 0));
  OV_TRY(mem.set_u32(memory_map::kStoredActionCount, 0));
  OV_TRY(mem.set_u8(memory_map::kPendingCount, 0));
  OV_TRY(mem.set_u32(memory_map::kMonsterCount, 0));
  // Every living monster joins the base group.
  OV_ASSIGN(const u32 base, raids::new_group(mem, kMonsters, kKindMonsters));
  // The counters above are already cleared at this point, but the two raid words at the end are
  // not written.
  if (base == kNone) return {};
  for (u32 i = 0; i < memory_map::kUnitSlots; ++i) {
    OV_ASSIGN(const u32 u, raids::unit_record(mem, i));
    OV_ASSIGN(const u8 type, mem.get(u, unit::kType));
    OV_ASSIGN(const u8 state, mem.get(u, unit::kState));
    // The owner is not looked at: any living unit of types 20 to 24 joins, and set_player then
    // hands it to the monsters.
    if (!alive(state) || type < 20 || type > 24) continue;
    OV_TRY(raids::add_unit(mem, base, i));
    OV_TRY(spawn::set_player(mem, i, kMonsters));
    OV_ASSIGN(const u32 count, mem.u32(memory_map::kMonsterCount));
    OV_TRY(mem.set_u32(memory_map::kMonsterCount, count + 1));
  }
  // Mission 23 takes the whole base group as one raid.
  OV_ASSIGN(const u8 mission, mem.u8(memory_map::kMissionNumber));
  // This way out also passes over the raid words written at the end.
  if (mission == kMonsterRaidMission) return register_raid(mem, base);
  // Raid groups taken from the base group.
  OV_ASSIGN(const std::vector<u32> raids, raid_order(mem));
  // The raid with the largest order byte is formed again and again until the base group runs
  // short, the pending list fills or no group is free. Raids further down the order choose from
  // what remains.
  for (const u32 r : raids) {
    for (;;) {
      OV_ASSIGN(const u32 monsters_now, mem.u32(memory_map::kMonsterCount));
      OV_ASSIGN(const u8 pending, mem.u8(memory_map::kPendingCount));
      // Leaves the inner loop only; the next raid in the order makes the same test again. The
      // pending count has to be read afresh because register_raid raises it.
      if (monsters_now > kMonsterLimit || pending >= kPendingMax) break;
      OV_ASSIGN(const u32 g, raids::new_group(mem, kMonsters, kKindMonsters));
      if (g == kNone) break;
      bool short_of_monsters = false;
      for (u32 t = 0; t < kRaidSize; ++t) {
        // Row r of the raid table has kRaidSize bytes, and byte t is the number of units of type t
        // wanted.
        OV_ASSIGN(const u8 wanted, mem.u8(memory_map::kRaids + kRaidSize * r + t));
        OV_ASSIGN(const bool complete, move_members(mem, base, g, t, wanted));
        // A shortage of one type does not stop the collection of the others, and a group that is
        // incomplete but not empty still goes on the pending list.
        short_of_monsters = short_of_monsters || !complete;
      }
      OV_ASSIGN(const u16 members, mem.get(group_record(g), group::kMembers));
      if (members == 0) {
        OV_TRY(delete_group(mem, kMonsters, g));
        // An empty group without a shortage means that the row asks for nobody. The next round
        // would find the same situation, so the loop would not end.
        if (!short_of_monsters) return unported("InitMissionMonstre empty group loop", kMonsterInitAddress);
        break;
      }
      OV_ASSIGN(const u8 pending_now, mem.u8(memory_map::kPendingCount));
      if (pending_now < kPendingMax) OV_TRY(register_raid(mem, g));
      if (short_of_monsters) break;
    }
  }
  // What is left of the base group raids too, or goes.
  OV_ASSIGN(const u16 left, mem.get(group_record(base), group::kMembers));
  if (left == 0) {
    OV_TRY(delete_group(mem, kMonsters, base));
  } else {
    OV_ASSIGN(const u8 pending, mem.u8(memory_map::kPendingCount));
    // When the list is full, the group stays in the monsters' chain with its members but is not
    // pending.
    if (pending < kPendingMax) OV_TRY(register_raid(mem, base));
  }
  OV_TRY(mem.set_u32(memory_map::kRaidWord180, 0xFFFF));
  return mem.set_u32(memory_map::kRaidWord17C, 3);
}

Status register_raid(MemoriaJogo& mem, u32 group) {
  OV_ASSIGN(const u8 pending, mem.u8(memory_map::kPendingCount));
  // A 17th entry would overwrite the monster count.
  if (pending >= kPendingMax) return unported("InitMissionMonstre pending raid list full", kMonsterInitAddress);
  // The entry is written before the count that covers it. With 3 groups pending, the index goes to
  // kPendingGroups + 12 and the count becomes 4.
  OV_TRY(mem.set_u32(memory_map::kPendingGroups + 4u * pending, group));
  return mem.set_u8(memory_map::kPendingCount, static_cast<u8>(pending + 1));
}

// Answers the first match in chain order and changes nothing. kNone counts as an empty group, so
// callers can pass a missing base group without a test, while any other index outside the pool is
// refused.
Result<u16> find(const MemoriaJogo& mem, u32 group, u32 which, Match match) {
  if (group == kNone) return kNoUnit;
  if (group >= raids::kGroupCount) return unported("IaReset group outside the table", kFindAddress);
  OV_ASSIGN(u16 unit, mem.get(group_record(group), group::kFirstMember));
  for (u32 steps = 0; unit != kNoUnit; ++steps) {
    if (steps >= kMaxMembers) return unported("IaReset cyclic unit group", kFindAddress);
    OV_ASSIGN(const u32 u, raids::unit_record(mem, unit));
    OV_ASSIGN(const u8 type, mem.get(u, unit::kType));
    if (match == Match::kType) {
      if (type == which) return unit;
    } else {
      OV_ASSIGN(const u32 mask, mem.u32(memory_map::kKindMasks + 4u * type));
      // Tests one bit of the type's mask: `which` = 5 looks at 0x20. The & 31 keeps the shift
      // below the width of the word.
      if ((mask >> (which & 31)) & 1) return unit;
    }
    OV_ASSIGN(unit, mem.get(u, unit::kNextMember));
  }
  return kNoUnit;
}

// Unlinks a unit by rewriting the word that points to it, which is the group's first-member word
// or the previous member's link, so the first member needs no special case. A unit that is not in
// the group is no error and leaves everything as it was. The removed unit keeps its own link.
Status remove(MemoriaJogo& mem, u32 group, u32 unit) {
  if (group >= raids::kGroupCount) return unported("IaReset group outside the table", kRemoveAddress);
  const u32 g = group_record(group);
  u32 link = g + group::kFirstMember.offset;  // the word that holds the current member
  OV_ASSIGN(u16 current, mem.u16(link));
  for (u32 steps = 0; current != kNoUnit; ++steps) {
    if (steps >= kMaxMembers) return unported("IaReset cyclic unit group", kRemoveAddress);
    OV_ASSIGN(const u32 u, raids::unit_record(mem, current));
    if (current == unit) {
      OV_ASSIGN(const u16 next, mem.get(u, unit::kNextMember));
      // In the chain 4, 9, 2, removing 9 writes 2 into the link of unit 4; removing 4 writes 9
      // into the group's first-member word.
      OV_TRY(mem.set_u16(link, next));
      OV_ASSIGN(const u16 members, mem.get(g, group::kMembers));
      return mem.put(g, group::kMembers, static_cast<u16>(members - 1));
    }
    link = u + unit::kNextMember.offset;
    OV_ASSIGN(current, mem.u16(link));
  }
  return {};
}

// Marks a group free and takes it out of its player's chain for its kind. The members are not
// touched, so the callers here empty the group first. An index outside the pool, kNone included,
// is ignored, and a group that is missing from the chain is no error.
Status delete_group(MemoriaJogo& mem, u32 player, u32 group) {
  if (group >= raids::kGroupCount) return {};
  const u32 g = group_record(group);
  OV_TRY(mem.put(g, group::kInUse, 0));
  OV_ASSIGN(const u32 cursor, mem.u32(memory_map::kAiGroupCursor));
  // The cursor only moves down here: from 12, freeing group 5 sets it to 5, while freeing group 20
  // leaves it at 12.
  if (group < cursor) OV_TRY(mem.set_u32(memory_map::kAiGroupCursor, group));
  OV_ASSIGN(const u8 kind, mem.get(g, group::kKind));
  if (player >= raids::kAiPlayers || kind >= raids::kKinds) {
    return unported("IaReset group chain outside the table", kDeleteAddress);
  }
  OV_ASSIGN(const u32 next, mem.get(g, group::kNext));
  u32 link = chain_head(player, kind);  // the word that holds the current group
  OV_ASSIGN(u32 current, mem.u32(link));
  for (u32 steps = 0; current != kNone; ++steps) {
    if (steps >= kMaxChain) return unported("IaReset cyclic group pool", kDeleteAddress);
    // The successor takes the group's place in the word that named it, be that the chain head or
    // the previous group's link.
    if (current == group) return mem.set_u32(link, next);
    if (current >= raids::kGroupCount) return unported("IaReset group outside the table", kDeleteAddress);
    link = group_record(current) + group::kNext.offset;
    OV_ASSIGN(current, mem.u32(link));
  }
  return {};
}

// Dissolves the player's groups of the kinds from 1 to kKinds - 1 and gathers their units in the
// base group; kind 0 is not walked. Each round takes the first group of a chain, empties it and
// deletes it, until the head is kNone.
Status delete_all_groups(MemoriaJogo& mem, u32 player) {
  if (player >= raids::kAiPlayers) {
    return unported("iagUnitDeleteAllGroups player outside the table", kDissolveHeadAddress);
  }
  for (u32 k = 1; k < raids::kKinds; ++k) {
    for (u32 groups = 0;; ++groups) {
      // Read again each round, because delete_group has moved the next group up into the head.
      OV_ASSIGN(const u32 head, mem.u32(chain_head(player, k)));
      if (head == kNone) break;
      if (groups >= kMaxChain) {
        return unported("iagUnitDeleteAllGroups list head not unlinked", kDissolveHeadAddress);
      }
      if (head >= raids::kGroupCount) {
        return unported("iagUnitDeleteAllGroups group outside the table", kDissolveHeadAddress);
      }
      const u32 g = group_record(head);
      for (u32 members = 0;; ++members) {
        OV_ASSIGN(const u16 unit, mem.get(g, group::kFirstMember));
        if (unit == kNoUnit) break;
        if (members >= kMaxMembers) {
          return unported("iagUnitDeleteAllGroups cyclic unit group", kDissolveMembersAddress);
        }
        // This walk word gets the address of the group's record, not its index; the cursor below
        // gets the unit's number.
        OV_TRY(mem.set_u32(memory_map::kGroupWalk, g));
        OV_TRY(mem.set_u16(memory_map::kUnitCursor, unit));
        OV_TRY(remove(mem, head, unit));
        // To the front of the base group, when the player has one.
        OV_ASSIGN(const u32 base, mem.u32(chain_head(player, kKindBase)));
        // The unit has already left its group, so without a base group it ends up in no chain.
        if (base == kNone) continue;
        if (base >= raids::kGroupCount) {
          return unported("iagUnitDeleteAllGroups group outside the table", kDissolveHeadAddress);
        }
        const u32 b = group_record(base);
        OV_ASSIGN(const u32 u, raids::unit_record(mem, unit));
        OV_ASSIGN(const u16 first, mem.get(b, group::kFirstMember));
        OV_ASSIGN(const u16 count, mem.get(b, group::kMembers));
        // The old link may be overwritten only now, as `remove` needed it to close the gap. A base
        // chain of 7, 3 that takes in unit 5 becomes 5, 7, 3.
        OV_TRY(mem.put(u, unit::kNextMember, first));
        OV_TRY(mem.put(u, unit::kGroup, base));
        OV_TRY(mem.put(b, group::kFirstMember, unit));
        OV_TRY(mem.put(b, group::kMembers, static_cast<u16>(count + 1)));
      }
      // The group has no members left here, so freeing it strands no unit.
      OV_TRY(delete_group(mem, player, head));
    }
  }
  return {};
}

}  // namespace ov_core::ai_setup
