// The image the spell tests share: the unit test world (map layers, sight maps,
// minimap) with a projectile table, five spell types and helpers to plant
// units, bonuses and records.
#pragma once

#include <cstdint>

#include "state/memory_map.hpp"
#include "state/unit_record.hpp"
#include "support/cells.hpp"
#include "support/map_fixture.hpp"
#include "support/unit_fixture.hpp"

namespace spells_test {

using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
namespace mf = ov_test::map;

constexpr u32 kProjectiles = 0x2A00000;                        // 100 records of 56 bytes
constexpr u32 kSpellTypes = ov_core::memory_map::kSpellTypes;  // 46-byte records

constexpr u32 unit(u32 i) { return mf::unit_record(i); }
constexpr u32 projectile(u32 slot) { return kProjectiles + 56 * slot; }
constexpr u32 spell(u32 s) { return kSpellTypes + 46 * s; }
using ov_test::cell;

// A spell type: radius, duration, cost and squared range.
inline void set_spell(MemoriaJogo& m, u32 s, u16 radius, u16 duration, u8 cost, u16 squared_range) {
  mf::put16(m, spell(s) + 0, radius);
  mf::put16(m, spell(s) + 2, duration);
  mf::put8(m, spell(s) + 12, cost);
  mf::put16(m, spell(s) + 14, squared_range);
}

// The world: a 64 × 64 map, local player 0, an empty projectile table and
// spells 0 to 4 with radius 3 + s, duration 100 + s, cost 5 + s and squared
// range 25 + s.
inline MemoriaJogo world() {
  MemoriaJogo m = ov_test::unit::world(64, 64);
  if (!m.declare(kProjectiles, ov_core::Bytes(100 * 56, 0))) std::abort();
  mf::put32(m, 0x5080F0, kProjectiles);
  for (u32 s = 0; s < 5; ++s) {
    set_spell(m, s, static_cast<u16>(3 + s), static_cast<u16>(100 + s), static_cast<u8>(5 + s),
              static_cast<u16>(25 + s));
  }
  return m;
}

// A live unit on the map: owner, type, state, cell (also its home cell), no sound.
inline void put_unit(MemoriaJogo& m, u32 i, u8 owner, u8 type, u8 state, u16 at) {
  mf::put8(m, unit(i) + ov_core::unit::kOwner.offset, owner);
  mf::put8(m, unit(i) + ov_core::unit::kType.offset, type);
  mf::put8(m, unit(i) + ov_core::unit::kState.offset, state);
  mf::put16(m, unit(i) + ov_core::unit::kCell.offset, at);
  mf::put16(m, unit(i) + ov_core::unit::kNextCell.offset, at);
  mf::put32(m, unit(i) + ov_core::unit::kSound.offset, 0xFFFFFFFF);
  mf::put32(m, unit(i) + ov_core::unit::kGroup.offset, 0xFFFFFFFF);
}

// Marks a unit in the collision map and the unit map at its cell, as placing does.
inline void block(MemoriaJogo& m, u32 i, u16 at) {
  mf::put8(m, mf::kCollisionMap + at, 1);
  mf::put16(m, mf::kUnitMap + 2u * at, 0x4000u | (i << 3));
  mf::put8(m, unit(i) + ov_core::unit::kPlaced.offset, 1);
}

// Fills every unit slot but the listed count of empty ones at the end.
inline void fill_slots(MemoriaJogo& m, u32 from, u32 to) {
  for (u32 i = from; i < to; ++i) mf::put8(m, unit(i) + ov_core::unit::kState.offset, 7);
}

// Bonus bytes of a player's unit type: range (kind 4), capacity (kind 1),
// charge (kind 12).
inline void set_bonus(MemoriaJogo& m, u32 player, u32 type, u32 offset, u8 value) {
  mf::put8(m, ov_core::memory_map::kBonusTable + 468 * player + 18 * type + offset, value);
}
constexpr u32 kRangeBonus = 6;
constexpr u32 kCapacityBonus = 11;
constexpr u32 kChargeBonus = 16;
constexpr u32 kDefenceBonus = 10;

}  // namespace spells_test
