// A crowd stage for measuring the path finders under load: a 128 x 128 map
// crossed by walls with narrow gaps, and 800 walking units of player 0 (low
// types, no harvester) in the west with move orders to distinct cells in the
// east. Computer player 1 owns a structure but no living unit, so it is out of
// the game from the load.
#pragma once

#include <vector>

#include "state/memory.hpp"
#include "testkit/stage_file.hpp"
#include "testkit/stage_move.hpp"
#include "util/result.hpp"

namespace ov_test {

inline constexpr u16 kCrowdUnits = 800;

StageFile synthetic_stage_crowd();

// The units of the stage and their orders.
std::vector<MoveOrder> synthetic_stage_crowd_orders();

// The crowd stage loaded on the synthetic CD's start-up image as the movement
// stage is (mission 4's research and variant), put into play.
ov_core::Result<ov_core::memory::MemoriaJogo> synthetic_stage_crowd_image();

}  // namespace ov_test
