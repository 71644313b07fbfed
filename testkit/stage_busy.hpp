// MONDE05.ETA of the synthetic CD: the game at its busiest, for measuring a
// tick. A 256 x 256 map; all 800 unit slots filled (player 0's walkers with
// move orders across walls with gaps in six areas of the map, idle units of
// player 0, of the monsters and without owner in the states that stand still),
// all 1,000 structure slots filled with structures (of players 0, 2 and 3)
// whose step does nothing, and, planted after the load, 100 projectiles on
// long flights over the map. Computer players own structures but no living
// unit, so they are out of the game from the load.
#pragma once

#include <vector>

#include "mission/play_start.hpp"
#include "state/memory.hpp"
#include "testkit/stage_file.hpp"
#include "testkit/stage_move.hpp"
#include "util/result.hpp"

namespace ov_test {

// The stage's file name on the CD.
inline constexpr const char* kBusyStageName = "MONDE05.ETA";

inline constexpr u16 kBusyUnits = 800;
inline constexpr u16 kBusyWalkers = 288;  // slots 0..479 carry move orders
inline constexpr u16 kBusyStructures = 1000;
inline constexpr u32 kBusyProjectiles = 100;

StageFile synthetic_stage_busy();

// The walking units (slots 0 to kBusyWalkers - 1) and their orders.
std::vector<MoveOrder> synthetic_stage_busy_orders();

// The stage loaded on the synthetic CD's start-up image the way `ovtool step
// --stage MONDE05.ETA` loads it, put into play.
ov_core::Result<ov_core::memory::MemoriaJogo> synthetic_stage_busy_image();

// The 100 projectiles in flight of the stage in battle: straight shots without
// a hit on landing, each crossing most of the map (some 200 frames of flight).
std::vector<ov_core::play_start::Planted> busy_projectiles();

// Fills the projectile table of a loaded image with busy_projectiles().
ov_core::Status plant_busy_projectiles(ov_core::memory::MemoriaJogo& image);

// synthetic_stage_busy_image() with the projectiles planted.
ov_core::Result<ov_core::memory::MemoriaJogo> synthetic_stage_busy_image_in_battle();

}  // namespace ov_test
