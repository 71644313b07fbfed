/*
 * Answers questions about mines from two sources: the terrain word of a cell and the table of mine
 * records. The pointer lookup needs both to agree, testing the ground before searching the table,
 * while the register entry runs one query at a time. Game memory is only read here, and a failed
 * read ends the query with its error.
 */
#include "economy/terrain_mine.hpp"

#include <algorithm>
#include <array>

#include "data/text.hpp"
#include "state/memory_map.hpp"
#include "state/mine_record.hpp"

namespace ov_core::terrain_mine {

namespace {

constexpr std::array<u16, 4> kMineGround = {593, 594, 597, 598};
constexpr u32 kMineText = 91;
constexpr u32 kEntrySite = 0x476263;

constexpr u32 record_of(u32 i) { return memory_map::kMines + mine::kSize * i; }

}  // namespace

Result<u16> mine_index(const memory::MemoriaJogo& mem, u16 cell) {
  for (u32 i = 0; i < kMines; ++i) {
    OV_ASSIGN(const u16 top, mem.get(record_of(i), mine::kCell));
    // A top cell of 0 marks an empty record; without this skip it would claim cells 0, 1, 256 and
    // 257.
    if (top == 0) continue;
    // Compared in 32 bits: a mine at the last row never wraps to the first.
    const u32 m = top;
    // Rows are 256 cells apart: a mine at 0x0510 covers 0x0510, 0x0511, 0x0610 and 0x0611.
    if (cell == m || cell == m + 1 || cell == m + 256 || cell == m + 257) return static_cast<u16>(i);
  }
  return kNoMine;
}

Result<u16> mine_capacity(const memory::MemoriaJogo& mem, u32 i) {
  if (i >= kMines) return unported("MineGetCapacite invalid index", kCapacitySite);
  return mem.get(record_of(i), mine::kCapacity);
}

Result<bool> terrain_est_mine(const memory::MemoriaJogo& mem, u16 cell) {
  OV_ASSIGN(const u32 words, mem.u32(memory_map::kTerrainWords));
  // The terrain words are reached through a stored address, two bytes per cell, so cell 0x0510
  // lies at offset 0x0A20.
  OV_ASSIGN(const u16 word, mem.u16(words + 2 * u32{cell}));
  return std::find(kMineGround.begin(), kMineGround.end(), word) != kMineGround.end();
}

Result<std::optional<Hover>> lookup(const memory::MemoriaJogo& mem, u16 cell) {
  OV_ASSIGN(const bool ground, terrain_est_mine(mem, cell));
  if (!ground) return std::optional<Hover>{};
  // Mine ground that no mine of the table holds has no capacity to show:
  // nothing outside the table is read, and no text is shown.
  OV_ASSIGN(const u16 i, mine_index(mem, cell));
  if (i == kNoMine) return std::optional<Hover>{};
  OV_ASSIGN(const u32 text, text::get(mem, kMineText));
  OV_ASSIGN(const u16 capacity, mine_capacity(mem, i));
  return std::optional<Hover>(Hover{text, capacity});
}

Result<Registers> entry(const memory::MemoriaJogo& mem, u32 kind, Registers registers) {
  Registers r = registers;
  switch (kind) {
    case 0: {
      OV_ASSIGN(const bool ground, terrain_est_mine(mem, static_cast<u16>(r.eax)));
      r.eax = ground ? 1 : 0;
      break;
    }
    case 1: {
      OV_ASSIGN(const u16 i, mine_index(mem, static_cast<u16>(r.eax)));
      r.eax = i;
      break;
    }
    case 2: {
      // The whole of eax is the index here, so the 0xFFFF that kind 1 gives for no mine is
      // refused.
      OV_ASSIGN(const u16 capacity, mine_capacity(mem, r.eax));
      r.eax = capacity;
      break;
    }
    default:
      return unported("unknown terrain mine fixture entry", kEntrySite);
  }
  r.esp += 4;
  return r;
}

}  // namespace ov_core::terrain_mine
