/*
 * Each step recounts the colonists in the structure's bag and hands that number to the owner's
 * research counter; the register form wraps the same step, so both refuse the same structures.
 */
#include "structures/research_building.hpp"

#include "research/research_progress.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "structures/production.hpp"

namespace ov_core::research_building {

namespace {
constexpr u8 kResearch = 7;
}  // namespace

Result<u32> next(memory::MemoriaJogo& m, u16 s) {
  if (s >= memory_map::kStructureSlots)
    return unported("Research building structure index", production::site::kStructureStep);
  OV_ASSIGN(const u32 rec, memory_map::structure_record(s));
  OV_ASSIGN(const u8 type, m.get(rec, structure::kType));
  if (type != kResearch)
    return unported("Research building requires type 7 at native switch", production::site::kStructureStep);
  OV_ASSIGN(const u16 staff, production::scientists(m, s));
  // An unstaffed structure leaves the counter untouched. Player 0's staffed structure also answers
  // 0, so the answer alone does not tell the two apart.
  if (staff == 0) return 0u;
  OV_ASSIGN(const u8 owner, m.get(rec, structure::kOwner));
  OV_TRY(research_progress::add_scientists(m, owner, staff));
  return u32{owner};
}

Result<state::Registers> next_registers(memory::MemoriaJogo& m, state::Registers r) {
  OV_ASSIGN(const u32 owner, next(m, static_cast<u16>(r.eax & 0xFFFFu)));
  r.eax = owner;
  // Moves the stack pointer past a 4-byte return address, as a plain x86 return does.
  r.esp += 4;
  return r;
}

}  // namespace ov_core::research_building
