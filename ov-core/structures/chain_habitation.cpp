#include "structures/chain_habitation.hpp"
#include "state/memory_map.hpp"

namespace ov_core::chain_habitation {

namespace {

u32 stock(u32 player, u32 resource) {
  return memory_map::kPlayerStock + kStockPlayerSize * player + kStockResourceSize * resource;
}

}  // namespace

Result<Level> level(memory::MemoriaJogo& mem, u32 player, u32 site) {
  // The per-player tables hold players 0 to 3 only.
  if (player >= kPlayers) return unported("cave stock indicator player", site);
  // The player's caves and their capacity; neither may be 0.
  const u32 at = kCaveStride * player;
  OV_ASSIGN(const u16 caves, mem.u16(memory_map::kPlayerBuildCounters + at));
  OV_ASSIGN(const u16 capacity, mem.u16(memory_map::kCaveCapacity + at));
  if (caves == 0 || capacity == 0) return unported("cave stock indicator division", site);
  // Stock kept in the caves: the +2 counters above the +0 counters.
  OV_ASSIGN(const u16 kept1, mem.u16(stock(player, 1) + 2));
  OV_ASSIGN(const u16 kept2, mem.u16(stock(player, 2) + 2));
  OV_ASSIGN(const u16 now1, mem.u16(stock(player, 1)));
  OV_ASSIGN(const u16 now2, mem.u16(stock(player, 2)));
  const u32 s = (u32{kept1} + u32{kept2} - u32{now1} - u32{now2}) & 0xFFFFu;
  // The level: seven times the stock per cave, over the capacity.
  const u32 v = (s / caves) * 7;
  const u32 l = v / capacity;
  OV_TRY(mem.set_u8(memory_map::kCaveLevel + at, static_cast<u8>(l & 0xFF)));
  return Level{l, v % capacity, capacity};
}

}  // namespace ov_core::chain_habitation
