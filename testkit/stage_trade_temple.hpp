// The market CD's trade with a temple beside it: MONDE17.ETA of the market CD
// (`synthetic_stage_trade`, player 1's trader at home), where player 0 also
// has a temple (structure type 20) with a colonist living in it. The temple
// grows, opens and starts its paid steps by itself in the first frames, so
// that whatever the player does with the trade, a temple of the local player
// counts its steps: the trade's negotiation, its delivery and the temple's
// dials over the view come together.
#pragma once

#include "state/memory.hpp"
#include "testkit/stage_file.hpp"
#include "util/result.hpp"

namespace ov_test {

// Beyond the trade stage's units and structures.
inline constexpr u16 kTradeTempleColonist = 8;  // player 0's, living in the temple
inline constexpr u16 kTradeTemple = 4;          // player 0's temple
inline constexpr u32 kTradeTempleX = 8, kTradeTempleY = 8;

StageFile synthetic_stage_trade_temple();

// The stage loaded as the market CD's MONDE17.ETA (its executable,
// initialisation file and messages, bound as the messages' host), put into
// play.
ov_core::Result<ov_core::memory::MemoriaJogo> synthetic_stage_trade_temple_image();

}  // namespace ov_test
