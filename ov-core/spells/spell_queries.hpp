// The spell-type queries: mana cost, effect duration, effect radius, squared
// range and a triple of parameters of the five spell types. The spell and
// attack code asks them directly; the routine dispatcher asks them by the
// legacy address each query lives at.
#pragma once

#include <span>

#include "frame/routine_table.hpp"
#include "state/memory.hpp"
#include "state/registers.hpp"
#include "state/spell_type_record.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::spell_queries {

using memory::MemoriaJogo;

// The legacy addresses of the queries.
namespace key {
constexpr u32 kSquaredRange = 0x4746C9;    // eax = the spell's squared range
constexpr u32 kManaCost = 0x4746E4;        // low byte of eax = the mana cost
constexpr u32 kParameters = 0x4746FE;      // the three parameters, stored and returned
constexpr u32 kEffectRadius = 0x474734;    // eax = radius of the lit area of spell 0
constexpr u32 kEffectDuration = 0x47474F;  // eax = frames an effect lasts
}  // namespace key

// The eax each query leaves, for the spell in the low byte of `eax`. Spell
// numbers past the five records read what follows them, as the game does.
Result<u32> squared_range(const MemoriaJogo& memory, u32 eax);
// The mana cost in the low byte; the upper bits keep the game's product of
// the spell number and 23.
Result<u32> mana_cost(const MemoriaJogo& memory, u32 eax);
Result<u32> effect_radius(const MemoriaJogo& memory, u32 eax);
Result<u32> effect_duration(const MemoriaJogo& memory, u32 eax);

// The three parameters of the spell in the low byte of eax, stored through the
// addresses in ecx, edx and ebx; eax, edx and the low half of ecx return them.
// Esp rises by 4 and the other registers come back as received.
Result<state::Registers> parameters(MemoriaJogo& memory, const state::Registers& regs);

// A query at its legacy address, run on a register record.
struct AddressRow {
  u32 address;
  frame::RegisterRoutine routine;
};

// The five queries by legacy address. Each returns with esp raised by 4 and
// the registers it does not name as it received them.
std::span<const AddressRow> address_routines();

// The query at `address`; an address that is not a query is UnknownRoutine.
Result<state::Registers> entry(MemoriaJogo& memory, u32 address, const state::Registers& regs);

// The eax of the query at `address` asked with eax = spell and every other word 0.
Result<u32> ask(MemoriaJogo& memory, u32 address, u32 spell);

}  // namespace ov_core::spell_queries
