// Structures and the cells around them: which structure covers a cell, the
// cell a structure stands on, the solid cell of a structure next to a target
// cell, where a builder stands to build each structure type, a player's cave
// or sanctuary nearest a cell, and whether a pipe's exit door stands open.
// Other code reaches them by name on a register record.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "frame/routine_table.hpp"
#include "state/memory.hpp"
#include "state/memory_map.hpp"
#include "state/registers.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::structure_cells {

using memory::MemoriaJogo;
using state::Registers;

// Where the legacy name-keyed entry of these routines (and of the small core
// routines beside them) reports a name nobody answers.
inline constexpr u32 kUnknownEntry = 0x45315F;
inline constexpr std::string_view kUnknownText = "S1 Core provider";

// Each takes the register record as the caller leaves it and returns it as
// the routine leaves it (esp unchanged unless said).

// "ChercheCaseBatiment": eax the lowest standing structure whose footprint
// holds cell eax (its low half), else 0xFFFF. The rows are compared on
// unsigned cell numbers, so a footprint's rows run on across the map's right
// edge.
Result<Registers> covering(const MemoriaJogo& memory, const Registers& registers);

// The answers of `covering` for many cells of one image that does not change
// while they are asked. The structure table is read once, slot by slot, and
// only as far as a walk of `covering` for the cells asked so far would read
// it: a record that cannot be read fails the same question, with the same
// error, as `covering` would. Like a view of the image, valid only until the
// image is next changed.
class Covering {
 public:
  explicit Covering(const MemoriaJogo& memory);
  Covering(const Covering&) = delete;
  Covering& operator=(const Covering&) = delete;

  // The lowest standing structure whose footprint holds `cell`, else 0xFFFF.
  Result<u32> at(u16 cell);

 private:
  // A standing structure whose type has a footprint.
  struct Standing {
    u16 slot;
    u16 width;
    u16 height;
  };
  // Reads the next slot; true when it joined the standing structures.
  Result<bool> read_next();
  // Once the whole table is read: the standing structures by origin row.
  void index() noexcept;
  // The answer from the index.
  u32 indexed(u32 cell) const noexcept;
  // Whether the rows of standing structure `i` hold `cell`. Every cell they
  // hold lies below origin + reach; a cell before the origin leaves every
  // row's difference wrapped past any width (and past the reach). Otherwise
  // the last row not below the cell is the nearest one.
  bool holds(u32 i, u32 cell) const noexcept {
    const u32 d = cell - origins_[i];
    if (d >= reaches_[i]) return false;
    const Standing& s = standing_[i];
    const u32 row = (d >> 8) < s.height ? (d >> 8) : s.height - 1u;
    return d - 256u * row < s.width;
  }

  const MemoriaJogo& memory_;
  const u8* table_ = nullptr;  // the whole table, when it lies in one region
  const u8* types_ = nullptr;  // the whole type table, likewise
  u32 read_ = 0;               // slots read so far
  u32 count_ = 0;              // entries of standing_ in use
  // The standing structures read so far, in slot order.
  std::array<u16, memory_map::kStructureSlots> origins_;
  std::array<u32, memory_map::kStructureSlots> reaches_;
  std::array<Standing, memory_map::kStructureSlots> standing_;
  // Once indexed: the standing structures ordered by origin row (by slot
  // within a row), where each row's run starts, and the largest reach.
  bool indexed_ = false;
  std::array<u16, memory_map::kStructureSlots> by_row_;
  std::array<u16, 257> row_start_;
  u32 max_reach_ = 0;
};

// "GetCaseIndiceBatiment": eax the top-left cell of structure eax, with bit 16
// of 69 × index above it; an index past the table is refused.
Result<Registers> origin_cell(const MemoriaJogo& memory, const Registers& registers);

// "BatimentGetCaseAdjacent": the first solid footprint cell of structure eax
// among cell ecx and its eight neighbours, rows first, or 0xFFFF. The upper
// half of the answer is what the legacy routine found on its stack (the words
// 26 and 34 bytes below esp).
Result<Registers> solid_beside(const MemoriaJogo& memory, const Registers& registers);

// "BatimentGetDecalageConstruction": where a builder of structure type eax
// stands, x offset in the low byte and y offset in the second; 0 past the table.
Result<Registers> builder_offset(const MemoriaJogo& memory, const Registers& registers);

// "ChercheBatimentProximiteCaveOuSanctuaire": owner ecx's cave nearest cell
// eax and, only without one, its nearest sanctuary; ties keep the lower index.
Result<Registers> nearest_cave(const MemoriaJogo& memory, const Registers& registers);

// "TuyauEstSortie": 1 in the low byte when the pipe's door is open (frame 15,
// moving), over bits of the structure's record address; an index past the
// table is refused. The register form raises esp by 4.
Result<u32> pipe_exit(const MemoriaJogo& memory, u32 structure);
Result<Registers> pipe_open(const MemoriaJogo& memory, const Registers& registers);

// The routines above answered by name on a register record.
std::span<const frame::RegisterRow> register_routines();

}  // namespace ov_core::structure_cells
