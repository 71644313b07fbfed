#include "spells/spell_queries.hpp"

#include <array>

#include "state/memory_map.hpp"

namespace ov_core::spell_queries {

namespace {

// The record of the spell in the low byte of eax; spell numbers past the five
// records read what follows them, as the game does.
u32 record_of(u32 eax) { return memory_map::kSpellTypes + spell_type::kSize * (eax & 0xFFu); }

// A query that only answers in eax, on a register record.
template <Result<u32> (*Query)(const MemoriaJogo&, u32)>
Result<state::Registers> eax_query(MemoriaJogo& memory, const state::Registers& regs) {
  state::Registers r = regs;
  OV_ASSIGN(r.eax, Query(memory, regs.eax));
  r.esp = regs.esp + 4;
  return r;
}

constexpr std::array<AddressRow, 5> kRows = {{
    {key::kSquaredRange, eax_query<squared_range>},
    {key::kManaCost, eax_query<mana_cost>},
    {key::kParameters, parameters},
    {key::kEffectRadius, eax_query<effect_radius>},
    {key::kEffectDuration, eax_query<effect_duration>},
}};

}  // namespace

Result<u32> squared_range(const MemoriaJogo& memory, u32 eax) {
  OV_ASSIGN(const u16 range, memory.get(record_of(eax), spell_type::kSquaredRange));
  return u32{range};
}

Result<u32> mana_cost(const MemoriaJogo& memory, u32 eax) {
  // The game multiplies the spell number by the record size's half before
  // reading the byte: the upper bits keep that product.
  OV_ASSIGN(const u8 cost, memory.get(record_of(eax), spell_type::kManaCost));
  return (((eax & 0xFFu) * 23u) & 0xFFFFFF00u) | cost;
}

Result<u32> effect_radius(const MemoriaJogo& memory, u32 eax) {
  OV_ASSIGN(const u16 radius, memory.get(record_of(eax), spell_type::kEffectRadius));
  return u32{radius};
}

Result<u32> effect_duration(const MemoriaJogo& memory, u32 eax) {
  OV_ASSIGN(const u16 duration, memory.get(record_of(eax), spell_type::kEffectDuration));
  return u32{duration};
}

Result<state::Registers> parameters(MemoriaJogo& memory, const state::Registers& regs) {
  const u32 record = record_of(regs.eax);
  OV_ASSIGN(const u16 p8, memory.get(record, spell_type::kCostResource1));
  OV_ASSIGN(const u16 p6, memory.get(record, spell_type::kCostResource2));
  OV_ASSIGN(const u16 p10, memory.get(record, spell_type::kCostResource0));
  // Stored through the three addresses the caller hands in ecx, edx and ebx.
  OV_TRY(memory.set_u16(regs.ecx, p8));
  OV_TRY(memory.set_u16(regs.edx, p6));
  OV_TRY(memory.set_u16(regs.ebx, p10));
  state::Registers r = regs;
  r.eax = p10;
  r.edx = p8;
  r.ecx = (regs.ecx & 0xFFFF0000u) | p6;
  r.esp = regs.esp + 4;
  return r;
}

std::span<const AddressRow> address_routines() { return kRows; }

Result<state::Registers> entry(MemoriaJogo& memory, u32 address, const state::Registers& regs) {
  for (const AddressRow& row : kRows) {
    if (row.address == address) return row.routine(memory, regs);
  }
  return fail(EngineError::unknown_routine(address));
}

Result<u32> ask(MemoriaJogo& memory, u32 address, u32 spell) {
  state::Registers r;
  r.eax = spell;
  OV_ASSIGN(const state::Registers back, entry(memory, address, r));
  return back.eax;
}

}  // namespace ov_core::spell_queries
