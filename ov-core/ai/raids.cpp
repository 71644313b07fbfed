#include "ai/raids.hpp"

#include "state/memory_map.hpp"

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
  u32 slot = kGroupCount;
  for (u32 s = cursor; s < kGroupCount; ++s) {
    OV_ASSIGN(const u8 in_use, mem.u8(group_record(s) + kGroupInUse));
    if (in_use == 0) {
      slot = s;
      break;
    }
  }
  if (slot == kGroupCount) return kNone;
  // A fresh group.
  const u32 g = group_record(slot);
  OV_TRY(mem.set_u32(g + kGroupNext, kNone));
  OV_TRY(mem.set_u32(g + kGroupWaiting, kNone));
  OV_TRY(mem.set_u16(g + kGroupMembers, 0));
  OV_TRY(mem.set_u16(g + kGroupCapacity, 0x7FFF));
  OV_TRY(mem.set_u32(g + kGroupTask, kNone));
  OV_TRY(mem.set_u32(g + kGroupWar, kNone));
  OV_TRY(mem.set_u16(g + kGroupFirst, kNoUnit));
  OV_TRY(mem.set_u8(g + kGroupInUse, 1));
  OV_TRY(mem.set_u8(g + kGroupKind, static_cast<u8>(kind)));
  OV_TRY(mem.set_u8(g + kGroupWanted, 255));
  OV_TRY(mem.set_u16(g + kGroupActivity, 0xFFFF));
  OV_TRY(mem.set_u32(g + kGroupMessages, 0));
  OV_ASSIGN(const u8 behaviour, mem.u8(memory_map::kDefaultBehaviours + 4 * kind));
  OV_TRY(mem.set_u8(g + kGroupBehaviour, behaviour));
  // The cursor moves on from where the search started, not from the slot.
  OV_TRY(mem.set_u32(memory_map::kAiGroupCursor, cursor >= kGroupCount - 1 ? 0 : cursor + 1));
  // At the head of the player's chain of its kind.
  const u32 head = chain_head(player, kind);
  OV_ASSIGN(const u32 old_head, mem.u32(head));
  OV_TRY(mem.set_u32(g + kGroupNext, old_head));
  OV_TRY(mem.set_u32(head, slot));
  return slot;
}

Result<u32> add_unit(MemoriaJogo& mem, u32 group, u32 unit) {
  if (is_null(group)) return kNullGroup;
  OV_TRY(check_group(group, "iagUnitAddToGroup group outside the table"));
  OV_ASSIGN(const u32 u, unit_record(mem, unit));
  const u32 g = group_record(group);
  OV_ASSIGN(const u16 first, mem.u16(g + kGroupFirst));
  OV_ASSIGN(const u16 members, mem.u16(g + kGroupMembers));
  OV_TRY(mem.set_u16(u + kUnitNextMember, first));
  OV_TRY(mem.set_u32(u + kUnitGroup, group));
  OV_TRY(mem.set_u16(g + kGroupFirst, static_cast<u16>(unit)));
  OV_TRY(mem.set_u16(g + kGroupMembers, static_cast<u16>(members + 1)));
  return 0u;
}

Result<u32> remove_unit(MemoriaJogo& mem, u32 group, u32 unit) {
  if (is_null(group)) return kNullGroup;
  OV_TRY(check_group(group, "AI group removal outside the table"));
  const u32 g = group_record(group);
  OV_ASSIGN(const u16 first, mem.u16(g + kGroupFirst));
  if (first == kNoUnit) return kNotMember;
  if (first == unit) {
    OV_ASSIGN(const u32 u, unit_record(mem, unit));
    OV_ASSIGN(const u16 next, mem.u16(u + kUnitNextMember));
    OV_TRY(mem.set_u16(g + kGroupFirst, next));
  } else {
    u32 previous = first;
    for (u32 steps = 0;; ++steps) {
      if (steps >= kMaxMembers) return unported("AI group removal cyclic unit group", kProviderAddress);
      OV_ASSIGN(const u32 p, unit_record(mem, previous));
      OV_ASSIGN(const u16 current, mem.u16(p + kUnitNextMember));
      if (current == kNoUnit) return kNotMember;
      if (current == unit) {
        OV_ASSIGN(const u32 u, unit_record(mem, unit));
        OV_ASSIGN(const u16 next, mem.u16(u + kUnitNextMember));
        OV_TRY(mem.set_u16(p + kUnitNextMember, next));
        break;
      }
      previous = current;
    }
  }
  OV_ASSIGN(const u16 members, mem.u16(g + kGroupMembers));
  OV_TRY(mem.set_u16(g + kGroupMembers, static_cast<u16>(members - 1)));
  return 0u;
}

Result<u16> first_unit(MemoriaJogo& mem, u32 group) {
  OV_TRY(mem.set_u32(memory_map::kGroupWalk, group_record(group)));
  if (is_null(group)) return kNoUnit;
  OV_TRY(check_group(group, "iagUnitGetFirstUnitInGroup group outside the table"));
  OV_ASSIGN(const u16 first, mem.u16(group_record(group) + kGroupFirst));
  OV_TRY(mem.set_u16(memory_map::kUnitCursor, first));
  return first;
}

Result<u16> next_unit(MemoriaJogo& mem) {
  OV_ASSIGN(const u16 current, mem.u16(memory_map::kUnitCursor));
  OV_ASSIGN(const u32 u, unit_record(mem, current));
  OV_ASSIGN(const u16 next, mem.u16(u + kUnitNextMember));
  OV_TRY(mem.set_u16(memory_map::kUnitCursor, next));
  return next;
}

}  // namespace ov_core::raids
