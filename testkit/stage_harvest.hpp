// MONDE11.ETA of the synthetic CD: every kind of worker harvesting and
// delivering. Player 0's camp holds a field, a mine, two piles of sacks, two
// caves (each with a colonist, so its entrance opens) and a depot; field
// workers harvest the field, the harvester vehicles the field too (one
// unloads through a cave's entrance, one drops sacks on a cell), miners dig the mine, gatherers carry the sacks of
// resource 0 to the depot, a heavy transport the food sacks to the other
// cave, and
// a cave transport takes resource 0 out of the stock to a drop cell beside the
// gatherers' sacks. Loads delivered into structures go into the player's
// stock. Computer player 1 owns a structure but no living unit, so it is out
// of the game from the load. One field worker, one miner, one gatherer and
// the cave transport of each camp run out of food a few hundred frames in: they
// go to eat at the food sacks or at a cave and then back to their work; every
// other unit has food enough for the whole stage.
// Workers begin at their work: the first frame, which some execution modes
// run without a player at the machine, may not step them, so a freeze holds
// each still for that frame (EFFECTS/MONDE11.ETA, which `ovtool --effects`
// puts on them after the load) and the work starts on the second.
#pragma once

#include <vector>

#include "mission/play_start.hpp"
#include "state/memory.hpp"
#include "testkit/stage_file.hpp"
#include "util/result.hpp"

namespace ov_test {

// The stage's file name on the CD.
inline constexpr const char* kHarvestStageName = "MONDE11.ETA";

// Workers in one camp (not counting the colonists living in the caves); they
// take the camp's first unit slots.
inline constexpr u32 kHarvestCampWorkers = 11;

// The stage with one camp (the CD's), or with `camps` camps side by side on a
// 256 x 256 map (at most 36; only the first 20 have a mine, the miners of the
// others work a field).
StageFile synthetic_stage_harvest(u32 camps = 1);

// The freeze of one frame on every worker of the stage.
std::vector<ov_core::play_start::LastingEffect> harvest_effects(u32 camps = 1);

// The stage loaded on the synthetic CD's start-up image the way `ovtool step
// --stage MONDE11.ETA --effects` loads it, put into play, its workers frozen
// for the first frame.
ov_core::Result<ov_core::memory::MemoriaJogo> synthetic_stage_harvest_image(u32 camps = 1);

}  // namespace ov_test
