// Recruitment and leaving structures: a structure turns a colonist lodged in
// it into a unit of another type once the player has paid and the time has
// passed; lodged units come out onto the map with their sight; a structure
// left without colonists goes back to nobody.
#pragma once

#include <span>
#include <string_view>

#include "frame/routine_table.hpp"
#include "state/memory.hpp"
#include "state/registers.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::recruitment {

using memory::MemoriaJogo;
using state::Registers;

// Legacy addresses where these routines report what they refuse.
namespace site {
inline constexpr u32 kSortie = 0x420E4C;         // "SortieTroupe"
inline constexpr u32 kEntry = 0x420F69;          // the routines answered by name
inline constexpr u32 kAbandonRadius = 0x42123D;  // a structure left without colonists
inline constexpr u32 kStatus = 0x423F9D;         // "CalculStatusRecrute"
inline constexpr u32 kPlace = 0x445FBC;          // "SetSortEngin"
inline constexpr u32 kPlaceSight = 0x446146;     // "SetSortEngin" sight disc
inline constexpr u32 kExperience = 0x44FE42;     // "EnginSetExperimente"
inline constexpr u32 kHeal = 0x457122;           // "EnginAddVie"
inline constexpr u32 kSetType = 0x457B87;        // "EnginSetType"
}  // namespace site

// Two words a routine leaves in eax and ecx.
struct Words {
  u32 first = 0;
  u32 second = 0;
  friend bool operator==(const Words&, const Words&) = default;
};

// Where the legacy name-keyed entry of these routines reports a name nobody answers.
inline constexpr std::string_view kUnknownText = "unknown recruitment owner";

// --- On a register record ------------------------------------------------------------------
// eax = the unit; each returns the registers as the routine leaves them, esp
// raised by 4.

// "EnginAddVie" (ecx = hit points): eax and ecx the two words of `heal`.
Result<Registers> heal_registers(MemoriaJogo& memory, const Registers& registers);
// "EnginSetType" (ecx = cell, edx = value, ebx = type): the spawn routine's
// type change for a unit type up to 25 and an owner of the game; eax its
// answer, edx 29, ebx the unit's bag, ecx 30.
Result<Registers> set_type_registers(MemoriaJogo& memory, const Registers& registers);
// "SetSortEngin" (ecx = cell): eax and ecx the two words of `place`.
Result<Registers> place_registers(MemoriaJogo& memory, const Registers& registers);
// "EnginResetFatigue" and "EnginSetExperimente": eax the routine's answer.
Result<Registers> reset_fatigue_registers(MemoriaJogo& memory, const Registers& registers);
Result<Registers> experience_registers(MemoriaJogo& memory, const Registers& registers);

// The five routines above answered by name on a register record.
std::span<const frame::RegisterRow> register_routines();

// The same by name, for the callers that still call them so; another name
// fails with UnportedCallee "unknown recruitment owner".
Result<Registers> entry(MemoriaJogo& memory, std::string_view name, const Registers& registers);

// "InitRecruteTroupe": player `player` pays for a unit of `type` and its
// selected structure starts recruiting it; false when it cannot.
Result<bool> init(MemoriaJogo& memory, u8 type, u8 player);
// How far structure `s`'s recruitment, learning of spell `k` or mending has
// come, in hundredths of the work; 0 for none.
Result<u32> status(const MemoriaJogo& memory, u16 s, u32 k);
// "SortieTroupe": when its time has come, the recruit leaves structure `s`
// facing `direction`.
Status sortie(MemoriaJogo& memory, u16 s, u8 direction);
// "BatimentRetireColon": the structure lets lodged units out; the last unit
// let out, or 0xFFFF.
Result<u16> retire_colonist(MemoriaJogo& memory, u16 s);

// "SetSortEngin": puts the unit on `cell` outside a structure, with its sight;
// the minimap answer and the local player's sight map word.
Result<Words> place(MemoriaJogo& memory, u16 unit, u16 cell);
// Adds `amount` hit points, no more than the type's full health; the first
// word and the unit record address.
Result<Words> heal(MemoriaJogo& memory, u16 unit, u32 amount);
// "EnginResetFatigue": fed and rested; the unit record address.
Result<u32> reset_fatigue(MemoriaJogo& memory, u16 unit);
// "EnginSetExperimente": the owner's next experienced recruit of the unit's
// type makes it experienced.
Result<u32> experience(MemoriaJogo& memory, u16 unit);
// Ends the running order of the structure whose record is at `record`.
Status reset(MemoriaJogo& memory, u32 record);
// The structure goes back to nobody (owner 200), with the ownership routine
// when `full`.
Status abandon(MemoriaJogo& memory, u16 s, bool full);

}  // namespace ov_core::recruitment
