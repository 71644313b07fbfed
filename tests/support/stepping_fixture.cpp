/*
 * Prepares a game image for stepping units, structures and projectiles. The world is built first:
 * its regions, the pointer words that lead to them, per-player maps, step tables and structure
 * types. Tests then put units and structures into it and redirect table entries, overriding the
 * defaults planted there. Every write goes through one check that aborts the process with the name
 * of the field.
 */
#include "support/stepping_fixture.hpp"

#include <cstdio>
#include <cstdlib>

#include "common/session_addresses.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "support/fixture.hpp"

namespace ov_test::stepping {

namespace {

void must(const ov_core::Status& s, const char* what) {
  if (!s) {
    std::fprintf(stderr, "stepping fixture %s: %s\n", what, s.error().display().c_str());
    std::abort();
  }
}

constexpr u32 kStructureTypes =
    ov_core::memory_map::kStructureTypes;  // 52-byte type records: +0 width, +2 height, +8 footprint
// Footprint masks of structure types 0 to 21.
constexpr u32 kFootprints[22] = {0x495C04, 0x495C10, 0x495C30, 0x495C50, 0x495CEC, 0x495C80, 0x495D6C, 0x495D30,
                                 0x495CF8, 0x495D8A, 0x495D64, 0x495D5C, 0x495D8B, 0x495C6C, 0x495CA4, 0x495D1C,
                                 0x495CD4, 0x495CE8, 0x495D48, 0x495CBC, 0x495D1C, 0x495CC8};

}  // namespace

MemoriaJogo world() {
  // The first region, 0x400000 to 0x600000, must cover the literal addresses planted below, such
  // as 0x5080F0 and the footprint masks. The three per-player regions hold four maps of 0x10000
  // bytes each.
  MemoriaJogo m = image_with({{0x400000, 0x200000},
                              {kUnits, 800 * 276},
                              {kProjectiles, 100 * 56},
                              {kPlayers, 100},
                              {kDiscovery, 0x40000},
                              {kLight, 0x40000},
                              {kSight, 0x40000},
                              {kTerrain, 0x10000},
                              {kObjects, 0x10000},
                              {kUnitMap, 0x20000}});
  must(m.set_u32(ov_core::memory_map::kUnitTablePtr, kUnits), "unit table");
  must(m.set_u32(0x5080F0, kProjectiles), "projectile table");
  must(m.set_u32(ov_common::session_addresses::kPlayerRecords, kPlayers), "player records");
  must(m.set_u32(ov_core::memory_map::kClassMap, kTerrain), "terrain map");
  must(m.set_u32(ov_core::memory_map::kObjectMap, kObjects), "object map");
  must(m.set_u32(ov_core::memory_map::kUnitMap, kUnitMap), "unit map");
  for (u32 p = 0; p < 4; ++p) {
    // Player 2 gets the word at +8 of each pointer table and the maps at +0x20000, for example
    // discovery at 0x3120000.
    must(m.set_u32(ov_core::memory_map::kDiscoveryMaps + 4 * p, kDiscovery + 0x10000 * p), "discovery map");
    must(m.set_u32(ov_core::memory_map::kLightMaps + 4 * p, kLight + 0x10000 * p), "light map");
    must(m.set_u32(ov_core::memory_map::kSightCounters + 4 * p, kSight + 0x10000 * p), "sight counters");
    must(m.write(kDiscovery + 0x10000 * p, ov_core::Bytes(0x10000, kHidden)), "discovery");
    must(m.write(kLight + 0x10000 * p, ov_core::Bytes(0x10000, kHidden)), "light");
    must(m.set_u8(kPlayers + 20 * p + 1, 1), "player type");
  }
  for (u32 s = 0; s < 25; ++s) set_state_target(m, s, kJoin);
  for (u32 t = 1; t <= 21; ++t) set_structure_target(m, t, kIdleTarget);
  for (u32 t = 0; t < 26; ++t) set_fatigue_lane(m, t, kNoFatigue);
  must(m.set_u16(ov_core::memory_map::kStructureDivisor, 25), "structure divisor");
  must(m.set_u32(ov_common::session_addresses::kFrameCounter, 1), "frame counter");
  for (u32 t = 0; t < 22; ++t) {
    must(m.set_u16(kStructureTypes + 52 * t, 1), "type width");
    must(m.set_u16(kStructureTypes + 52 * t + 2, 1), "type height");
    // One mask byte is enough for a 1 × 1 type. Types 15 and 20 share the mask at 0x495D1C, so
    // changing it for one changes both.
    must(m.set_u8(kFootprints[t], 1), "footprint");
  }
  return m;
}

// Writes only these fields of the record: the unit isn't entered in the unit map, and a reused
// slot keeps its other old values. Sound and group are set to all ones because the image starts
// zeroed.
void put_unit(MemoriaJogo& m, u32 i, u8 owner, u8 type, u8 state, u16 at) {
  must(m.set_u8(unit(i) + ov_core::unit::kOwner.offset, owner), "owner");
  must(m.set_u8(unit(i) + ov_core::unit::kType.offset, type), "type");
  must(m.set_u8(unit(i) + ov_core::unit::kState.offset, state), "state");
  must(m.set_u16(unit(i) + ov_core::unit::kCell.offset, at), "cell");
  must(m.set_u32(unit(i) + ov_core::unit::kSound.offset, 0xFFFFFFFF), "sound");
  must(m.set_u8(unit(i) + ov_core::unit::kSeenState.offset, state), "seen state");
  must(m.set_u32(unit(i) + ov_core::unit::kGroup.offset, 0xFFFFFFFF), "group");
}

// The 1 × 1 size comes from the type tables that world() fills, not from the record.
void put_structure(MemoriaJogo& m, u32 i, u8 owner, u8 type, u16 at) {
  must(m.set_u8(structure(i) + ov_core::structure::kOwner.offset, owner), "owner");
  must(m.set_u8(structure(i) + ov_core::structure::kStatus.offset, 1), "status");
  must(m.set_u8(structure(i) + ov_core::structure::kType.offset, type), "type");
  must(m.set_u16(structure(i) + ov_core::structure::kCell.offset, at), "cell");
}

void set_state_target(MemoriaJogo& m, u32 state, u32 target) {
  must(m.set_u32(ov_core::memory_map::kUnitStateTable + 4 * state, target), "state");
}
// Type 1 is entry 0 and type 21 is entry 20, at +80. Type 0 would wrap and address the word before
// the table.
void set_structure_target(MemoriaJogo& m, u32 type, u32 target) {
  must(m.set_u32(ov_core::memory_map::kStructureStepTable + 4 * (type - 1), target), "structure step");
}
void set_fatigue_lane(MemoriaJogo& m, u32 type, u32 lane) {
  must(m.set_u32(ov_core::memory_map::kFatigueTable + 4 * type, lane), "lane");
}

}  // namespace ov_test::stepping
