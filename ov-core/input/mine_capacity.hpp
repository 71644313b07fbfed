// What is left in a mine, asked by the cell the pointer is on: any of the
// four cells a mine covers answers its remaining capacity.
#pragma once

#include "state/memory.hpp"
#include "units/harvest.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::player_orders {

inline constexpr u32 kMineCount = 20;
inline constexpr u32 kMineCapacitySite = harvest::kMineCapacityAddress;

// "MineGetCapacite" by cell: the capacity of the first mine of the table whose
// cell m is not 0 and whose footprint (m, m + 1, m + 256, m + 257) holds the
// cell. A cell no mine covers is "MineGetCapacite invalid index".
Result<u16> mine_capacity(const memory::MemoriaJogo& image, u16 cell);

}  // namespace ov_core::player_orders
