// MONDE04.ETA of the synthetic CD: units on the move. Player 0's walking
// units of several low types stand in the west with move orders to cells in
// the east, across a blocked ridge; computer player 1 owns structures but no
// living unit, so it is out of the game from the load.
#pragma once

#include <array>
#include <vector>

#include "state/memory.hpp"
#include "testkit/stage_file.hpp"
#include "util/result.hpp"

namespace ov_test {

// The stage's file name on the CD.
inline constexpr const char* kMoveStageName = "MONDE04.ETA";

// A unit of the stage with the move order it starts with.
struct MoveOrder {
  u16 slot;
  u8 type;
  u16 from;
  u16 to;
};

StageFile synthetic_stage_move();

// The units of the stage and their orders.
std::vector<MoveOrder> synthetic_stage_move_orders();

// What the stage holds, per player (0 and 1).
std::array<StagePopulation, 2> synthetic_stage_move_population();

// The stage loaded on the synthetic CD's start-up image the way `ovtool step
// --stage MONDE04.ETA` loads it, put into play.
ov_core::Result<ov_core::memory::MemoriaJogo> synthetic_stage_move_image();

}  // namespace ov_test
