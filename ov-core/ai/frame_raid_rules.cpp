// The raid and group routines by legacy name, and the rule operations of
// groups, war lists and raids that the task solver reaches by code address.
#include <array>

#include "ai/frame_raid.hpp"
#include "frame/frame_call.hpp"
#include "util/fatal.hpp"

namespace ov_core::frame_raid {

namespace {

using memory::MemoriaJogo;

constexpr u32 kFail = 0xFFFFFFFF;
// Sixteen lists of 272 bytes fill 4352 of a player's 4420 bytes. The offsets below count from the
// start of one list.
constexpr u32 kWarLists = 0x51BD24;  // + 4420p + 272k: war list k of player p
constexpr u32 kWarRecordSize = 4420;
constexpr u32 kWarLists16 = 16;
constexpr u32 kListGroup = 0;
constexpr u32 kListKey = 4;
constexpr u32 kListWaiting = 8;
constexpr u32 kListRadius = 12;
constexpr u32 kListEnemies = 14;

// One operation the solver may ask for: its code address, the fewest arguments it accepts and,
// when it has no body here, the text it is refused with.
struct RuleEntry {
  u32 op;
  u32 needs;
  std::string_view unbuilt;  // empty when built here
};

// The rule operations of this module, with the arguments each reads.
constexpr std::array<RuleEntry, 9> kRules = {{
    {kEndActionRule, 2, {}},
    {0x47FEBF, 3, "B_InitConflit"},
    {0x47FEE0, 3, "frame_raid rule open war list"},
    {0x47FF22, 1, {}},
    {0x47FF4D, 2, "frame_raid rule wait for battle"},
    {0x481F4C, 2, "V_DeplaceGroupe"},
    {0x48232F, 1, {}},
    {0x482354, 3, "I_DetermineTempsTrajet"},
    {0x482550, 1, {}},
}};

// 0x47B6DB: ends the stocked raid action of a group; with flag 1 the group
// waits for a new objective, with flag 0 its units are written off.
Result<u32> end_action(MemoriaJogo& mem, u32 flag, u32 group) {
  // 1. Back among the pending raid groups.
  OV_ASSIGN(const u8 n, mem.u8(kPendingCount));
  // This comes before the search for an action, so a group without a stocked action is queued as
  // well. With kPendingMax groups pending, the group is not queued but its action still ends.
  if (flag == 1 && n < kPendingMax) {
    OV_TRY(mem.set_u32(kPendingGroups + 4u * n, group));
    OV_TRY(mem.set_u8(kPendingCount, static_cast<u8>(n + 1)));
  }
  // 2. The group's action.
  OV_ASSIGN(const u32 count, mem.u32(kActionCount));
  if (count > kActionRoom) return unported("StockeAction stocked actions above the table", kEndActionRule);
  u32 i = 0;
  for (; i < count; ++i) {
    OV_ASSIGN(const u32 g, mem.u32(kActions + kActionSize * i + kActionGroup));
    if (g == group) break;
  }
  // A group without a stocked action is no error; the monster count and the table stay as they
  // are.
  if (i == count) return 1u;
  const u32 a = kActions + kActionSize * i;
  // 3. Its units written off.
  if (flag == 0) {
    OV_ASSIGN(const u32 units, mem.u32(a + kActionUnits));
    OV_ASSIGN(const u32 monsters, mem.u32(kMonsterCount));
    OV_TRY(mem.set_u32(kMonsterCount, monsters - units));
  }
  // 4. The last action takes its place.
  if (i < count - 1) {
    // Keeps the table without gaps: ending action 1 of 4 copies action 3 into its place and leaves
    // 3 actions. The order changes, so an index does not keep naming the same action.
    const u32 last = kActions + kActionSize * (count - 1);
    for (const u32 off : {kActionUnits, kActionGroup, kActionCountdown, kActionTarget}) {
      OV_ASSIGN(const u32 v, mem.u32(last + off));
      OV_TRY(mem.set_u32(a + off, v));
    }
  }
  // 5.
  OV_TRY(mem.set_u32(kActionCount, count - 1));
  return 1u;
}

// 0x47FF22: closes the calling player's war list keyed `key`.
Result<u32> close_war_list(MemoriaJogo& mem, u32 player, u32 key) {
  // Players 0 to 4 pass, the monsters being 4; a higher number would address memory past the last
  // record.
  if (player > kAiPlayers - 1) return unported("frame_raid rule player outside the war records", 0x47FF22);
  for (u32 k = 0; k < kWarLists16; ++k) {
    const u32 l = kWarLists + kWarRecordSize * player + 272 * k;
    OV_ASSIGN(const u32 at, mem.u32(l + kListKey));
    if (at != key) continue;
    OV_TRY(mem.set_u32(l + kListKey, kNone));
    OV_TRY(mem.set_u32(l + kListWaiting, kNone));
    OV_TRY(mem.set_u16(l + kListEnemies, 0));
    OV_TRY(mem.set_u16(l + kListRadius, 0));
    // The group word stays in the list; only the group's link back to the list is cleared, and
    // only when the word names a real group.
    OV_ASSIGN(const u32 g, mem.u32(l + kListGroup));
    if (g != kNone && !is_null(g)) {
      if (g >= kGroupCount) return unported("frame_raid rule group outside the table", 0x47FF22);
      OV_TRY(mem.set_u32(group_record(g) + kGroupWar, kNone));
    }
    return 1u;
  }
  // A key that no list holds gives the same answer as a closed list.
  return 1u;
}

}  // namespace

// Refuses an unknown operation first, then too few arguments, then an operation without a body, so
// the cases below can read their arguments unchecked. Extra arguments are ignored.
Result<u32> rule(MemoriaJogo& mem, u32 op, std::span<const u32> args, u8 player, u32 task) {
  (void)task;
  const RuleEntry* entry = nullptr;
  for (const RuleEntry& e : kRules) {
    if (e.op == op) entry = &e;
  }
  if (entry == nullptr) return unported("iaSolver unported rule", op);
  if (args.size() < entry->needs) return unported("iaSolver incomplete rule arguments", op);
  if (!entry->unbuilt.empty()) return unported(entry->unbuilt, op);
  switch (op) {
    case kEndActionRule:
      return end_action(mem, args[0], args[1]);
    case 0x47FF22:
      return close_war_list(mem, player, args[0]);
    case 0x48232F: {
      // The null group counts as empty. It must be caught here, because its record address is zero
      // and it would fail the range test below.
      if (is_null(args[0])) return 1u;
      if (args[0] >= kGroupCount) return unported("frame_raid rule group outside the table", op);
      OV_ASSIGN(const u16 members, mem.u16(group_record(args[0]) + kGroupMembers));
      return members == 0 ? 1u : kFail;
    }
    case 0x482550: {
      if (!is_null(args[0]) && args[0] >= kGroupCount) return unported("frame_raid rule group outside the table", op);
      OV_ASSIGN(const u16 first, first_unit(mem, args[0]));
      if (first == kNoUnit) return kFail;
      const std::array<u32, 1> unit = {first};
      OV_ASSIGN(const u32 cell, provider(mem, "EnginGetCase", unit));
      // Cut to 16 bits, a cell is at most 65535 and cannot be mistaken for kFail.
      return cell & 0xFFFF;
    }
    // Table entries with a refusal text have already returned, so this is reached only by an entry
    // with an empty text and no case: a newly built rule needs both changes.
    default:
      break;
  }
  return unported("iaSolver unported rule", op);
}

Result<u32> call(MemoriaJogo& mem, std::string_view name, std::span<const u32> a) {
  auto need = [&](std::size_t n) {
    // Too few arguments is a mistake in the calling code, so it ends in fatal instead of an error
    // the caller could pass on.
    if (a.size() < n) fatal("raid routine called with fewer arguments than it reads");
  };
  if (name == "iaGroupNew") {
    need(2);
    return new_group(mem, a[0], a[1]);
  }
  if (name == "iagUnitAddToGroup") {
    need(2);
    return add_unit(mem, a[0], a[1]);
  }
  if (name == "iagUnitGetFirstUnitInGroup") {
    need(1);
    OV_ASSIGN(const u16 unit, first_unit(mem, a[0]));
    // Widened without a sign: the end of the walk arrives as 0x0000FFFF, not as -1.
    return u32{unit};
  }
  if (name == "iagUnitGetNextUnitInGroup") {
    // Takes no group: the position of the walk is kept in the game memory, so a first-unit call
    // has to come before it.
    OV_ASSIGN(const u16 unit, next_unit(mem));
    return u32{unit};
  }
  if (name == "StockeAction") {
    need(4);
    return stock_action(mem, a[0], a[1], a[2], a[3]);
  }
  if (name == "ConstruitGroupeMonstre") {
    need(2);
    return spawn_group(mem, a[0], a[1]);
  }
  if (name == "AvanceMonstre") return advance(mem);
  return unported("unknown raid provider", kProviderAddress);
}

}  // namespace ov_core::frame_raid
