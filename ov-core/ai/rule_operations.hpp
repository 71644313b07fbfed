// The rule operations of the computer players: the queries and actions that
// the rules of the AI rule file name by legacy code address (tests on players,
// alliances, resources and structures, searches, orders to groups), reached by
// address from the task solver or by legacy name in the register form; and
// the unit orders the rules share with the human player's orders.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "frame/routine_table.hpp"
#include "state/memory.hpp"
#include "state/registers.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::rule_operations {

using memory::MemoriaJogo;
using state::Registers;

// An operation's value: -1 fails (the solver follows the failure link), any
// other value succeeds.
inline constexpr u32 kFail = 0xFFFFFFFF;

// What an address outside the table ends in.
inline constexpr std::string_view kUnknownText = "unknown AI RULE leaf";
inline constexpr std::string_view kIncompleteText = "iaSolver incomplete rule arguments";

struct Operation;
// What an operation does with its arguments for player `player` (0 to 3, 4
// for the monsters); the table has checked the argument count.
using Body = Result<u32> (*)(MemoriaJogo& memory, const Operation& operation, std::span<const u32> arguments,
                             u8 player);

// One operation of the table.
struct Operation {
  u32 address;             // the legacy code address the rules name
  std::string_view name;   // its legacy name; empty: no register form
  u8 minimum;              // fewer arguments fail before anything is read
  bool player_from_block;  // the register form reads the player at eax + 28
  Body body;
};

// The 91 operations, in address order.
std::span<const Operation> table();

// The operation of the table at `address`, or null.
const Operation* find(u32 address);

// Runs operation `address` with its arguments for player `player` (0 to 3,
// 4 for the monsters) and answers its value. An address outside the table
// fails with "unknown AI RULE leaf"; too few arguments with "iaSolver
// incomplete rule arguments", before anything is read or written.
Result<u32> operation(MemoriaJogo& memory, u32 address, std::span<const u32> arguments, u8 player);

// The register forms, one row for each operation with a legacy name: the
// operation reads its arguments from the block at eax (argument i at eax +
// 4i, the player at eax + 28); on success eax holds the value and esp has
// grown by 4, every other register is kept. On failure the registers are not
// touched. (The legacy lookup reports a name it does not know as
// `kUnknownText` at the address of "B_EtatBatiment".)
std::span<const frame::RegisterRow> register_routines();

// The structure type that serves unit type `unit_type`, or none.
std::optional<u8> unit_building_type(u8 unit_type);

// Unit `unit` goes to board unit `transport`: it heads for the transport's
// cell, leaves the path finder's request and takes the boarding state.
Status board(MemoriaJogo& memory, u16 unit, u16 transport);

// "I_DonneBatimentAAttaquer" (target owner, target priority list, reference
// cell): a structure of the owner to attack, of a type drawn from the first
// listed category the owner has anything of, nearest to the reference cell
// (a tie goes to the later structure); -1. Each draw takes a number of the
// game's random generator.
Result<u32> attack_building(MemoriaJogo& memory, std::span<const u32> arguments);

// The structures of `type` owned by `owner` (low bytes) whose status is not 0.
Result<u32> building_count(const MemoriaJogo& memory, u32 type, u32 owner);

}  // namespace ov_core::rule_operations
