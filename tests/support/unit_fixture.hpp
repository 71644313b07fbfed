// A game image for the unit, sight, minimap and structure placement tests: the
// map fixture's layers plus a map size, the minimap picture and its two mark
// layers, the fog colour table, the marker colours, the wall network map with
// a full colour free list, and helpers to plant units and bonuses.
#pragma once

#include <cstdint>

#include "support/cells.hpp"
#include "support/map_fixture.hpp"

namespace ov_test::unit {

using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;

constexpr u32 kPicture = 0x2900000;     // minimap picture, pointer at 0x507D5C
constexpr u32 kLayerA = 0x2910000;      // unit marks, pointer at 0x507D60
constexpr u32 kLayerB = 0x2920000;      // structure marks, pointer at 0x507D64
constexpr u32 kFogTable = 0x2930000;    // 256 bytes, the shade table
constexpr u32 kNetworkMap = 0x2940000;  // colour byte per cell, pointer at 0x4E156C
constexpr u32 kMinimapSide = 128;       // the minimap is 128 × 128 pixels

// The colours the fixture plants.
constexpr u8 marker(u32 player) { return static_cast<u8>(40 + player); }         // at 0x4E24DC + p, p < 8
constexpr u8 fog(u8 colour) { return static_cast<u8>(colour ^ 0x80); }           // the fog table
constexpr u8 tile_colour(u32 tile) { return static_cast<u8>(100 + tile % 50); }  // tiles 0 to 701

// The map fixture's image with a `width` × `height` map (local player 0, sight
// maps hidden), the minimap layers zeroed and the free list holding 1 to 255.
MemoriaJogo world(u32 width = 64, u32 height = 64);

// Minimap pixel addresses.
constexpr u32 picture(u32 offset) { return kPicture + offset; }
constexpr u32 layer_a(u32 offset) { return kLayerA + offset; }
constexpr u32 layer_b(u32 offset) { return kLayerB + offset; }

// Fields of unit record `index` in the fixture image.
constexpr u32 field(u32 index, u32 offset) { return map::unit_record(index) + offset; }

// Owner, type and state of a unit.
void set_unit(MemoriaJogo& m, u32 index, u32 owner, u32 type, u32 state);

// The bonus byte of kind 1 (carrying capacity) and of kind 12 for a player's unit type.
void set_capacity_bonus(MemoriaJogo& m, u32 player, u32 type, u8 bonus);
void set_builder_bonus(MemoriaJogo& m, u32 player, u32 type, u8 bonus);

using ov_test::cell;

}  // namespace ov_test::unit
