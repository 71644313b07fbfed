// Alliances as the message boxes settle them: the answer to an alliance
// proposal makes the two players allies, tells whichever of them plays at
// this machine, and warms both players' sympathy for each other.
#pragma once

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::alliance_answers {

// Message 399 + b: the local player is now allied to player b.
inline constexpr u16 kAllianceMade = 399;
// The sympathy event of an accepted alliance.
inline constexpr u32 kSympathyAlliance = 16;

// Players a and b become allies (two different players 0 to 4; anything else
// changes no mask and posts no message); then each one's sympathy for the
// other counts the alliance, whatever the players.
Status accept_alliance(memory::MemoriaJogo& memory, u8 a, u8 b);

}  // namespace ov_core::alliance_answers
