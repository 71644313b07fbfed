// MONDE05.ETA of the synthetic CD: the game at its busiest, for measuring a
// tick. A 256 x 256 map; all 800 unit slots filled: player 0's walkers with
// move orders across walls with gaps in six areas of the map; idle units of
// player 0, of the monsters and without owner in the states that stand still
// (7 to 10 and 12); 64 pairs of fighters, a unit of player 0 and a monster
// next to each other, idle until they see each other within the first eight
// frames and fight; and three computer players' towns (players 1 to 3:
// builders, field workers, colonists, fighters, a dwelling and a damaged
// barracks a colonist lives in, ghost sites, a field and a mine each) whose
// rule program builds, repairs, works the fields and goes to war. All 1,000
// structure slots are filled: player 0's of every type 0 to 21 and the
// towns' own. Monster spots east of the towns spawn raids. Among player 0's
// idle units, units at work in every other state a unit steps through, a
// long way from their work: turning, at rest, going into a dwelling, a
// barracks and a hangar, picking up and carrying sacks, delivering, going to
// eat, unloading a cave, laying a row of traps, casting at a cell, and a spy
// of player 2 on its way to rob a cave of player 0; the first frame, which
// steps units without the player runtime, finds them frozen (their lasting
// effects, EFFECTS/MONDE05.ETA), those at rest and the turning ones for
// longer, in turn, so some come to rest or start turning in every one of the
// first sixty frames. Planted after the load, 100 projectiles: 80 on long
// flights over the map that land without a hit and 20 short shots that hit
// units without owner and structures of player 0 over the first frames; the
// first of them destroy a vehicle and kill a caster, whose body lies for the
// next 330 frames.
#pragma once

#include <vector>

#include "mission/play_start.hpp"
#include "state/memory.hpp"
#include "state/player.hpp"
#include "testkit/stage_file.hpp"
#include "testkit/stage_move.hpp"
#include "util/result.hpp"

namespace ov_test {

// The stage's file name on the CD.
inline constexpr const char* kBusyStageName = "MONDE05.ETA";

inline constexpr u16 kBusyUnits = 800;
inline constexpr u16 kBusyWalkers = 288;   // slots 0..287 carry move orders
inline constexpr u16 kBusyFighters = 128;  // see busy_fighter_slot()
inline constexpr u16 kBusyStructures = 1000;
// Computer players 1 to 3 each start a town (ten units, two structures),
// their units in ten slots of every 32 from kBusyFirstTownUnit on.
inline constexpr u32 kBusyTowns = 3;
inline constexpr u16 kBusyFirstTownUnit = 300;
inline constexpr u32 kBusyLongFlights = 80;  // projectile slots 0..79
inline constexpr u32 kBusyHits = 20;         // projectile slots 80..99
inline constexpr u32 kBusyProjectiles = kBusyLongFlights + kBusyHits;

// A fighter: its slot, owner (0 or the monsters' 4), type and cell.
struct Fighter {
  u16 slot;
  u8 owner;
  u8 type;
  u16 cell;
};

// With `units` below kBusyUnits only the unit slots below it are filled (the
// walkers first): the same game with fewer units, for counting what a tick
// does per unit.
StageFile synthetic_stage_busy(u16 units = kBusyUnits);

// The walking units (slots 0 to kBusyWalkers - 1) and their orders.
std::vector<MoveOrder> synthetic_stage_busy_orders();

// Whether a unit slot holds one of a computer town's units.
bool busy_town_slot(u16 slot);

// Whether a unit slot holds a fighter: from slot kBusyWalkers on, the last
// eight of every 32. An idle unit looks for an enemy next to it once every 32
// frames, in the frame whose number plus its slot is a multiple of 32, so
// every fighter looks within the first eight frames.
bool busy_fighter_slot(u16 slot);

// The fighters in slot order: player 0's unit of a pair (an even slot), then
// the monster east of it.
std::vector<Fighter> busy_fighters();

// The freeze of the first frames on the units planted at work (`units` as
// for synthetic_stage_busy()).
std::vector<ov_core::play_start::LastingEffect> busy_effects(u16 units = kBusyUnits);

// The stage loaded on the synthetic CD's start-up image the way `ovtool step
// --stage MONDE05.ETA --effects` loads it, put into play, its units at work
// frozen for the first frame.
ov_core::Result<ov_core::memory::MemoriaJogo> synthetic_stage_busy_image();

// The projectiles in flight of the stage in battle: kBusyLongFlights straight
// shots without a hit on landing, each crossing most of the map (some 200
// frames of flight), then kBusyHits shots of the monsters' fighters landing
// over the first 48 frames on a unit without owner or a structure of
// player 0 (alternately), which they hit. The rest of the table is left to
// the fighters' own shots.
std::vector<ov_core::play_start::Planted> busy_projectiles();

// Fills the projectile table of a loaded image with busy_projectiles().
ov_core::Status plant_busy_projectiles(ov_core::memory::MemoriaJogo& image);

// synthetic_stage_busy_image() with the projectiles planted; with `units`,
// of synthetic_stage_busy(units).
ov_core::Result<ov_core::memory::MemoriaJogo> synthetic_stage_busy_image_in_battle(u16 units = kBusyUnits);

// The host's input of each of the stage's game phases: no event, sound
// requests only logged. A fighter's attack step needs the player runtime,
// which the engine's input step attaches, so the stage's ticks go through it
// as the application's do (`ovtool step --input scripts/input/busy.txt`).
ov_core::player::DeclaredInput busy_tick_input();

}  // namespace ov_test
