// The computer players and the monsters at mission start ("IaReset"): each
// computer player's research branch, whether it starts eliminated, its
// survival-phase periods and thresholds, the AI task lists, the pool of AI
// groups with every unit in its group, the resource and war set-up and the
// monsters' raid groups. Also the dissolution of a player's groups when the
// player is found eliminated during play.
#pragma once

#include <cstdint>

#include "state/ai_player_records.hpp"
#include "state/ai_task_record.hpp"
#include "state/codes.hpp"
#include "state/memory.hpp"
#include "state/player_records.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::ai_setup {

// --- The computer players' records (state/ai_player_records.hpp) ----------------------------------------
// Status records at memory_map::kAiStatusRecord + 16p.
constexpr u32 kMineFlagCount = 20;
constexpr u8 kClosed = 255;  // a closed research branch
// Build records at memory_map::kMissionAiBuild + 124p.
constexpr u32 kBuildSize = ai_build::kSize;
// Resource records at memory_map::kAiResources + 168p.
constexpr u32 kResourcesSize = ai_resources::kSize;
constexpr u32 kFieldCount = ai_resources::kFieldSlots;
constexpr u32 kCaveSlotCount = ai_resources::kCaveSlots.kCount;
// War records at memory_map::kMissionAiWar + 4420p.
constexpr u32 kWarSize = ai_war::kSize;
constexpr u32 kBuildSlotOrder[3] = {0, 2, 1};  // the build slots in the order they are cleared
constexpr u32 kWarListCount = ai_war::kLists;

// --- AI task tables -------------------------------------------------------------------------------------
constexpr u32 kTaskCount = 100;
constexpr u32 kContextCount = 5;

// --- Monster raids --------------------------------------------------------------------------------------
constexpr u32 kPendingMax = 16;
constexpr u32 kRaidCount = 16;
constexpr u32 kRaidSize = 26;
constexpr u32 kMonsterRaidMission = 23;
constexpr u32 kMonsterLimit = 49;

// --- Tables and words of the legacy image ----------------------------------------------------------------
constexpr u8 kComputer = 2;

// Group kinds created at set-up.
constexpr u32 kKindBase = 0;
constexpr u32 kKindDepot = 3;
constexpr u32 kKindField = 7;
constexpr u32 kKindReserve = 9;
constexpr u32 kKindColonists = 10;
constexpr u32 kKindFallback = 11;
constexpr u32 kKindMonsters = 16;
constexpr u32 kMonsters = 4;  // the monsters' player number

// --- Where a failed check is reported -----------------------------------------------------------------------
constexpr u32 kIaResetAddress = 0x47F44C;
constexpr u32 kResourceResetAddress = 0x485002;
constexpr u32 kMonsterInitAddress = 0x47B1F4;
constexpr u32 kFindAddress = 0x483416;
constexpr u32 kRemoveAddress = 0x4832B1;
constexpr u32 kDeleteAddress = 0x483D95;
constexpr u32 kDissolveHeadAddress = 0x483EBA;
constexpr u32 kDissolveMembersAddress = 0x483E11;
constexpr u32 kBranchDraws = 100000;

// How `find` matches a member.
enum class Match { kType = 0, kKindBit = 1 };

// The AI's random step: Park-Miller on the seed at memory_map::kAiSeed; the new seed is
// stored and answered.
Result<u32> random(memory::MemoriaJogo& mem);

// "IaReset": everything below, in the game's order.
Status reset(memory::MemoriaJogo& mem);

// "iagRessReset" for the computer players.
Status resources(memory::MemoriaJogo& mem);

// The computer players' reserve groups and war lists, then the monsters' war lists.
Status war(memory::MemoriaJogo& mem);

// "InitMissionMonstre": the monsters' base group and raid groups.
Status monsters(memory::MemoriaJogo& mem);

// Appends a group to the pending raid groups (at most 16).
Status register_raid(memory::MemoriaJogo& mem, u32 group);

// "iagUnitDeleteAllGroups": moves every member of the player's groups of
// kinds 1 to 19 into its base group and frees those groups.
Status delete_all_groups(memory::MemoriaJogo& mem, u32 player);

// The first member of the group whose type is `which` (kType) or whose type
// may serve in groups of kind `which` (kKindBit); 0xFFFF none or for group -1.
Result<u16> find(const memory::MemoriaJogo& mem, u32 group, u32 which, Match match);

// Unlinks the unit from the group's member chain; a unit not in it changes nothing.
Status remove(memory::MemoriaJogo& mem, u32 group, u32 unit);

// Frees the group and unlinks it from its (player, kind) chain; groups of 100
// and above are ignored.
Status delete_group(memory::MemoriaJogo& mem, u32 player, u32 group);

}  // namespace ov_core::ai_setup
