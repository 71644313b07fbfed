// Research: the counter of scientists at work and the research step that turns
// it into progress on each player's chosen branch, and into an invention once
// the item's cost is reached. Research structures add their staff to the
// counter every frame; the same adder is answered by name on a register record.
#pragma once

#include "state/memory.hpp"
#include "state/registers.hpp"
#include "state/research_records.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::research_progress {

// Where the adder reports an owner without a counter.
inline constexpr u32 kSite = 0x426D61;

// The players' research records and the research items the step reads.
inline constexpr u32 kPlayers = 4;
inline constexpr u32 kResearchBranchSize = 360;
inline constexpr u32 kResearchItemsPerBranch = 30;
inline constexpr u32 kResearchBranches = 4;

// Adds `amount` to the research counter of the player in the low byte of
// `player` (u16, wrapping). Only players 0 to 3 have a counter: any other
// owner is refused with the counters unchanged.
Status add_scientists(memory::MemoriaJogo& memory, u32 player, u16 amount);

// "RechercheCalcul": one research step of players 0 to 3. A player with two
// inventions researches no more; the scientists counted since the last step
// advance the chosen branch's item, which is made once its cost is reached.
Status step(memory::MemoriaJogo& memory);

// The adder on a register record: the player in al (eax keeps only its low
// byte), the amount in cx; esp + 4. A refusal leaves the record as it was.
Result<state::Registers> add_scientists_registers(memory::MemoriaJogo& memory, state::Registers registers);

}  // namespace ov_core::research_progress
