/*
 * Runs small rule programs as cooperative tasks stored in the memory image. new_task takes a
 * record off the free list, post appends it to a context's list, and solve walks that list once,
 * handing each task that is due to run_task. There a rule starts a sub-task or calls operation,
 * and the resulting value picks the success or failure link. A task yields by sleeping, waiting
 * for a sub-task or ending, when remove wakes its parent and recycles the record. The lists, their
 * counts and the live count must change together.
 */
#include "ai/task_solver.hpp"

#include <array>
#include <cstdint>
#include <string_view>

#include "ai/blocked_site.hpp"
#include "ai/city_messages.hpp"
#include "ai/free_site.hpp"
#include "ai/group_dissolution.hpp"
#include "ai/group_orders.hpp"
#include "ai/group_reinforcement.hpp"
#include "ai/group_structure_attack.hpp"
#include "ai/planned_sites.hpp"
#include "ai/planned_sites_building.hpp"
#include "ai/raids.hpp"
#include "ai/rule_operations.hpp"
#include "ai/structure_on_cell.hpp"
#include "state/ai_task_record.hpp"
#include "state/memory_map.hpp"

namespace ov_core::task_solver {

namespace {

using memory::MemoriaJogo;

// The argument count is a 4-bit field of the rule's flags, so 15 is the most a rule can ask for
// and the argument array cannot overflow.
constexpr u32 kMaxArguments = 15;
// Value and failure share one word: a computed result of -1 follows the failure link just like a
// refusal.
constexpr u32 kFail = 0xFFFFFFFF;  // a rule operation's failure: the solver follows the failure link

// --- Task record accessors --------------------------------------------------------------------------

// The record of a task read from a list or a caller; indices outside the table
// would address the list heads and the rules behind it.
Result<u32> record(u32 task, std::string_view what, u32 address) {
  // kNone is refused here as well, so a caller walking a list tests for its end before it asks for
  // the record.
  if (task >= kTaskCount) return unported(what, address);
  return task_record(task);
}

// field, set_field, reg and set_reg do not check the index: the task must have passed record() or
// come from new_task.
Result<u32> field(const MemoriaJogo& mem, u32 task, record::Field<u32> f) { return mem.get(task_record(task), f); }
Status set_field(MemoriaJogo& mem, u32 task, record::Field<u32> f, u32 value) {
  return mem.put(task_record(task), f, value);
}
// Register 0 holds the sleep countdown. Rules reach only registers 1 to 15, because a 0 in a
// rule's flags means "immediate" for an argument and "no result" for the target.
Result<u32> reg(const MemoriaJogo& mem, u32 task, u32 k) { return mem.get(task_record(task), ai_task::kRegisters, k); }
Status set_reg(MemoriaJogo& mem, u32 task, u32 k, u32 value) {
  return mem.put(task_record(task), ai_task::kRegisters, k, value);
}

// The sum wraps at 32 bits, so passing kNone as delta subtracts one: 5 + 0xFFFFFFFF gives 4. The
// list and live counts are lowered this way.
Status add_to(MemoriaJogo& mem, u32 address, u32 delta) {
  OV_ASSIGN(const u32 v, mem.u32(address));
  return mem.set_u32(address, v + delta);
}

// Accepts just the starts of the five 16-byte list heads, at offsets 0, 16, 32, 48 and 64 from the
// first. Another address would make solve read unrelated words as a list.
bool valid_context(u32 context) {
  return context >= memory_map::kSolverContexts && context <= context_address(kContextCount - 1) &&
         (context - memory_map::kSolverContexts) % 16 == 0;
}

i32 as_signed(u32 v) { return static_cast<i32>(v); }

}  // namespace

// --- Task life cycle -----------------------------------------------------------------------------------

Result<u32> new_task(MemoriaJogo& mem, u32 kind) {
  // Kind 0 and kinds of 64 and above have no rules.
  const i32 k = as_signed(kind);
  if (k == 0 || k >= static_cast<i32>(kProblemKinds)) return kNone;
  // The kind's entry rule.
  OV_ASSIGN(const u16 entry, mem.u16(memory_map::kRuleEntryTable + 2 * kind));
  // A zero in the entry table marks a kind without rules. This and the empty free list are
  // answered before anything is written, so a kNone answer leaves the lists and counts as they
  // were.
  if (entry == 0) return kNone;
  // The first free task.
  OV_ASSIGN(const u32 task, mem.get(memory_map::kFreeTasks, task_list::kFirst));
  if (task == kNone) return kNone;
  // The index is checked before the free list head moves, since the successor is read from that
  // very record.
  OV_TRY(record(task, "iaProbNew free task outside the table", memory_map::kSolverAddress));
  // Off the free list.
  OV_ASSIGN(const u32 next_free, field(mem, task, ai_task::kNext));
  OV_TRY(mem.put(memory_map::kFreeTasks, task_list::kFirst, next_free));
  OV_TRY(set_field(mem, task, ai_task::kNext, kNone));
  // The free count goes down and the live count goes up by the same one; remove does the reverse.
  // solve reports from the live count, so the pair must stay in step.
  OV_TRY(add_to(mem, memory_map::kFreeTasks + task_list::kCount.offset, kNone));
  OV_TRY(add_to(mem, memory_map::kLiveTasks, 1));
  // A fresh task at the kind's entry rule; the registers keep what they held.
  const u32 r = task_record(task);
  // The player is not set here: post and the sub-task branch of run_task each write it after this
  // call, before the task can run.
  OV_TRY(mem.put(r, ai_task::kParent, kNone));
  OV_TRY(mem.put(r, ai_task::kNextWaiter, kNone));
  OV_TRY(mem.put(r, ai_task::kKind, static_cast<u16>(kind)));
  OV_TRY(mem.put(r, ai_task::kPendingSub, 0));
  OV_TRY(mem.put(r, ai_task::kSleeping, 0));
  // A flag left over from the record's previous use would make run_task skip the first rule's
  // operation and take the old result as its value.
  OV_TRY(mem.put(r, ai_task::kWoken, 0));
  OV_TRY(mem.put(r, ai_task::kAwaited, 0));
  OV_TRY(mem.put(r, ai_task::kWaitKind, 0xFF));
  OV_TRY(mem.put(r, ai_task::kRegisters, 0, 0));
  OV_TRY(mem.put(r, ai_task::kRule, entry));
  return task;
}

// args[0] is the player, args[1] the kind and args[2] to args[7] fill registers 1 to 6. The player
// is checked before new_task, so a refused one does not use up a record.
Result<u32> post(MemoriaJogo& mem, std::span<const u32, 8> args) {
  const u32 player = args[0];
  // Contexts beyond the monsters' would address the live count and the rules.
  if (player >= kContextCount) return unported("iaProbPost invalid player", kTailAddress);
  // The task.
  OV_ASSIGN(const u32 task, new_task(mem, args[1]));
  if (task == kNone) return kNone;
  // Its arguments and player.
  for (u32 i = 0; i < 6; ++i) OV_TRY(set_reg(mem, task, i + 1, args[2 + i]));
  OV_TRY(mem.put(task_record(task), ai_task::kPlayer, static_cast<u8>(player)));
  // At the tail of the player's context.
  const u32 context = context_address(player);
  OV_ASSIGN(const u32 first, mem.get(context, task_list::kFirst));
  // An empty context takes the task as its head; otherwise the walk below finds the last task and
  // links the new one behind it, so tasks run in the order they were posted.
  if (first == kNone) {
    OV_TRY(mem.put(context, task_list::kFirst, task));
  } else {
    u32 at = first;
    for (u32 links = 0;; ++links) {
      // A damaged list that links back to itself would keep the walk going for ever; the bound
      // turns that into an error.
      if (links >= kTailBound) return unported("listLinkElemToTail cyclic list", kTailAddress);
      OV_TRY(record(at, "listLinkElemToTail task outside the table", kTailAddress));
      OV_ASSIGN(const u32 next, field(mem, at, ai_task::kNext));
      if (next == kNone) break;
      at = next;
    }
    OV_TRY(set_field(mem, at, ai_task::kNext, task));
  }
  // Ends the list at the new task. A stale link here would make solve run on into whatever record
  // it named.
  OV_TRY(set_field(mem, task, ai_task::kNext, kNone));
  // One more in the context's count word.
  OV_TRY(add_to(mem, context + task_list::kCount.offset, 1));
  return task;
}

// solve lowers the count once per visit. With 3, two visits only count down (3 to 2, 2 to 1) and
// the third wakes the task and runs it. With 0 or less solve leaves the count alone and the task
// waits for wake or for the end of a sub-task.
Result<u32> sleep(MemoriaJogo& mem, u32 task, u32 count) {
  OV_ASSIGN(const u32 r, record(task, "iaProbSleep task outside the table", memory_map::kSolverAddress));
  OV_TRY(mem.put(r, ai_task::kSleeping, 1));
  OV_TRY(mem.put(r, ai_task::kRegisters, 0, count));
  return 0u;
}

// The value is stored, not acted on: at the next visit run_task takes it as the result of the rule
// that suspended the task, so kFail sends the task down the failure link. Clearing register 0
// cancels a countdown still under way.
Result<u32> wake(MemoriaJogo& mem, u32 task, u32 value) {
  OV_ASSIGN(const u32 r, record(task, "iaProbWake task outside the table", memory_map::kSolverAddress));
  OV_TRY(mem.put(r, ai_task::kSleeping, 0));
  OV_TRY(mem.put(r, ai_task::kWoken, 1));
  OV_TRY(mem.put(r, ai_task::kRegisters, 0, 0));
  OV_TRY(mem.put(r, ai_task::kResult, value));
  return 0u;
}

Status remove(MemoriaJogo& mem, u32 context, u32 task) {
  OV_TRY(record(task, "iaSolver task outside the table", kRemoveAddress));
  // The parent wakes; its result stays as the ending rule left it.
  OV_ASSIGN(const u32 parent, field(mem, task, ai_task::kParent));
  // Only the sleep and woken flags change here. run_task writes the parent's result just before it
  // calls remove, when the ending rule gives one.
  if (parent != kNone) {
    OV_ASSIGN(const u32 p, record(parent, "iaSolver parent outside the table", kRemoveAddress));
    OV_TRY(mem.put(p, ai_task::kSleeping, 0));
    OV_TRY(mem.put(p, ai_task::kWoken, 1));
  }
  // Find it in the context's list.
  u32 previous = kNone;
  OV_ASSIGN(u32 at, mem.get(context, task_list::kFirst));
  // previous trails one task behind at, because the list is singly linked and unlinking needs the
  // predecessor. It stays kNone when the task is the head.
  for (u32 links = 0; at != task; ++links) {
    if (at == kNone) return unported("iaSolver task outside context", kRemoveAddress);
    if (links >= kRemoveBound) return unported("iaSolver cyclic context", kRemoveAddress);
    OV_TRY(record(at, "iaSolver task outside the table", kRemoveAddress));
    previous = at;
    OV_ASSIGN(at, field(mem, at, ai_task::kNext));
  }
  // Unlink it.
  OV_ASSIGN(const u32 next, field(mem, task, ai_task::kNext));
  // The head of the list lives in the context, not in a task record, so removing the first task
  // rewrites the context instead of a predecessor.
  if (previous == kNone) {
    OV_TRY(mem.put(context, task_list::kFirst, next));
  } else {
    OV_TRY(set_field(mem, previous, ai_task::kNext, next));
  }
  // One less in the context's count word.
  OV_TRY(add_to(mem, context + task_list::kCount.offset, kNone));
  // Back at the front of the free list.
  OV_ASSIGN(const u32 first_free, mem.get(memory_map::kFreeTasks, task_list::kFirst));
  // The same link field serves the context list and the free list, so the successor had to be read
  // and used before this line overwrites it.
  OV_TRY(set_field(mem, task, ai_task::kNext, first_free));
  // The record goes to the front and is the next one new_task hands out, with registers 1 and up
  // still holding this task's values.
  OV_TRY(mem.put(memory_map::kFreeTasks, task_list::kFirst, task));
  OV_TRY(add_to(mem, memory_map::kFreeTasks + task_list::kCount.offset, 1));
  return add_to(mem, memory_map::kLiveTasks, kNone);
}

// --- The solver -------------------------------------------------------------------------------------------

namespace {

// Runs one task by rules until it yields (sleeps, starts a sub-task, ends, or
// meets the step budget at a rule that loops on itself).
Status run_task(MemoriaJogo& mem, u32 context, u32 task, u32& steps) {
  // The index is used unchecked here; solve has passed it through record() first.
  const u32 t = task_record(task);
  for (;;) {
    // The step budget of the call.
    OV_ASSIGN(const u32 rule, mem.get(t, ai_task::kRule));
    const u32 rr = rule_record(rule);
    // The counter is shared by the tasks of one solve call. At step 10001 a rule that names itself
    // as a successor is taken for a deliberate wait: the counter restarts at 0 and the task
    // yields, still on that rule, until the next call. Any other rule at that point is reported as
    // an error.
    if (++steps > kStepBudget) {
      OV_ASSIGN(const u32 on_success, mem.get(rr, ai_rule::kSuccess));
      OV_ASSIGN(const u32 on_failure, mem.get(rr, ai_rule::kFailure));
      if (on_success != rule && on_failure != rule)
        return unported("iaSolver instruction budget", memory_map::kSolverAddress);
      steps = 0;
      return {};
    }
    // The rule's operation and registers.
    OV_ASSIGN(const u32 op, mem.get(rr, ai_rule::kOperation));
    OV_ASSIGN(const u32 flags, mem.get(rr, ai_rule::kFlags));
    // The low four bits name the result register, the next four the argument count, and from bit 8
    // each argument has four bits for its source. Flags 0x3021 mean: result in register 1, two
    // arguments, the first the immediate (0), the second register 3.
    const u32 result_reg = flags & 15;
    u32 value = 0;
    OV_ASSIGN(const u8 woken, mem.get(t, ai_task::kWoken));
    // The operation is not run again after a sleep; the stored result stands in for its value.
    // Running it again could put the task straight back to sleep.
    if (woken != 0) {
      // A woken task completes the rule that suspended it.
      OV_ASSIGN(const u16 pending, mem.get(t, ai_task::kPendingSub));
      OV_ASSIGN(value, mem.get(t, ai_task::kResult));
      // A pending sub-task means the value is the sub-task's verdict. It picks the link below but
      // is not written to the rule's result register, unlike the result of an operation that
      // slept.
      if (pending != 0) {
        OV_TRY(mem.put(t, ai_task::kPendingSub, 0));
      } else if (result_reg != 0) {
        OV_TRY(set_reg(mem, task, result_reg, value));
      }
      OV_TRY(mem.put(t, ai_task::kWoken, 0));
    } else {
      // The arguments; a problem kind starts a sub-task.
      const u32 n = (flags >> 4) & 15;
      std::array<u32, kMaxArguments> args{};
      OV_ASSIGN(const u32 immediate, mem.get(rr, ai_rule::kImmediate));
      for (u32 i = 0; i < n; ++i) {
        // The shift wraps at 32: the sixth argument uses bits 28 to 31 and the seventh comes round
        // to bits 0 to 3, the nibble that also names the result register.
        const u32 source = (flags >> ((8 + 4 * i) % 32)) & 15;
        if (source == 0) {
          args[i] = immediate;
        } else {
          OV_ASSIGN(args[i], reg(mem, task, source));
        }
      }
      // Values below 64 are problem kinds and the rest are operation addresses, so an operation
      // cannot be given an address below 64.
      if (op < kProblemKinds) {
        OV_ASSIGN(const u32 sub, new_task(mem, op));
        // Without a sub-task the rule cannot go on and the task itself ends. Its parent wakes with
        // the result word it already had.
        if (sub == kNone) return remove(mem, context, task);
        for (u32 i = 0; i < n; ++i) OV_TRY(set_reg(mem, sub, i + 1, args[i]));
        OV_ASSIGN(const u8 player, mem.get(t, ai_task::kPlayer));
        const u32 s = task_record(sub);
        OV_TRY(mem.put(s, ai_task::kPlayer, player));
        // The sub-task is linked directly behind its parent. solve read the parent's successor
        // beforehand, so the sub-task first runs in the next call.
        OV_ASSIGN(const u32 next, mem.get(t, ai_task::kNext));
        OV_TRY(mem.put(s, ai_task::kNext, next));
        OV_TRY(mem.put(t, ai_task::kNext, sub));
        OV_TRY(mem.put(s, ai_task::kParent, task));
        OV_TRY(mem.put(s, ai_task::kRegisters, 0, 0));
        // No countdown is set: the parent sleeps until remove wakes it when the sub-task ends.
        OV_TRY(mem.put(t, ai_task::kSleeping, 1));
        // The kind is stored as a nonzero mark, since new_task refuses kind 0. On waking it tells
        // a finished sub-task from an operation that slept.
        return mem.put(t, ai_task::kPendingSub, static_cast<u16>(op));
      }
      // An operation; one that suspends the task leaves the rule unfinished.
      OV_ASSIGN(const u8 player, mem.get(t, ai_task::kPlayer));
      OV_ASSIGN(value, operation(mem, op, std::span<const u32>(args.data(), n), player, task));
      OV_ASSIGN(const u8 sleeping, mem.get(t, ai_task::kSleeping));
      // The value just returned is dropped and the task stays on this rule; the value handed over
      // on waking completes it.
      if (sleeping != 0) return {};
      // A failure is stored too: the register receives 0xFFFFFFFF before the failure link is
      // followed.
      if (result_reg != 0) OV_TRY(set_reg(mem, task, result_reg, value));
    }
    // The next rule.
    OV_ASSIGN(const u32 next_rule, mem.get(rr, value == kFail ? ai_rule::kFailure : ai_rule::kSuccess));
    // A rule below 4 ends the task.
    if (next_rule < 4) {
      OV_ASSIGN(const u32 parent, mem.get(t, ai_task::kParent));
      // Rule 1 reports success (1) and rule 2 failure to the parent. Rules 0 and 3 end the task as
      // well but leave the parent's result word untouched.
      if ((next_rule == 1 || next_rule == 2) && parent != kNone) {
        OV_ASSIGN(const u32 p, record(parent, "iaSolver parent outside the table", memory_map::kSolverAddress));
        OV_TRY(mem.put(p, ai_task::kResult, next_rule == 1 ? 1u : kFail));
      }
      return remove(mem, context, task);
    }
    // The rule moves on only once it is complete, which is why a suspended task finds the same
    // rule again when it wakes.
    OV_TRY(mem.put(t, ai_task::kRule, next_rule));
  }
}

}  // namespace

// A task that ends gives its link field to the free list, so the walk relies on the successor read
// before the run. A parent woken by its sub-task stands earlier in the list and therefore resumes
// in the next call.
Result<u32> solve(MemoriaJogo& mem, u32 context) {
  // One of the five contexts.
  if (!valid_context(context)) return unported("iaSolver invalid context", memory_map::kSolverAddress);
  // One step counter for the whole call.
  u32 steps = 0;
  // Each task once, in list order; the successor is read before the task runs.
  OV_ASSIGN(u32 task, mem.get(context, task_list::kFirst));
  for (u32 visits = 0; task != kNone; ++visits) {
    // Counts tasks visited, not rule steps, and catches a context list that loops back on itself.
    if (visits > kStepBudget) return unported("iaSolver cyclic context", memory_map::kSolverAddress);
    OV_ASSIGN(const u32 t, record(task, "iaSolver task outside the table", memory_map::kSolverAddress));
    OV_ASSIGN(const u32 next, mem.get(t, ai_task::kNext));
    // A sleeping task counts down its visits.
    OV_ASSIGN(const u8 sleeping, mem.get(t, ai_task::kSleeping));
    bool run = true;
    if (sleeping != 0) {
      OV_ASSIGN(const u32 c, mem.get(t, ai_task::kRegisters, 0));
      // The signed test makes 0 and negative counts mean "no countdown": such a task is passed
      // over without its count changing.
      if (as_signed(c) < 1) {
        run = false;
      } else {
        OV_TRY(mem.put(t, ai_task::kRegisters, 0, c - 1));
        // Only the step from 1 to 0 wakes the task, and it then runs within this same visit.
        if (c != 1) {
          run = false;
        } else {
          OV_TRY(mem.put(t, ai_task::kSleeping, 0));
          OV_TRY(mem.put(t, ai_task::kWoken, 1));
          // A countdown that runs out completes the suspended rule with 1, so the task takes the
          // success link; wake can hand over another value.
          OV_TRY(mem.put(t, ai_task::kResult, 1));
        }
      }
    }
    // Run it.
    if (run) OV_TRY(run_task(mem, context, task, steps));
    task = next;
  }
  // The live count covers the five contexts together, so 0 here can also mean that this context is
  // empty while another still has tasks.
  OV_ASSIGN(const u32 live, mem.u32(memory_map::kLiveTasks));
  return live == 0 ? kNoTaskLive : 0u;
}

// --- Rule operations ------------------------------------------------------------------------------------

namespace {

using Args = std::span<const u32>;

constexpr std::string_view kIncomplete = "iaSolver incomplete rule arguments";

// The solver's own operations: tests and arithmetic on the task's registers.
constexpr u32 kOpTrue = 0x47F31C;
// Yields kFail without testing anything, so a rule with this operation goes down its failure link.
constexpr u32 kOpFalse = 0x47F322;
constexpr u32 kOpSleep = 0x47DA7A;
constexpr u32 kOpEqual = 0x481280;
constexpr u32 kOpGreater = 0x481296;
constexpr u32 kOpAdd = 0x4812AC;
// A signed difference below zero becomes 0: 5 and 3 give 2, while 3 and 5 give 0.
constexpr u32 kOpSubtract = 0x4812B9;
constexpr u32 kOpPercent = 0x4812D0;
constexpr u32 kOpIdentity = 0x4812F4;
constexpr u32 kOpMission = 0x4812F7;
constexpr u32 kOpDivide = 0x481302;

// A zero divisor, or the lowest 32-bit value divided by -1, has no valid C++ result and is refused
// as an error that stops the solver call.
Result<u32> percent(i32 a, i32 b) {
  if (b == 0 || (a == INT32_MIN && b == -1)) return unported("iaSolver x86 signed division fault", kOpPercent);
  return static_cast<u32>(a / b) * 100u;
}

// Here a zero divisor is an ordinary outcome that the rule handles through its failure link; only
// the overflowing case is an error. The quotient is cut toward zero, so 7 and 2 give 3.
Result<u32> divide(i32 a, i32 b) {
  if (b == 0) return kFail;
  if (a == INT32_MIN && b == -1) return unported("iaSolver x86 signed division fault", kOpDivide);
  return static_cast<u32>(a / b);
}

// The byte is widened to 0 to 255, so the mission number cannot be mistaken for kFail.
Result<u32> mission(const MemoriaJogo& mem) {
  OV_ASSIGN(const u8 number, mem.u8(memory_map::kMissionNumber));
  return u32{number};
}

// A rule operation the solver does itself or hands to the module that does
// it: its code address, the fewest arguments it takes (fewer end in
// `incomplete` at the address before anything is read; 0 for an operation
// that checks its own) and what it does for the task's player and the task.
struct OperationRow {
  u32 address;
  // A row's function may index its arguments below this number without a check. One that reads a
  // further argument needs the minimum raised with it.
  u32 minimum;
  std::string_view incomplete;
  // A plain function pointer: the lambdas in the table capture nothing, so they get what they need
  // through these four parameters and the table can be constexpr.
  Result<u32> (*run)(MemoriaJogo& mem, Args args, u8 player, u32 task);
};

namespace ps = planned_sites;
namespace psb = planned_sites_building;

constexpr OperationRow kOperations[] = {
    // Tests and arithmetic.
    {kOpTrue, 0, {}, [](MemoriaJogo&, Args, u8, u32) -> Result<u32> { return 1u; }},
    {kOpFalse, 0, {}, [](MemoriaJogo&, Args, u8, u32) -> Result<u32> { return kFail; }},
    {kOpSleep, 1, kIncomplete,
     [](MemoriaJogo& m, Args a, u8, u32 t) -> Result<u32> {
       OV_TRY(sleep(m, t, a[0]));
       return 1u;
     }},
    {kOpEqual, 2, kIncomplete,
     [](MemoriaJogo&, Args a, u8, u32) -> Result<u32> { return as_signed(a[0]) == as_signed(a[1]) ? 1u : kFail; }},
    {kOpGreater, 2, kIncomplete,
     [](MemoriaJogo&, Args a, u8, u32) -> Result<u32> { return as_signed(a[0]) > as_signed(a[1]) ? 1u : kFail; }},
    {kOpAdd, 2, kIncomplete, [](MemoriaJogo&, Args a, u8, u32) -> Result<u32> { return a[0] + a[1]; }},
    {kOpSubtract, 2, kIncomplete,
     [](MemoriaJogo&, Args a, u8, u32) -> Result<u32> { return as_signed(a[0]) < as_signed(a[1]) ? 0u : a[0] - a[1]; }},
    {kOpPercent, 2, kIncomplete,
     [](MemoriaJogo&, Args a, u8, u32) { return percent(as_signed(a[0]), as_signed(a[1])); }},
    {kOpIdentity, 1, kIncomplete, [](MemoriaJogo&, Args a, u8, u32) -> Result<u32> { return a[0]; }},
    {kOpMission, 0, {}, [](MemoriaJogo& m, Args, u8, u32) { return mission(m); }},
    {kOpDivide, 2, kIncomplete, [](MemoriaJogo&, Args a, u8, u32) { return divide(as_signed(a[0]), as_signed(a[1])); }},
    // Waiting for a structure event or for resources.
    {city_messages::kWaitForType,
     0,
     {},
     [](MemoriaJogo& m, Args a, u8 p, u32 t) {
       return city_messages::wait_building(m, city_messages::kWaitForType, a, p, t);
     }},
    {city_messages::kWaitForMessage,
     0,
     {},
     [](MemoriaJogo& m, Args a, u8 p, u32 t) {
       return city_messages::wait_building(m, city_messages::kWaitForMessage, a, p, t);
     }},
    {city_messages::kWaitForResource,
     0,
     {},
     [](MemoriaJogo& m, Args a, u8 p, u32 t) { return city_messages::wait_resource(m, a, p, t); }},
    // Groups, ghost sites and colonists.
    {group_reinforcement::kOperation,
     0,
     {},
     [](MemoriaJogo& m, Args a, u8, u32) { return group_reinforcement::fill(m, a); }},
    {ps::kEnemyZone, 0, {}, [](MemoriaJogo& m, Args a, u8 p, u32) { return ps::enemy_zone(m, a, p); }},
    {ps::kNearGhost, 0, {}, [](MemoriaJogo& m, Args a, u8 p, u32) { return ps::near_ghost(m, a, p); }},
    {ps::kSortColon, 0, {}, [](MemoriaJogo& m, Args a, u8, u32) { return ps::sort_colon_from_arguments(m, a); }},
    {ps::kOccupied, 0, {}, [](MemoriaJogo& m, Args a, u8 p, u32) { return ps::occupied_from_arguments(m, a, p); }},
    {ps::kReserve, 0, {}, [](MemoriaJogo& m, Args a, u8 p, u32) { return ps::reserve_from_arguments(m, a, p); }},
    {ps::kReleaseGhost, 0, {}, [](MemoriaJogo& m, Args a, u8, u32) { return ps::release_ghost(m, a); }},
    {group_orders::kConstruct, 0, {}, [](MemoriaJogo& m, Args a, u8, u32) { return group_orders::construct(m, a); }},
    {group_orders::kRepairGroup,
     0,
     {},
     [](MemoriaJogo& m, Args a, u8, u32) { return group_orders::repair_group(m, a); }},
    {group_orders::kActivateGroup,
     0,
     {},
     [](MemoriaJogo& m, Args a, u8, u32) { return group_orders::activate_group(m, a); }},
    {group_orders::kWaitMessage,
     0,
     {},
     [](MemoriaJogo& m, Args a, u8, u32 t) { return group_orders::wait_message(m, a, t); }},
    {group_orders::kFindGroupKind,
     0,
     {},
     [](MemoriaJogo& m, Args a, u8, u32) { return group_orders::find_group_kind(m, a); }},
    {group_orders::kMoveGroup, 0, {}, [](MemoriaJogo& m, Args a, u8, u32) { return group_orders::move_group(m, a); }},
    {group_orders::kWaitDispatcher,
     0,
     {},
     [](MemoriaJogo& m, Args a, u8 p, u32 t) { return group_orders::wait_dispatcher(m, a, p, t); }},
    {group_orders::kNotFull, 0, {}, [](MemoriaJogo& m, Args a, u8 p, u32) { return group_orders::not_full(m, a, p); }},
    {ps::kBuiltUpdate, 0, {}, [](MemoriaJogo& m, Args a, u8 p, u32) { return ps::built_update(m, a, p); }},
    {psb::kNeedsColonist, 1, psb::kMissingArguments,
     [](MemoriaJogo& m, Args a, u8, u32) { return psb::needs_colonist(m, a[0]); }},
    {psb::kEnemy, 1, psb::kMissingArguments, [](MemoriaJogo& m, Args a, u8, u32) { return psb::enemy(m, a[0]); }},
    {psb::kChoose, 4, psb::kMissingArguments,
     [](MemoriaJogo& m, Args a, u8 p, u32) { return psb::choose(m, a[0], a[1], a[2], a[3], p); }},
    {psb::kAbort, 1, psb::kMissingArguments, [](MemoriaJogo& m, Args a, u8 p, u32) { return psb::abort(m, p, a[0]); }},
    {group_dissolution::kDispose,
     0,
     {},
     [](MemoriaJogo& m, Args a, u8 p, u32) { return group_dissolution::dispose(m, a, p); }},
    // Places, structures on cells and attacks on structures.
    {free_site::kOperation, 2, kIncomplete,
     [](MemoriaJogo& m, Args a, u8, u32) { return free_site::search(m, a[0], free_site::Point::cell, a[1]); }},
    {blocked_site::kOperation, 2, kIncomplete,
     [](MemoriaJogo& m, Args a, u8 p, u32) { return blocked_site::search(m, a[0], a[1], p); }},
    {structure_on_cell::kOperation,
     0,
     {},
     [](MemoriaJogo& m, Args a, u8, u32) { return structure_on_cell::from_arguments(m, a); }},
    {group_structure_attack::kOperation, 2, kIncomplete,
     [](MemoriaJogo& m, Args a, u8, u32) { return group_structure_attack::from_arguments(m, a); }},
};

}  // namespace

// The first match wins: a row of kOperations hides the same address in the rule operation table,
// and raids::rule gets what neither knows. The argument count is checked against the row before
// its function runs.
Result<u32> operation(MemoriaJogo& mem, u32 op, std::span<const u32> args, u8 player, u32 task) {
  for (const OperationRow& row : kOperations) {
    if (row.address != op) continue;
    if (args.size() < row.minimum) return unported(row.incomplete, op);
    return row.run(mem, args, player, task);
  }
  // The computer players' rule operation table, then the raid rules.
  if (rule_operations::find(op) != nullptr) return rule_operations::operation(mem, op, args, player);
  return raids::rule(mem, op, args, player, task);
}

namespace {

// Each refuses a short argument list itself: the lists come from the rule data.
Result<u32> r_solver(MemoriaJogo& mem, std::span<const u32> args) {
  if (args.empty()) return unported("iaSolver missing context", memory_map::kSolverAddress);
  return solve(mem, args[0]);
}
// Takes the operation, the player and the task, then the operation's own arguments: {op, 2, 17, 5,
// 9} runs op for player 2 and task 17 with 5 and 9. Exactly three words give it an empty list.
Result<u32> r_raid_rule(MemoriaJogo& mem, std::span<const u32> args) {
  if (args.size() < 3) return unported("RaidRule incomplete arguments", memory_map::kSolverAddress);
  return operation(mem, args[0], args.subspan(3), static_cast<u8>(args[1]), args[2]);
}
Result<u32> r_prob_new(MemoriaJogo& mem, std::span<const u32> args) {
  if (args.empty()) return unported("iaProbNew missing kind", memory_map::kSolverAddress);
  return new_task(mem, args[0]);
}
// Needs the full eight words because post takes a fixed-size span; words after the eighth are
// ignored.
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
