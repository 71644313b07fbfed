// Hits on units: a blow, shot or explosion landing on a cell hits the unit or
// structure there ("InfligeDegat"), takes hit points away by the damage table
// ("EnginInfligeDegat"), makes the hit unit strike back, flee or step away,
// ends alliances between the two players, counts the attack and alerts the
// local player when one of its units is attacked.
#pragma once

#include "state/memory.hpp"
#include "state/registers.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::hit_common {
class Nearby;
}

namespace ov_core::damage {

using memory::MemoriaJogo;

// Damage modes: a unit hits, a structure (a tower) hits, a hit without attacker.
inline constexpr u8 kByUnit = 1;
inline constexpr u8 kByStructure = 3;
inline constexpr u8 kNoAttacker = 8;

// "InfligeDegat" (`impact_mode`), where the hits of every weapon report what
// they refuse.
inline constexpr u32 kImpactRoutine = 0x450874;
// Where a hit unit's sound and the local player's alert are asked for.
inline constexpr u32 kHitSoundSite = 0x45063F;
inline constexpr u32 kAlertSoundSite = 0x4510B1;

// "InfligeDegat": the hit on cell `cell` in `mode` by `attacker`; with `flying`
// only flying units can be hit.
Status impact_mode(MemoriaJogo& memory, u16 cell, u8 mode, u16 attacker, bool flying);
// The same for one cell of the block `nearby` gathers the units of (the
// hits of an area shot, one after another): the units are asked there, and
// forgotten before the hit writes anything.
Status impact_mode(MemoriaJogo& memory, u16 cell, u8 mode, u16 attacker, bool flying, hit_common::Nearby& nearby);
// "EnginInfligeDegat": the damage to unit `target`.
Status consume_mode(MemoriaJogo& memory, u16 target, u16 attacker, u8 mode);
// The hit unit's answer: flee to a cave, strike back or step away.
Status react(MemoriaJogo& memory, u16 target, u16 attacker, u8 mode);
// Whether a unit of `player` stands within 10 cells of `cell`.
Result<bool> nearby(const MemoriaJogo& memory, u8 player, u16 cell);
// The register forms of `consume_mode` (eax the target, edx the attacker;
// esp + 4) and `impact_mode` (eax the cell, edx the attacker; esp + 8), both in
// mode 1: ecx must be 1.
Result<state::Registers> consume_registers(MemoriaJogo& memory, const state::Registers& registers);
Result<state::Registers> impact_registers(MemoriaJogo& memory, const state::Registers& registers);

}  // namespace ov_core::damage
