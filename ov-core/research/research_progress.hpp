// Research: the counter of scientists at work that each player's research step
// turns into progress. Research structures add their staff to it every frame;
// the same adder is answered by name on a register record.
#pragma once

#include "state/memory.hpp"
#include "state/registers.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::research_progress {

// Where the adder reports an owner without a counter.
inline constexpr u32 kSite = 0x426D61;

// Adds `amount` to the research counter of the player in the low byte of
// `player` (u16, wrapping). Only players 0 to 3 have a counter: any other
// owner is refused with the counters unchanged.
Status add_scientists(memory::MemoriaJogo& memory, u32 player, u16 amount);

// The adder on a register record: the player in al (eax keeps only its low
// byte), the amount in cx; esp + 4. A refusal leaves the record as it was.
Result<state::Registers> add_scientists_registers(memory::MemoriaJogo& memory, state::Registers registers);

}  // namespace ov_core::research_progress
