#include "input/mine_capacity.hpp"

#include "state/memory_map.hpp"
#include "state/mine_record.hpp"

namespace ov_core::player_orders {

Result<u16> mine_capacity(const memory::MemoriaJogo& image, u16 cell) {
  for (u32 n = 0; n < kMineCount; ++n) {
    const u32 entry = memory_map::kMines + 4u * n;
    OV_ASSIGN(const u16 m, image.get(entry, mine::kCell));
    if (m == 0) continue;
    for (const u32 offset : {0u, 1u, 256u, 257u}) {
      if (cell == static_cast<u16>(m + offset)) return image.get(entry, mine::kCapacity);
    }
  }
  return unported("MineGetCapacite invalid index", kMineCapacitySite);
}

}  // namespace ov_core::player_orders
