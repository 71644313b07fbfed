// Groups of the computer players and of the monsters: the legacy group table
// with its per-player, per-kind chains and member walks, and the monsters'
// raids: timed spawn spots, raid groups waiting for an objective, the stocked
// raid actions they carry out, and the raid routines by legacy name.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "frame/routine_registry.hpp"
#include "state/ai_player_records.hpp"
#include "state/group_record.hpp"
#include "state/memory.hpp"
#include "state/memory_map.hpp"
#include "state/raid_records.hpp"
#include "state/spot_record.hpp"
#include "state/war_list_record.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::raids {

// --- AI group records: 100 records of 32 bytes (state/group_record.hpp) ------------------------
constexpr u32 kGroupCount = 100;

// --- Per-player AI records: 96 bytes for players 0 to 4 ------------------------------------
constexpr u32 kKinds = 20;
constexpr u32 kAiPlayers = 5;  // players 0 to 3 and the monsters (4)

// Legacy status words of the member routines.
constexpr u32 kNullGroup = 0x1A1A0010;
constexpr u32 kNotMember = 0x1A1A0012;
constexpr u32 kNone = 0xFFFFFFFF;
constexpr u16 kNoUnit = 0xFFFF;

// A member chain cannot hold more units than the unit table.
constexpr u32 kMaxMembers = memory_map::kUnitSlots;

constexpr u32 group_record(u32 group) { return memory_map::kAiGroups + group::kSize * group; }
constexpr u32 chain_head(u32 player, u32 kind) {
  return memory_map::kAiGroupLists + ai_groups::kSize * player + 4 * kind;
}

// The record of `group` as a rule or a list names it: an index past the table
// (it would reach the per-player records behind it) ends in (text, address).
Result<u32> group_record_at(u32 group, std::string_view text, u32 address);
// The head of `player`'s list of `kind`: outside the lists, (text, address).
Result<u32> chain_head_at(u32 player, u32 kind, std::string_view text, u32 address);

// The legacy null pointer: a group index whose record address, computed in 32
// bits, is zero. No valid index is null.
constexpr bool is_null(u32 group) { return memory_map::kAiGroups + group::kSize * group == 0; }

// The address of unit record `unit`; indices of 800 and above are refused.
Result<u32> unit_record(const memory::MemoriaJogo& mem, u32 unit);

// "iaGroupNew": takes the first free group from the cursor up, pushes it on the
// (player, kind) chain and answers it; -1 when none is free.
Result<u32> new_group(memory::MemoriaJogo& mem, u32 player, u32 kind);

// "iagUnitAddToGroup": puts the unit at the front of the group's members.
// Answers 0, or 0x1A1A0010 for the null group.
Result<u32> add_unit(memory::MemoriaJogo& mem, u32 group, u32 unit);

// Takes the unit out of the group's member chain; the unit's own words stay.
// Answers 0, 0x1A1A0012 when it is not a member, 0x1A1A0010 for the null group.
Result<u32> remove_unit(memory::MemoriaJogo& mem, u32 group, u32 unit);

// Puts a unit that may still belong to a group at the front of `group`'s
// members: first out of the group in use that its group word names, when that
// group's chain holds it, so that no chain links the unit twice. Answers as
// add_unit.
Result<u32> join(memory::MemoriaJogo& mem, u32 group, u32 unit);

// "iagUnitGetFirstUnitInGroup" and "iagUnitGetNextUnitInGroup": the member
// walk, 0xFFFF at the end.
Result<u16> first_unit(memory::MemoriaJogo& mem, u32 group);
Result<u16> next_unit(memory::MemoriaJogo& mem);

// --- Raid settings, spots and descriptions ---------------------------------------------------------
constexpr u32 kSpotMax = 100;
constexpr u32 kRaidSize = 26;
constexpr u32 kNoRaid = 255;

// --- Stocked raid actions and the monster raid table ---------------------------------------------------
constexpr u32 kActionRoom = 16;  // entries that fit before the raid descriptions
constexpr u32 kPendingMax = 16;

// Action codes.
constexpr u32 kAmbush = 46;
constexpr u32 kFieldRaid = 47;
constexpr u32 kCaveAttack = 48;
constexpr u32 kHoldField = 49;
constexpr u32 kHoldCountdown = 450;
constexpr u32 kMonsters = 4;
constexpr u32 kMonsterKind = 16;
constexpr u32 kMonsterCap = 50;
constexpr u32 kTries = 20;
constexpr u32 kMonsterRaidMission = 23;

// Legacy addresses.
constexpr u32 kProviderAddress = 0x47B283;
constexpr u32 kEndActionRule = 0x47B6DB;
constexpr u32 kAttachToBattle = 0x47FEBF;  // "B_InitConflit"

// The raid description a spot spawns next: the first raid of its mask after
// the last one, round the 16; 255 when the mask is empty.
u32 next_raid(u16 mask, u8 last);

// "AvanceMonstre": the monsters' raid step of a frame.
Result<u32> advance(memory::MemoriaJogo& mem);

// "ConstruitGroupeMonstre": a group of monsters from raid description `raid`
// near `cell`, registered as a pending raid group.
Result<u32> spawn_group(memory::MemoriaJogo& mem, u32 cell, u32 raid);

// "StockeAction": gives group `group` the objective `code` at `target`, joining
// the stocked action with the same objective; 1 when stocked or joined.
Result<u32> stock_action(memory::MemoriaJogo& mem, u32 code, u32 group, u32 target, u32 origin);

// Gives the last pending raid group an objective.
Status pending_attack(memory::MemoriaJogo& mem);

// Stocks the action when the target can be reached from `origin`.
Result<bool> try_action(memory::MemoriaJogo& mem, u32 code, u32 group, u32 target, u32 origin);

// The cell of the next ambush spot after the one offered last; 0xFFFF none.
Result<u16> ambush_cell(memory::MemoriaJogo& mem);

// The last pending raid group leaves the table.
Status conclude(memory::MemoriaJogo& mem);

// Whether the zone of a war list keyed `key` (a cell) with `radius` holds
// `cell`: both coordinates lie within the radius of the key's.
constexpr bool zone_holds(u32 key, u32 radius, u32 cell) {
  const i64 dx = i64{cell % 256} - i64{key % 256};
  const i64 dy = i64{cell / 256} - i64{key / 256};
  const i64 r = radius;
  return -r <= dx && dx <= r && -r <= dy && dy <= r;
}

// Opens a war list of `player` keyed `key` for `group`: the list that has the
// key already, else the first free one; -1 when all 16 are taken.
Result<u32> new_battle(memory::MemoriaJogo& mem, u32 player, u32 key, u32 radius, u32 group);

// Ends the stocked raid action of `group`: with `flag` 1 the group waits for a
// new objective among the pending raid groups, with 0 its units are written
// off; 1.
Result<u32> end_action(memory::MemoriaJogo& mem, u32 flag, u32 group);

// "B_InitConflit": `player`'s war list keyed `key` takes `group` and `radius`;
// 1, or -1 when no list has the key.
Result<u32> attach_to_battle(memory::MemoriaJogo& mem, u32 player, u32 key, u32 radius, u32 group);

// The rule operations of war lists and raids, by legacy code address. An
// address outside them ends in "iaSolver unported rule".
Result<u32> rule(memory::MemoriaJogo& mem, u32 op, std::span<const u32> args, u8 player, u32 task);

// The raid and group routines by legacy name.
Result<u32> call(memory::MemoriaJogo& mem, std::string_view name, std::span<const u32> args);
// The same routines and the refusal of other names, for the routine registry.
frame::ProviderTable routines();

}  // namespace ov_core::raids
