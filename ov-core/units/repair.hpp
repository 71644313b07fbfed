// Repairs in unit state 15: a miner (type 7) mends a damaged structure, first
// working off its damage, then raising its build progress back to full; a
// gatherer (type 6) tends a wounded unit up to half its type's hit points.
// The repairer walks next to its patient, turns to it and strikes every 20
// steps with a spark and a repair sound, then walks back home.
#pragma once

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::repair {

using memory::MemoriaJogo;

// Where the repair chain is reached, and the legacy sites of its sounds.
namespace site {
inline constexpr u32 kMend = 0x45652F;
inline constexpr u32 kStrikeSound = 0x44BAB9;
inline constexpr u32 kReleaseSound = 0x44BADC;
inline constexpr u32 kDoneSound = 0x44BB45;
inline constexpr u32 kDamageSound = 0x41CF50;
inline constexpr u32 kProgressSound = 0x41CFBC;
}  // namespace site

// The two routines of the builders a repair shares with them: the work
// animation of a unit ("AnimConstruireBatiment") and the reshaping of the
// wall pieces around a cell ("SetMurAllentour"); `builders()` gives the
// builders' own, a test may pass others.
struct Builders {
  Status (*anim)(MemoriaJogo&, u16 unit);
  Status (*wall_surround)(MemoriaJogo&, u16 cell);
};
Builders builders();

// Unit state 15: repairs while the patient is still there (a structure not
// dismantled, a living unit); otherwise the unit walks on to its destination
// and forgets its patient.
Status mend(MemoriaJogo& memory, u32 unit, const Builders& with = builders());

// "CalculRepareEngin": one repair step of the unit, by its repair phase
// (0 approach, 1 repairing).
Status calculate(MemoriaJogo& memory, u16 unit, const Builders& with = builders());

// One strike on structure `s`: 2 points of its damage, or 2 of build progress
// once the damage is gone; a structure back at full progress stands again.
Status repair_building(MemoriaJogo& memory, u16 s, const Builders& with = builders());

// The end of a repair: the sound stops, the unit lets its work go, idles and
// walks back to its home cell.
Status finish(MemoriaJogo& memory, u16 unit, u32 record);

// The unit walks to `cell` on a new path.
Status target(MemoriaJogo& memory, u16 unit, u32 record, u16 cell);

// The repair sound `word` of the local player's unit on a cell that player
// has discovered, asked at `call_site` while the unit plays nothing.
Status sound(MemoriaJogo& memory, u16 unit, u32 word, u32 call_site);

// The repair sound of the local player's structure, at the volume of its cell.
Status building_sound(MemoriaJogo& memory, u16 s, u32 call_site);

}  // namespace ov_core::repair
