/*
 * Carries out the computer players' group rules on the game memory: member walks give orders, two
 * searches pick a unit or a group, and two waits put the calling task to sleep. A wait stores its
 * task in the group record, and a dispatcher wait also links the group into its player's waiting
 * list. assign_released walks that same list when a unit comes free, hands it over, wakes the
 * stored task and unlinks the group. The list forms hold the logic; the register forms at the end
 * unpack a legacy block and call them. Nothing here undoes writes made before a failure.
 */
#include "ai/group_orders.hpp"

#include "ai/argument_block.hpp"
#include "ai/raids.hpp"
#include "ai/rule_operations_groups.hpp"
#include "ai/task_solver.hpp"
#include "services/core_routines.hpp"
#include "state/ai_player_records.hpp"
#include "state/codes.hpp"
#include "state/group_record.hpp"
#include "state/memory_map.hpp"
#include "state/unit_record.hpp"
#include "units/entering.hpp"
#include "units/harvest.hpp"
#include "units/spawn.hpp"
#include "units/unit_orders.hpp"

namespace ov_core::group_orders {

namespace {

namespace mm = memory_map;
using argument_block::Block;
using argument_block::need;
using Args = std::span<const u32>;
using state::Registers;

// Same bits as kNone, but this is the answer of a search that found nothing, while kNone ends a
// group list or stands for no task.
constexpr u32 kFail = 0xFFFFFFFF;
constexpr u32 kNone = 0xFFFFFFFF;
constexpr u16 kNoUnit = 0xFFFF;
constexpr u32 kWalkSteps = 10001;  // a member walk fails on the step that counts this down to 0
// Tested before a member or group is read, so visits 0 to 10,000 pass and the next one fails;
// walk() already stops on step 10,001.
constexpr u32 kChainVisits = 10001;
constexpr u32 kLinkBound = 10000;
constexpr u32 kColonistList = 10;  // the player's colonist group
constexpr u32 kSpareList = 11;     // takes a released colonist no waiting group wants

// Unit states and fields.

// Group jobs.
constexpr u16 kBuilding = 1;
constexpr u16 kRepair = 3;
constexpr u16 kActive = 4;

// Legacy sites.
constexpr u32 kFindTypeSite = 0x48375A;
constexpr u32 kNotFullSite = 0x4838A7;
constexpr u32 kSetWaitSite = 0x483B06;
constexpr u32 kAssignSite = 0x483919;

u8 low8(u32 v) { return static_cast<u8>(v & 0xFF); }
u16 low16(u32 v) { return static_cast<u16>(v & 0xFFFF); }

// Gives the address of the head link, not the first group, so callers can rewrite the head like
// any later link. A player past the records is refused, since the address would fall into other
// data.
Result<u32> waiting_head(u32 player, std::string_view text, u32 code) {
  if (player >= raids::kAiPlayers) return unported(text, code);
  return mm::kAiGroupWaiting + ai_groups::kSize * player;
}

// Visits the members of `group`; the 10,001st step fails with `text`.
template <class Visit>
Status walk(MemoriaJogo& m, u32 group, std::string_view text, u32 site, Visit&& visit) {
  // next_unit takes no unit, so the walk's position is held outside this loop; a visitor that
  // began another member walk would move it.
  OV_ASSIGN(u16 u, raids::first_unit(m, group));
  for (u32 left = kWalkSteps; u != kNoUnit;) {
    // Counted before the visit: a chain of exactly 10,000 members passes. On a looping chain the
    // members have already had their orders, perhaps several times, when the failure comes.
    if (--left == 0) return unported(text, site);
    OV_TRY(visit(u));
    OV_ASSIGN(u, raids::next_unit(m));
  }
  return {};
}

// The state is a snapshot from before the orders; visitors go on testing it even after leave_mine
// has changed the unit.
struct Member {
  u32 record;
  u8 state;
};
Result<Member> member(const MemoriaJogo& m, u16 u) {
  OV_ASSIGN(const u32 r, raids::unit_record(m, u));
  OV_ASSIGN(const u8 state, m.get(r, unit::kState));
  return Member{r, state};
}

// A miner inside its mine ends the work and comes back onto the map first.
Status leave_mine(MemoriaJogo& m, u16 u, const Member& who) {
  if (who.state != to_u8(UnitState::Working)) return {};
  OV_ASSIGN(const u8 placed, m.get(who.record, unit::kPlaced));
  // A worker whose placed byte is not 0 already stands on the map, so there is nothing to bring
  // out.
  if (placed != 0) return {};
  // The unit's own cell tells which mine it is in. The mine is left before the unit is placed
  // again, and both come before the caller gives the new order.
  OV_ASSIGN(const u16 cell, m.get(who.record, unit::kCell));
  OV_TRY(harvest::leave_mine(m, cell));
  OV_TRY(spawn::place(m, u));
  return {};
}

// Members in these two states are passed over without an error, so one dead member does not stop
// the order for the rest of the group.
bool gone(u8 state) { return state == to_u8(UnitState::Free) || state == to_u8(UnitState::Dying); }

}  // namespace

// --- Orders to the members of a group ---

Result<u32> construct(MemoriaJogo& m, Args a) {
  OV_TRY(need(a, 3, "V_ConstruireBatiment missing arguments", kConstruct));
  // The group is the third argument here, the second in repair_group and activate_group and the
  // first in move_group. Checking it before the walk means a bad number is refused before a unit
  // is touched.
  OV_ASSIGN(const u32 g, raids::group_record_at(a[2], "V_ConstruireBatiment group outside the table", kConstruct));
  const auto visit = [&](u16 u) -> Status {
    OV_ASSIGN(const Member who, member(m, u));
    if (gone(who.state)) return {};
    OV_TRY(leave_mine(m, u, who));
    OV_TRY(unit_orders::build_order(m, u, low8(a[0]), low16(a[1])));
    return {};
  };
  OV_TRY(walk(m, a[2], "V_ConstruireBatiment nonprogress group", 0x481CF1, visit));
  // Written after the walk, also when the group is empty or all its members were passed over; a
  // failed walk leaves the former activity in place.
  OV_TRY(m.put(g, group::kActivity, kBuilding));
  return 1u;
}

Result<u32> repair_group(MemoriaJogo& m, Args a) {
  OV_TRY(need(a, 2, "V_ReparerBatiment missing arguments", kRepairGroup));
  OV_ASSIGN(const u32 g, raids::group_record_at(a[1], "V_ReparerBatiment group outside the table", kRepairGroup));
  const u16 structure = low16(a[0]);
  const auto visit = [&](u16 u) -> Status {
    OV_ASSIGN(const Member who, member(m, u));
    if (gone(who.state)) return {};
    OV_TRY(leave_mine(m, u, who));
    // The reset comes before the writes below, so that these have the last word on the unit's
    // destination, state and target.
    OV_TRY(spawn::reset_order(m, u));
    // The cell is looked up again for each member, and its low 16 bits serve both as the place to
    // walk to and as the work site.
    OV_ASSIGN(const u32 c, core_routines::building_cell(m, structure));
    OV_TRY(m.put(who.record, unit::kDestination, low16(c)));
    OV_TRY(spawn::release(m, u));
    // Path state and work step start from 0, so no progress of the former walk or job is carried
    // into the repair.
    OV_TRY(m.put(who.record, unit::kPathState, 0));
    OV_TRY(m.put(who.record, unit::kWorkStep, 0));
    OV_TRY(m.put(who.record, unit::kState, to_u8(UnitState::Repairing)));
    OV_TRY(m.put(who.record, unit::kTargetStructure, structure));
    return m.put(who.record, unit::kWorkSite, low16(c));
  };
  OV_TRY(walk(m, a[1], "V_ReparerBatiment nonprogress group", 0x481D8C, visit));
  OV_TRY(m.put(g, group::kActivity, kRepair));
  return 1u;
}

Result<u32> activate_group(MemoriaJogo& m, Args a) {
  OV_TRY(need(a, 2, "V_ActiveBatiment missing arguments", kActivateGroup));
  // No member state is tested in this operation: set_enter gets each unit of the chain and decides
  // by itself what to do with it.
  OV_ASSIGN(const u32 g, raids::group_record_at(a[1], "V_ActiveBatiment group outside the table", kActivateGroup));
  OV_TRY(walk(m, a[1], "V_ActiveBatiment nonprogress group", 0x481E5E,
              [&](u16 u) { return entering::set_enter(m, u, low16(a[0]), kActivateGroup); }));
  OV_TRY(m.put(g, group::kActivity, kActive));
  return 1u;
}

Result<u32> move_group(MemoriaJogo& m, Args a) {
  OV_TRY(need(a, 2, "V_DeplaceGroupe missing arguments", kMoveGroup));
  // The record is not used afterwards; the call is made for its range check. Moving leaves the
  // group's activity as it was.
  OV_TRY(raids::group_record_at(a[0], "V_DeplaceGroupe group outside the table", kMoveGroup));
  const auto visit = [&](u16 u) -> Status {
    OV_ASSIGN(const Member who, member(m, u));
    if (gone(who.state)) return {};
    // A unit attacking another unit keeps its fight. One that is attacking with target 0xFFFF has
    // no unit to fight and is sent to the cell like the others.
    if (who.state == to_u8(UnitState::Attacking)) {
      OV_ASSIGN(const u16 order, m.get(who.record, unit::kTarget));
      if (order != kNoUnit) return {};
    }
    OV_TRY(spawn::order(m, u, a[1]));
    return {};
  };
  OV_TRY(walk(m, a[0], "V_DeplaceGroupe nonprogress group", 0x481F58, visit));
  return 1u;
}

Result<u32> find_group_kind(MemoriaJogo& m, Args a) {
  OV_TRY(need(a, 2, "I_AiJeUniteDansGroupe missing arguments", kFindGroupKind));
  OV_ASSIGN(const u32 g, raids::group_record_at(a[0], "I_AiJeUniteDansGroupe group outside the table", kFindGroupKind));
  // The chain is followed through the unit records rather than with first_unit and next_unit, so
  // this search does not disturb a member walk under way.
  OV_ASSIGN(u16 u, m.get(g, group::kFirstMember));
  for (u32 visits = 0; u != kNoUnit; ++visits) {
    if (visits >= kChainVisits) return unported("iagUnitFindTypeIntoGroup nonprogress list", kFindTypeSite);
    OV_ASSIGN(const u32 r, raids::unit_record(m, u));
    OV_ASSIGN(const u8 type, m.get(r, unit::kType));
    // The whole 32-bit argument is compared with a byte, so a value above 255 matches no unit.
    // State is not tested, so a dying member can be the answer.
    if (type == a[1]) return u32{u};
    OV_ASSIGN(u, m.get(r, unit::kNextMember));
  }
  return kFail;
}

Result<u32> not_full(MemoriaJogo& m, Args a, u8 player) {
  OV_TRY(need(a, 1, "I_DonneGroupeNonComplet missing argument", kNotFull));
  // The first argument selects one of the player's group lists; what comes back is the address of
  // its head, read on the next line.
  OV_ASSIGN(const u32 head,
            raids::chain_head_at(player, a[0], "I_DonneGroupeNonComplet group list outside the records", kNotFull));
  OV_ASSIGN(u32 group, m.u32(head));
  for (u32 visits = 0; group != kNone; ++visits) {
    if (visits >= kChainVisits) return unported("iagUnitFindGroupNotFull nonprogress list", kNotFullSite);
    OV_ASSIGN(const u32 g, raids::group_record_at(group, "I_DonneGroupeNonComplet group outside the table", kNotFull));
    OV_ASSIGN(const u16 members, m.get(g, group::kMembers));
    OV_ASSIGN(const u16 wanted, m.get(g, group::kCapacity));
    // The first group with room wins: with 3 of 3 members it is passed over, with 2 of 3 it is the
    // answer. A capacity of 0 never matches.
    if (members < wanted) return group;
    OV_ASSIGN(group, m.get(g, group::kNext));
  }
  return kFail;
}

// --- Waiting ---

Result<u32> wait_message(MemoriaJogo& m, Args a, u32 task) {
  OV_TRY(need(a, 2, "I_AttenteMessageGroupe missing arguments", kWaitMessage));
  OV_ASSIGN(const u32 g, raids::group_record_at(a[0], "I_AttenteMessageGroupe group outside the table", kWaitMessage));
  // Messages and task are stored before the task sleeps, so whoever wakes it can find it through
  // the group. There is one task field, shared with wait_dispatcher, and a later wait overwrites
  // it.
  OV_TRY(m.put(g, group::kMessages, a[1]));
  OV_TRY(m.put(g, group::kTask, task));
  OV_TRY(task_solver::sleep(m, task, 0));
  return 1u;
}

Result<u32> wait_dispatcher(MemoriaJogo& m, Args a, u8 player, u32 task) {
  OV_TRY(need(a, 2, "V_AttendreDispatcher missing arguments", kWaitDispatcher));
  const u32 group = a[0];
  OV_ASSIGN(const u32 g,
            raids::group_record_at(group, "V_AttendreDispatcher group outside the table", kWaitDispatcher));
  // A unit that can be had at once makes waiting needless: the low 16 bits of the answer are then
  // a unit number, and the task goes on without sleeping.
  OV_ASSIGN(const u32 moved, rule_operations::transfer_unit(m, player, group, a[1]));
  if ((moved & 0xFFFF) != kNoUnit) return 1u;
  // At the tail of the player's waiting list, even when it is there already.
  OV_ASSIGN(u32 link, waiting_head(player, "V_AttendreDispatcher player outside the records", kWaitDispatcher));
  // `link` is the address of the word to be written, first the head and then the next field of
  // each group passed, so an empty list needs no case of its own.
  for (u32 links = 0;; ++links) {
    OV_ASSIGN(const u32 at, m.u32(link));
    if (at == kNone) break;
    if (links >= kLinkBound) return unported("iagUnitSetWait nonprogress waiting list", kSetWaitSite);
    OV_ASSIGN(const u32 next, raids::group_record_at(at, "iagUnitSetWait group outside the table", kSetWaitSite));
    link = next + group::kWaitingNext.offset;
  }
  // These two writes must keep their order. If the group is already last, `link` is its own next
  // field: the first write points it at itself and the second ends the list again. Swapped, they
  // would leave a loop.
  OV_TRY(m.set_u32(link, group));
  OV_TRY(m.put(g, group::kWaitingNext, kNone));
  OV_TRY(m.put(g, group::kWanted, low8(a[1])));
  OV_TRY(m.put(g, group::kTask, task));
  // With no task the group still waits in the list and gets its unit; assign_released tests for
  // the same value before it wakes anyone.
  if (task != kNone) OV_TRY(task_solver::sleep(m, task, 0));
  return 1u;
}

Status assign_released(MemoriaJogo& m, u16 unit, u32 fallback) {
  OV_ASSIGN(const u32 r, raids::unit_record(m, unit));
  OV_ASSIGN(const u8 type, m.get(r, unit::kType));
  OV_ASSIGN(const u8 owner, m.get(r, unit::kOwner));
  OV_ASSIGN(u32 link, waiting_head(owner, "iagUnitAffecteGroupe player outside the records", kAssignSite));
  OV_ASSIGN(u32 group, m.u32(link));
  // Groups are linked in at the tail, so the first match from the head is the one that has waited
  // longest for this type.
  for (u32 visits = 0; group != kNone; ++visits) {
    if (visits >= kLinkBound) return unported("iagUnitAffecteGroupe nonprogress waiting list", kAssignSite);
    OV_ASSIGN(const u32 g, raids::group_record_at(group, "iagUnitAffecteGroupe group outside the table", kAssignSite));
    OV_ASSIGN(const u8 wanted, m.get(g, group::kWanted));
    if (wanted == type) {
      // The unit joins before the task is woken, so the task finds it in the group when it runs.
      OV_TRY(raids::join(m, group, unit));
      OV_ASSIGN(const u32 waiting, m.get(g, group::kTask));
      if (waiting != kNone) OV_TRY(task_solver::wake(m, waiting, 1));
      OV_ASSIGN(const u32 next, m.get(g, group::kWaitingNext));
      // `link` still addresses the word that led here. In a list A, B, C where B matches, it is
      // A's next field and now receives C; for the first group it is the head.
      OV_TRY(m.set_u32(link, next));
      return m.put(g, group::kWanted, kNoUnitType);
    }
    link = g + group::kWaitingNext.offset;
    OV_ASSIGN(group, m.u32(link));
  }
  // No fallback group: the unit stays in none.
  if (fallback == kNone) return {};
  // The fallback is checked before the join, so a bad group number fails with the unit still where
  // it was.
  OV_TRY(raids::group_record_at(fallback, "iagUnitAffecteGroupe group outside the table", kAssignSite));
  OV_TRY(raids::join(m, fallback, unit));
  return {};
}

Status released_colonist(MemoriaJogo& m, u16 unit) {
  OV_ASSIGN(const u32 r, raids::unit_record(m, unit));
  OV_ASSIGN(const u8 owner, m.get(r, unit::kOwner));
  // Both list heads are worked out before the unit is removed, so an owner outside the records
  // fails with the group chains untouched.
  OV_ASSIGN(
      const u32 colonists,
      raids::chain_head_at(owner, kColonistList, "iagUnitAffecteGroupe group list outside the records", kAssignSite));
  OV_ASSIGN(const u32 spare, raids::chain_head_at(owner, kSpareList,
                                                  "iagUnitAffecteGroupe group list outside the records", kAssignSite));
  OV_ASSIGN(const u32 from, m.u32(colonists));
  // The unit is taken out of the first group of the colonist list; with that list empty the
  // removal is skipped and the unit is still handed on.
  if (from != kNone) {
    OV_TRY(raids::group_record_at(from, "iagUnitAffecteGroupe group outside the table", kAssignSite));
    OV_TRY(raids::remove_unit(m, from, unit));
  }
  // An empty spare list gives kNone here, which assign_released takes as no fallback.
  OV_ASSIGN(const u32 fallback, m.u32(spare));
  return assign_released(m, unit, fallback);
}

// --- Register forms ---

namespace {

// An operation on the legacy argument block at eax: its first `count`
// arguments, the player and the task; eax receives the value, esp rises by 4.
template <class Body>
Result<Registers> on_block(MemoriaJogo& m, const Registers& r, u32 count, Body&& body) {
  OV_ASSIGN(const Block b, argument_block::read(m, r.eax));
  // The span has exactly `count` entries, so the argument checks of the list forms matter for the
  // rules' own lists. A failure returns before the answer is built, which leaves the registers
  // alone.
  OV_ASSIGN(const u32 value, body(std::span<const u32>(b.arguments.data(), count), b));
  return argument_block::answer(r, value);
}

Result<Registers> construct_registers(MemoriaJogo& m, const Registers& r) {
  return on_block(m, r, 3, [&](Args a, const Block&) { return construct(m, a); });
}

Result<Registers> repair_group_registers(MemoriaJogo& m, const Registers& r) {
  return on_block(m, r, 2, [&](Args a, const Block&) { return repair_group(m, a); });
}

Result<Registers> activate_group_registers(MemoriaJogo& m, const Registers& r) {
  return on_block(m, r, 2, [&](Args a, const Block&) { return activate_group(m, a); });
}

Result<Registers> move_group_registers(MemoriaJogo& m, const Registers& r) {
  return on_block(m, r, 2, [&](Args a, const Block&) { return move_group(m, a); });
}

Result<Registers> find_group_kind_registers(MemoriaJogo& m, const Registers& r) {
  return on_block(m, r, 2, [&](Args a, const Block&) { return find_group_kind(m, a); });
}

Result<Registers> not_full_registers(MemoriaJogo& m, const Registers& r) {
  // The player word of the block is cut to its low byte, as the list form takes a u8.
  return on_block(m, r, 1, [&](Args a, const Block& b) { return not_full(m, a, low8(b.player)); });
}

Result<Registers> wait_message_registers(MemoriaJogo& m, const Registers& r) {
  return on_block(m, r, 2, [&](Args a, const Block& b) { return wait_message(m, a, b.task); });
}

Result<Registers> wait_dispatcher_registers(MemoriaJogo& m, const Registers& r) {
  return on_block(m, r, 2, [&](Args a, const Block& b) { return wait_dispatcher(m, a, low8(b.player), b.task); });
}

// The names are the keys under which the routines are found, so they must keep their legacy
// spelling.
constexpr frame::RegisterRow kRows[] = {
    {"V_ConstruireBatiment", construct_registers},        {"V_ReparerBatiment", repair_group_registers},
    {"V_ActiveBatiment", activate_group_registers},       {"V_DeplaceGroupe", move_group_registers},
    {"I_AiJeUniteDansGroupe", find_group_kind_registers}, {"I_DonneGroupeNonComplet", not_full_registers},
    {"I_AttenteMessageGroupe", wait_message_registers},   {"V_AttendreDispatcher", wait_dispatcher_registers},
};

}  // namespace

std::span<const frame::RegisterRow> register_routines() { return kRows; }

}  // namespace ov_core::group_orders
