// The steps around building on a ghost site: whether a structure type takes
// colonists, who owns the structure on a cell, the distance test that chooses
// between places, and the abort of a structure under construction, which
// lowers the player's count of that type and fails every task waiting for it.
#pragma once

#include <span>
#include <string_view>

#include "frame/routine_table.hpp"
#include "state/memory.hpp"
#include "state/registers.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::planned_sites_building {

using memory::MemoriaJogo;
using state::Registers;

enum : u32 {
  kNeedsColonist = 0x480ABD,
  kEnemy = 0x480D68,
  kChoose = 0x480FC7,
  kAbort = 0x482610,
};

// What the rule operations above end in when the rule gives too few
// arguments (one, four for `kChoose`).
inline constexpr std::string_view kMissingArguments = "MONDE25 ghost chain missing arguments";

// The colonists a structure of `type` houses (signed: type 19 may go below 0).
Result<i32> capacity(const MemoriaJogo& memory, u32 type);
// 1 when the type houses colonists, else -1.
Result<u32> needs_colonist(const MemoriaJogo& memory, u32 type);
// The owner of the structure covering `cell`, or -1.
Result<u32> enemy(MemoriaJogo& memory, u32 cell);
// 1 when c lies more than ten times as far from a as b does, else -1.
Result<u32> choose(MemoriaJogo& memory, u32 a, u32 b, u32 c, u32 q, u8 player);
// One structure of `type` fewer under construction for `player`.
Status decrement(MemoriaJogo& memory, u32 player, u32 type);
// The same, and every task of the player waiting for that type fails.
Result<u32> abort(MemoriaJogo& memory, u32 player, u32 type);
// "iagVilleAbortWaitingProblems" with eax the player and edx the awaited value.
Result<Registers> abort_registers(MemoriaJogo& memory, Registers registers);

// The register forms by legacy name: the operations above on the legacy
// argument block at eax (or the value at eax), eax receiving the value and esp
// rising by 4; "iagVilleDecBatEnCours" and "iagVilleAbortWaitingProblems" take
// eax and edx.
std::span<const frame::RegisterRow> register_routines();

}  // namespace ov_core::planned_sites_building
