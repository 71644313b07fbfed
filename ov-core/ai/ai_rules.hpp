// Unit orders the computer players' rules share with the human player's
// orders: a unit boarding a transport.
#pragma once

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::ai_rules {

using memory::MemoriaJogo;

inline constexpr u8 kBoardingState = 13;

// Unit `unit` goes to board unit `transport`: it heads for the transport's
// cell, leaves the path finder's request and takes the boarding state.
Status board(MemoriaJogo& memory, u16 unit, u16 transport);

}  // namespace ov_core::ai_rules
