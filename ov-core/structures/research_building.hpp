// Research structures (type 7): every frame the colonists working in one add
// their number to their owner's research counter, which the research step
// turns into inventions.
#pragma once

#include "state/memory.hpp"
#include "state/registers.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::research_building {

// One step of research structure `s`: its owner, after adding the colonists it
// holds to the owner's research counter, or 0 when it holds none. A structure
// of another type is refused.
Result<u32> next(memory::MemoriaJogo& memory, u16 s);

// The step on a register record: the structure in ax; eax := the step's
// answer, esp + 4. A refusal leaves the record as it was.
Result<state::Registers> next_registers(memory::MemoriaJogo& memory, state::Registers registers);

}  // namespace ov_core::research_building
