// MONDE16.ETA of the synthetic CD: the player's special orders at work.
// Player 0's trapper walks to its trap cell, lays a trap, goes on to the next
// queued cell and lays another there; two spell casters cast at a unit and at
// a cell of player 2; player 2's spy stands near player 0's cave, sent to
// steal resource 0 (a spy of a player away from the machine, whose attempt
// shows no message); player 0's spell school is staffed and learns spell 1
// it was ordered to; a builder stands idle beside a damaged barracks, and a
// dwelling may be sold (a host input script gives those two orders). Computer
// player 1 owns a structure but no living unit. The units at their orders
// from the start are frozen for the first frame (EFFECTS/MONDE16.ETA), which
// some execution modes run without a player at the machine.
#pragma once

#include <vector>

#include "mission/play_start.hpp"
#include "state/memory.hpp"
#include "testkit/stage_file.hpp"
#include "util/result.hpp"

namespace ov_test {

inline constexpr const char* kOrdersStageName = "MONDE16.ETA";

// Unit slots of the stage.
inline constexpr u16 kOrdersTrapper = 0;
inline constexpr u16 kOrdersCasterAtUnit = 1;
inline constexpr u16 kOrdersCasterAtCell = 2;
inline constexpr u16 kOrdersSpy = 3;
inline constexpr u16 kOrdersBuilder = 4;
inline constexpr u16 kOrdersTeacher = 5;  // lodged in the school
inline constexpr u16 kOrdersVictim = 6;   // player 2's soldier the first caster aims at

// Structure slots of the stage.
inline constexpr u16 kOrdersBarracks = 0;  // damaged, repaired by the builder
inline constexpr u16 kOrdersDwelling = 1;  // sold
inline constexpr u16 kOrdersSchool = 2;
inline constexpr u16 kOrdersStore = 3;      // player 0's cave, the spy's target
inline constexpr u16 kOrdersTheirCave = 4;  // player 2's, where the stolen goods go

StageFile synthetic_stage_orders();

// The freeze of one frame on every unit at its order from the start.
std::vector<ov_core::play_start::LastingEffect> orders_effects();

// The stage loaded on the synthetic CD's start-up image the way `ovtool step
// --stage MONDE16.ETA --effects` loads it, put into play, frozen for the
// first frame.
ov_core::Result<ov_core::memory::MemoriaJogo> synthetic_stage_orders_image();

}  // namespace ov_test
