// Builders: a unit of type 7 given a structure to build walks to its site,
// opens the construction site there and raises the structure blow by blow, a
// spark and a knock at each blow, until it stands; then it goes back, or on to
// the next wall piece of its list.
#pragma once

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::builder {

using memory::MemoriaJogo;

// "CalculConstruireBatiment", and "AnimConstruireBatiment".
inline constexpr u32 kStepAddress = 0x44B15D;
inline constexpr u32 kAnimateAddress = 0x447E12;
// Where a builder's blow is heard (the legacy complaint of a hungry unit with
// no cave to go to is played from the same place).
inline constexpr u32 kBlowSoundSite = 0x44B33D;

// "CalculConstruireBatiment": the step of a builder (unit type 7) given a
// structure to build: it walks to its site, opens the site there and raises
// the structure blow by blow, then goes back or on to its next wall piece.
// Answers the state switch's join.
Result<u32> step(MemoriaJogo& memory, u16 unit);
// The walk of a builder of wall pieces (type 9) and gates (12), which work
// from a neighbouring cell.
Result<u32> walk_to_wall(MemoriaJogo& memory, u16 unit, u32 record, u8 type);
// One frame of work on the site: turn, animate, and on a blow add progress.
Status work(MemoriaJogo& memory, u16 unit);
// "AnimConstruireBatiment": the working animation of unit types 6, 7 and 14.
Status animate(MemoriaJogo& memory, u16 unit);
// A builder's sound `n` (37 a blow, 18 the end of the work), heard only on
// cells the local player has discovered and while no other plays.
Status sound(MemoriaJogo& memory, u16 unit, u32 n);

}  // namespace ov_core::builder
