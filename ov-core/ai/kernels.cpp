/*
 * Makes the computer players' periodic decisions: the city kernel posts repair and building tasks,
 * and the resource kernel tracks stocks, picks a mode and wakes tasks that wait for resources.
 * Both act on the frames their period selects and leave the work to the task solver, often through
 * ensure_post, which skips a task already listed. The build, resource, status and war records
 * carry a player's state from run to run. Until the first cave and depot are handled the resource
 * kernel stays in a survival phase, which quit_survival ends by loading the normal settings.
 * Register forms close the code.
 */
#include "ai/kernels.hpp"

#include <initializer_list>

#include "ai/ai_setup.hpp"
#include "ai/kernels_internal.hpp"
#include "ai/task_solver.hpp"
#include "research/technology.hpp"
#include "state/ai_player_records.hpp"
#include "state/ai_task_record.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "units/spawn.hpp"

namespace ov_core::kernels {

using namespace detail;

namespace {

using memory::MemoriaJogo;

constexpr u32 kListBound = 10000;
// A posted task has eight words; context and kind take two, which leaves six for values.
constexpr u32 kMaxValues = 6;
constexpr u32 kBuildOrderPairs = 22;
constexpr u32 kBuildLevels = 10;
constexpr u32 kResourceKinds = 3;

constexpr u32 build_record(u32 p) { return memory_map::kMissionAiBuild + ai_setup::kBuildSize * p; }

// The per-player records hold computer players 0 to 3 only.
Status check_player(u32 player, std::string_view what, u32 address) {
  if (player >= kPlayers) return unported(what, address);
  return {};
}

// The kernel's period test: false on the frames the period does not select.
Result<bool> due(const MemoriaJogo& mem, u32 period_address, u32 fault_address) {
  OV_ASSIGN(const u32 period, mem.u32(period_address));
  // A period of 0 would divide by zero below, so it is reported as a fault. With a period of 30
  // the kernel runs on frames 0, 30, 60 and so on.
  if (period == 0) return unported("AI kernel x86 division fault", fault_address);
  OV_ASSIGN(const u32 frame, mem.u32(memory_map::kFrameCounter));
  return frame % period == 0;
}

// The sum wraps at 32 bits, which lets serve_waiters subtract by adding 0 - amount: 100 plus (0 -
// 30) gives 70.
Status add_to(MemoriaJogo& mem, u32 address, u32 delta) {
  OV_ASSIGN(const u32 v, mem.u32(address));
  return mem.set_u32(address, v + delta);
}

// Whether `count` more tasks can be taken from the free list.
Result<bool> room_for(const MemoriaJogo& mem, u32 count) {
  OV_ASSIGN(const u32 free, mem.get(memory_map::kFreeTasks, task_list::kCount));
  return free >= count;
}

// How many of the kinds have rules (a post of a kind without rules creates
// nothing, wherever the table stands).
Result<u32> kinds_with_rules(const MemoriaJogo& mem, std::initializer_list<u32> kinds) {
  u32 n = 0;
  for (const u32 kind : kinds) {
    // The table holds a u16 for each kind, and 0 means the kind has no rules. Of two kinds with
    // one such entry, just one needs a free task.
    OV_ASSIGN(const u16 entry, mem.u16(memory_map::kRuleEntryTable + 2 * kind));
    if (entry != 0) ++n;
  }
  return n;
}

// A first building of a kind posts its tasks once; when the task table cannot
// take them now the flag stays clear and the next run tries again.
Result<bool> first_building(MemoriaJogo& mem, u32 p, u32 flag, std::initializer_list<u32> kinds) {
  OV_ASSIGN(const u32 needed, kinds_with_rules(mem, kinds));
  // Room is checked for the whole set before the first post, so a full task table does not leave
  // the set half posted.
  OV_ASSIGN(const bool room, room_for(mem, needed));
  if (!room) return false;
  // `flag` is the byte offset of the flag in the resource record; once it is set, resource() does
  // not call here again for this building.
  OV_TRY(mem.set_u8(resource_record(p) + flag, 1));
  for (const u32 kind : kinds) OV_TRY(post(mem, p, kind));
  return true;
}

Result<bool> technology_allows(MemoriaJogo& mem, u32 p, u32 structure_type) {
  // The technology test takes the player in eax and the structure type in ecx, and answers in eax,
  // where exactly 1 means allowed.
  const state::Registers regs{.eax = p, .edx = 0, .ebx = 0, .ecx = structure_type};
  OV_ASSIGN(const state::Registers back, technology::structure_allowed(mem, regs));
  return back.eax == 1;
}

// The city kernel's build order: the first structure type a pass still wants
// and the player may build.
Status order_structure(MemoriaJogo& mem, u32 p) {
  const u32 b = build_record(p);
  OV_ASSIGN(const u32 v, mem.get(b, ai_build::kBuildOrder));
  // The player's build order number selects one of several tables of (type, level) byte pairs;
  // quit_survival switches it to 1.
  OV_ASSIGN(const u32 table, mem.u32(memory_map::kBuildOrderTables + 4 * v));
  // Each pass raises the wanted count by one, so the city grows in breadth first. With the pairs
  // (5, 2) and (7, 1), pass 1 wants one of type 5 and then one of type 7, and pass 2 wants the
  // second of type 5.
  for (u32 t = 1; t <= kBuildLevels; ++t) {
    for (u32 j = 0; j < kBuildOrderPairs; ++j) {
      OV_ASSIGN(const u8 type, mem.u8(table + 2 * j));
      OV_ASSIGN(const u8 level, mem.u8(table + 2 * j + 1));
      if (t > level) continue;
      // A type past the build record would count another player's structures.
      if (type >= kStructureTypeCount)
        return unported("iagVilleNoyau structure type outside the build record", kCityAddress);
      OV_ASSIGN(const u16 done, mem.get(b, ai_build::kBuilt, type));
      OV_ASSIGN(const u16 going, mem.get(b, ai_build::kUnderConstruction, type));
      // Structures under construction count as well, so one that is being built is not ordered a
      // second time.
      if (u32{done} + going >= t) continue;
      OV_ASSIGN(const bool allowed, technology_allows(mem, p, type));
      // A type the player may not build yet is passed over, so it does not block the later
      // entries.
      if (!allowed) continue;
      OV_TRY(post(mem, p, kBuildStructure, type));
      return {};
    }
  }
  return {};
}

// One exploited field a run, in rotation; free entries are passed over.
Status rotate_fields(MemoriaJogo& mem, u32 p) {
  const u32 r = resource_record(p);
  OV_ASSIGN(const u32 used, mem.get(r, ai_resources::kFieldsUsed));
  // With no field in use the rotation below would find nothing to stop at.
  if (used == 0) return {};
  OV_ASSIGN(const u32 size, mem.u32(memory_map::kFieldListSize));
  OV_ASSIGN(u32 u, mem.get(r, ai_resources::kRotation));
  const auto advance = [&](u32 at) -> Status {
    // Wraps at the list size: with size 5, index 3 moves to 4 and index 4 back to 0. The index is
    // stored at each step, so the next run goes on from there.
    u = at + 1 < size ? at + 1 : 0;
    return mem.put(r, ai_resources::kRotation, u);
  };
  for (u32 steps = 0;; ++steps) {
    if (steps >= kListBound) return unported("iagRessNoyau cyclic mine rotation", kRotationAddress);
    // An index past the record's five entries would read its other fields.
    if (u >= ai_setup::kFieldCount) return unported("iagRessNoyau rotation outside the field list", kRotationAddress);
    OV_ASSIGN(const u32 cell, mem.get(r, ai_resources::field_cell(u)));
    if (cell != kNone) {
      OV_ASSIGN(const u32 group, mem.get(r, ai_resources::field_group(u)));
      OV_TRY(post(mem, p, kExploitedField, group));
      // Moving on after the post makes the next run begin behind this field, so the fields take
      // turns.
      return advance(u);
    }
    OV_TRY(advance(u));
  }
}

// The mode of the resource kernel, from how the stock of resource 0 moves.
Status choose_mode(MemoriaJogo& mem, u32 p) {
  const u32 r = resource_record(p);
  const u32 s = status_record(p);
  OV_ASSIGN(const u32 q, mem.get(r, ai_resources::kStock, 0));
  OV_ASSIGN(const u32 previous, mem.get(r, ai_resources::kPrevious, 0));
  OV_ASSIGN(const u32 ceiling, mem.get(r, ai_resources::kCeiling));
  OV_ASSIGN(const u32 growth, mem.get(r, ai_resources::kGrowth));
  const u32 mode = r + ai_resources::kMode.offset;
  // The difference is compared as signed, so a falling stock counts as negative growth. With
  // previous 100, stock 160 and growth 50 the rise of 60 is fast: a ceiling of 500 gives mode 1, a
  // ceiling of 150 gives mode 0.
  if (as_signed(q - previous) > as_signed(growth)) {
    // Fast growth: below the ceiling keep on; above it build and make war.
    if (as_signed(q) <= as_signed(ceiling)) return mem.set_u32(mode, 1);
    OV_TRY(ensure_post(mem, p, kGrowth, {}));
    OV_TRY(mem.put(s, ai_status::kCityBuild, 1));
    OV_TRY(mem.put(s, ai_status::kWarFlag, 1));
    return mem.set_u32(mode, 0);
  }
  // Reached when the stock is not rising fast but is already above the ceiling.
  if (as_signed(q) > as_signed(ceiling)) {
    OV_TRY(ensure_post(mem, p, kStockFull, {}));
    return mem.set_u32(mode, 2);
  }
  // Nothing pressing: colonists first, then the flags are cleared one a run.
  OV_ASSIGN(const u8 colonists, mem.get(s, ai_status::kColonists));
  if (colonists == 1) {
    OV_ASSIGN(const u32 under_way, search(mem, p, kColonistsUnderWay, {}));
    const u32 colonist[1] = {to_u8(UnitType::FieldWorker)};
    OV_ASSIGN(const u32 ordered, search(mem, p, kBuildUnit, colonist));
    // Colonists are asked for when no such task is under way and no field worker is on order. The
    // return leaves the mode as it was; if either task exists, the flags below get their turn.
    if (under_way == kNone && ordered == kNone) {
      OV_TRY(ensure_post(mem, p, kColonists, {}));
      return {};
    }
  }
  OV_ASSIGN(const u8 city, mem.get(s, ai_status::kCityBuild));
  // This run ends after clearing one flag and keeps the mode; mode 3 is set in a run that finds
  // neither flag at 1.
  if (city == 1) return mem.put(s, ai_status::kCityBuild, 0);
  OV_ASSIGN(const u8 war_flag, mem.get(s, ai_status::kWarFlag));
  if (war_flag == 1) return mem.put(s, ai_status::kWarFlag, 0);
  return mem.set_u32(mode, 3);
}

}  // namespace

// --- Small readers ------------------------------------------------------------------------

Result<Stocks> unit_costs(const MemoriaJogo& mem, u32 unit_type) {
  const u32 type_record = memory_map::unit_type_record(unit_type & 0xFF);
  OV_ASSIGN(const u16 c0, mem.get(type_record, unit_type::kCosts, 0));
  // The type record stores the costs of resources 1 and 2 in swapped places, so they are read as
  // 0, 2, 1 to line up with the stocks of resources().
  OV_ASSIGN(const u16 c1, mem.get(type_record, unit_type::kCosts, 2));
  OV_ASSIGN(const u16 c2, mem.get(type_record, unit_type::kCosts, 1));
  return Stocks{c0, c1, c2};
}

Result<Stocks> resources(const MemoriaJogo& mem, u32 player, bool net) {
  const u32 stock = memory_map::kPlayerStock + 32 * (player & 0xFF);
  // Stock words of resources 0, 1 and 2, each behind its reserved word.
  constexpr u32 kStockWord[3] = {10, 18, 2};
  Stocks out{};
  for (u32 k = 0; k < kResourceKinds; ++k) {
    OV_ASSIGN(const u16 have, mem.u16(stock + kStockWord[k]));
    OV_ASSIGN(const u16 reserved, mem.u16(stock + kStockWord[k] - 2));
    // The net form leaves out what is reserved: 120 in stock with 30 reserved gives 90.
    out[k] = net ? static_cast<u16>(have - reserved) : have;
  }
  return out;
}

Result<u16> built(const MemoriaJogo& mem, u32 player, u32 type) {
  return mem.get(build_record(player), ai_build::kBuilt, type);
}

Result<u32> first_group(const MemoriaJogo& mem, u32 player, u32 kind) {
  // Each player has 96 bytes of list heads, 24 heads of 4 bytes; the head for player 1 and kind 10
  // lies at offset 136.
  return mem.u32(memory_map::kAiGroupLists + 96 * player + 4 * kind);
}

Result<bool> alive(MemoriaJogo& mem, u32 unit) {
  OV_ASSIGN(const u32 value, spawn::alive(mem, unit & 0xFFFF));
  return (value & 0xFF) != 0;
}

Result<u32> random(MemoriaJogo& mem) { return ai_setup::random(mem); }

// --- Tasks --------------------------------------------------------------------------------

Result<u32> post(MemoriaJogo& mem, u32 player, u32 kind, u32 value) {
  // The task's words are context, kind and one value; the other five are 0.
  return task_solver::post(mem, std::array<u32, 8>{player, kind, value, 0, 0, 0, 0, 0});
}

// Finds the first task in the context's list with this kind and these leading values. With no
// values, the kind alone decides.
Result<u32> search(const MemoriaJogo& mem, u32 context, u32 kind, std::span<const u32> values) {
  // Contexts past the monsters' would read the live count and the rules.
  if (context >= task_solver::kContextCount)
    return unported("iaProbSearchIfAlreadyOne invalid context", kSearchAddress);
  OV_ASSIGN(u32 task, mem.get(task_solver::context_address(context), task_list::kFirst));
  for (u32 seen = 0; task != kNone; ++seen) {
    if (seen >= kListBound) return unported("iaProbSearchIfAlreadyOne cyclic list", kSearchAddress);
    if (task >= task_solver::kTaskCount)
      return unported("iaProbSearchIfAlreadyOne task outside the table", kSearchAddress);
    const u32 t = task_solver::task_record(task);
    OV_ASSIGN(const u16 k, mem.get(t, ai_task::kKind));
    if (k == kind) {
      bool equal = true;
      for (u32 i = 0; i < values.size() && equal; ++i) {
        // Values are compared from register 1 on; register 0 takes no part in the comparison.
        OV_ASSIGN(const u32 reg, mem.get(t, ai_task::kRegisters, i + 1));
        equal = reg == values[i];
      }
      if (equal) return task;
    }
    OV_ASSIGN(task, mem.get(t, ai_task::kNext));
  }
  return kNone;
}

Result<u32> ensure_post(MemoriaJogo& mem, u32 context, u32 kind, std::span<const u32> values) {
  if (values.size() > kMaxValues) return unported("iaProbSearchIfAlreadyOne too many values", kSearchAddress);
  OV_ASSIGN(const u32 found, search(mem, context, kind, values));
  // Answers kNone, not the task found, so a caller can tell a new task from one that was there
  // already.
  if (found != kNone) return kNone;
  std::array<u32, 8> args{context, kind, 0, 0, 0, 0, 0, 0};
  for (u32 i = 0; i < values.size(); ++i) args[2 + i] = values[i];
  return task_solver::post(mem, args);
}

Result<state::Registers> search_registers(const MemoriaJogo& mem, state::Registers regs) {
  const u32 context = regs.eax;
  const i32 count = as_signed(regs.ebx);
  const u32 kind = regs.edx;
  // The first value comes in ecx and the other five from the stack, beginning one word above esp.
  // All six are read whatever the count, so an unreadable stack fails even when no value is
  // needed.
  std::array<u32, kMaxValues> values{regs.ecx};
  for (u32 i = 1; i < kMaxValues; ++i) {
    OV_ASSIGN(values[i], mem.u32(regs.esp + 4 * i));
  }
  if (context >= task_solver::kContextCount)
    return unported("iaProbSearchIfAlreadyOne invalid context", kSearchAddress);
  u32 found = kNone;
  // Follows what edx holds at the end: the kind of the last task passed over, or the number of
  // equal values in the last task of the right kind.
  u32 last = kind;
  OV_ASSIGN(u32 task, mem.get(task_solver::context_address(context), task_list::kFirst));
  for (u32 seen = 0; task != kNone && found == kNone; ++seen) {
    if (seen >= kListBound) return unported("iaProbSearchIfAlreadyOne cyclic list", kSearchAddress);
    if (task >= task_solver::kTaskCount)
      return unported("iaProbSearchIfAlreadyOne task outside the table", kSearchAddress);
    const u32 t = task_solver::task_record(task);
    OV_ASSIGN(const u16 k, mem.get(t, ai_task::kKind));
    if (k != kind) {
      last = k;
    } else if (count == 0) {
      last = 0;
      found = task;
    } else if (count > 0) {
      // Equal values from the first on; a count above six never matches.
      const u32 n = count > static_cast<i32>(kMaxValues) ? kMaxValues : static_cast<u32>(count);
      u32 equal = 0;
      for (; equal < n; ++equal) {
        OV_ASSIGN(const u32 reg, mem.get(t, ai_task::kRegisters, equal + 1));
        if (reg != values[equal]) break;
      }
      last = equal;
      if (equal == static_cast<u32>(count)) found = task;
    } else {
      // A negative count matches no task, and the list is walked to its end.
      last = 0;
    }
    if (found == kNone) {
      OV_ASSIGN(task, mem.get(t, ai_task::kNext));
    }
  }
  regs.eax = found;
  regs.ebx = found;
  regs.ecx = found;
  regs.edx = last;
  // Takes off the return address and the five stacked values: 4 + 5 * 4 = 24.
  regs.esp += 24;
  return regs;
}

// --- The kernels --------------------------------------------------------------------------

Result<u32> city(MemoriaJogo& mem, u32 p) {
  OV_TRY(check_player(p, "iagVilleNoyau player outside the AI tables", kCityAddress));
  OV_ASSIGN(const bool now, due(mem, build_record(p) + ai_build::kCityPeriod.offset, kCityAddress));
  if (!now) return 0u;
  // Every damaged structure of the player gets its repair task.
  for (u32 i = 0; i < memory_map::kStructureSlots; ++i) {
    OV_ASSIGN(const u32 s, memory_map::structure_record(i));
    OV_ASSIGN(const u8 status, mem.get(s, structure::kStatus));
    // A status of 0 marks a slot without a structure, so its other fields are not looked at.
    if (status == 0) continue;
    OV_ASSIGN(const u8 owner, mem.get(s, structure::kOwner));
    if (owner != p) continue;
    OV_ASSIGN(const u16 damage, mem.get(s, structure::kDamage));
    if (damage == 0) continue;
    const u32 index[1] = {i};
    // The structure's index is part of the search, so each damaged structure has its own task and
    // a repeated run does not add a second.
    OV_TRY(ensure_post(mem, p, kRepairStructure, index));
  }
  // At most one new structure a run, from the build order.
  OV_ASSIGN(const u8 building, mem.get(status_record(p), ai_status::kCityBuild));
  // choose_mode sets this flag when the stock grows fast above its ceiling, and clears it in a
  // quiet run.
  if (building == 0) return 0u;
  OV_TRY(order_structure(mem, p));
  return 0u;
}

Result<u32> resource(MemoriaJogo& mem, u32 p) {
  OV_TRY(check_player(p, "iagRessNoyau player outside the AI tables", kResourceAddress));
  const u32 r = resource_record(p);
  const u32 s = status_record(p);
  OV_ASSIGN(const bool now, due(mem, r + ai_resources::kPeriod.offset, kResourceAddress));
  if (!now) return 0u;
  // The stock copies: the last ones become the previous ones.
  for (u32 k = 0; k < kResourceKinds; ++k) {
    // The old copy must be saved before the new stock overwrites it; choose_mode takes the growth
    // from the difference of the two.
    OV_ASSIGN(const u32 copy, mem.get(r, ai_resources::kStock, k));
    OV_TRY(mem.put(r, ai_resources::kPrevious, k, copy));
  }
  // The full stock is copied here, with reserved amounts included; the net form is used further
  // down for the cave test.
  OV_ASSIGN(const Stocks stocks, resources(mem, p, false));
  for (u32 k = 0; k < kResourceKinds; ++k) OV_TRY(mem.put(r, ai_resources::kStock, k, stocks[k]));
  // The survival phase ends with the first cave and the first depot.
  OV_ASSIGN(const u8 survived, mem.get(s, ai_status::kSurvivalDone));
  if (survived == 0) {
    OV_ASSIGN(const u16 caves, built(mem, p, to_u8(StructureType::Cave)));
    OV_ASSIGN(const u8 first_cave, mem.get(r, ai_resources::kFirstCave));
    // The count tells that a cave stands and the flag that its tasks were posted. Both are needed,
    // as the flag stays clear when the task table was full.
    if (caves != 0 && first_cave == 0)
      OV_TRY(first_building(mem, p, ai_resources::kFirstCave.offset, {kStockFull, kFirstCave}));
    OV_ASSIGN(const u16 depots, built(mem, p, to_u8(StructureType::Depot)));
    OV_ASSIGN(const u8 first_depot, mem.get(r, ai_resources::kFirstDepot));
    if (depots != 0 && first_depot == 0) OV_TRY(first_building(mem, p, ai_resources::kFirstDepot.offset, {kGrowth}));
    // Read again because the calls above may have set the flags, so survival can end in the same
    // run that handles the second building.
    OV_ASSIGN(const u8 cave_done, mem.get(r, ai_resources::kFirstCave));
    OV_ASSIGN(const u8 depot_done, mem.get(r, ai_resources::kFirstDepot));
    if (cave_done != 0 && depot_done != 0) {
      OV_TRY(mem.put(s, ai_status::kWarFlag, 1));
      OV_TRY(quit_survival(mem, p));
    }
    // Waiting tasks are served during survival too, as this branch returns before the call at the
    // end.
    OV_TRY(serve_waiters(mem, p));
    return 0u;
  }
  // After it: one exploited field, the mode, and the standing tasks.
  OV_TRY(rotate_fields(mem, p));
  OV_TRY(choose_mode(mem, p));
  OV_TRY(ensure_post(mem, p, kResourceRound, {}));
  OV_ASSIGN(const u16 workshops, built(mem, p, to_u8(StructureType::Workshop)));
  if (workshops != 0) OV_TRY(ensure_post(mem, p, kWorkshop, {}));
  OV_ASSIGN(const Stocks free, resources(mem, p, true));
  OV_ASSIGN(const u16 divisor, mem.u16(memory_map::kPlayerBuildCounters + 6 * p));
  OV_ASSIGN(const u16 scale, mem.u16(memory_map::kCaveCapacity + 6 * p));
  // A new cave is wanted once the free stock of resources 0 and 1 comes within 15 of the product.
  // With 2 * 100 the limit is 185, so 120 + 70 = 190 asks for one. The comparison is signed, so a
  // product of 0 gives -15 and not a huge number.
  if (as_signed(u32{divisor} * scale - 15) < as_signed(free[0] + free[1])) {
    const u32 cave[1] = {to_u8(StructureType::Cave)};
    OV_TRY(ensure_post(mem, p, kBuildStructure, cave));
  }
  // Comes last because serving lowers the stock copies, which choose_mode must see in full.
  OV_TRY(serve_waiters(mem, p));
  return 0u;
}

Status quit_survival(MemoriaJogo& mem, u32 p) {
  OV_TRY(check_player(p, "iagRessNoyau player outside the AI tables", kResourceAddress));
  // The normal values are read from memory at the moment of the switch, not built into the code.
  const auto copy = [&](u32 to, u32 from) -> Status {
    OV_ASSIGN(const u32 v, mem.u32(from));
    return mem.set_u32(to, v);
  };
  const u32 b = build_record(p);
  const u32 r = resource_record(p);
  const u32 w = war_record(p);
  OV_TRY(mem.put(status_record(p), ai_status::kSurvivalDone, 1));
  OV_TRY(copy(b + ai_build::kCityPeriod.offset, memory_map::kNormalCityPeriod));
  // The other build order takes effect at the city kernel's next run, as order_structure looks up
  // its table each time.
  OV_TRY(mem.put(b, ai_build::kBuildOrder, 1));
  OV_TRY(copy(r + ai_resources::kPeriod.offset, memory_map::kNormalResourcePeriod));
  OV_TRY(copy(r + ai_resources::kCeiling.offset, memory_map::kNormalCeiling));
  OV_TRY(copy(r + ai_resources::kThreshold52.offset, memory_map::kNormal52));
  OV_TRY(copy(r + ai_resources::kThreshold56.offset, memory_map::kNormal56));
  OV_TRY(copy(r + ai_resources::kThreshold60.offset, memory_map::kNormal60));
  OV_TRY(copy(r + ai_resources::kGrowth.offset, memory_map::kNormalGrowth));
  OV_TRY(copy(w + ai_war::kPeriod.offset, memory_map::kNormalWarPeriod));
  return copy(w + ai_war::kReserveFactor.offset, memory_map::kNormalReserveFactor);
}

Status serve_waiters(MemoriaJogo& mem, u32 p) {
  OV_TRY(check_player(p, "iagRessNoyau player outside the AI tables", kWaitersAddress));
  const u32 r = resource_record(p);
  // The last waiter that stayed in the list; kNone means the head itself has to be changed on a
  // removal.
  u32 previous = kNone;
  OV_ASSIGN(u32 waiter, mem.get(r, ai_resources::kWaiting));
  for (u32 seen = 0; waiter != kNone; ++seen) {
    if (seen >= kListBound) return unported("iagRessNoyau cyclic resource waiters", kWaitersAddress);
    if (waiter >= task_solver::kTaskCount)
      return unported("iagRessNoyau waiter outside the task table", kWaitersAddress);
    const u32 t = task_solver::task_record(waiter);
    // Read before the task is woken and unlinked, so the walk can go on whatever those steps
    // change.
    OV_ASSIGN(const u32 next, mem.get(t, ai_task::kNextWaiter));
    OV_ASSIGN(const u8 k, mem.get(t, ai_task::kWaitKind));
    // Only resources 0 to 2 have a stock copy and a requested amount.
    if (k >= kResourceKinds) return unported("iagRessNoyau waiter without a resource", kWaitersAddress);
    OV_ASSIGN(const u32 amount, mem.get(t, ai_task::kAwaited));
    const u32 copy = r + ai_resources::kStock.offset + 4 * k;
    OV_ASSIGN(const u32 stock, mem.u32(copy));
    // What is handed out comes off the copy at once, so later waiters see the rest. With a stock
    // of 100 and waiters for 60, 50 and 40, the first is served, the second stays and the third
    // takes the last 40.
    if (as_signed(stock) >= as_signed(amount)) {
      OV_TRY(mem.set_u32(copy, stock - amount));
      // The requested total drops by the same amount, since this request is now met.
      OV_TRY(add_to(mem, r + ai_resources::kRequested.offset + 4 * k, 0u - amount));
      OV_TRY(task_solver::wake(mem, waiter, 1));
      if (previous == kNone) {
        OV_TRY(mem.put(r, ai_resources::kWaiting, next));
      } else {
        OV_TRY(mem.put(task_solver::task_record(previous), ai_task::kNextWaiter, next));
      }
      // 0xFF is no resource number, so the task no longer counts as waiting for one.
      OV_TRY(mem.put(t, ai_task::kWaitKind, 0xFF));
    } else {
      // Moves on past waiters that stay; a removed one must not become the predecessor of the
      // next.
      previous = waiter;
    }
    waiter = next;
  }
  return {};
}

// --- On a register record ---

namespace {

// A kernel (or the solver) on a register record: the player (or context) in
// eax, the value back in eax, esp raised by 4.
template <Result<u32> (*Run)(MemoriaJogo&, u32)>
Result<state::Registers> on_eax(MemoriaJogo& mem, const state::Registers& given) {
  // Work is done on a copy, so a failing kernel leaves the given registers unchanged.
  state::Registers regs = given;
  OV_ASSIGN(const u32 value, Run(mem, regs.eax));
  regs.eax = value;
  regs.esp += 4;
  return regs;
}

// "iagUnitNoyau": the units' kernel does nothing.
Result<u32> unit_kernel(MemoriaJogo&, u32) { return 0u; }

// "iagWarNoyau" leaves edx cleared.
Result<state::Registers> war_on_eax(MemoriaJogo& mem, const state::Registers& given) {
  state::Registers regs = given;
  OV_ASSIGN(const u32 value, war(mem, regs.eax));
  // The one difference from on_eax, which hands edx back as it came.
  regs.edx = 0;
  regs.eax = value;
  regs.esp += 4;
  return regs;
}

// Gives search_registers, which takes its memory as const, the signature the table rows need.
Result<state::Registers> search_rows(MemoriaJogo& mem, const state::Registers& regs) {
  return search_registers(mem, regs);
}

// The solver and the kernels can share on_eax because they have one shape, a number in and a value
// out; the search and the war kernel use other registers and need their own wrappers.
constexpr frame::RegisterRow kRows[] = {
    {"iaProbSearchIfAlreadyOne", search_rows},
    {"iaSolver", on_eax<task_solver::solve>},
    {"iagVilleNoyau", on_eax<city>},
    {"iagRessNoyau", on_eax<resource>},
    {"iagWarNoyau", war_on_eax},
    {"iagUnitNoyau", on_eax<unit_kernel>},
};

}  // namespace

std::span<const frame::RegisterRow> register_routines() { return kRows; }

}  // namespace ov_core::kernels
