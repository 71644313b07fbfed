// Cell tests and neighbourhood searches of the units: whether a unit may stand
// on a cell, whether a unit blocks another one's way, and the square-spiral
// searches for the nearest cell holding an object of a range of codes
// (vegetation, fields) or a free field cell a unit may enter.
#pragma once

#include <string_view>

#include "state/memory.hpp"
#include "state/registers.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::cell_search {

using memory::MemoriaJogo;

constexpr u16 kNotFound = 0xFFFF;
// Search classes, tested as a mask against the collision map.
constexpr u8 kGround = 1;
constexpr u8 kAir = 2;

// What the passage test leaves: the answer and two working words (the second
// is the cell, or 1 once a collision byte decided) that "ChercheGcLibre"
// passes on in edx and ecx.
struct Passage {
  bool passable = false;
  u32 status = 0x100;  // 0x101 when passable
  u32 cell_word = 0;
  friend bool operator==(const Passage&, const Passage&) = default;
};

// Whether `unit` may stand with its anchor on `cell` for the search class.
Result<Passage> passage(MemoriaJogo& memory, u32 unit, u32 cell, u32 search_class);
// "EnginPeutPasser" as the searches and the chains use it: on the ground layer.
Result<bool> passable(MemoriaJogo& memory, u32 unit, u32 cell);
Result<bool> passable_layer(MemoriaJogo& memory, u32 unit, u32 cell, u32 search_class);

// "TerrainEstGc": whether the cell's object code is 29 to 52.
Result<bool> gc(const MemoriaJogo& memory, u16 cell);

// "ChercheVeget": the nearest cell around `cell` (within `radius` rings) whose
// object code lies in [lowest, highest]; the whole `cell` word plus the found
// cell's offset, or 0xFFFF.
Result<u32> veget(MemoriaJogo& memory, u32 cell, u32 radius, u8 lowest, u8 highest);
// "ChercheGcLibre" in its plain form: a field cell (codes 30 to 53) that `unit`
// may enter, within `radius` − 1 rings; its cell or 0xFFFF.
Result<u16> free_gc(MemoriaJogo& memory, u16 cell, u32 radius, u16 unit);

// The two searches on a register record (see `entry`); `named` selects the
// form called by name, which takes the found cell's upper half from the
// caller's stack.
Result<state::Registers> veget_regs(MemoriaJogo& memory, const state::Registers& regs);
Result<state::Registers> free_regs(MemoriaJogo& memory, const state::Registers& regs, bool named);

// "ChercheVeget", "ChercheGc", "TerrainEstGc", "ChercheGcLibre",
// "TypeEnginPeutEcraser", "IsDirectlyBlocking" and "IsIndirectlyBlocking" on a
// register record; esp is not moved. Any other name is refused.
Result<state::Registers> entry(MemoriaJogo& memory, std::string_view name, const state::Registers& regs);

}  // namespace ov_core::cell_search
