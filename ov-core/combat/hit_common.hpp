// What the hits of every weapon share: the unit a hit on a cell lands on,
// where a human player's hit worker runs, the attack tally between players,
// the sound a unit makes where the local player can hear it, and unit and
// structure records taken only inside their tables.
#pragma once

#include <string_view>

#include "state/memory.hpp"
#include "state/memory_map.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::hit_common {

using memory::MemoriaJogo;

// The record of unit `u` when it lies inside the unit table; otherwise the
// refusal `text` at `site` (a unit index of 0xFFFF names no unit).
inline Result<u32> unit_record(const MemoriaJogo& m, u32 u, std::string_view text, u32 site) {
  if (u >= memory_map::kUnitSlots) return unported(text, site);
  return memory_map::unit_record(m, u);
}
// The same for structure `s`.
inline Result<u32> structure_record(u32 s, std::string_view text, u32 site) {
  if (s >= memory_map::kStructureSlots) return unported(text, site);
  return memory_map::structure_record(s);
}

// A sound of unit `u` (record `r`) asked for at `site` when its cell is
// discovered by the local player: the sound mark is cleared and, while the
// unit plays nothing, the request (eax 80, edx `code`, ebx its sound handle)
// goes out at the unit's volume.
Status unit_sound(MemoriaJogo& m, u16 u, u32 r, u32 site, u32 code);

// The unit a hit on `cell` lands on, in one pass over the unit table: among
// the living units on the map that cover the cell for occupation class `cls`
// (1 ground, 2 flying) the first flying one, else the last one; 0xFFFF none.
Result<u16> victim(MemoriaJogo& m, u16 cell, u32 cls);

// Where a human player's worker hit at `cell` runs: `owner`'s nearest cave,
// else its nearest sanctuary; 0xFFFF when it has neither.
Result<u16> shelter(MemoriaJogo& m, u16 cell, u8 owner);

// Raises the attack tally of `attacker` on `victim` (players 0 to 3).
Status tally(MemoriaJogo& m, u32 attacker, u32 victim);

}  // namespace ov_core::hit_common
