#include "ai/task_solver.hpp"

#include <array>
#include <cstdint>
#include <string_view>

#include "ai/blocked_site.hpp"
#include "ai/city_messages.hpp"
#include "ai/free_site.hpp"
#include "ai/group_dissolution.hpp"
#include "ai/group_reinforcement.hpp"
#include "ai/group_structure_attack.hpp"
#include "ai/planned_sites.hpp"
#include "ai/planned_sites_building.hpp"
#include "ai/raids.hpp"
#include "ai/rule_operations.hpp"
#include "ai/structure_on_cell.hpp"
#include "state/memory_map.hpp"

namespace ov_core::task_solver {

namespace {

using memory::MemoriaJogo;

constexpr u32 kMaxArguments = 15;

// --- Task record accessors --------------------------------------------------------------------------

// The record of a task read from a list or a caller; indices outside the table
// would address the list heads and the rules behind it.
Result<u32> record(u32 task, std::string_view what, u32 address) {
  if (task >= kTaskCount) return unported(what, address);
  return task_record(task);
}

Result<u32> field(const MemoriaJogo& mem, u32 task, u32 offset) { return mem.u32(task_record(task) + offset); }
Status set_field(MemoriaJogo& mem, u32 task, u32 offset, u32 value) {
  return mem.set_u32(task_record(task) + offset, value);
}
Result<u32> reg(const MemoriaJogo& mem, u32 task, u32 k) { return field(mem, task, kTaskRegisters + 4 * k); }
Status set_reg(MemoriaJogo& mem, u32 task, u32 k, u32 value) {
  return set_field(mem, task, kTaskRegisters + 4 * k, value);
}

Status add_to(MemoriaJogo& mem, u32 address, u32 delta) {
  OV_ASSIGN(const u32 v, mem.u32(address));
  return mem.set_u32(address, v + delta);
}

bool valid_context(u32 context) {
  return context >= memory_map::kSolverContexts && context <= context_address(kContextCount - 1) &&
         (context - memory_map::kSolverContexts) % 16 == 0;
}

// --- Inline operations -------------------------------------------------------------------------------

constexpr u32 kOpTrue = 0x47F31C;
constexpr u32 kOpFalse = 0x47F322;
constexpr u32 kOpSleep = 0x47DA7A;
constexpr u32 kOpEqual = 0x481280;
constexpr u32 kOpGreater = 0x481296;
constexpr u32 kOpAdd = 0x4812AC;
constexpr u32 kOpSubtract = 0x4812B9;
constexpr u32 kOpPercent = 0x4812D0;
constexpr u32 kOpIdentity = 0x4812F4;
constexpr u32 kOpMission = 0x4812F7;
constexpr u32 kOpDivide = 0x481302;
constexpr u32 kFail = 0xFFFFFFFF;

struct MinimumCount {
  u32 op;
  u32 count;
  std::string_view text;
};

constexpr std::string_view kIncomplete = "iaSolver incomplete rule arguments";
constexpr std::array<MinimumCount, 14> kMinimumCounts = {{
    {kOpSleep, 1, kIncomplete},
    {kOpIdentity, 1, kIncomplete},
    {0x480064, 2, kIncomplete},
    {0x4800F1, 2, kIncomplete},
    {kOpEqual, 2, kIncomplete},
    {kOpGreater, 2, kIncomplete},
    {kOpAdd, 2, kIncomplete},
    {kOpSubtract, 2, kIncomplete},
    {kOpPercent, 2, kIncomplete},
    {kOpDivide, 2, kIncomplete},
    {0x4822ED, 2, kIncomplete},
    {0x47FCE9, 4, "I_CompleteMilitairesDansGroupe incomplete arguments"},
    {0x480816, 2, "B_ReserveGhostBatiment missing arguments"},
    {0x480760, 1, "I_DonneBatimentOccupe missing argument"},
}};

// The operations of the computer players' rule operation table (queries and
// actions on players, resources, groups and the map).
constexpr std::array<u32, 90> kRuleTable = {
    0x46030A, 0x47FC58, 0x47FE4B, 0x47FEAD, 0x47FF34, 0x47FF65, 0x47FFA4, 0x47FFD8, 0x47FFFB, 0x48001E,
    0x4801A2, 0x4801D2, 0x4802FB, 0x4804A1, 0x480644, 0x48068F, 0x4806DB, 0x4806ED, 0x480731, 0x480803,
    0x480859, 0x4808B4, 0x48094A, 0x480951, 0x480AED, 0x480CEE, 0x480D56, 0x480D97, 0x480E1F, 0x480E4F,
    0x480E72, 0x480EA6, 0x480EE2, 0x480F16, 0x481034, 0x481049, 0x481075, 0x4810AA, 0x481133, 0x481146,
    0x481372, 0x481399, 0x481400, 0x481426, 0x481738, 0x48179E, 0x4817F2, 0x481806, 0x48181A, 0x481833,
    0x4819D7, 0x481B46, 0x481B9E, 0x481BB1, 0x481BCF, 0x481BE8, 0x481C03, 0x481C28, 0x481C38, 0x481C4A,
    0x481C75, 0x481C9B, 0x481E07, 0x481E88, 0x481ECE, 0x481FB4, 0x482010, 0x482020, 0x482085, 0x4820E7,
    0x48213C, 0x48219E, 0x4821F0, 0x482265, 0x4822AB, 0x482433, 0x482501, 0x482579, 0x48264A, 0x482667,
    0x485D7B, 0x485DFC, 0x485E53, 0x485E66, 0x485E7C, 0x485E98, 0x485EC2, 0x485EF3, 0x485F20, 0x4897A5,
};

i32 as_signed(u32 v) { return static_cast<i32>(v); }

}  // namespace

// --- Task life cycle -----------------------------------------------------------------------------------

Result<u32> new_task(MemoriaJogo& mem, u32 kind) {
  // Kind 0 and kinds of 64 and above have no rules.
  const i32 k = as_signed(kind);
  if (k == 0 || k >= static_cast<i32>(kProblemKinds)) return kNone;
  // The kind's entry rule.
  OV_ASSIGN(const u16 entry, mem.u16(memory_map::kRuleEntryTable + 2 * kind));
  if (entry == 0) return kNone;
  // The first free task.
  OV_ASSIGN(const u32 task, mem.u32(memory_map::kFreeTasks + kHeadFirst));
  if (task == kNone) return kNone;
  OV_TRY(record(task, "iaProbNew free task outside the table", memory_map::kSolverAddress));
  // Off the free list.
  OV_ASSIGN(const u32 next_free, field(mem, task, kTaskNext));
  OV_TRY(mem.set_u32(memory_map::kFreeTasks + kHeadFirst, next_free));
  OV_TRY(set_field(mem, task, kTaskNext, kNone));
  OV_TRY(add_to(mem, memory_map::kFreeTasks + kHeadCount, kNone));
  OV_TRY(add_to(mem, memory_map::kLiveTasks, 1));
  // A fresh task at the kind's entry rule; the registers keep what they held.
  const u32 r = task_record(task);
  OV_TRY(mem.set_u32(r + kTaskParent, kNone));
  OV_TRY(mem.set_u32(r + kTaskNextWaiter, kNone));
  OV_TRY(mem.set_u16(r + kTaskKind, static_cast<u16>(kind)));
  OV_TRY(mem.set_u16(r + kTaskPendingSub, 0));
  OV_TRY(mem.set_u8(r + kTaskSleeping, 0));
  OV_TRY(mem.set_u8(r + kTaskWoken, 0));
  OV_TRY(mem.set_u32(r + kTaskAwaited, 0));
  OV_TRY(mem.set_u8(r + kTaskWaitKind, 0xFF));
  OV_TRY(mem.set_u32(r + kTaskRegisters, 0));
  OV_TRY(mem.set_u32(r + kTaskRule, entry));
  return task;
}

Result<u32> post(MemoriaJogo& mem, std::span<const u32, 8> args) {
  const u32 player = args[0];
  // Contexts beyond the monsters' would address the live count and the rules.
  if (player >= kContextCount) return unported("iaProbPost invalid player", kTailAddress);
  // The task.
  OV_ASSIGN(const u32 task, new_task(mem, args[1]));
  if (task == kNone) return kNone;
  // Its arguments and player.
  for (u32 i = 0; i < 6; ++i) OV_TRY(set_reg(mem, task, i + 1, args[2 + i]));
  OV_TRY(mem.set_u8(task_record(task) + kTaskPlayer, static_cast<u8>(player)));
  // At the tail of the player's context.
  const u32 context = context_address(player);
  OV_ASSIGN(const u32 first, mem.u32(context + kHeadFirst));
  if (first == kNone) {
    OV_TRY(mem.set_u32(context + kHeadFirst, task));
  } else {
    u32 at = first;
    for (u32 links = 0;; ++links) {
      if (links >= kTailBound) return unported("listLinkElemToTail cyclic list", kTailAddress);
      OV_TRY(record(at, "listLinkElemToTail task outside the table", kTailAddress));
      OV_ASSIGN(const u32 next, field(mem, at, kTaskNext));
      if (next == kNone) break;
      at = next;
    }
    OV_TRY(set_field(mem, at, kTaskNext, task));
  }
  OV_TRY(set_field(mem, task, kTaskNext, kNone));
  // One more in the context's count word.
  OV_TRY(add_to(mem, context + kHeadCount, 1));
  return task;
}

Result<u32> sleep(MemoriaJogo& mem, u32 task, u32 count) {
  OV_ASSIGN(const u32 r, record(task, "iaProbSleep task outside the table", memory_map::kSolverAddress));
  OV_TRY(mem.set_u8(r + kTaskSleeping, 1));
  OV_TRY(mem.set_u32(r + kTaskRegisters, count));
  return 0u;
}

Result<u32> wake(MemoriaJogo& mem, u32 task, u32 value) {
  OV_ASSIGN(const u32 r, record(task, "iaProbWake task outside the table", memory_map::kSolverAddress));
  OV_TRY(mem.set_u8(r + kTaskSleeping, 0));
  OV_TRY(mem.set_u8(r + kTaskWoken, 1));
  OV_TRY(mem.set_u32(r + kTaskRegisters, 0));
  OV_TRY(mem.set_u32(r + kTaskResult, value));
  return 0u;
}

Status remove(MemoriaJogo& mem, u32 context, u32 task) {
  OV_TRY(record(task, "iaSolver task outside the table", kRemoveAddress));
  // The parent wakes; its result stays as the ending rule left it.
  OV_ASSIGN(const u32 parent, field(mem, task, kTaskParent));
  if (parent != kNone) {
    OV_ASSIGN(const u32 p, record(parent, "iaSolver parent outside the table", kRemoveAddress));
    OV_TRY(mem.set_u8(p + kTaskSleeping, 0));
    OV_TRY(mem.set_u8(p + kTaskWoken, 1));
  }
  // Find it in the context's list.
  u32 previous = kNone;
  OV_ASSIGN(u32 at, mem.u32(context + kHeadFirst));
  for (u32 links = 0; at != task; ++links) {
    if (at == kNone) return unported("iaSolver task outside context", kRemoveAddress);
    if (links >= kRemoveBound) return unported("iaSolver cyclic context", kRemoveAddress);
    OV_TRY(record(at, "iaSolver task outside the table", kRemoveAddress));
    previous = at;
    OV_ASSIGN(at, field(mem, at, kTaskNext));
  }
  // Unlink it.
  OV_ASSIGN(const u32 next, field(mem, task, kTaskNext));
  if (previous == kNone) {
    OV_TRY(mem.set_u32(context + kHeadFirst, next));
  } else {
    OV_TRY(set_field(mem, previous, kTaskNext, next));
  }
  // One less in the context's count word.
  OV_TRY(add_to(mem, context + kHeadCount, kNone));
  // Back at the front of the free list.
  OV_ASSIGN(const u32 first_free, mem.u32(memory_map::kFreeTasks + kHeadFirst));
  OV_TRY(set_field(mem, task, kTaskNext, first_free));
  OV_TRY(mem.set_u32(memory_map::kFreeTasks + kHeadFirst, task));
  OV_TRY(add_to(mem, memory_map::kFreeTasks + kHeadCount, 1));
  return add_to(mem, memory_map::kLiveTasks, kNone);
}

// --- The solver -------------------------------------------------------------------------------------------

namespace {

// Runs one task by rules until it yields (sleeps, starts a sub-task, ends, or
// meets the step budget at a rule that loops on itself).
Status run_task(MemoriaJogo& mem, u32 context, u32 task, u32& steps) {
  const u32 t = task_record(task);
  for (;;) {
    // The step budget of the call.
    OV_ASSIGN(const u32 rule, mem.u32(t + kTaskRule));
    const u32 rr = rule_record(rule);
    if (++steps > kStepBudget) {
      OV_ASSIGN(const u32 on_success, mem.u32(rr + kRuleSuccess));
      OV_ASSIGN(const u32 on_failure, mem.u32(rr + kRuleFailure));
      if (on_success != rule && on_failure != rule)
        return unported("iaSolver instruction budget", memory_map::kSolverAddress);
      steps = 0;
      return {};
    }
    // The rule's operation and registers.
    OV_ASSIGN(const u32 op, mem.u32(rr + kRuleOperation));
    OV_ASSIGN(const u32 flags, mem.u32(rr + kRuleFlags));
    const u32 result_reg = flags & 15;
    u32 value = 0;
    OV_ASSIGN(const u8 woken, mem.u8(t + kTaskWoken));
    if (woken != 0) {
      // A woken task completes the rule that suspended it.
      OV_ASSIGN(const u16 pending, mem.u16(t + kTaskPendingSub));
      OV_ASSIGN(value, mem.u32(t + kTaskResult));
      if (pending != 0) {
        OV_TRY(mem.set_u16(t + kTaskPendingSub, 0));
      } else if (result_reg != 0) {
        OV_TRY(set_reg(mem, task, result_reg, value));
      }
      OV_TRY(mem.set_u8(t + kTaskWoken, 0));
    } else {
      // The arguments; a problem kind starts a sub-task.
      const u32 n = (flags >> 4) & 15;
      std::array<u32, kMaxArguments> args{};
      OV_ASSIGN(const u32 immediate, mem.u32(rr + kRuleImmediate));
      for (u32 i = 0; i < n; ++i) {
        const u32 source = (flags >> ((8 + 4 * i) % 32)) & 15;
        if (source == 0) {
          args[i] = immediate;
        } else {
          OV_ASSIGN(args[i], reg(mem, task, source));
        }
      }
      if (op < kProblemKinds) {
        OV_ASSIGN(const u32 sub, new_task(mem, op));
        if (sub == kNone) return remove(mem, context, task);
        for (u32 i = 0; i < n; ++i) OV_TRY(set_reg(mem, sub, i + 1, args[i]));
        OV_ASSIGN(const u8 player, mem.u8(t + kTaskPlayer));
        const u32 s = task_record(sub);
        OV_TRY(mem.set_u8(s + kTaskPlayer, player));
        OV_ASSIGN(const u32 next, mem.u32(t + kTaskNext));
        OV_TRY(mem.set_u32(s + kTaskNext, next));
        OV_TRY(mem.set_u32(t + kTaskNext, sub));
        OV_TRY(mem.set_u32(s + kTaskParent, task));
        OV_TRY(mem.set_u32(s + kTaskRegisters, 0));
        OV_TRY(mem.set_u8(t + kTaskSleeping, 1));
        return mem.set_u16(t + kTaskPendingSub, static_cast<u16>(op));
      }
      // An operation; one that suspends the task leaves the rule unfinished.
      OV_ASSIGN(const u8 player, mem.u8(t + kTaskPlayer));
      OV_ASSIGN(value, operation(mem, op, std::span<const u32>(args.data(), n), player, task));
      OV_ASSIGN(const u8 sleeping, mem.u8(t + kTaskSleeping));
      if (sleeping != 0) return {};
      if (result_reg != 0) OV_TRY(set_reg(mem, task, result_reg, value));
    }
    // The next rule.
    OV_ASSIGN(const u32 next_rule, mem.u32(rr + (value == kFail ? kRuleFailure : kRuleSuccess)));
    // A rule below 4 ends the task.
    if (next_rule < 4) {
      OV_ASSIGN(const u32 parent, mem.u32(t + kTaskParent));
      if ((next_rule == 1 || next_rule == 2) && parent != kNone) {
        OV_ASSIGN(const u32 p, record(parent, "iaSolver parent outside the table", memory_map::kSolverAddress));
        OV_TRY(mem.set_u32(p + kTaskResult, next_rule == 1 ? 1u : kFail));
      }
      return remove(mem, context, task);
    }
    OV_TRY(mem.set_u32(t + kTaskRule, next_rule));
  }
}

}  // namespace

Result<u32> solve(MemoriaJogo& mem, u32 context) {
  // One of the five contexts.
  if (!valid_context(context)) return unported("iaSolver invalid context", memory_map::kSolverAddress);
  // One step counter for the whole call.
  u32 steps = 0;
  // Each task once, in list order; the successor is read before the task runs.
  OV_ASSIGN(u32 task, mem.u32(context + kHeadFirst));
  for (u32 visits = 0; task != kNone; ++visits) {
    if (visits > kStepBudget) return unported("iaSolver cyclic context", memory_map::kSolverAddress);
    OV_ASSIGN(const u32 t, record(task, "iaSolver task outside the table", memory_map::kSolverAddress));
    OV_ASSIGN(const u32 next, mem.u32(t + kTaskNext));
    // A sleeping task counts down its visits.
    OV_ASSIGN(const u8 sleeping, mem.u8(t + kTaskSleeping));
    bool run = true;
    if (sleeping != 0) {
      OV_ASSIGN(const u32 c, mem.u32(t + kTaskRegisters));
      if (as_signed(c) < 1) {
        run = false;
      } else {
        OV_TRY(mem.set_u32(t + kTaskRegisters, c - 1));
        if (c != 1) {
          run = false;
        } else {
          OV_TRY(mem.set_u8(t + kTaskSleeping, 0));
          OV_TRY(mem.set_u8(t + kTaskWoken, 1));
          OV_TRY(mem.set_u32(t + kTaskResult, 1));
        }
      }
    }
    // Run it.
    if (run) OV_TRY(run_task(mem, context, task, steps));
    task = next;
  }
  OV_ASSIGN(const u32 live, mem.u32(memory_map::kLiveTasks));
  return live == 0 ? kNoTaskLive : 0u;
}

// --- Rule operations ------------------------------------------------------------------------------------

Result<u32> operation(MemoriaJogo& mem, u32 op, std::span<const u32> args, u8 player, u32 task) {
  // Argument counts.
  for (const MinimumCount& m : kMinimumCounts) {
    if (m.op == op && args.size() < m.count) return unported(m.text, op);
  }
  // The inline operations.
  const i32 a = args.empty() ? 0 : as_signed(args[0]);
  const i32 b = args.size() < 2 ? 0 : as_signed(args[1]);
  const u32 ua = args.empty() ? 0 : args[0];
  const u32 ub = args.size() < 2 ? 0 : args[1];
  switch (op) {
    case kOpTrue:
      return 1u;
    case kOpFalse:
      return kFail;
    case kOpSleep:
      OV_TRY(sleep(mem, task, ua));
      return 1u;
    case kOpEqual:
      return a == b ? 1u : kFail;
    case kOpGreater:
      return a > b ? 1u : kFail;
    case kOpAdd:
      return ua + ub;
    case kOpSubtract:
      return a < b ? 0u : ua - ub;
    case kOpPercent:
      if (b == 0 || (a == INT32_MIN && b == -1)) return unported("iaSolver x86 signed division fault", kOpPercent);
      return static_cast<u32>(a / b) * 100u;
    case kOpIdentity:
      return ua;
    case kOpMission: {
      OV_ASSIGN(const u8 mission, mem.u8(memory_map::kMissionNumber));
      return u32{mission};
    }
    case kOpDivide:
      if (b == 0) return kFail;
      if (a == INT32_MIN && b == -1) return unported("iaSolver x86 signed division fault", kOpDivide);
      return static_cast<u32>(a / b);
    default:
      break;
  }
  // Waiting for a structure event or for resources.
  if (op == city_messages::kWaitForType || op == city_messages::kWaitForMessage) {
    return city_messages::wait_building(mem, op, args, player, task);
  }
  if (op == city_messages::kWaitForResource) return city_messages::wait_resource(mem, args, player, task);
  // Groups, ghost sites and colonists.
  if (op == group_reinforcement::kOperation) return group_reinforcement::fill(mem, args);
  if (planned_sites::answers(op)) return planned_sites::operation(mem, op, args, player, task);
  if (planned_sites_building::answers(op)) return planned_sites_building::from_arguments(mem, op, args, player, task);
  if (op == group_dissolution::kDispose) return group_dissolution::dispose(mem, args, player);
  // Places, structures on cells and attacks on structures.
  switch (op) {
    case 0x480064:
      return free_site::search(mem, ua, free_site::Point::cell, ub, task);
    case 0x4800F1:
      return blocked_site::search(mem, ua, ub, player, task);
    case 0x480ACE:
      return structure_on_cell::from_arguments(mem, args, task);
    case group_structure_attack::kOperation:
      return group_structure_attack::from_arguments(mem, args);
    default:
      break;
  }
  // The rule operation table.
  for (const u32 entry : kRuleTable) {
    if (entry == op) return rule_operations::operation(mem, op, args, player);
  }
  // The raid and monster operations.
  return raids::rule(mem, op, args, player, task);
}

namespace {

// Each refuses a short argument list itself: the lists come from the rule data.
Result<u32> r_solver(MemoriaJogo& mem, std::span<const u32> args) {
  if (args.empty()) return unported("iaSolver missing context", memory_map::kSolverAddress);
  return solve(mem, args[0]);
}
Result<u32> r_raid_rule(MemoriaJogo& mem, std::span<const u32> args) {
  if (args.size() < 3) return unported("RaidRule incomplete arguments", memory_map::kSolverAddress);
  return operation(mem, args[0], args.subspan(3), static_cast<u8>(args[1]), args[2]);
}
Result<u32> r_prob_new(MemoriaJogo& mem, std::span<const u32> args) {
  if (args.empty()) return unported("iaProbNew missing kind", memory_map::kSolverAddress);
  return new_task(mem, args[0]);
}
Result<u32> r_prob_post(MemoriaJogo& mem, std::span<const u32> args) {
  if (args.size() < 8) return unported("iaProbPost incomplete arguments", kTailAddress);
  return post(mem, args.first<8>());
}
Result<u32> r_prob_sleep(MemoriaJogo& mem, std::span<const u32> args) {
  if (args.size() < 2) return unported("iaProbSleep incomplete arguments", memory_map::kSolverAddress);
  return sleep(mem, args[0], args[1]);
}

constexpr frame::NamedRoutine kRoutines[] = {
    {"iaSolver", 0, r_solver},      {"RaidRule", 0, r_raid_rule},     {"iaProbNew", 0, r_prob_new},
    {"iaProbPost", 0, r_prob_post}, {"iaProbSleep", 0, r_prob_sleep},
};

}  // namespace

frame::ProviderTable routines() { return {kRoutines, "unknown task provider", memory_map::kSolverAddress}; }

Result<u32> call(MemoriaJogo& mem, std::string_view name, std::span<const u32> args) {
  return frame::call_at(frame::Provider::Tasks, mem, name, args);
}

}  // namespace ov_core::task_solver
