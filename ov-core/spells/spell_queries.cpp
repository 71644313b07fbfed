#include "spells/spell_queries.hpp"

#include "state/memory_map.hpp"

namespace ov_core::spell_queries {

namespace {

// The record of the spell in the low byte of eax; spell numbers past the five
// records read what follows them, as the game does.
u32 record_of(u32 eax) { return memory_map::kSpellTypes + field::kRecordSize * (eax & 0xFFu); }

}  // namespace

Result<state::Registers> entry(MemoriaJogo& memory, u32 address, const state::Registers& regs) {
  state::Registers r = regs;
  const u32 record = record_of(regs.eax);
  switch (address) {
    case key::kSquaredRange: {
      OV_ASSIGN(const u16 range, memory.u16(record + field::kSquaredRange));
      r.eax = range;
      break;
    }
    case key::kManaCost: {
      // The game multiplies the spell number by the record size's half before
      // reading the byte: the upper bits keep that product.
      OV_ASSIGN(const u8 cost, memory.u8(record + field::kCost));
      r.eax = (((regs.eax & 0xFFu) * 23u) & 0xFFFFFF00u) | cost;
      break;
    }
    case key::kParameters: {
      OV_ASSIGN(const u16 p8, memory.u16(record + field::kParameter8));
      OV_ASSIGN(const u16 p6, memory.u16(record + field::kParameter6));
      OV_ASSIGN(const u16 p10, memory.u16(record + field::kParameter10));
      // Stored through the three addresses the caller hands in ecx, edx and ebx.
      OV_TRY(memory.set_u16(regs.ecx, p8));
      OV_TRY(memory.set_u16(regs.edx, p6));
      OV_TRY(memory.set_u16(regs.ebx, p10));
      r.eax = p10;
      r.edx = p8;
      r.ecx = (regs.ecx & 0xFFFF0000u) | p6;
      break;
    }
    case key::kEffectRadius: {
      OV_ASSIGN(const u16 radius, memory.u16(record + field::kRadius));
      r.eax = radius;
      break;
    }
    case key::kEffectDuration: {
      OV_ASSIGN(const u16 duration, memory.u16(record + field::kDuration));
      r.eax = duration;
      break;
    }
    default:
      return fail(EngineError::unknown_routine(address));
  }
  r.esp = regs.esp + 4;
  return r;
}

Result<u32> ask(MemoriaJogo& memory, u32 address, u32 spell) {
  state::Registers r;
  r.eax = spell;
  OV_ASSIGN(const state::Registers back, entry(memory, address, r));
  return back.eax;
}

}  // namespace ov_core::spell_queries
