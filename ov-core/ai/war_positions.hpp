// Where a computer player's battles stand: the war list whose zone covers a
// cell, whether dangerous enemies stand around a cell, and the war decision of
// a city message about an attacked structure: the attacker joins the war list
// that covers it, or an AI task is posted to defend the structure.
#pragma once

#include <string_view>

#include "state/memory.hpp"
#include "state/registers.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::war_positions {

using memory::MemoriaJogo;
using state::Registers;

// The answer of `send` when a war list covers the attacker: the caller, which
// knows the enemy, adds it to that list. Recognised by text and address.
inline constexpr std::string_view kCityPositionText = "iagWarAddEnnemyToBattle city position callback";
inline constexpr u32 kCityPositionAddress = 0x487B78;
bool is_city_position(const EngineError& error);

// The problem kind of the task that defends a structure.
inline constexpr u32 kDefendStructure = 19;

// The first of the player's 16 war lists in use whose zone holds `cell`;
// 0xFFFFFFFF when none does.
Result<u32> search(const MemoriaJogo& memory, u32 player, u32 cell);

// `search` on registers: the player in eax, the cell in edx. eax receives the
// list or 0xFFFFFFFF, edx the row of the last list examined (0xFFFFFFFF when
// that list was free), and esp rises by 4.
Result<Registers> search_registers(const MemoriaJogo& memory, Registers registers);

inline constexpr u32 kDanger = 0x47FF65;  // "B_TestUniteDanger"

// "B_TestUniteDanger": 1 when, in the square of `radius` around `cell`, an
// alive enemy unit of a dangerous type stands or a tower (types 10 and 11) of
// an owner neither neutral nor allied stands; 0xFFFFFFFF otherwise.
Result<u32> danger(const MemoriaJogo& memory, u32 player, u32 cell, u32 radius);

// The city message about `structure` (kind, attacking unit) with its war
// decision. An attack covered by a war list answers the city position
// callback above; one outside every zone posts a defence task.
Status send(MemoriaJogo& memory, u32 structure, u32 kind, u32 unit);

// `send`, adding the attacker to the covering war list itself.
Status send_with_enemy(MemoriaJogo& memory, u32 structure, u32 kind, u32 unit);

// `send` and `send_with_enemy` with the structure in bits 32 to 47 of the
// descriptor, the kind in bits 48 to 63 and no unit.
Status descriptor(MemoriaJogo& memory, u64 descriptor);
Status descriptor_with_enemy(MemoriaJogo& memory, u64 descriptor);

}  // namespace ov_core::war_positions
