#include "research/research_progress.hpp"

#include "state/memory_map.hpp"

namespace ov_core::research_progress {

namespace {
constexpr u32 kPlayers = 4;
}  // namespace

Status add_scientists(memory::MemoriaJogo& m, u32 player, u16 amount) {
  const u32 p = player & 0xFFu;
  // Past player 3 the counter would be the first invention of the research table.
  if (p >= kPlayers) return unported("research counter of an owner above 3", kSite);
  const u32 counter = memory_map::kResearchCounter + 2u * p;
  OV_ASSIGN(const u16 now, m.u16(counter));
  return m.set_u16(counter, static_cast<u16>(now + amount));
}

Result<state::Registers> add_scientists_registers(memory::MemoriaJogo& m, state::Registers r) {
  const u32 player = r.eax & 0xFFu;
  OV_TRY(add_scientists(m, player, static_cast<u16>(r.ecx & 0xFFFFu)));
  r.eax = player;
  r.esp += 4;
  return r;
}

}  // namespace ov_core::research_progress
