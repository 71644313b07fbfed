/*
 * Keeps the computer players' unit groups in game memory. Group records sit in a fixed table, and
 * each is linked into a chain for its player and kind; the units of a group form a second chain
 * through their own records, headed by the group, which also holds their number. join is the way
 * to move a unit, since it leaves the old group before entering the new one. first_unit and
 * next_unit share one cursor in memory, so two walks cannot be interleaved.
 */
#include "ai/raids.hpp"

#include "state/group_record.hpp"
#include "state/memory_map.hpp"
#include "state/unit_record.hpp"

namespace ov_core::raids {

namespace {

using memory::MemoriaJogo;

// A group index that names no record of the table (and is not the null group)
// would reach past it.
Status check_group(u32 group, std::string_view routine) {
  if (group >= kGroupCount) return unported(routine, kProviderAddress);
  return {};
}

}  // namespace

// Takes the caller's own text and address, so a bad index is reported under the routine that
// asked.
Result<u32> group_record_at(u32 group, std::string_view text, u32 address) {
  if (group >= kGroupCount) return unported(text, address);
  return group_record(group);
}

Result<u32> chain_head_at(u32 player, u32 kind, std::string_view text, u32 address) {
  if (player >= kAiPlayers || kind >= kKinds) return unported(text, address);
  return chain_head(player, kind);
}

Result<u32> unit_record(const MemoriaJogo& mem, u32 unit) {
  if (unit >= memory_map::kUnitSlots) return unported("AI group member outside the unit table", kProviderAddress);
  return memory_map::unit_record(mem, unit);
}

Result<u32> new_group(MemoriaJogo& mem, u32 player, u32 kind) {
  if (player >= kAiPlayers || kind >= kKinds) {
    return unported("iaGroupNew player or kind outside the chains", kProviderAddress);
  }
  // The first free slot from the cursor on.
  OV_ASSIGN(const u32 cursor, mem.u32(memory_map::kAiGroupCursor));
  // kGroupCount stands for "none found". In that case kNone is returned before anything is
  // written, so cursor and chains stay as they were.
  u32 slot = kGroupCount;
  for (u32 s = cursor; s < kGroupCount; ++s) {
    OV_ASSIGN(const u8 in_use, mem.get(group_record(s), group::kInUse));
    if (in_use == 0) {
      slot = s;
      break;
    }
  }
  if (slot == kGroupCount) return kNone;
  // A fresh group.
  const u32 g = group_record(slot);
  OV_TRY(mem.put(g, group::kNext, kNone));
  OV_TRY(mem.put(g, group::kWaitingNext, kNone));
  OV_TRY(mem.put(g, group::kMembers, 0));
  OV_TRY(mem.put(g, group::kCapacity, 0x7FFF));
  OV_TRY(mem.put(g, group::kTask, kNone));
  OV_TRY(mem.put(g, group::kWarList, kNone));
  // An empty group has no first member and a count of 0; add_unit and remove_unit change the two
  // together.
  OV_TRY(mem.put(g, group::kFirstMember, kNoUnit));
  OV_TRY(mem.put(g, group::kInUse, 1));
  OV_TRY(mem.put(g, group::kKind, static_cast<u8>(kind)));
  OV_TRY(mem.put(g, group::kWanted, 255));
  OV_TRY(mem.put(g, group::kActivity, 0xFFFF));
  OV_TRY(mem.put(g, group::kMessages, 0));
  OV_ASSIGN(const u8 behaviour, mem.u8(memory_map::kDefaultBehaviours + 4 * kind));
  OV_TRY(mem.put(g, group::kBehaviour, behaviour));
  // The cursor moves on from where the search started, not from the slot.
  OV_TRY(mem.set_u32(memory_map::kAiGroupCursor, cursor >= kGroupCount - 1 ? 0 : cursor + 1));
  // At the head of the player's chain of its kind.
  const u32 head = chain_head(player, kind);
  // The new record takes over the old head before the head moves to it, so the chain is not lost:
  // with head 4 and slot 7, record 7 links to 4 and the head becomes 7.
  OV_ASSIGN(const u32 old_head, mem.u32(head));
  OV_TRY(mem.put(g, group::kNext, old_head));
  OV_TRY(mem.set_u32(head, slot));
  return slot;
}

// Puts the unit at the front of the chain. It does not take the unit out of a former group, and
// overwriting its link there would cut that group's chain, so a unit already in a group must go
// through join.
Result<u32> add_unit(MemoriaJogo& mem, u32 group, u32 unit) {
  if (is_null(group)) return kNullGroup;
  OV_TRY(check_group(group, "iagUnitAddToGroup group outside the table"));
  OV_ASSIGN(const u32 u, unit_record(mem, unit));
  const u32 g = group_record(group);
  OV_ASSIGN(const u16 first, mem.get(g, group::kFirstMember));
  OV_ASSIGN(const u16 members, mem.get(g, group::kMembers));
  OV_TRY(mem.put(u, unit::kNextMember, first));
  OV_TRY(mem.put(u, unit::kGroup, group));
  OV_TRY(mem.put(g, group::kFirstMember, static_cast<u16>(unit)));
  OV_TRY(mem.put(g, group::kMembers, static_cast<u16>(members + 1)));
  return 0u;
}

// Unlinks the unit and lowers the count, but leaves the unit's own link and group number as they
// were; in join, add_unit then overwrites both.
Result<u32> remove_unit(MemoriaJogo& mem, u32 group, u32 unit) {
  if (is_null(group)) return kNullGroup;
  OV_TRY(check_group(group, "AI group removal outside the table"));
  const u32 g = group_record(group);
  OV_ASSIGN(const u16 first, mem.get(g, group::kFirstMember));
  if (first == kNoUnit) return kNotMember;
  if (first == unit) {
    OV_ASSIGN(const u32 u, unit_record(mem, unit));
    OV_ASSIGN(const u16 next, mem.get(u, unit::kNextMember));
    OV_TRY(mem.put(g, group::kFirstMember, next));
  } else {
    u32 previous = first;
    for (u32 steps = 0;; ++steps) {
      // A chain longer than kMaxMembers must loop, so the search stops with a failure.
      if (steps >= kMaxMembers) return unported("AI group removal cyclic unit group", kProviderAddress);
      OV_ASSIGN(const u32 p, unit_record(mem, previous));
      OV_ASSIGN(const u16 current, mem.get(p, unit::kNextMember));
      if (current == kNoUnit) return kNotMember;
      if (current == unit) {
        OV_ASSIGN(const u32 u, unit_record(mem, unit));
        OV_ASSIGN(const u16 next, mem.get(u, unit::kNextMember));
        // The predecessor skips over the unit: in the chain 8, 3, 6, removing 3 makes 8 link to 6.
        OV_TRY(mem.put(p, unit::kNextMember, next));
        break;
      }
      previous = current;
    }
  }
  OV_ASSIGN(const u16 members, mem.get(g, group::kMembers));
  OV_TRY(mem.put(g, group::kMembers, static_cast<u16>(members - 1)));
  return 0u;
}

Result<u32> join(MemoriaJogo& mem, u32 group, u32 unit) {
  if (is_null(group)) return kNullGroup;
  OV_TRY(check_group(group, "iagUnitAddToGroup group outside the table"));
  OV_ASSIGN(const u32 u, unit_record(mem, unit));
  OV_ASSIGN(const u32 from, mem.get(u, unit::kGroup));
  if (from < kGroupCount) {
    OV_ASSIGN(const u8 in_use, mem.get(group_record(from), group::kInUse));
    // An answer of kNotMember is ignored here; only a failed Result stops the move. Joining the
    // unit's present group again moves it to the front and leaves the count unchanged.
    if (in_use != 0) OV_TRY(remove_unit(mem, from, unit));
  }
  return add_unit(mem, group, unit);
}

Result<u16> first_unit(MemoriaJogo& mem, u32 group) {
  // Stored even for the null group, whereas the unit cursor is written only when the group has a
  // record.
  OV_TRY(mem.set_u32(memory_map::kGroupWalk, group_record(group)));
  if (is_null(group)) return kNoUnit;
  OV_TRY(check_group(group, "iagUnitGetFirstUnitInGroup group outside the table"));
  OV_ASSIGN(const u16 first, mem.get(group_record(group), group::kFirstMember));
  OV_TRY(mem.set_u16(memory_map::kUnitCursor, first));
  return first;
}

// Needs first_unit to have set the cursor, and callers stop at kNoUnit. The link is read at the
// time of the call, so if the current unit has meanwhile joined another group, the walk continues
// in that group's chain.
Result<u16> next_unit(MemoriaJogo& mem) {
  OV_ASSIGN(const u16 current, mem.u16(memory_map::kUnitCursor));
  OV_ASSIGN(const u32 u, unit_record(mem, current));
  OV_ASSIGN(const u16 next, mem.get(u, unit::kNextMember));
  OV_TRY(mem.set_u16(memory_map::kUnitCursor, next));
  return next;
}

}  // namespace ov_core::raids
