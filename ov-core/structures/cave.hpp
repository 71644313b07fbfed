// Caves (structure type 3): while colonists live in a cave its entrance
// opens and shuts, frame by frame, as the door direction asks; transports
// docking at the cave wait for it to open wide.
#pragma once

#include "state/memory.hpp"
#include "state/registers.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::cave {

inline constexpr u32 kStep = 0x426AFF;   // the cave step, where it reports what it refuses
inline constexpr u8 kEntranceOpen = 15;  // the entrance frame of a cave open wide

// One step of cave `s`: 0 when no colonist lives there; 3 on frames where the
// half-rate counter is odd (the entrance rests); otherwise the entrance
// frame moves one toward open (answering the frame it had) or toward shut
// (answering the old frame plus 256 times the new one, 0 once shut). A
// structure of another type is refused.
Result<u32> step(memory::MemoriaJogo& memory, u16 s);

// The cave step on a register record: the structure in ax; eax := the step's
// answer, esp + 4, the other registers as received.
Result<state::Registers> step_registers(memory::MemoriaJogo& memory, state::Registers registers);

}  // namespace ov_core::cave
