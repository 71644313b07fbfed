// MONDE09.ETA of the synthetic CD: player 0's town with one structure of
// every type 0 to 21, at work together on a 64 x 64 map. Colonists staff
// them: a workshop runs an order for a flying machine and launches it, a
// hangar sends out the machine it keeps, a learning structure teaches a
// spell, a research structure counts its scientists, a dwelling grows a new
// colonist once a carrier has brought it five loads of food, a hospital
// heals a wounded soldier, a type-20 structure grows, the cave animates, a
// run of three gates opens, and a structure sold before the stage began is
// taken down. Two turrets watch over the east edge of the town, where a band
// of monsters, held still, waits within their reach. Computer player 1 owns
// a structure but no living unit, so it is out of the game from the load.
// The food carrier begins at its work: the first frame, which some execution
// modes run without a player at the machine, may not step it, so a freeze
// holds it still for that frame (EFFECTS/MONDE09.ETA, which `ovtool
// --effects` puts on it after the load, with the monsters' longer one).
#pragma once

#include <vector>

#include "mission/play_start.hpp"
#include "state/memory.hpp"
#include "testkit/stage_file.hpp"
#include "util/result.hpp"

namespace ov_test {

// The stage's file name on the CD.
inline constexpr const char* kStructuresStageName = "MONDE09.ETA";

// Structure slots of note: structure slot t holds the structure of type t
// (0 to 21); the dismantled one follows, then the two gates that continue
// the run of gate 12 eastward.
inline constexpr u16 kStructuresDismantled = 22;
inline constexpr u16 kStructuresMoreGates[2] = {23, 24};
// Unit slots of note: the food carrier, the hospital's patient and the
// flying machine in the hangar.
inline constexpr u16 kStructuresCarrier = 0;
inline constexpr u16 kStructuresPatient = 1;
inline constexpr u16 kStructuresFlyer = 2;

StageFile synthetic_stage_structures();

// The freeze of one frame on the food carrier, and the monsters' for the
// whole stage.
std::vector<ov_core::play_start::LastingEffect> structures_effects();

// The stage loaded on the synthetic CD's start-up image the way `ovtool step
// --stage MONDE09.ETA --effects` loads it, put into play, its carrier frozen
// for the first frame and its monsters for good.
ov_core::Result<ov_core::memory::MemoriaJogo> synthetic_stage_structures_image();

}  // namespace ov_test
