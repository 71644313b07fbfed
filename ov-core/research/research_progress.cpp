#include "research/research_progress.hpp"

#include <bit>

#include "economy/economy_routines.hpp"
#include "research/research_items.hpp"
#include "state/memory_map.hpp"
#include "state/research_records.hpp"

namespace ov_core::research_progress {

namespace {

using memory::MemoriaJogo;

Status write_f64(MemoriaJogo& mem, u32 address, double v) {
  const u64 bits = std::bit_cast<u64>(v);
  OV_TRY(mem.set_u32(address, static_cast<u32>(bits)));
  return mem.set_u32(address + 4, static_cast<u32>(bits >> 32));
}

// The item's effect on the player's technology and bonuses, announced to the
// local player.
Status research_effect(MemoriaJogo& mem, u32 player, u32 branch, u32 item) {
  return research_items::effect(mem, static_cast<u8>(player), item, branch, true);
}

// One research step of player j.
Status research_player(MemoriaJogo& mem, u32 j) {
  // Two inventions are all a player makes.
  OV_ASSIGN(const u8 inventions, mem.u8(memory_map::kInventionCount + j));
  if (inventions >= 2) return {};
  // The item the chosen branch is at.
  const u32 record = memory_map::kResearch + player_research::kSize * j;
  OV_ASSIGN(const u8 d, mem.get(record, player_research::kBranch));
  if (d >= kResearchBranches)
    return unported("RechercheCalcul branch outside the research record", memory_map::kProviderAddress);
  OV_ASSIGN(const u8 level, mem.u8(record + d));
  if (level >= kResearchItemsPerBranch)
    return unported("RechercheCalcul level past its branch", memory_map::kProviderAddress);
  const u32 item = memory_map::kInventions + kResearchBranchSize * d + research_item::kSize * level;
  const u32 progress_at = record + player_research::kProgress;
  // A finished branch hands over to the next one.
  OV_ASSIGN(const u8 end, mem.get(item, research_item::kKind));
  if (end == 0xFF) return mem.put(record, player_research::kBranch, static_cast<u8>((d + 1) & 3));
  // An item of a later mission waits, or is passed over without its effect.
  OV_ASSIGN(const u8 first_mission, mem.get(item, research_item::kMission));
  OV_ASSIGN(const u8 mission, mem.u8(memory_map::kMissionNumber));
  if (first_mission > mission) {
    OV_ASSIGN(const u8 wait, mem.get(item, research_item::kAppearance));
    if (wait == 100) return {};
    OV_TRY(mem.set_u8(record + d, static_cast<u8>(level + 1)));
    return write_f64(mem, progress_at, 0.0);
  }
  // The scientists counted since the last step advance the research.
  OV_ASSIGN(const u16 scientists, mem.u16(memory_map::kResearchCounter + 2 * j));
  OV_ASSIGN(const double rate, economy::f64_read(mem, memory_map::kResearchRate));
  OV_ASSIGN(const double before, economy::f64_read(mem, progress_at));
  const double add = scientists != 0 ? rate - 1.0 / static_cast<double>(scientists) : 0.0;
  const double progress = before + add;
  OV_TRY(write_f64(mem, progress_at, progress));
  OV_TRY(mem.set_u16(memory_map::kResearchCounter + 2 * j, 0));
  // Not there yet.
  OV_ASSIGN(const u32 cost, mem.get(item, research_item::kCost));
  if (progress < static_cast<double>(cost)) return {};
  // The invention is made.
  OV_TRY(mem.set_u8(memory_map::kInventionCount + j, static_cast<u8>(inventions + 1)));
  OV_TRY(research_effect(mem, j, d, level));
  OV_ASSIGN(const u8 chosen, mem.get(record, player_research::kBranch));
  if (chosen >= kResearchBranches) {
    return unported("RechercheCalcul branch outside the research record", memory_map::kProviderAddress);
  }
  OV_ASSIGN(const u8 reached, mem.u8(record + chosen));
  OV_TRY(mem.set_u8(record + chosen, static_cast<u8>(reached + 1)));
  return write_f64(mem, progress_at, 0.0);
}

}  // namespace

Status add_scientists(memory::MemoriaJogo& m, u32 player, u16 amount) {
  const u32 p = player & 0xFFu;
  // Past player 3 the counter would be the first invention of the research table.
  if (p >= kPlayers) return unported("research counter of an owner above 3", kSite);
  const u32 counter = memory_map::kResearchCounter + 2u * p;
  OV_ASSIGN(const u16 now, m.u16(counter));
  return m.set_u16(counter, static_cast<u16>(now + amount));
}

Status step(memory::MemoriaJogo& mem) {
  for (u32 j = 0; j < kPlayers; ++j) OV_TRY(research_player(mem, j));
  return {};
}

Result<state::Registers> add_scientists_registers(memory::MemoriaJogo& m, state::Registers r) {
  const u32 player = r.eax & 0xFFu;
  OV_TRY(add_scientists(m, player, static_cast<u16>(r.ecx & 0xFFFFu)));
  r.eax = player;
  r.esp += 4;
  return r;
}

}  // namespace ov_core::research_progress
