// MONDE14.ETA of the synthetic CD: a battle on a 64 x 64 map, all of it in
// player 0's view. Player 0's army (one unit of each fighting type a player
// keeps, two of type 0, and two casters) stands in two columns in the west;
// the monsters' army (types 20 to 24, one unit of each other fighting type
// and two casters) in two columns facing it; each side's eight structures
// stand behind its army. Player 0's east column walks up to the monsters'
// front at the start (its vehicles stay, the hum of a vehicle moving over
// ground its owner has not seen yet would ask the sound library before the
// player's runtime is there); once they stand next to an enemy they attack it
// on their own, and the monsters they hit strike back. The host input script
// scripts/input/battle-siege.txt sends two of player 0's fighters at the
// monsters' structures. No computer player owns anything, so the only
// computer side is the monsters'.
//
// The synthetic initialisation file gives every unit type a squared range of
// 1, so every unit, ranged or not, fights next to its target; ranged units'
// shots are still projectiles in flight. Casters fight as the others do:
// casting needs a cast order, which the host input cannot give yet.
#pragma once

#include <vector>

#include "state/memory.hpp"
#include "testkit/stage_file.hpp"
#include "util/result.hpp"

namespace ov_test {

// The stage's file name on the CD.
inline constexpr const char* kBattleStageName = "MONDE14.ETA";

// The owner number of the monsters.
inline constexpr u8 kBattleMonsters = 4;

// A unit of the stage as planted: slot, owner, type, cell, state (2 walking
// to `destination`, 7 idle).
struct BattleUnit {
  u16 slot;
  u8 owner;
  u8 type;
  u16 cell;
  u8 state;
  u16 destination;
};
// A structure of the stage: slot, owner, type, cell (finished and whole).
struct BattleStructure {
  u16 slot;
  u8 owner;
  u8 type;
  u16 cell;
};

StageFile synthetic_stage_battle();
std::vector<BattleUnit> synthetic_stage_battle_units();
std::vector<BattleStructure> synthetic_stage_battle_structures();

// The stage loaded on the synthetic CD's start-up image the way `ovtool step
// --stage MONDE14.ETA` loads it, put into play.
ov_core::Result<ov_core::memory::MemoriaJogo> synthetic_stage_battle_image();

}  // namespace ov_test
