// Spells 1 and 2: the mark of spell 1, and the duplication of a unit by spell
// 2, with the routines it uses that other code shares: the free place near a
// cell, making a unit, putting it on the map and lodging a unit in a carrier.
#pragma once

#include "state/memory.hpp"
#include "state/registers.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::spell_duplication {

using memory::MemoriaJogo;

// Spells 1 and 2: eax = caster, edx = target unit, ecx = spell (low byte).
// Returns the registers as received with esp + 4; another spell is refused.
Result<state::Registers> cast(MemoriaJogo& memory, const state::Registers& regs);

// A cell within five rings around `centre` (never the centre itself) where
// `unit` fits, or 0xFFFF.
Result<u16> find_place(MemoriaJogo& memory, u16 centre, u16 unit);

// A new unit of `type` for `owner` (nobody's for types 11 to 15) at `cell` in
// the first empty slot, idle and not yet on the map; 0xFFFF when every slot is
// taken. A carrying capacity above the bag's thirty entries is refused before
// the bag is touched.
Result<u16> create(MemoriaJogo& memory, u16 cell, u8 type, u8 owner);

// Puts a created unit on the map: collision marks, its owner's sight, its
// minimap mark.
Status place(MemoriaJogo& memory, u16 unit);

// Lodges `passenger` in `carrier` (types 11 to 17): 1 when it went in, 0 when
// the carrier is of another type, full or another player's. A carrier of
// nobody's takes the passenger's owner.
Result<u8> lodge_unit(MemoriaJogo& memory, u16 carrier, u16 passenger);

// Marks the unit with effect 2 (lost with its carrier).
Status mark_duplicate(MemoriaJogo& memory, u16 unit);

// A visual spell record of `type` from `origin` to `target`; nothing when the
// projectile table is full.
Status visual_record(MemoriaJogo& memory, u8 type, u16 origin, u16 target);

// The caster's voice `phrase`, for the local player's casters only.
Status speech(MemoriaJogo& memory, u16 caster, u32 phrase);

}  // namespace ov_core::spell_duplication
