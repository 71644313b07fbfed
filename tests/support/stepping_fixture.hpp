// A game image for the unit, structure and projectile stepping tests: the whole
// legacy region zeroed, 800 unit records, the projectile table, player records
// of human players, per-player sight maps with every cell hidden, the terrain,
// object and unit map layers, and the three step tables planted with targets
// that step without further handlers.
#pragma once

#include <cstdint>

#include "state/memory.hpp"
#include "structures/structure_step.hpp"
#include "support/cells.hpp"
#include "units/machine_step.hpp"
#include "units/unit_step.hpp"
#include "util/bytes.hpp"

namespace ov_test::stepping {

using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;

constexpr u32 kUnits = 0x4000B000;        // unit record 0
constexpr u32 kProjectiles = 0x404D2000;  // projectile slot 0
constexpr u32 kPlayers = 0x3000000;       // 20-byte player records
constexpr u32 kDiscovery = 0x3100000;     // player p's discovery map at + 0x10000 p
constexpr u32 kLight = 0x3200000;         // player p's light map at + 0x10000 p
constexpr u32 kSight = 0x3400000;         // player p's sight counters at + 0x10000 p
constexpr u32 kTerrain = 0x3300000;       // terrain class per cell
constexpr u32 kObjects = 0x3310000;       // object per cell
constexpr u32 kUnitMap = 0x3320000;       // u16 per cell
constexpr u8 kHidden = 0x10;              // sight map bit: not discovered / not lit

constexpr u32 kJoin = ov_core::unit_step::addr::kJoin;
constexpr u32 kIdleTarget = ov_core::structure_step::kIdleStep;  // the structure step that does nothing
constexpr u32 kNoFatigue = ov_core::machine_step::kNeverTires;
constexpr u32 kTires = ov_core::machine_step::kTires;

// The image: unit states all step to the join, structure steps do nothing,
// no type tires, the structure divisor is 25 and the frame counter 1.
MemoriaJogo world();

constexpr u32 unit(u32 i) { return kUnits + 276 * i; }
constexpr u32 structure(u32 i) { return 0x49A0C8 + 276 * i; }
constexpr u32 projectile(u32 slot) { return kProjectiles + 56 * slot; }
using ov_test::cell;

// A live unit: owner, type, state, no sound, at `at`.
void put_unit(MemoriaJogo& m, u32 i, u8 owner, u8 type, u8 state, u16 at = 0);
// A standing structure (status 1) of a 1 × 1 type at `at`.
void put_structure(MemoriaJogo& m, u32 i, u8 owner, u8 type, u16 at = 0);
// Plants a unit state table target, a structure step target or a fatigue lane.
void set_state_target(MemoriaJogo& m, u32 state, u32 target);
void set_structure_target(MemoriaJogo& m, u32 type, u32 target);
void set_fatigue_lane(MemoriaJogo& m, u32 type, u32 lane);

}  // namespace ov_test::stepping
