// The computer players' routines of the frame loop: one computer player's turn
// each frame (its kernels, then its AI task list), the messages units and
// structures send to the AI, the countdown of the message box on screen and
// the retirement of a player's order slot when no player runtime is attached.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "frame/routine_registry.hpp"
#include "services/ai_messages.hpp"
#include "state/ai_player_records.hpp"
#include "state/ai_task_record.hpp"
#include "state/group_record.hpp"
#include "state/memory.hpp"
#include "state/memory_map.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::ai_turn {

// --- Legacy routine addresses -------------------------------------------------------------
using ai_messages::kUnitMessageAddress;

// --- AI player status records: 16 bytes per player (state/ai_player_records.hpp) -----------------
constexpr u8 kIdleTurnsBeforeElimination = 10;

// --- AI solver contexts: 16 bytes per player, the monsters' last ---------------------------
constexpr u32 kMonsters = 4;

// --- The legacy order jump table (the order slot: state/player_records.hpp) ----------------
constexpr u32 kOrderHandlerCount = 40;

// --- AI group records: 100 of 32 bytes ----------------------------------------------------------
constexpr u32 kGroupCount = 100;
constexpr u8 kNoBehaviour = 255;
constexpr u32 kNone = 0xFFFFFFFF;

// --- AI player group lists: 96 bytes for players 0 to 4 (state/ai_player_records.hpp) -------------
constexpr u32 kAiPlayerCount = 5;
constexpr u32 kReserveKind = 10;  // the kind of group whose first group takes reserve units

// The reserve problem kinds posted for a unit put in reserve.
constexpr u32 kProblemReserve = 9;
constexpr u32 kProblemWantedUnit = 23;

constexpr u32 status_record(u32 player) { return memory_map::kAiStatusRecord + ai_status::kSize * player; }
constexpr u32 solver_context(u32 player) { return memory_map::kSolverContexts + task_list::kSize * player; }
constexpr u32 group_record(u32 group) { return memory_map::kAiGroups + group::kSize * group; }
constexpr u32 ai_player_record(u32 player) { return memory_map::kAiGroupLists + ai_groups::kSize * player; }

// Runs the AI routine `name` with its argument words and returns the legacy
// eax. Names of the task solver and of the AI groups are handed to their
// providers; any name not answered here ends in "unknown AI frame provider".
Result<u32> call(memory::MemoriaJogo& mem, std::string_view name, std::span<const u32> args);
// The names answered here and the refusal of other names, for the routine
// registry.
frame::ProviderTable routines();

// "CalculNextReflect": one turn of player 0 to 4 in mission `mission`; 1. The
// legacy turn hands the mission number to the kernels, none of which reads it.
Result<u32> turn(memory::MemoriaJogo& mem, u32 player, u32 mission);

// "ProcessInputGame" without a player runtime: clears the player's order slot
// and answers its address; an order that a legacy handler would carry out is
// not reproduced here.
Result<u32> retire_order(memory::MemoriaJogo& mem, u32 player);

// "iagUnitSendMessage": message `letter` with `parameter` to the AI group of a
// computer player's unit; 0. The handler the AI attaches to the message
// service (services/ai_messages.hpp), through which the other behaviours send.
Result<u32> unit_message(memory::MemoriaJogo& mem, u32 unit, u32 letter, u32 parameter);

// "iagVilleSendMessage": a message about a structure to its owner's city AI.
Result<u32> city_message(memory::MemoriaJogo& mem, std::span<const u32> args);

// Unit message 'C': the unit joins its owner's reserve group and an AI task is
// posted for it (kind 23 when a waiting group wants its type, else 9); 0.
Result<u32> reserve_message(memory::MemoriaJogo& mem, u32 unit, u32 record);

// The AI problem kind posted for a unit of `unit_type` put in reserve by
// `owner`: 23 when a group on the owner's list of groups waiting for units
// wants that type, else 9.
Result<u32> reserve_problem_kind(const memory::MemoriaJogo& mem, u32 owner, u8 unit_type);

}  // namespace ov_core::ai_turn
