// The spell-type queries: mana cost, effect duration, effect radius, squared
// range and a triple of parameters of the five spell types, answered by the
// legacy address the spell and attack code asks them at.
#pragma once

#include "state/memory.hpp"
#include "state/registers.hpp"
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

// Fields of a 46-byte spell-type record.
namespace field {
constexpr u32 kRadius = 0;         // u16
constexpr u32 kDuration = 2;       // u16
constexpr u32 kLearningTime = 4;   // u16
constexpr u32 kParameter6 = 6;     // u16
constexpr u32 kParameter8 = 8;     // u16
constexpr u32 kParameter10 = 10;   // u16
constexpr u32 kCost = 12;          // u8
constexpr u32 kSquaredRange = 14;  // u16
constexpr u32 kRecordSize = 46;
}  // namespace field

// Answers the query at `address` for the spell in the low byte of eax. Every
// query returns with esp raised by 4 and the registers it does not name as it
// received them; an address that is not a query is UnknownRoutine.
Result<state::Registers> entry(MemoriaJogo& memory, u32 address, const state::Registers& regs);

// The eax of the query at `address` asked with eax = spell and every other word 0.
Result<u32> ask(MemoriaJogo& memory, u32 address, u32 spell);

}  // namespace ov_core::spell_queries
