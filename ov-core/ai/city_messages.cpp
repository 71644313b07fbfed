/*
 * Keeps the lists of AI tasks that wait for a structure event or a resource, and feeds structure
 * messages to them. `wait_building` and `wait_resource` append a task to the player's list, note
 * what it awaits and put it to sleep. `send` filters messages down to computer players, updates
 * the built counts and cave slots, then lets `notify` wake and unlink the matching tasks of the
 * building list. Both kinds of list run through the same link field of the task record, so a task
 * can wait in only one of them at a time.
 */
#include "ai/city_messages.hpp"

#include <array>

#include "ai/ai_setup.hpp"
#include "ai/task_solver.hpp"
#include "economy/economy_routines.hpp"
#include "state/ai_player_records.hpp"
#include "state/ai_task_record.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"

namespace ov_core::city_messages {

namespace {

namespace mm = memory_map;

constexpr u32 kComputerPlayers = 4;
constexpr u8 kComputer = 2;  // player type
constexpr u32 kCave = 3;     // structure type whose structures take cave slots
constexpr u32 kNone = 0xFFFFFFFF;
constexpr u16 kFreeSlot = 0xFFFF;
// Limits the links followed in a waiting list, so that a list with a cycle ends in an error
// instead of looping forever.
constexpr u32 kListBound = 10000;
constexpr u32 kResources = 3;  // requested amounts of the resource record

// Where the city message and the waiting operations report their stops.
constexpr u32 kNotifySite = 0x4849C5;
constexpr u32 kBuildingWaitSite = 0x484959;
constexpr u32 kResourceWaitSite = 0x485AA0;

constexpr u32 build_record(u32 p) { return mm::kMissionAiBuild + ai_setup::kBuildSize * p; }
constexpr u32 resource_record(u32 p) { return mm::kAiResources + ai_setup::kResourcesSize * p; }

// A task index read from a waiting list must name a task of the table.
Result<u32> task_record(u32 task, std::string_view text, u32 site) {
  if (task >= task_solver::kTaskCount) return unported(text, site);
  return task_solver::task_record(task);
}

// The last task of the list whose head lies at `head`, or none.
Result<u32> tail(const MemoriaJogo& m, u32 head, std::string_view bound_text, std::string_view task_text, u32 site) {
  OV_ASSIGN(u32 t, m.u32(head));
  if (t == kNone) return kNone;
  for (u32 links = 0;; ++links) {
    if (links >= kListBound) return unported(bound_text, site);
    OV_ASSIGN(const u32 record, task_record(t, task_text, site));
    OV_ASSIGN(const u32 next, m.get(record, ai_task::kNextWaiter));
    if (next == kNone) return t;
    t = next;
  }
}

// Appends task `task` to the list whose head lies at `head`.
Status append(MemoriaJogo& m, u32 head, u32 task, std::string_view bound_text, std::string_view task_text, u32 site) {
  // The index is checked before anything is written, so a bad task leaves the list as it was. The
  // task must not already wait in the middle of the list: resetting its link to none would cut off
  // the tasks behind it.
  OV_ASSIGN(const u32 record, task_record(task, task_text, site));
  OV_ASSIGN(const u32 last, tail(m, head, bound_text, task_text, site));
  if (last == kNone) {
    OV_TRY(m.set_u32(head, task));
  } else {
    OV_TRY(m.put(task_solver::task_record(last), ai_task::kNextWaiter, task));
  }
  return m.put(record, ai_task::kNextWaiter, kNone);
}

// A count that cannot fall below nothing: a structure lost that was never
// counted leaves the count at 0.
Status decrease16(MemoriaJogo& m, u32 at) {
  OV_ASSIGN(const u16 n, m.u16(at));
  if (n == 0) return {};
  return m.set_u16(at, static_cast<u16>(n - 1));
}

Status decrease32(MemoriaJogo& m, u32 at) {
  OV_ASSIGN(const u32 n, m.u32(at));
  if (n == 0) return {};
  return m.set_u32(at, n - 1);
}

}  // namespace

// Kind, address and text must all agree with the stop that `send` answers for an attacked
// structure, so a caller can tell that stop from other failures.
bool is_war_query(const EngineError& e) {
  return e.kind() == EngineError::Kind::UnportedCallee && e.address() == kWarQueryAddress && e.name() == kWarQueryText;
}

Status send(MemoriaJogo& m, u32 s, u32 kind, u32 unit) {
  if (s >= mm::kStructureSlots) return unported("iagVilleSendMessage invalid structure", kSendAddress);
  OV_ASSIGN(const u32 record, mm::structure_record(s));
  OV_ASSIGN(const u8 p, m.get(record, structure::kOwner));
  // Messages about structures of the monsters or of no player end here without effect, since the
  // records exist for players 0 to 3 only.
  if (p >= kComputerPlayers) return {};
  OV_ASSIGN(const u32 type, economy::player_type(m, p));
  if ((type & 0xFF) != kComputer) return {};
  const u32 b = build_record(p);
  switch (static_cast<u8>(kind & 0xFF)) {
    case kCompleted: {
      OV_ASSIGN(const u8 t, m.get(record, structure::kType));
      if (t == kCave) OV_TRY(resource_slot(m, p, s, 1));
      // Completion is announced by structure type, because its waiters await a type; loss and
      // recruitment are announced by structure number.
      return notify(m, b, kCompleted, t);
    }
    case kLost: {
      OV_ASSIGN(const u8 t, m.get(record, structure::kType));
      // The type indexes the 16-bit built counts, so one outside the table would lower an
      // unrelated word of the build record.
      if (t >= kStructureTypeCount)
        return unported("iagVilleSendMessage structure type outside the build record", kSendAddress);
      OV_TRY(decrease16(m, b + ai_build::kBuilt.offset + 2u * t));
      OV_TRY(decrease32(m, b + ai_build::kTotalBuilt.offset));
      if (t == kCave) OV_TRY(resource_slot(m, p, s, 0));
      return notify(m, b, kLost, s);
    }
    case kRecruited:
      return notify(m, b, kRecruited, s);
    case kAttacked: {
      OV_ASSIGN(const u32 attacker, mm::unit_record(m, unit));
      // The value is not used, but the read can fail, and that failure is then reported in place
      // of the war query.
      OV_TRY(m.get(attacker, unit::kNextCell));
      return unported(kWarQueryText, kWarQueryAddress);
    }
    default:
      return {};
  }
}

Status descriptor(MemoriaJogo& m, u64 d) {
  // Bits 32 to 47 hold the structure and bits 48 to 63 the message kind; the low half is ignored.
  // For example 0x0002000500000000 is kind 2 for structure 5.
  return send(m, static_cast<u32>((d >> 32) & 0xFFFF), static_cast<u32>((d >> 48) & 0xFFFF), 0);
}

Status notify(MemoriaJogo& m, u32 b, u8 kind, u32 value) {
  constexpr std::string_view kBound = "iagVilleSendMessage bounded wait list";
  constexpr std::string_view kTask = "iagVilleSendMessage waiting task outside the task table";
  // One bit per kind, for example 8 for kind 3; the wait kind is a byte, so only kinds 0 to 7 can
  // have their bit set in it.
  const u32 mask = kind < 32 ? 1u << kind : 0u;
  const u32 head = b + ai_build::kWaiting.offset;
  OV_ASSIGN(u32 t, m.u32(head));
  u32 before = kNone;
  for (u32 examined = 0; t != kNone; ++examined) {
    if (examined >= kListBound) return unported(kBound, kNotifySite);
    OV_ASSIGN(const u32 record, task_record(t, kTask, kNotifySite));
    // Taken before the task is woken and unlinked, so the walk does not depend on what happens to
    // the record afterwards.
    OV_ASSIGN(const u32 next, m.get(record, ai_task::kNextWaiter));
    OV_ASSIGN(const u8 wait, m.get(record, ai_task::kWaitKind));
    OV_ASSIGN(const u32 awaited, m.get(record, ai_task::kAwaited));
    // A completion needs the awaited type and a wait for exactly that message. For other kinds the
    // awaited number alone matches, and the wait bits only choose what the task is woken with: 1
    // when the kind's bit is set, else none.
    const bool match = awaited == value && (kind != kCompleted || wait == mask);
    if (match) {
      OV_TRY(task_solver::wake(m, t, (wait & mask) != 0 ? 1u : kNone));
      if (before == kNone) {
        OV_TRY(m.set_u32(head, next));
      } else {
        OV_TRY(m.put(task_solver::task_record(before), ai_task::kNextWaiter, next));
      }
      OV_TRY(m.put(record, ai_task::kWaitKind, kNoWait));
    } else {
      // Moves only past tasks that stay. In a list A, B, C where B and C match, `before` remains
      // A, whose link goes first to C and then to none.
      before = t;
    }
    t = next;
  }
  return {};
}

// One loop serves both directions by exchanging what it looks for and what it writes: an odd
// `take` puts the structure into the first free slot, an even one frees the first slot that holds
// it. With no such slot nothing changes.
Status resource_slot(MemoriaJogo& m, u32 p, u32 s, u32 take) {
  const u32 slots = resource_record(p) + ai_resources::kCaveSlots.offset;
  const u16 wanted = (take & 1) != 0 ? kFreeSlot : static_cast<u16>(s);
  const u16 put = (take & 1) != 0 ? static_cast<u16>(s) : kFreeSlot;
  for (u32 i = 0; i < ai_setup::kCaveSlotCount; ++i) {
    OV_ASSIGN(const u16 slot, m.u16(slots + 2 * i));
    if (slot == wanted) return m.set_u16(slots + 2 * i, put);
  }
  return {};
}

Result<u32> wait_building(MemoriaJogo& m, u32 address, std::span<const u32> a, u8 player, u32 task) {
  u8 wait = 0;
  if (address == kWaitForType && !a.empty()) {
    wait = kCompletionWait;
  } else if (address == kWaitForMessage && a.size() >= 2) {
    // The second argument is the set of message bits that `notify` tests; the first is the awaited
    // type or structure number.
    wait = static_cast<u8>(a[1] & 0xFF);
  } else {
    return unported("iagVilleAttendMessage missing arguments", address);
  }
  // Only the four computer players keep building wait lists.
  if (player >= kComputerPlayers) return unported("iagVilleAttendMessage player without a build record", address);
  OV_ASSIGN(const u32 record, task_record(task, "iagVilleAttendMessage task outside the task table", address));
  OV_TRY(append(m, build_record(player) + ai_build::kWaiting.offset, task, "iagVilleAttendMessage bounded wait list",
                "iagVilleAttendMessage waiting task outside the task table", kBuildingWaitSite));
  OV_TRY(m.put(record, ai_task::kAwaited, a[0]));
  OV_TRY(m.put(record, ai_task::kWaitKind, wait));
  // Sleep comes last, so the task stops running only once it is listed and its awaited value and
  // wait kind are written.
  OV_TRY(task_solver::sleep(m, task, 0));
  return 1u;
}

Result<u32> wait_resource(MemoriaJogo& m, std::span<const u32> a, u8 player, u32 task) {
  if (a.size() < 2) return unported("iagRessRequest missing arguments", kWaitForResource);
  const u32 r = a[0];
  const u32 amount = a[1];
  // An amount of zero, or one negative as a signed number, succeeds at once without waiting, even
  // for a player or resource refused below.
  if (static_cast<i32>(amount) < 1) return 1u;
  // Three resources, four computer players: anything else has no place to wait in.
  if (player >= kComputerPlayers) return unported("iagRessRequest player without a resource record", kWaitForResource);
  if (r >= kResources) return unported("iagRessRequest resource outside the requested amounts", kWaitForResource);
  OV_ASSIGN(const u32 record, task_record(task, "iagRessRequest task outside the task table", kWaitForResource));
  const u32 requested = resource_record(player) + ai_resources::kRequested.offset + 4 * r;
  OV_ASSIGN(const u32 before, m.u32(requested));
  // Requests add up per resource: with 50 already requested, a request for 30 leaves 80.
  OV_TRY(m.set_u32(requested, before + amount));
  OV_TRY(append(m, resource_record(player) + ai_resources::kWaiting.offset, task, "iagRessRequest bounded wait list",
                "iagRessRequest waiting task outside the task table", kResourceWaitSite));
  // In this list the wait kind holds the resource number, 0 to 2, not message bits, and the
  // awaited value holds the amount.
  OV_TRY(m.put(record, ai_task::kWaitKind, static_cast<u8>(r)));
  OV_TRY(m.put(record, ai_task::kAwaited, amount));
  OV_TRY(task_solver::sleep(m, task, 0));
  return 1u;
}

namespace {

struct Block {
  std::array<u32, 2> arguments;
  u8 player;
  u32 task;
};

// Both argument words are read whatever the operation uses, so the argument count checks of the
// waiting operations always pass for a register form. The player is cut to its low byte.
Result<Block> block(const MemoriaJogo& m, u32 at) {
  if (at > 0xFFFFFFFFu - 36u) return fail(EngineError::address_overflow());
  Block b{};
  OV_ASSIGN(b.arguments[0], m.u32(at));
  OV_ASSIGN(b.arguments[1], m.u32(at + 4));
  OV_ASSIGN(const u32 player, m.u32(at + 28));
  b.player = static_cast<u8>(player);
  OV_ASSIGN(b.task, m.u32(at + 32));
  return b;
}

}  // namespace

Result<Registers> wait_building_registers(MemoriaJogo& m, u32 address, Registers r) {
  OV_ASSIGN(const Block b, block(m, r.eax));
  OV_ASSIGN(const u32 value, wait_building(m, address, b.arguments, b.player, b.task));
  r.eax = value;
  r.esp += 4;
  return r;
}

Result<Registers> wait_resource_registers(MemoriaJogo& m, Registers r) {
  OV_ASSIGN(const Block b, block(m, r.eax));
  OV_ASSIGN(const u32 value, wait_resource(m, b.arguments, b.player, b.task));
  r.eax = value;
  r.esp += 4;
  return r;
}

}  // namespace ov_core::city_messages
