// MONDE07.ETA of the synthetic CD: units going into structures. Player 0's
// idle colonists stand beside their dwelling, a worker carrying ore and food
// beside its barracks (the player has no caves, so what it carries is dropped
// beside the barracks when it goes in), a colonist beside a dwelling nobody
// owns; the host input script scripts/input/dwell-enter.txt sends them in,
// and then double-clicks a harvester vehicle carrying food, which takes its
// load to the food sacks lying near it and puts it down there as sacks.
// Computer player 1 owns a structure but no living unit, so it is out of the
// game from the load.
#pragma once

#include <array>
#include <vector>

#include "state/memory.hpp"
#include "testkit/stage_file.hpp"
#include "util/result.hpp"

namespace ov_test {

// The stage's file name on the CD.
inline constexpr const char* kDwellStageName = "MONDE07.ETA";

// A unit of the stage and the structure it is sent into.
struct EntryOrder {
  u16 slot;
  u8 type;
  u16 from;
  u16 structure;
};

StageFile synthetic_stage_dwell();

// The units of the stage and the structures they go into.
std::vector<EntryOrder> synthetic_stage_dwell_orders();

// The stage loaded on the synthetic CD's start-up image the way `ovtool step
// --stage MONDE07.ETA` loads it, put into play.
ov_core::Result<ov_core::memory::MemoriaJogo> synthetic_stage_dwell_image();

}  // namespace ov_test
