// The routine dispatcher of the unit and structure bodies: runs one of them by
// its routine key on a register record, as a legacy caller would call the
// legacy routine. Arguments come from the register words, the result goes back
// into them. The frame loop reaches the same bodies directly; this entry serves
// a caller that wants to run a single legacy routine on the memory image.
//
// A key is a legacy routine name, alone ("BagPrend") or with suffixes after ":"
// ("CalculAttaqueEngin:3:effects") that only tell keys apart. Keys compare
// exactly: case-sensitive, whole length, no terminator.
#pragma once

#include <span>
#include <string_view>

#include "state/memory.hpp"
#include "state/registers.hpp"
#include "util/result.hpp"

namespace ov_core::routine_dispatch {

using memory::MemoriaJogo;
using state::Registers;

// Runs the body of `key` on `registers` and gives back the registers as the
// routine leaves them. A key that matches nothing fails with UnknownRoutine
// (number 0); a body's failure comes back unchanged.
Result<Registers> entry(MemoriaJogo& memory, std::string_view key, Registers registers);

// Every key the dispatcher answers, in table order.
std::span<const std::string_view> keys();

}  // namespace ov_core::routine_dispatch
