#include "structures/learning.hpp"

#include "spells/spell_queries.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "structures/ownership.hpp"
#include "structures/production.hpp"

namespace ov_core::learning {

namespace {

namespace mm = memory_map;

constexpr u8 kLearning = 6;
constexpr u32 kPlayers = 4;
constexpr u32 kSpells = 5;

// A learning order under way: progress while below the spell's learning time,
// and the spell learnt once it is reached.
Status learn(memory::MemoriaJogo& m, u32 rec, u16 staff) {
  OV_ASSIGN(const u8 claim, m.get(rec, structure::kClaim));
  OV_ASSIGN(const u32 progress, m.get(rec, structure::kOrderProgress));
  if (claim == 0 || progress == 0) return {};
  OV_ASSIGN(const u8 spell, m.get(rec, structure::kOrderType));
  // A spell past the table would read another table's word as its time.
  if (spell >= kSpells) return unported("CalculTroupe learning spell above 4", production::site::kStructureStep);
  OV_ASSIGN(const u16 time, m.get(mm::kSpellTypes + spell_type::kSize * spell, spell_type::kLearningTime));
  const u32 target = 100u * time;
  if (progress < target) {
    OV_ASSIGN(const u8 divisor, m.u8(mm::kLearningDivisor));
    if (divisor == 0) return unported("CalculTroupe learning capacity division", site::kDivision);
    OV_ASSIGN(const u32 increment, production::staff_increment(m, staff, divisor));
    OV_TRY(m.put(rec, structure::kOrderProgress, progress + increment));
  }
  OV_ASSIGN(const u32 now, m.get(rec, structure::kOrderProgress));
  if (now < target) return {};
  // The spell is learnt: the owner knows it and is offered what follows.
  OV_ASSIGN(const u8 owner, m.get(rec, structure::kOwner));
  if (owner >= kPlayers) return unported("CalculTroupe learning owner above 3", production::site::kStructureStep);
  OV_TRY(m.set_u8(mm::kKnownSpells + kSpells * owner + spell, 1));
  OV_TRY(ownership::spell_bag(m, owner));
  OV_TRY(ownership::technology(m, owner, kLearning));
  return production::reset_order(m, rec);
}

}  // namespace

Status next(memory::MemoriaJogo& m, u16 s) {
  if (s >= mm::kStructureSlots)
    return unported("Building loop tails structure index", production::site::kStructureStep);
  OV_ASSIGN(const u32 rec, mm::structure_record(s));
  OV_ASSIGN(const u8 type, m.get(rec, structure::kType));
  if (type != kLearning) return unported("Building loop tails type", production::site::kStructureStep);
  OV_ASSIGN(const u16 staff, production::scientists(m, s));
  // Without colonists nothing moves, not even the counters.
  if (staff == 0) return {};
  OV_TRY(learn(m, rec, staff));
  for (const Counter& c : kCounters) {
    OV_ASSIGN(const u16 v, m.u16(rec + c.offset));
    OV_TRY(m.set_u16(rec + c.offset, v == c.top ? u16{0} : static_cast<u16>(v + 1u)));
  }
  return {};
}

}  // namespace ov_core::learning
