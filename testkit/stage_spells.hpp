// MONDE13.ETA of the synthetic CD: spells through the panel. Player 0 has a
// staffed learning structure, a spell caster (with the mana its type gives
// it) and a stock that pays for two spells; the synthetic research offers
// spells 1 and 4 to the learning structures from mission 13 on, and player 0
// knows none yet. A soldier of player 2 stands within the caster's sight, its
// cave farther off. Computer player 1 owns a structure but no living unit.
// Every unit is idle, so the stage needs no freeze; the host input script
// scripts/input/spells.txt has the school learn both spells from its panel
// and the caster cast them from its own, at the soldier and at a cell.
#pragma once

#include "state/memory.hpp"
#include "testkit/stage_file.hpp"
#include "util/result.hpp"

namespace ov_test {

inline constexpr const char* kSpellsStageName = "MONDE13.ETA";

// Unit slots of the stage.
inline constexpr u16 kSpellsCaster = 0;
inline constexpr u16 kSpellsTeacher = 1;  // lodged in the school
inline constexpr u16 kSpellsVictim = 2;   // player 2's soldier

// Structure slots of the stage.
inline constexpr u16 kSpellsSchool = 0;
inline constexpr u16 kSpellsTheirCave = 1;

// Where the stage puts things (cells x + 256 y; the first view shows the
// top-left 25 x 17 cells, 32 pixels each).
inline constexpr u16 kSpellsSchoolCell = cell_of(6, 6);
inline constexpr u16 kSpellsCasterCell = cell_of(10, 10);
inline constexpr u16 kSpellsVictimCell = cell_of(14, 9);
inline constexpr u16 kSpellsTargetCell = cell_of(13, 13);  // where the script casts spell 4

StageFile synthetic_stage_spells();

// The stage loaded on the synthetic CD's start-up image the way `ovtool step
// --stage MONDE13.ETA` loads it, put into play.
ov_core::Result<ov_core::memory::MemoriaJogo> synthetic_stage_spells_image();

}  // namespace ov_test
