// A small world for the selection, order and predicate tests: the player
// image (order slots, selection lists, selected structures, units) plus the
// first structure records, the unit and structure type tables, the alliance
// records, the unit map and discovery maps of a 64 x 64 map, the view, the
// local player and the input globals the deselection resets.
#pragma once

#include <array>
#include <initializer_list>
#include <vector>

#include "state/memory.hpp"
#include "support/cells.hpp"
#include "util/bytes.hpp"

namespace ov_test::orders {

using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;

constexpr u32 kUnits = 800;            // unit records in the fixture
constexpr u32 kStructures = 8;         // structure records declared from 0x49A0C8
constexpr u32 kAlliances = 0x3200000;  // five 20-byte alliance records, pointer at 0x5080A8
constexpr u32 kUnitMap = 0x3210000;    // u16 per cell, pointer at 0x4E0F38
constexpr u32 kClassMap = 0x3230000;   // u8 per cell, pointer at 0x507D74
constexpr u32 kCollision = 0x3290000;  // u8 per cell, pointer at 0x507DA8
constexpr u32 kTerrain = 0x32A0000;    // u16 per cell, pointer at 0x507D70
constexpr u32 kDiscovery = 0x3240000;  // player p's discovery map at + 0x10000 p
constexpr u16 kFullHitPoints = 100;    // of every unit type
constexpr u8 kAlive = 7;               // an idle unit's state

// The legacy handler of order tag t (1 to 39) in the fixture's jump table;
// tag 0 has the handler that does nothing.
constexpr u32 handler(u32 tag) { return 0x45E000 + 0x10 * tag; }

// The world described above: local player 0, every unit type at full health
// with 100 hit points, player 0 allied to player 1 (and not the reverse),
// every cell discovered by every player, the view 20 x 14 cells at (10, 10).
MemoriaJogo world();

// The address of unit record `u` and of structure record `s`.
u32 unit(u32 u);
u32 structure(u32 s);

// A living unit of `owner` and `type` at `cell`, selectable (+114 = 1), at
// full health, with a silent voice handle.
void put_unit(MemoriaJogo& m, u16 u, u8 owner, u8 type, u16 cell = 0);
// A structure of `owner` and `type` at `cell`, status 1, silent.
void put_structure(MemoriaJogo& m, u16 s, u8 owner, u8 type, u16 cell = 0);

void set_selection(MemoriaJogo& m, u32 player, std::initializer_list<u16> units);

// Attaches a player runtime that captures sound requests.
void capture_sounds(MemoriaJogo& m);
// The captured sound requests: site, flag, eax, edx, ebx, ecx, volume flag, volume.
std::vector<std::array<u32, 8>> sounds(const MemoriaJogo& m);
u16 selection_count(const MemoriaJogo& m, u32 player);
u16 selection_entry(const MemoriaJogo& m, u32 player, u32 i);

// Byte and word accessors that abort on an undeclared address.
u8 b(const MemoriaJogo& m, u32 address);
u16 w(const MemoriaJogo& m, u32 address);
u32 d(const MemoriaJogo& m, u32 address);
void sb(MemoriaJogo& m, u32 address, u8 v);
void sw(MemoriaJogo& m, u32 address, u16 v);
void sd(MemoriaJogo& m, u32 address, u32 v);

using ov_test::cell;

}  // namespace ov_test::orders
