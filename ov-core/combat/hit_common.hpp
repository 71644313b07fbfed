// What the hits of every weapon share: the unit a hit on a cell lands on,
// where a human player's hit worker runs, the attack tally between players,
// the sound a unit makes where the local player can hear it, and unit and
// structure records taken only inside their tables.
#pragma once

#include <array>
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

// The units that may be hit on the cells `first` to `last` (the block an
// area shot hits), gathered by the first hit asked about one of them in one
// pass over the unit table, so that the next hits of the block look at those
// few units alone instead of the whole table. They stand for the unit table
// as it was when gathered: whoever holds them calls forget() before anything
// is written to the image (the next hit then gathers them again), and hands
// them to victim() only while nothing has been.
class Nearby {
 public:
  Nearby(u16 first, u16 last) noexcept : first_(first), last_(last) {}
  // The gathered units no longer stand for the table.
  void forget() noexcept { gathered_ = false; }

 private:
  friend Result<u16> victim(MemoriaJogo& m, u16 cell, u32 cls, Nearby& nearby);
  u16 first_;
  u16 last_;
  bool gathered_ = false;
  // The table and layout they were gathered from.
  u32 base_ = 0;
  u64 stamp_ = 0;
  // Their slots in ascending order.
  u32 count_ = 0;
  std::array<u16, memory_map::kUnitSlots> slots_;
};

// victim() of a cell of `nearby`'s block, asking only its units (gathered
// first when they are not); the same answer and the same refusal as
// victim(m, cell, cls). A cell outside the block is asked of the whole table.
Result<u16> victim(MemoriaJogo& m, u16 cell, u32 cls, Nearby& nearby);

// Where a human player's worker hit at `cell` runs: `owner`'s nearest cave,
// else its nearest sanctuary; 0xFFFF when it has neither.
Result<u16> shelter(MemoriaJogo& m, u16 cell, u8 owner);

// Raises the attack tally of `attacker` on `victim` (players 0 to 3).
Status tally(MemoriaJogo& m, u32 attacker, u32 victim);
// A hit of `attacker`'s on a unit of `victim`'s: an attack on an ally ends
// the alliance both ways (the victim's sympathy for the attacker falls and
// each one's alliance box is reset), and the attack is tallied.
Status ally_hit(MemoriaJogo& m, u8 attacker, u8 victim);
// The local player's alert when his unit (record `record`, of type `type`)
// is hit by another player's: at most one every 200 frames, the unit's home
// cell kept as the place of the last attack.
Status attack_alert(MemoriaJogo& m, u32 record, u8 type, u8 attacker, u8 victim);

}  // namespace ov_core::hit_common
