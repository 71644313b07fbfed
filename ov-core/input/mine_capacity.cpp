/*
 * Looks up the mine under a cell, then its capacity; kNoMine ends the call before it can serve as
 * an index.
 */
#include "input/mine_capacity.hpp"

#include "economy/terrain_mine.hpp"

namespace ov_core::player_orders {

Result<u16> mine_capacity(const memory::MemoriaJogo& image, u16 cell) {
  OV_ASSIGN(const u16 i, terrain_mine::mine_index(image, cell));
  if (i == terrain_mine::kNoMine) return unported("MineGetCapacite invalid index", kMineCapacitySite);
  return terrain_mine::mine_capacity(image, i);
}

}  // namespace ov_core::player_orders
