// What the human player's orders ask of a turret (structure types 10 and 11):
// the selected turret takes the target the player points at, and whether a
// turret can shoot at a unit or structure, which the pointer shows as an
// attack or a forbidden cursor. The turret's own watch and fire step, frame by
// frame, is structures/turret.
#pragma once

#include <span>

#include "frame/routine_table.hpp"
#include "state/memory.hpp"
#include "state/registers.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::turret_orders {

using memory::MemoriaJogo;
using state::Registers;

// Where the two routines refuse their arguments.
namespace site {
inline constexpr u32 kInitAttack = 0x4242CC;
inline constexpr u32 kCanAttack = 0x42436C;
inline constexpr u32 kTargetMode = 0x424590;
}  // namespace site

// Both routines take the registers as the caller leaves them and give them
// back as the routine leaves them, esp unchanged; bad arguments are refused
// with an UnportedCallee and nothing written.

// "BatimentInitAttaqueSelect" (eax = player, edx = target kind 1 unit or 3
// structure, ebx = target index): the player's selected turret aims at the
// target (never at itself); eax comes back as the structure's address.
Result<Registers> init_attack(MemoriaJogo& memory, const Registers& registers);

// "BatimentPeutAttaquer" (eax = structure, edx = target kind 1, 3 or 5, ebx =
// target index): AL = 1 when the structure is a turret whose reach (7 cells
// and its owner's range bonus) covers the target, else 0.
Result<Registers> can_attack(MemoriaJogo& memory, const Registers& registers);

// The two routines by their legacy names. A name no row answers fails with
// UnknownRoutine and writes nothing.
std::span<const frame::RegisterRow> register_routines();

}  // namespace ov_core::turret_orders
