// The mines of a map: up to 20 blocks of 2 x 2 mine cells, each with what it
// still holds. One place answers every mine question: which mine covers a
// cell, how much a mine holds, whether a cell is mine ground, and the text
// the pointer shows over a mine.
#pragma once

#include <optional>

#include "state/memory.hpp"
#include "state/registers.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::terrain_mine {

using state::Registers;

inline constexpr u32 kMines = 20;
inline constexpr u16 kNoMine = 0xFFFF;
inline constexpr u32 kCapacitySite = 0x475541;  // "MineGetCapacite"

// The first mine (table order, empty records skipped) whose four cells m,
// m + 1, m + 256 and m + 257 hold the cell, or kNoMine.
Result<u16> mine_index(const memory::MemoriaJogo& mem, u16 cell);
// "MineGetCapacite": what mine i still holds; an index of 20 or more is refused.
Result<u16> mine_capacity(const memory::MemoriaJogo& mem, u32 i);
// Whether the cell's terrain is one of the four mine words.
Result<bool> terrain_est_mine(const memory::MemoriaJogo& mem, u16 cell);

struct Hover {
  u32 text = 0;  // address of the mine's text
  u16 capacity = 0;
  friend bool operator==(const Hover&, const Hover&) = default;
};
// The pointer's text over a cell: nothing unless the cell is mine ground held
// by a mine of the table.
Result<std::optional<Hover>> lookup(const memory::MemoriaJogo& mem, u16 cell);

// The three queries on a register record (kind 0 the terrain test, 1 the
// mine index, 2 the capacity); esp rises by 4.
Result<Registers> entry(const memory::MemoriaJogo& mem, u32 kind, Registers registers);

}  // namespace ov_core::terrain_mine
