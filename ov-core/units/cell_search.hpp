// Cell tests and neighbourhood searches of the units: whether a unit may stand
// on a cell, whether a unit blocks another one's way, whether a cell is a
// field or a mountain, and the square-spiral searches for the nearest cell
// holding an object of a range of codes (vegetation, fields) or a free field
// cell a unit may enter.
#pragma once

#include <span>
#include <string_view>

#include "frame/routine_table.hpp"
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

// Where the legacy name-keyed entry of the searches reports a name nobody answers.
inline constexpr u32 kUnknownEntry = 0x47790D;
inline constexpr std::string_view kUnknownText = "Core search";

// --- On a register record -------------------------------------------------------------------
// Each returns the registers as the routine leaves them; esp is not moved.

// "ChercheVeget" and "ChercheGcLibre": the two searches; `named` selects the
// form called by name, which takes the found cell's upper half from the
// caller's stack.
Result<state::Registers> veget_regs(MemoriaJogo& memory, const state::Registers& regs);
Result<state::Registers> free_regs(MemoriaJogo& memory, const state::Registers& regs, bool named);
Result<state::Registers> free_field(MemoriaJogo& memory, const state::Registers& regs);
// "ChercheGc": the vegetation search for a field cell (codes 30 to 53) around
// the low half of eax; only eax changes.
Result<state::Registers> field_search(MemoriaJogo& memory, const state::Registers& regs);
// "TerrainEstGc": eax 1 when cell eax is a field (codes 29 to 52), else 0.
Result<state::Registers> field_test(MemoriaJogo& memory, const state::Registers& regs);
// "TypeEnginPeutEcraser": 1 in the low byte of eax when unit type eax (types
// 12 and 15) crushes what it drives over, else 0.
Result<state::Registers> crushes(MemoriaJogo& memory, const state::Registers& regs);
// "IsDirectlyBlocking" and "IsIndirectlyBlocking": whether a unit blocks
// another one's way (the second also counts units that will move on).
Result<state::Registers> blocks_directly(MemoriaJogo& memory, const state::Registers& regs);
Result<state::Registers> blocks_indirectly(MemoriaJogo& memory, const state::Registers& regs);
// "TerrainEstMontagne": 1 in the low byte of eax when the terrain word of cell
// eax (its low half) is a mountain (477 to 607), over the word's second byte.
Result<state::Registers> mountain(MemoriaJogo& memory, const state::Registers& regs);

// The routines above answered by name on a register record.
std::span<const frame::RegisterRow> register_routines();

}  // namespace ov_core::cell_search
