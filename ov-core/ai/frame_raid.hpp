// Groups of the computer players and of the monsters: the legacy group table
// with its per-player, per-kind chains, creating a group, adding and removing
// members, and walking the members of a group. The raid routines and the war
// lists of the monsters' raids join this module as they are built.
#pragma once

#include <cstdint>

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::frame_raid {

// --- AI group records: 100 records of 32 bytes ------------------------------------------
constexpr u32 kGroups = 0x51A9E0;
constexpr u32 kGroupCount = 100;
constexpr u32 kGroupSize = 32;
constexpr u32 kGroupNext = 0;        // u32: next group of the same player and kind, -1 end
constexpr u32 kGroupWaiting = 4;     // u32: link in the player's list of waiting groups
constexpr u32 kGroupTask = 8;        // u32: waiting AI task, -1 none
constexpr u32 kGroupWar = 12;        // u32: war list of the group, -1 none
constexpr u32 kGroupFirst = 16;      // u16: first member unit, 0xFFFF none
constexpr u32 kGroupMembers = 18;    // u16: member count
constexpr u32 kGroupCapacity = 20;   // u16: 0x7FFF when created
constexpr u32 kGroupActivity = 22;   // u16: 0xFFFF when created
constexpr u32 kGroupInUse = 24;      // u8
constexpr u32 kGroupKind = 25;       // u8
constexpr u32 kGroupWanted = 26;     // u8: unit type awaited, 255 none
constexpr u32 kGroupBehaviour = 27;  // u8: 255 none
constexpr u32 kGroupMessages = 28;   // u32: awaited unit messages

// --- Per-player AI records: 96 bytes for players 0 to 4 ------------------------------------
constexpr u32 kCursor = 0x51B660;      // u32: where the search for a free group starts
constexpr u32 kChainHeads = 0x51B664;  // + 96p + 4k: first group of player p and kind k
constexpr u32 kPlayerRecordSize = 96;
constexpr u32 kKinds = 20;
constexpr u32 kAiPlayers = 5;                 // players 0 to 3 and the monsters (4)
constexpr u32 kDefaultBehaviours = 0x498EC4;  // + 4k: u8 behaviour of a new group of kind k

// --- The member walk in progress --------------------------------------------------------------
constexpr u32 kWalkGroup = 0x51B844;  // u32: record address of the group walked
constexpr u32 kWalkUnit = 0x51B848;   // u16: current member

// --- Unit records: 800 of 276 bytes from [0x4E19A0] --------------------------------------------
constexpr u32 kUnitTablePtr = 0x4E19A0;
constexpr u32 kUnitSlots = 800;
constexpr u32 kUnitSize = 276;
constexpr u32 kUnitNextMember = 264;  // u16
constexpr u32 kUnitGroup = 268;       // u32

// Legacy status words of the member routines.
constexpr u32 kNullGroup = 0x1A1A0010;
constexpr u32 kNotMember = 0x1A1A0012;
constexpr u32 kNone = 0xFFFFFFFF;
constexpr u16 kNoUnit = 0xFFFF;

constexpr u32 group_record(u32 group) { return kGroups + kGroupSize * group; }
constexpr u32 chain_head(u32 player, u32 kind) { return kChainHeads + kPlayerRecordSize * player + 4 * kind; }

// The legacy null pointer: a group index whose record address, computed in 32
// bits, is zero. No valid index is null.
constexpr bool is_null(u32 group) { return kGroups + kGroupSize * group == 0; }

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

// "iagUnitGetFirstUnitInGroup" and "iagUnitGetNextUnitInGroup": the member
// walk, 0xFFFF at the end.
Result<u16> first_unit(memory::MemoriaJogo& mem, u32 group);
Result<u16> next_unit(memory::MemoriaJogo& mem);

}  // namespace ov_core::frame_raid
