// The computer players of the synthetic CD: the rule program they think
// with (assembled into OSTVAR.RUL and OSTVAR.SBL), the tables of the
// executable their rules read (build order, transfer priorities, unit kinds,
// structure states, attack targets), the towns they start from (builders,
// field workers, colonists, ghost sites, a potato field and a mine), and
// MONDE06.ETA, a 256 x 256 map where three computer players build their
// towns beside a human town while monsters come out of their spots, gather
// and raid.
#pragma once

#include <string>

#include "testkit/legacy_files.hpp"
#include "testkit/monstre_ini.hpp"
#include "testkit/pe_image.hpp"
#include "testkit/rule_assembler.hpp"
#include "testkit/stage_file.hpp"

namespace ov_test {

// The stage's file name on the CD.
inline constexpr const char* kTownsStageName = "MONDE06.ETA";

// The rule program of every computer player and of the monsters: build on
// ghost sites and staff the structures, repair, work fields and mines,
// fill groups and attack, and carry out the monsters' raids.
std::string computer_player_rules_text();
// The program assembled; aborts when it does not assemble.
AssembledRules computer_player_rules();

// The executable's tables the computer players read, planted into `pe`.
void plant_computer_player_tables(PeImage& pe);

// A computer player's town in the 20 x 20 cells from (x, y) on: builders,
// field workers and colonists, six ghost sites, a potato field and a mine;
// with `core` also a dwelling, a barracks (damaged, so it gets repaired,
// with a colonist living in it) and two fighters at the places MONDE02.ETA
// has them.
struct ComputerTown {
  u8 player;
  u32 x, y;
  u16 first_unit;       // unit slots from here on
  u16 first_structure;  // structure slots from here on (with `core`)
};
inline constexpr u16 kTownExtraUnits = 7;  // the units planted without `core`
inline constexpr u16 kTownCoreUnits = 3;
void plant_computer_town(StageFile& s, const ComputerTown& town, bool core);

// A monster spot at `cell`: the raid groups of `mask` come out in turn every
// `seconds` seconds (the stage gives the period in seconds; the game counts
// thirty frames to one). A zero mask and period make an ambush spot.
void plant_monster_spot(StageFile& s, u16 cell, u16 mask, u16 seconds);

// The towns stage's rivals: the three computer players' towns in the
// north-east, south-east and south-west corners of a 256 x 256 map, and the
// monster spots in the middle that raid every 20 to 50 seconds, with an
// ambush spot.
void plant_rival_towns_and_monster_spots(StageFile& s);

// MONDE06.ETA: player 0's small town in the north-west and three computer
// towns in the other corners of a 256 x 256 map; monster spots in the middle.
StageFile synthetic_stage_towns();

}  // namespace ov_test
